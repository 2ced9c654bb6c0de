"""Commands against the reference server: argument types and defaults,
checks that refuse with their reason, a failing command answered with a
short error, prefixes given as a list or a callable, and conversations
(ctx.ask) with two people answering out of order, and one who does not."""

import asyncio
import logging

import pytest

from conftest import ACCOUNTS, TIMEOUT, enter_lobby

import parleybot
from test_commands_bot import Talker, commands_pair


def make_bot(**settings):
    bot = parleybot.Bot(prefix=["!", "bot, "], **settings)

    @bot.command()
    async def mix(ctx, n: int, x: float, flag: bool = False, word: str = "none"):
        """Shows what it got."""
        await ctx.reply(f"{n!r} {x!r} {flag!r} {word!r}")

    @bot.command(check=lambda ctx: ctx.author.name == "alice" or "only alice may")
    async def secret(ctx):
        await ctx.reply("the secret")

    @bot.command(check=lambda ctx: ctx.channel == "im")
    async def whisper(ctx):
        return "psst"

    @bot.command()
    async def broken(ctx):
        raise RuntimeError("broke on purpose")

    @bot.command()
    async def quiz(ctx):
        answer = await ctx.ask(f"{ctx.author.name}, your colour?", timeout=5)
        await ctx.reply(f"{ctx.author.name} likes {answer.text}")

    @bot.command()
    async def impatient(ctx):
        try:
            await ctx.ask("quick, a number?", timeout=0.2)
        except parleybot.Timeout as e:
            assert isinstance(e, TimeoutError) and isinstance(e, parleybot.Error)
            await ctx.reply("too slow")
    return bot


async def test_arguments_checks_and_failures(server, bots, caplog):
    _, bob = await commands_pair(server, bots, make_bot)
    assert await bob.room("!mix 3 2.5") == "3 2.5 False 'none'"
    assert await bob.room('bot, mix -1 1e3 YES "two words"') == "-1 1000.0 True 'two words'"
    assert (await bob.room("!mix 1 nan")).startswith("usage: !mix <n:int> <x:number> "
                                                      "[flag:yes/no] [word]")
    assert await bob.room("!mix 1 2 maybe") == ("usage: !mix <n:int> <x:number> [flag:yes/no] "
                                                "[word] ('maybe' is not yes or no)")
    assert await bob.both("!secret") == ["only alice may"] * 2
    assert await bob.room("!whisper") == "you may not use that command"
    assert await bob.im("!whisper") == "psst"
    with caplog.at_level(logging.ERROR, logger="parleybot"):
        assert await bob.room("!broken") == "sorry, !broken failed"
    assert any(r.exc_info and isinstance(r.exc_info[1], RuntimeError) for r in caplog.records)
    assert await bob.room("!help mix") == ("!mix <n:int> <x:number> [flag:yes/no] [word]: "
                                           "Shows what it got.")


async def test_talk_without_the_prefix_or_naming_no_command_is_not_answered(server, bots):
    commands, bob = await commands_pair(server, bots, make_bot)
    heard = []
    bob.bot.event("actTalking")(lambda f, t, m, g: heard.append(m) if f == commands.sidMine else 0)
    for line in ("mix 1 2", " !mix 1 2", "! mix 1 2", "!nosuch", "bot,mix 1 2"):
        bob.bot.actTalk(line, "")
    assert await bob.room("!mix 1 2") == "1 2.0 False 'none'"
    assert heard == ["1 2.0 False 'none'"]


async def test_a_callable_prefix_is_asked_per_message(server, bots):
    def made(**settings):
        bot = parleybot.Bot(prefix=lambda message: "" if message.channel == "im" else "!",
                            **settings)
        bot.command(name="ping")(lambda ctx: "pong")
        return bot
    _, bob = await commands_pair(server, bots, made)
    assert await bob.room("!ping") == "pong"
    assert await bob.im("ping") == "pong"


async def test_two_people_asked_at_once_get_their_own_answers(server, bots):
    commands, bob = await commands_pair(server, bots, make_bot)
    carol = Talker(parleybot.Bot(**server.settings()), commands)
    bots.append(carol.bot)
    await enter_lobby(carol.bot, server, "carol")
    assert await bob.room("!quiz") == "bob, your colour?"
    assert await carol.im("!quiz") == "carol, your colour?"
    # carol answers first, and bob's talk in between is not hers
    assert await carol.im("red") == "carol likes red"
    assert await bob.room("blue") == "bob likes blue"
    assert await bob.room("!impatient") == "quick, a number?"
    heard = bob.bot.wait_for("actTalking", check=lambda f, t, m, g: f == commands.sidMine,
                             timeout=TIMEOUT)
    assert (await heard).Messagetxt == "too slow"


async def test_an_encoding_decodes_messages_and_encodes_replies(server, bots):
    def made(**settings):
        bot = parleybot.Bot(encoding="utf-8", **settings)
        bot.command(name="shout")(lambda ctx, *, text: text.upper() + " ✓")
        return bot
    _, bob = await commands_pair(server, bots, made)
    as_bytes = "!shout grüße".encode("utf-8").decode("latin-1")
    assert await bob.room(as_bytes) == "GRÜSSE ✓".encode("utf-8").decode("latin-1")
