"""The room model against the reference server: on_room once the listing is
read, on_arrival for a newcomer and never for those the listing names (in a
public room, a private room and after a reconnect), on_departure, positions
from moves, and messages: room talk and instant messages, the bot's own talk
being no message."""

import asyncio

import pytest

from conftest import ACCOUNTS, LOBBY, TIMEOUT, enter_lobby, until

import parleybot


class Watcher(parleybot.Bot):
    def __init__(self, **settings):
        super().__init__(**settings)
        self.seen = []

    def on_room(self, room):
        self.seen.append(("room", room.address, room.number,
                          sorted(o.name for o in room.occupants)))

    def on_arrival(self, occupant):
        self.seen.append(("arrival", occupant.name))

    def on_departure(self, occupant):
        self.seen.append(("departure", occupant.name))

    async def on_message(self, message):
        self.seen.append(("message", message.channel, message.author.name, message.text))


async def test_arrivals_are_told_apart_from_the_listing_in_public_and_private_rooms(server, bots):
    early, watcher, late = (parleybot.Bot(**server.settings()), Watcher(**server.settings()),
                            parleybot.Bot(**server.settings()))
    bots += [early, watcher, late]
    await enter_lobby(early, server, "bob")
    await enter_lobby(watcher, server, "alice")
    await until(lambda: watcher.seen, what="on_room")
    assert watcher.seen == [("room", LOBBY, 1, ["alice", "bob"])]
    assert watcher.room.find("BOB").sid == early.sidMine

    await enter_lobby(late, server, "carol")
    await until(lambda: len(watcher.seen) == 2, what="carol's arrival")
    assert watcher.seen[1] == ("arrival", "carol")
    assert isinstance(watcher.room.find("carol").sid, parleybot.Sid)

    late.rmgotoURL(LOBBY, 2, True)  # carol leaves for another room
    await until(lambda: len(watcher.seen) == 3, what="carol's departure")
    assert watcher.seen[2] == ("departure", "carol")
    assert watcher.room.find("carol") is None

    # a private room: bob is there first and is listed, carol comes after
    early.rmgotoURL(LOBBY, 1, True, Privateroom=True, PrivateName="den")
    await until(lambda: ("departure", "bob") in watcher.seen, what="bob's departure")
    watcher.seen.clear()
    entered = watcher.wait_for("roomChange", timeout=TIMEOUT)
    watcher.rmgotoURL(LOBBY, 1, True, Privateroom=True, PrivateName="den")
    await entered
    await until(lambda: watcher.seen, what="on_room in the private room")
    assert watcher.seen[0][0] == "room" and watcher.room.private
    assert watcher.seen[0][3] == ["alice", "bob"]
    late.rmgotoURL(LOBBY, 1, True, Privateroom=True, PrivateName="den")
    await until(lambda: len(watcher.seen) == 2, what="carol's arrival in the den")
    assert watcher.seen[1:] == [("arrival", "carol")]


async def test_after_a_reconnect_the_listing_is_no_arrival(server, bots):
    early, watcher = parleybot.Bot(**server.settings()), Watcher(**server.settings())
    bots += [early, watcher]
    await enter_lobby(early, server, "bob")
    running = asyncio.create_task(watcher.run(server.host, server.chat_port, "alice",
                                              password=ACCOUNTS["alice"], room=LOBBY,
                                              backoff_base=0.05, seed=1))
    await until(lambda: watcher.seen, what="the first listing")
    assert server.drop_session("alice")
    await until(lambda: len(watcher.seen) == 2, what="the listing after the reconnect")
    assert [s[0] for s in watcher.seen] == ["room", "room"]
    assert watcher.seen[1][3] == ["alice", "bob"]
    watcher.stop()
    await asyncio.wait_for(running, TIMEOUT)


async def test_messages_come_from_the_room_and_by_im_but_not_from_the_bot_itself(server, bots):
    watcher, bob, carol = (Watcher(**server.settings()), parleybot.Bot(**server.settings()),
                           parleybot.Bot(**server.settings()))
    bots += [watcher, bob, carol]
    await enter_lobby(watcher, server, "alice")
    await enter_lobby(bob, server, "bob")
    await carol.connect(server.host, server.chat_port, "carol", password=ACCOUNTS["carol"],
                        timeout=TIMEOUT)  # logged in, in no room
    watcher.seen.clear()
    watcher.actTalk("my own talk", "")
    watcher.trgIM(watcher.sidMine, "my own IM", "")
    bob.actTalk("in the room", "")
    bob.trgIM(watcher.sidMine, "by IM", "")
    carol.trgIM(watcher.sidMine, "from elsewhere", "")
    await until(lambda: len(watcher.seen) == 3, what="three messages")
    assert sorted(watcher.seen) == [("message", "im", "bob", "by IM"),
                                    ("message", "im", "carol", "from elsewhere"),
                                    ("message", "room", "bob", "in the room")]
    got = []
    with pytest.raises(ValueError):
        watcher.listen(lambda message: None)  # a handler is named after its event

    async def on_message(message):
        got.append(message)
        await message.reply("heard: " + message.text)
    watcher.listen(on_message)

    answer = carol.wait_for("usrIM", check=lambda *a: a[5].startswith("heard"), timeout=TIMEOUT)
    carol.trgIM(watcher.sidMine, "where are you?", "")
    assert (await answer).Msg == "heard: where are you?"
    author = got[0].author
    assert (author.name, author.sid, author.position) == ("carol", carol.sidMine, None)
