"""Byte strings: str of U+0000..U+00FF one character per byte (or bytes)
on the way in, str on the way out, so every byte survives the wire."""

import pytest

from conftest import TIMEOUT, enter_lobby

import parleybot

EVERY_BYTE = "".join(map(chr, range(256)))


async def test_every_byte_survives_a_talk_both_ways(server, bots):
    alice, bob = parleybot.Bot(**server.settings()), parleybot.Bot(**server.settings())
    bots += [alice, bob]
    await enter_lobby(alice, server, "alice")
    await enter_lobby(bob, server, "bob")

    for speaker, listener, message in ((alice, bob, EVERY_BYTE), (bob, alice, EVERY_BYTE[::-1])):
        heard = listener.wait_for("actTalking", check=lambda f, *_: f == speaker.sidMine,
                                  timeout=TIMEOUT)
        speaker.actTalk(message, "")
        got = await heard
        assert got.Messagetxt == message
        assert got.Messagetxt.encode("latin-1") == message.encode("latin-1")

    # bytes go out the same way, and come back as the str of those bytes
    heard = bob.wait_for("actTalking", check=lambda f, *_: f == alice.sidMine, timeout=TIMEOUT)
    alice.actTalk(bytes(range(255, -1, -1)), b"")
    assert (await heard).Messagetxt == EVERY_BYTE[::-1]


@pytest.mark.parametrize("text, position", [
    ("\u0100", 0),             # the first character beyond one byte
    ("caf\u00e9 \u20ac", 5),    # U+00E9 fits, the euro sign does not
    ("\U0001F600", 0),         # beyond the basic plane
])
def test_a_character_above_u00ff_is_refused(text, position):
    bot = parleybot.Bot()
    with pytest.raises(ValueError, match=f"position {position} is above U\\+00FF"):
        bot.Vpdata(text)
    with pytest.raises(ValueError):
        bot.AsctoHex(text)
    with pytest.raises(ValueError):
        parleybot.Bot(registration_host=text)


@pytest.mark.parametrize("value", [EVERY_BYTE, EVERY_BYTE.encode("latin-1"),
                                   bytearray(EVERY_BYTE.encode("latin-1"))])
def test_texts_round_trip_through_the_codecs(value):
    bot = parleybot.Bot()
    # AsctoHex writes each number after a space; Vpdata reads them without the first
    assert bot.Vpdata(bot.AsctoHex(value)[1:]) == EVERY_BYTE
    assert isinstance(bot.AsctoHex(value), str)


def test_a_text_argument_of_another_type_is_a_type_error():
    with pytest.raises(TypeError):
        parleybot.Bot().AsctoHex(12)
