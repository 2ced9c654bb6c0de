"""The store in the bot layer: bot.data, ctx.user_data and ctx.room_data
across a restart; persistent jobs kept by name and rescheduled by the next
process; a question asked with resume= answered after a restart, through
the handler named at ask time."""

import asyncio
import time

import pytest

from conftest import LOBBY, TIMEOUT, enter_lobby, until

import parleybot


@pytest.fixture
def path(tmp_path):
    return str(tmp_path / "bot.sqlite")


def said_by(bot, other):
    """A wait for the next room line of `other`, heard by `bot`."""
    return bot.wait_for("actTalking", check=lambda f, t, m, g: f == other.sidMine, timeout=TIMEOUT)


async def say(speaker, text, answerer):
    """`speaker` says `text`; gives what `answerer` says next."""
    heard = said_by(speaker, answerer)
    speaker.actTalk(text, "")
    return (await heard).Messagetxt


def visits_bot(path, server):
    bot = parleybot.Bot(store=path, **server.settings())

    @bot.command()
    async def visit(ctx):
        ctx.user_data["visits"] = ctx.user_data.get("visits", 0) + 1
        ctx.room_data.setdefault("visitors", []).append(ctx.author.name)
        bot.data["total"] = bot.data.get("total", 0) + 1
        return f"visit {bot.data['total']}"
    return bot


async def test_the_mappings_survive_a_restart(server, bots, path):
    bot, bob = visits_bot(path, server), parleybot.Bot(**server.settings())
    bots += [bot, bob]
    await enter_lobby(bot, server, "alice")
    await enter_lobby(bob, server, "bob")
    heard = said_by(bob, bot)
    bob.actTalk("!visit", "")
    assert (await heard).Messagetxt == "visit 1"
    heard = said_by(bob, bot)
    bob.actTalk("!visit", "")
    assert (await heard).Messagetxt == "visit 2"
    bot.stop()  # a clean stop flushes

    again = visits_bot(path, server)
    bots.append(again)
    assert again.data == {"total": 2}
    assert again.store.user("bob") == {"visits": 2}
    assert again.store.room(LOBBY) == {"visitors": ["bob", "bob"]}
    await enter_lobby(again, server, "alice")
    heard = said_by(bob, again)
    bob.actTalk("!visit", "")
    assert (await heard).Messagetxt == "visit 3"


# --- persistent jobs ----------------------------------------------------------

def test_an_every_job_goes_on_from_its_kept_time_after_a_restart(path):
    bot = parleybot.Bot(store=path)
    bot.every(3600, persistent=True)(lambda: None)  # named "<lambda>"

    @bot.every(3600, persistent=True)
    def hourly():
        pass
    due = bot.store.job("hourly").due
    assert due == pytest.approx(time.time() + 3600, abs=5)
    bot.flush()
    time.sleep(0.01)
    again = parleybot.Bot(store=path)
    again.every(3600, persistent=True)(hourly)
    [job] = [j for j in again._scheduler.jobs if j.name == "hourly"]
    assert job.due == pytest.approx(due, abs=0.001)  # not a fresh hour from now


async def test_a_persistent_after_job_runs_with_its_arguments_in_the_next_process(server, bots, path):
    first = parleybot.Bot(store=path, **server.settings())

    @first.register
    def remind(who, times):
        raise AssertionError("the first process stopped before the job was due")
    first.after(0.3, "remind", "bob", 2, persistent=True)
    first.stop()  # before it is due

    again = parleybot.Bot(store=path, **server.settings())
    bots.append(again)
    ran = []
    again.register(lambda who, times: ran.append((who, times)), name="remind")
    assert [(j.name, j.arguments) for j in again.store.jobs()] == [("remind", ["bob", 2])]
    await enter_lobby(again, server, "alice")
    await until(lambda: ran, what="the kept job")
    assert ran == [("bob", 2)] and again.store.jobs() == []


def test_one_persistent_job_per_name_and_cancel_drops_it(path):
    bot = parleybot.Bot(store=path)
    bot.register(print, name="remind")
    bot.after(60, "remind", "first", persistent=True)
    job = bot.after(120, "remind", "second", persistent=True)
    assert [(j.name, j.arguments) for j in bot.store.jobs()] == [("remind", ["second"])]
    assert len(bot._scheduler.jobs) == 1
    job.cancel()
    assert bot.store.jobs() == []
    bot.after(1, "remind", "not kept")
    assert bot.store.jobs() == []


@pytest.mark.parametrize("call, error", [
    (lambda bot: bot.after(1, "nobody", persistent=True), ValueError),
    (lambda bot: bot.after(1, "stop", persistent=True), ValueError),  # the bot's own, not a job
    (lambda bot: bot.after(1, "_tick", persistent=True), ValueError),
    (lambda bot: bot.after(1, print, persistent=True), TypeError),
    (lambda bot: bot.after(1, "remind", object(), persistent=True), TypeError),
    (lambda bot: bot.after(-1, "remind", persistent=True), ValueError),
    (lambda bot: bot.after(1, print, "an argument"), TypeError),
])
def test_persistent_jobs_refused(path, call, error):
    bot = parleybot.Bot(store=path)
    bot.register(print, name="remind")
    with pytest.raises(error):
        call(bot)
    assert bot.store.jobs() == []


# --- questions kept for a restart ---------------------------------------------

def asking_bot(path, server, answers, timeout=60, resume="on_colour"):
    bot = parleybot.Bot(store=path, **server.settings())

    @bot.command()
    async def colour(ctx):
        answer = await ctx.ask("your colour?", timeout=timeout, resume=resume)
        answers.append(("in process", answer.text))

    @bot.register
    async def on_colour(message):
        answers.append(("resumed", message.author.name, message.text))
        await message.reply(f"{message.text} it is")
    return bot


async def exchange(speaker, text, answerer, channel):
    """`speaker` says `text` in the room or by instant message; gives the
    answer that comes back the same way."""
    if channel == "room":
        return await say(speaker, text, answerer)
    heard = speaker.wait_for("usrIM", check=lambda f, *rest: parleybot.Sid.from_wire(f) ==
                             answerer.sidMine and rest[4], timeout=TIMEOUT)
    speaker.trgIM(answerer.sidMine, text, "")
    return (await heard).Msg


@pytest.mark.parametrize("channel, kept_as", [("room", LOBBY), ("im", "im")])
@pytest.mark.parametrize("restart", ["a new process", "the same bot back online"])
async def test_an_answer_after_a_restart_goes_to_the_handler_named_at_ask_time(server, bots, path,
                                                                               restart, channel,
                                                                               kept_as):
    answers = []
    bot, bob = asking_bot(path, server, answers), parleybot.Bot(**server.settings())
    bots += [bot, bob]
    await enter_lobby(bot, server, "alice")
    await enter_lobby(bob, server, "bob")
    assert await exchange(bob, "!colour", bot, channel) == "your colour?"
    [kept] = bot.store.questions()
    assert (kept.asked, kept.channel, kept.text, kept.handler) == ("bob", kept_as, "your colour?",
                                                                   "on_colour")
    assert kept.until == pytest.approx(time.time() + 60, abs=5)
    bot.stop()  # the asking task is cancelled; the question stays

    again = asking_bot(path, server, answers) if restart == "a new process" else bot
    bots.append(again)
    await enter_lobby(again, server, "alice")
    assert await exchange(bob, "blue", again, channel) == "blue it is"
    assert answers == [("resumed", "bob", "blue")] and again.store.questions() == []


async def test_a_question_answered_in_process_or_asked_without_resume_is_not_kept(server, bots, path):
    answers = []
    for resume in ("on_colour", None):
        bot, bob = asking_bot(path, server, answers, resume=resume), parleybot.Bot(**server.settings())
        bots += [bot, bob]
        await enter_lobby(bot, server, "alice")
        await enter_lobby(bob, server, "bob")
        assert await say(bob, "!colour", bot) == "your colour?"
        assert len(bot.store.questions()) == (resume is not None)
        bob.actTalk("green", "")
        await until(lambda: len(answers) == 1, what="the answer")
        assert answers.pop() == ("in process", "green") and bot.store.questions() == []
        bot.stop()
        bob.stop()


async def test_an_answer_after_the_kept_time_goes_to_no_handler(server, bots, path):
    from parleybot._store import KeptQuestion, Store
    store = Store(path)
    store.keep_question(KeptQuestion("bob", LOBBY, "your colour?", time.time() - 1, "on_colour"))
    store.close()
    answers = []
    bot, bob = asking_bot(path, server, answers), parleybot.Bot(**server.settings())
    bots += [bot, bob]
    messages = []

    @bot.listen
    def on_message(message):
        messages.append(message.text)
    await enter_lobby(bot, server, "alice")
    await enter_lobby(bob, server, "bob")
    bob.actTalk("red", "")
    await until(lambda: messages, what="the message")
    assert messages == ["red"] and answers == [] and bot.store.questions() == []


def test_a_kept_question_needs_a_timeout_and_a_known_handler(path):
    bot = parleybot.Bot(store=path)
    with pytest.raises(ValueError, match="no function registered as 'nobody'"):
        bot._keep_question("bob", "im", "?", 10, "nobody")
    ctx = parleybot.Context(bot, None, None, "!")
    with pytest.raises(ValueError, match="needs a timeout"):
        asyncio.run(ctx.ask("?", timeout=None, resume="on_colour"))


@pytest.mark.parametrize("name, expected", [("bob", {"n": 1}), ("Guest_1234_guest", {"n": 1}), ("", LookupError)])
def test_user_data_is_keyed_by_name_and_refused_for_an_unnamed_author(path, name, expected):
    from types import SimpleNamespace
    bot = parleybot.Bot(store=path)
    ctx = parleybot.Context(bot, SimpleNamespace(author=SimpleNamespace(name=name)), None, "!")
    if expected is LookupError:
        with pytest.raises(LookupError, match="not known"):
            ctx.user_data
        return
    ctx.user_data["n"] = 1
    assert bot.store.user(name) == expected


def test_a_method_of_the_program_s_bot_class_is_a_named_job(path):
    class Reminder(parleybot.Bot):
        def remind(self, who):
            return who
    bot = Reminder(store=path)
    job = bot.after(60, "remind", "bob", persistent=True)
    assert job.action() == "bob" and bot.store.jobs() == []  # ran: no longer kept
