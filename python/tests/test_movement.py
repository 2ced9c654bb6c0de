"""Movement against the reference server: goto waits for the server's
notice, 0 is refused; a bot follows a walker across the room and stays
within its distance, with no more moves than its pacing allows, and stops
when the walker leaves; keep_away steps out of reach."""

import asyncio

import pytest

from conftest import LOBBY, TIMEOUT, enter_lobby, until

import parleybot
from parleybot._movement import distance


async def two_in_the_lobby(server, bots):
    follower, walker = parleybot.Bot(**server.settings()), parleybot.Bot(**server.settings())
    bots += [follower, walker]
    await enter_lobby(follower, server, "alice")
    await enter_lobby(walker, server, "bob")
    await until(lambda: follower.room.get(walker.sidMine), what="bob in alice's room")
    return follower, walker


async def test_goto_returns_on_the_notice_and_refuses_zero(server, bots):
    alice, bob = await two_in_the_lobby(server, bots)
    await alice.goto(300, 200)
    assert alice.me.position == (300, 200)
    await until(lambda: bob.room.get(alice.sidMine).position == (300, 200), what="bob sees it")
    for x, y in ((0, 5), (5, 0), (-1, 5), (70000, 5), (1.5, 5)):
        with pytest.raises(parleybot.InvalidArgument):
            await alice.goto(x, y)


async def test_a_follower_stays_within_its_distance_and_its_pacing(server, bots):
    follower, walker = await two_in_the_lobby(server, bots)
    await follower.goto(50, 400)
    await walker.goto(100, 100)
    moves = []
    follower.event("actMovement")(lambda f, t, xy: moves.append(xy) if f == follower.sidMine else 0)
    rate, reach = 4.0, 80
    loop = asyncio.get_running_loop()
    started = loop.time()
    goal = follower.follow(follower.room.get(walker.sidMine), distance=reach, rate=rate)

    def near():
        me, other = follower.me.position, follower.room.get(walker.sidMine).position
        return distance(me, other) <= reach

    for x in range(100, 800, 70):  # across the room
        await walker.goto(x, 120)
        await until(near, what=f"the follower near ({x}, 120)")
    elapsed = loop.time() - started
    assert len(moves) <= rate * elapsed + 1  # one move a slot, the bucket's one at once
    assert len(moves) >= 1

    walker.rmgotoURL(LOBBY, 2, True)  # the walker leaves: the goal ends
    await asyncio.wait_for(goal, TIMEOUT)


async def test_keep_away_steps_out_of_reach_and_stop_moving_ends_it(server, bots):
    shy, other = await two_in_the_lobby(server, bots)
    await shy.goto(400, 300)
    await other.goto(380, 300)
    goal = shy.keep_away(shy.room.get(other.sidMine), distance=100)
    await until(lambda: distance(shy.me.position, (380, 300)) >= 100, what="shy out of reach")
    shy.stop_moving()
    with pytest.raises(asyncio.CancelledError):
        await goal
