"""The pytest plugin, in a pytest run of its own: reference_server (fresh
per test), bot_factory (bots stopped after the test), expect_event and
expect_said (a clear failure when nothing comes), and the cassette fixture
recording under cassettes/ once and then replaying with no server."""

import pytest

pytest_plugins = ["pytester"]

SUITE = '''
import asyncio
import pytest
import parleybot
from parleybot.testing import expect_event, expect_said

LOBBY = "http://rooms.parleychat.example/lobby.html"


@pytest.fixture
def parleybot_server_options():
    return {"accounts": {"alice": "wonderland", "bob": "builder"}}


async def test_one(reference_server, bot_factory):
    greeter, bob = bot_factory(), bot_factory()
    await greeter.connect(reference_server.host, reference_server.chat_port, "alice",
                          password="wonderland")
    await bob.connect(reference_server.host, reference_server.chat_port, "bob", password="builder")
    for bot in (greeter, bob):
        entered = expect_event(bot, "roomChange")
        bot.rmgotoURL(LOBBY, 1, True)
        await entered
    said = expect_said(greeter, "hello, bob")
    heard = expect_event(bob, "actTalking", Messagetxt="hello, bob")
    greeter.actTalk("hello, bob", "")
    await said
    assert (await heard).sidFrom == greeter.sidMine


async def test_two_gets_a_fresh_server(reference_server):
    assert reference_server.logged_in() == []


async def test_nothing_said_fails_clearly(reference_server, bot_factory):
    bot = bot_factory()
    await bot.connect(reference_server.host, reference_server.chat_port, "alice",
                      password="wonderland")
    await expect_said(bot, "never", timeout=0.2)


def test_a_cassette(cassette, request):
    server = None
    if cassette.recording:
        server = parleybot.testing.ReferenceServer(accounts={"alice": "wonderland"}).start()
    where = server.settings() if server else {}

    async def scenario():
        bot = parleybot.Bot(**where)
        connected = []
        bot.event("Connected")(lambda *args: connected.append(True))
        host, port = (server.host, server.chat_port) if server else ("127.0.0.1", 9)
        running = asyncio.create_task(bot.run(host, port, "alice", password="wonderland",
                                              room=LOBBY))
        await cassette.until(lambda: connected)
        bot.stop()
        await running
    try:
        cassette.run(scenario)
    finally:
        if server:
            server.stop()
    print("RECORDED" if cassette.recording else "REPLAYED")
'''


@pytest.fixture
def suite(pytester):
    pytester.makeini("[pytest]\nasyncio_mode = auto\n")
    pytester.makepyfile(test_suite=SUITE)
    return pytester


def run(suite, *args):
    return suite.runpytest_subprocess("-p", "parleybot.pytest_plugin", "-p", "no:cacheprovider",
                                      "-s", *args)


def test_the_fixtures_and_helpers_work_and_fail_clearly(suite):
    result = run(suite, "-k", "not cassette")
    result.assert_outcomes(passed=2, failed=1)
    result.stdout.fnmatch_lines(["*AssertionError: the bot did not say 'never' within 0.2 s*"])


def test_the_cassette_records_once_then_replays_with_no_server(suite):
    first = run(suite, "-k", "cassette")
    first.assert_outcomes(passed=1)
    assert "RECORDED" in first.stdout.str()
    assert (suite.path / "cassettes" / "test_a_cassette.jsonl").is_file()
    again = run(suite, "-k", "cassette", "--parleybot-record-mode=none")
    again.assert_outcomes(passed=1)
    assert "REPLAYED" in again.stdout.str()


def test_record_mode_none_without_a_cassette_is_a_clear_error(suite):
    result = run(suite, "-k", "cassette", "--parleybot-record-mode=none")
    result.assert_outcomes(errors=1)
    result.stdout.fnmatch_lines(["*test_a_cassette.jsonl is missing: record it*"])
