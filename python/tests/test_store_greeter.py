"""The store greeter example: each person greeted once, across a restart,
against the reference server; and its cassette (recorded from the reference
server with its crowd, kept in cassettes/) replayed with no server, many
times, and failing on a changed greeting with the first differing frame.

Delete cassettes/store_greeter.jsonl to record it again (it then needs the
reference server, which the test starts). PARLEYBOT_REPLAYS sets the number
of replays (1,000 by default; about 2 ms each here)."""

import asyncio
import os
import pathlib

import pytest

from conftest import LOBBY, TIMEOUT, enter_lobby, load_example, until

import parleybot
from parleybot.testing import Cassette, CassetteMismatch, ReferenceServer

CASSETTE = pathlib.Path(__file__).with_name("cassettes") / "store_greeter.jsonl"
CROWD = ["Mara", "Tobin", "Quill"]
NOWHERE = {"registration_host": "localhost", "members_host": "localhost", "web_port": 9}


def greetings_heard(listener, greeter_name="alice"):
    """Collects what `listener` hears the greeter say."""
    heard = []

    def on_talk(sidFrom, sidTo, Messagetxt, Gesturetxt):
        room = listener.room
        speaker = room.get(sidFrom) if room is not None else None
        if speaker is not None and speaker.name == greeter_name:
            heard.append(Messagetxt)
    listener.event("actTalking")(on_talk)
    return heard


async def test_each_person_is_greeted_once_across_a_restart(tmp_path, bots):
    store = str(tmp_path / "greeter.sqlite")
    Greeter = load_example("store_greeter").StoreGreeter
    with ReferenceServer(accounts={"alice": "wonderland", "bob": "builder",
                                   "carol": "lantern"}) as server:
        bob = parleybot.Bot(**server.settings())
        bots.append(bob)
        await enter_lobby(bob, server, "bob")  # in the room first: greeted from the listing
        heard = greetings_heard(bob)
        for restart in range(2):
            greeter = Greeter(store=store, **server.settings())
            bots.append(greeter)
            await enter_lobby(greeter, server, "alice")
            if restart == 0:
                await until(lambda: heard == ["Welcome, bob!"], what="bob greeted")
                carol = parleybot.Bot(**server.settings())
                bots.append(carol)
                await enter_lobby(carol, server, "carol")
                await until(lambda: len(heard) == 2, what="carol greeted")
                carol.stop()
            else:
                carol = parleybot.Bot(**server.settings())
                bots.append(carol)
                await enter_lobby(carol, server, "carol")  # back again: not greeted again
                await until(lambda: greeter.room is not None and greeter.room.find("carol"),
                            what="the greeter to see carol")
                greeter.actTalk("marker", "")  # said after any greeting carol would get
                await until(lambda: heard[-1:] == ["marker"], what="the marker")
            greeter.stop()
        assert heard == ["Welcome, bob!", "Welcome, carol!", "marker"]
        assert parleybot.Store(store).bot == {"greeted": ["bob", "carol"]}


# --- the cassette --------------------------------------------------------------

def greeter_scenario(cassette, server, greeter_class):
    async def scenario():
        where = server.settings() if server else NOWHERE
        greeter = greeter_class(**where)  # the store in memory: every replay starts afresh
        host, port = (server.host, server.chat_port) if server else ("127.0.0.1", 9)
        running = asyncio.create_task(greeter.run(host, port, "alice", password="wonderland",
                                                  room=LOBBY))
        await cassette.until(lambda: len(greeter.data.get("greeted", [])) == len(CROWD),
                             timeout=TIMEOUT)
        greeter.stop()
        await running
        return greeter.data["greeted"]
    return scenario


def play(greeter_class, mode="once"):
    cassette = Cassette(str(CASSETTE), mode=mode)
    if not cassette.recording:
        return cassette.run(greeter_scenario(cassette, None, greeter_class))
    with ReferenceServer(accounts={"alice": "wonderland"}, crowd=True, crowd_interval=1.0) as server:
        return cassette.run(greeter_scenario(cassette, server, greeter_class))


@pytest.fixture(scope="module")
def greeter_class():
    return load_example("store_greeter").StoreGreeter


def test_the_greeter_cassette_replays_with_no_server(greeter_class):
    assert sorted(play(greeter_class)) == sorted(CROWD)  # records when the file is missing
    for _ in range(int(os.environ.get("PARLEYBOT_REPLAYS", "1000"))):
        assert sorted(play(greeter_class, mode="none")) == sorted(CROWD)


def test_a_changed_greeting_fails_with_the_first_differing_frame(greeter_class):
    class Curt(greeter_class):
        def greeting(self, name):
            return f"Hi {name}."
    with pytest.raises(CassetteMismatch) as caught:
        play(Curt, mode="none")
    recorded, replayed = str(caught.value).split("\n")[1:3]
    assert recorded.startswith("  recorded: the bot sends actTalk (") and "Welcome, " in recorded
    assert replayed.startswith("  replayed: the bot sends actTalk (") and "Hi " in replayed
