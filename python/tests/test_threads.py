"""A bot belongs to its event loop's thread: a call from another thread is
refused before anything is sent, and bot.post is the way in."""

import asyncio
import threading

import pytest

from conftest import ACCOUNTS, LOBBY, TIMEOUT, enter_lobby, until

import parleybot

THREADS = 8
QUICK = dict(backoff_base=0.05, backoff_cap=0.2, login_deadline=5, seed=7)


def on_threads(work):
    """Runs work(i) on THREADS threads at once; gives what each returned or raised."""
    results = [None] * THREADS
    start = threading.Barrier(THREADS)

    def body(i):
        start.wait()
        try:
            results[i] = work(i)
        except BaseException as exc:  # the test looks at it
            results[i] = exc
    threads = [threading.Thread(target=body, args=(i,)) for i in range(THREADS)]
    for t in threads:
        t.start()
    return threads, results


async def joined(threads):
    await asyncio.get_running_loop().run_in_executor(None, lambda: [t.join(TIMEOUT) for t in threads])


async def listening(server, bots):
    listener = parleybot.Bot(**server.settings())
    bots.append(listener)
    heard = []
    listener.event("actTalking")(lambda f, t, m, g: heard.append(m))
    await enter_lobby(listener, server, "bob")
    return listener, heard


async def start_speaker(server, bots, running):
    speaker = parleybot.Bot(**server.settings())
    bots.append(speaker)
    if running:
        task = asyncio.create_task(speaker.run(server.host, server.chat_port, "alice",
                                               password=ACCOUNTS["alice"], room=LOBBY, **QUICK))
        await until(lambda: server.room_of("alice") == (LOBBY, 1), what="the speaker in the lobby")
        return speaker, task
    await enter_lobby(speaker, server, "alice")
    return speaker, None


@pytest.mark.parametrize("running", [False, True], ids=["connected", "running"])
async def test_a_call_from_another_thread_raises_and_sends_nothing(server, bots, running):
    _, heard = await listening(server, bots)
    speaker, task = await start_speaker(server, bots, running)
    threads, results = on_threads(lambda i: speaker.actTalk(f"from thread {i}", ""))
    await joined(threads)
    assert all(isinstance(r, parleybot.WrongThread) for r in results), results
    assert all(isinstance(r, RuntimeError) and "bot.post" in str(r) for r in results)
    # A line sent from the loop afterwards arrives first: nothing was left queued.
    speaker.actTalk("from the loop", "")
    await until(lambda: heard, what="the loop's line")
    await asyncio.sleep(0.3)
    assert heard == ["from the loop"]
    if task is not None:
        speaker.stop()
        await asyncio.wait_for(task, TIMEOUT)


@pytest.mark.parametrize("running", [False, True], ids=["connected", "running"])
async def test_post_from_eight_threads_sends_each_call_once(server, bots, running):
    _, heard = await listening(server, bots)
    speaker, task = await start_speaker(server, bots, running)
    threads, results = on_threads(lambda i: speaker.post(speaker.actTalk, f"line {i}", ""))
    await joined(threads)
    await asyncio.wait_for(asyncio.gather(*(asyncio.wrap_future(f) for f in results)), TIMEOUT)
    await until(lambda: len(heard) == THREADS, what="every posted line")
    assert sorted(heard) == sorted(f"line {i}" for i in range(THREADS))
    if task is not None:
        speaker.stop()
        await asyncio.wait_for(task, TIMEOUT)


async def test_post_gives_the_result_or_the_error_and_runs_coroutines(bots):
    bot = parleybot.Bot()
    bots.append(bot)
    with pytest.raises(parleybot.WrongThread, match="connect or run"):
        bot.post(print)
    bot._driver.loop = asyncio.get_running_loop()  # as after a connect on this loop
    bot._driver.thread = threading.get_ident()

    async def later(x):
        return x * 2
    threads, results = on_threads(lambda i: [bot.post(bot.Base256, 300 + i).result(TIMEOUT),
                                             bot.post(later, i).result(TIMEOUT)])
    await joined(threads)
    assert [r[1] for r in results] == [2 * i for i in range(THREADS)]
    assert [r[0] for r in results] == [bot.Base256(300 + i) for i in range(THREADS)]
    failing = bot.post(bot.Vpdata, "1 999")
    await until(failing.done, what="the posted call")
    assert isinstance(failing.exception(), parleybot.InvalidArgument)
