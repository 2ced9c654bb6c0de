"""Recording and replay: a session recorded from the reference server (with
its crowd) replays with no server, on a virtual clock; a deliberate change
to the bot's answer fails with the first differing frame, decoded both
ways; the modes; files that are no recording; and no secret in any form in
a recording, through a SOCKS5 proxy too."""

import asyncio
import json
import urllib.parse

import pytest

from conftest import LOBBY, TIMEOUT
from test_proxy import PROXY_PASSWORD, PROXY_USER, Microsocks

import parleybot
from parleybot._recording import unit_length
from parleybot.testing import BadCassette, Cassette, CassetteMismatch, ReferenceServer

PASSWORD = "p@ss w&rd=1"  # changed by form encoding
NOWHERE = {"registration_host": "localhost", "members_host": "localhost", "web_port": 9}


def answering_scenario(cassette, server, answer="heard {}", messages=3):
    """A bot that answers the crowd's talk, stopped after `messages` of it."""
    heard = []

    async def scenario():
        where = server.settings() if server else NOWHERE
        bot = parleybot.Bot(**where)

        @bot.listen
        async def on_message(message):
            heard.append(message.text)
            await message.reply(answer.format(message.author.name))
        host, port = (server.host, server.chat_port) if server else ("127.0.0.1", 9)
        running = asyncio.create_task(bot.run(host, port, "dora", password=PASSWORD, room=LOBBY))
        await cassette.until(lambda: len(heard) >= messages, timeout=TIMEOUT)
        bot.stop()
        await running
        return list(heard)
    return scenario


def record(path, mode="once", **kwargs):
    cassette = Cassette(path, mode=mode)
    assert cassette.recording
    with ReferenceServer(accounts={"dora": PASSWORD}, crowd=True, crowd_interval=0.2) as server:
        return cassette.run(answering_scenario(cassette, server, **kwargs))


def replay(path, mode="none", **kwargs):
    cassette = Cassette(path, mode=mode)
    assert not cassette.recording
    return cassette.run(answering_scenario(cassette, None, **kwargs))


@pytest.fixture(scope="module")
def recorded(tmp_path_factory):
    path = tmp_path_factory.mktemp("cassettes") / "answering.jsonl"
    heard = record(str(path))
    return path, heard


def lines(path):
    return [json.loads(line) for line in path.read_text(encoding="utf-8").split("\n") if line]


def test_a_recording_replays_with_no_server_many_times(recorded):
    path, heard = recorded
    for _ in range(20):
        assert replay(str(path)) == heard
    assert replay(str(path), mode="once") == heard  # the file is there: once replays


def test_the_recording_has_the_documented_lines(recorded, tmp_path):
    path, _ = recorded
    parleybot._native.cpp_reads_recording(str(path))  # the C++ Cassette reads it too
    broken = tmp_path / "broken.jsonl"
    broken.write_text(path.read_text(encoding="utf-8").replace('"format"', '"formats"', 1),
                      encoding="utf-8")
    with pytest.raises(parleybot.Error, match="not a recording"):
        parleybot._native.cpp_reads_recording(str(broken))
    first, *rest = lines(path)
    assert first["format"] == "parleybot-recording" and first["version"] == 1
    assert isinstance(first["guest_seed"], int) and isinstance(first["backoff_seed"], int)
    kinds = [(line["dir"], line["kind"]) for line in rest]
    assert kinds[:4] == [("out", "connect"), ("in", "connected"), ("out", "web"), ("in", "web")]
    assert kinds[-1] == ("out", "close") and kinds.count(("out", "close")) == 2  # web, chat
    outbound = [line["names"] for line in rest if line["kind"] == "frame" and line["dir"] == "out"]
    assert outbound[:2] == [["login key answer"], ["login"]] and ["actTalk"] in outbound
    inbound = [line.get("names") for line in rest if line["dir"] == "in"]
    assert ["Connected"] in inbound and ["AccountPassword"] in inbound  # a chat unit's, a web reply's
    assert ["roomChange", "usrEnterance", "usrEnterance", "usrEnterance", "usrEnterance"] in inbound
    times = [line["t"] for line in rest]
    assert times == sorted(times)


def test_a_changed_answer_fails_with_the_first_differing_frame_decoded(recorded):
    path, _ = recorded
    with pytest.raises(CassetteMismatch) as caught:
        replay(str(path), answer="heard {}!")
    text = str(caught.value)
    assert "differs:\n  recorded: the bot sends actTalk (" in text
    assert "\n  replayed: the bot sends actTalk (" in text
    recorded_line, replayed_line = text.split("\n")[1:3]
    assert "heard Mara\\x00" in recorded_line and "heard Mara!\\x00" in replayed_line


def test_a_bot_that_stops_early_fails_where_the_recording_goes_on(recorded):
    async def stop_at_the_login():
        bot = parleybot.Bot(**NOWHERE)
        running = asyncio.create_task(bot.run("127.0.0.1", 9, "dora", password=PASSWORD, room=LOBBY))
        await bot.wait_for("Connected")
        bot.stop()
        await running
    path, _ = recorded
    with pytest.raises(CassetteMismatch) as caught:
        Cassette(str(path), mode="none").run(stop_at_the_login)
    # Where depends on the recording's timing: a line still to come, or the bot's answer.
    text = str(caught.value)
    assert "the bot close\n  where the recording receives " in text or \
        "recorded: the bot sends actTalk" in text and text.endswith("replayed: the bot close"), text


def test_an_hour_of_recorded_silence_replays_on_the_virtual_clock(recorded, tmp_path):
    path, heard = recorded
    first, *rest = lines(path)
    answered = [i for i, line in enumerate(rest) if line.get("names") == ["actTalk"]][0]
    for line in rest[answered + 1:]:
        line["t"] += 3_600_000  # an hour passes before the crowd speaks again
    stretched = tmp_path / "stretched.jsonl"
    stretched.write_text("".join(json.dumps(line, ensure_ascii=False) + "\n"
                                 for line in [first, *rest]), encoding="utf-8")
    cassette = Cassette(str(stretched), mode="none")
    assert cassette.run(answering_scenario(cassette, None)) == heard
    assert cassette.elapsed > 3600


async def test_run_inside_an_event_loop_is_refused_clearly(recorded):
    path, _ = recorded
    with pytest.raises(RuntimeError, match="call it from a plain"):
        Cassette(str(path), mode="none").run(answering_scenario(None, None))


def test_mode_all_records_again_and_none_needs_the_file(tmp_path):
    path = tmp_path / "again.jsonl"
    with pytest.raises(BadCassette, match="missing: record it"):
        Cassette(str(path), mode="none")
    with pytest.raises(ValueError, match="one of once, none, all"):
        Cassette(str(path), mode="sometimes")
    record(str(path), messages=1)
    first = path.read_text(encoding="utf-8")
    record(str(path), mode="all", messages=2)
    assert path.read_text(encoding="utf-8") != first
    assert len(replay(str(path))) == 2


VERSION_LINE = '{"format":"parleybot-recording","version":1,"guest_seed":1}\n'


@pytest.mark.parametrize("text, error", [
    ("", "empty"),
    ("not json\n", "line 1"),
    ('{"format":"something else","version":1}\n', "not a recording of version 1 to 1"),
    ('{"format":"parleybot-recording","version":2}\n', "not a recording of version 1 to 1"),
    (VERSION_LINE + '{"t":0,"dir":"in"}\n', "line 2: KeyError"),
    (VERSION_LINE + '{"t":0,"dir":"in","kind":"frame","bytes":"\\u0100"}\n', "line 2"),
])
def test_a_file_that_is_no_recording_is_refused(tmp_path, text, error):
    path = tmp_path / "bad.jsonl"
    path.write_text(text, encoding="utf-8")
    with pytest.raises(BadCassette, match=error):
        Cassette(str(path), mode="none")


@pytest.mark.parametrize("data, length", [
    (b"", 0), (b"\x80", 1), (b"\x80\x00", 1), (b"\x00\x00\x00", 0), (b"\x00\x00\x00\x00\x00", 5),
    (b"\x01\x0b\x00\x00\x02ab", 7), (b"\x01\x0b\x00\x00\x03ab", 0), (b"\x01\x0b\x00\x01\x00", 0),
])
def test_inbound_chat_bytes_are_cut_into_units(data, length):
    assert unit_length(data) == length


# --- no secret in a recording ----------------------------------------------------

def forms(secret):
    return {secret, urllib.parse.quote(secret, safe=""), urllib.parse.quote_plus(secret)}


async def test_a_recording_holds_no_password_passy_or_proxy_password(tmp_path, bots):
    proxy = Microsocks(tmp_path)
    try:
        with ReferenceServer(accounts={"dora": PASSWORD}) as server:
            passy = await parleybot.retrieve_passy("dora", PASSWORD, timeout=TIMEOUT,
                                                   **server.settings())
            settings = dict(server.settings(), proxy=proxy.url, proxy_user=PROXY_USER)
            for login in ({"password": PASSWORD}, {"passy": passy}):
                path = tmp_path / f"{next(iter(login))}.jsonl"
                bot = parleybot.Bot(record=str(path), proxy_password=PROXY_PASSWORD, **settings)
                bots.append(bot)
                await bot.connect(server.host, server.chat_port, "dora", timeout=TIMEOUT, **login)
                bot.stop()
                text = path.read_text(encoding="utf-8")
                assert "PARLEYBOT-SECRET" in text and "dora" in text
                for secret in (PASSWORD, passy, PROXY_PASSWORD):
                    for form in forms(secret):
                        assert form not in text, f"{form!r} in the {path.name} recording"
    finally:
        proxy.close()


def test_the_reconnect_jitter_takes_the_seed_of_the_recording_or_its_replay():
    from types import SimpleNamespace
    from parleybot._supervise import _jitter_seed
    recording = SimpleNamespace(_recorder=SimpleNamespace(backoff_seed=11), _cassette=None)
    replay = SimpleNamespace(_recorder=None, _cassette=SimpleNamespace(recording=False, backoff_seed=12))
    plain = SimpleNamespace(_recorder=None, _cassette=None)
    assert [_jitter_seed(b) for b in (recording, replay, plain)] == [11, 12, None]
