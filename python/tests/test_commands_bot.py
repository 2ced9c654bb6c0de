"""The commands example against the reference server: every command answered
in the room and by instant message, help, a usage reply for a bad argument,
and the cooldown of !add (2 uses a minute per user) refusing the third use."""

import pytest

from conftest import TIMEOUT, enter_lobby, load_example

import parleybot


class Talker:
    """A plain bot that says lines to the commands bot and hears its answers."""

    def __init__(self, bot, to):
        self.bot, self.to = bot, to

    async def room(self, text):
        heard = self.bot.wait_for("actTalking", check=lambda f, t, m, g: f == self.to.sidMine,
                                  timeout=TIMEOUT)
        self.bot.actTalk(text, "")
        return (await heard).Messagetxt

    async def im(self, text):
        heard = self.bot.wait_for("usrIM", check=lambda f, *rest: parleybot.Sid.from_wire(f) == self.to.sidMine and rest[4],
                                  timeout=TIMEOUT)
        self.bot.trgIM(self.to.sidMine, text, "")
        return (await heard).Msg

    async def both(self, text):
        return [await self.room(text), await self.im(text)]


async def commands_pair(server, bots, make_bot):
    commands = make_bot(**server.settings())
    bob = parleybot.Bot(**server.settings())
    bots += [commands, bob]
    await enter_lobby(commands, server, "alice")
    await enter_lobby(bob, server, "bob")
    return commands, Talker(bob, commands)


async def test_the_commands_example_answers_in_the_room_and_by_im(server, bots):
    _, bob = await commands_pair(server, bots, load_example("commands_bot").make_bot)
    assert await bob.both("!add 2 3") == ["2 + 3 = 5"] * 2
    assert await bob.both("!wave alice") == ["bob waves at alice"] * 2
    assert await bob.both('!say  hello   "there" ') == ['hello   "there"'] * 2
    assert await bob.both("!echo by its alias") == ["by its alias"] * 2
    assert await bob.both("!help") == ["commands: add, wave, say, help. !help NAME tells more."] * 2
    assert await bob.room("!help add") == "!add <a:int> <b:int>: adds two whole numbers"
    assert await bob.im("!HELP say") == "!say <text...>: says the text back"


@pytest.mark.parametrize("line, reason", [
    ("!add two 3", "'two' is not a whole number"),
    ("!add 2", "b is missing"),
    ("!add 1 2 3", "too many arguments"),
    ('!add "1 2', "a quote is not closed"),
])
async def test_a_bad_argument_is_answered_with_the_usage_line(server, bots, line, reason):
    _, bob = await commands_pair(server, bots, load_example("commands_bot").make_bot)
    expected = f"usage: !add <a:int> <b:int> ({reason})"
    assert await bob.both(line) == [expected] * 2
    assert await bob.room("!wave nobody") == "usage: !wave <who:name> (nobody named 'nobody' is here)"
    assert await bob.room("!say") == "usage: !say <text...> (text is missing)"


async def test_the_cooldown_refuses_the_third_use_by_the_same_user(server, bots):
    _, bob = await commands_pair(server, bots, load_example("commands_bot").make_bot)
    assert await bob.room("!add 1 1") == "1 + 1 = 2"
    assert await bob.room("!add x 1") == "usage: !add <a:int> <b:int> ('x' is not a whole number)"
    assert await bob.im("!add 2 2") == "2 + 2 = 4"  # the bad use above did not count
    refused = await bob.room("!add 3 3")
    assert refused.startswith("!add is cooling down: try again in ")
    assert await bob.room("!say still answering") == "still answering"  # only !add cools down
