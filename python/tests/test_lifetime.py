"""Bots and controls freed by the cyclic collector, with the collector
running at nearly every allocation (in a child interpreter, so a crash
fails this test instead of the whole run)."""

import os
import subprocess
import sys
import textwrap

CHURN = textwrap.dedent("""
    import asyncio, gc
    gc.set_threshold(1, 1, 1)
    import parleybot
    from parleybot import _native
    from parleybot._transport import SocketDriver

    class Echo(parleybot.Bot):
        def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
            pass

    async def churn():
        for i in range(150):
            bot = Echo(web_port=1 + i)
            bot.event("Changestatus")(lambda *a, bot=bot: bot)  # a cycle through a handler
            driver = SocketDriver()
            control = _native.Control(_native.Settings(), driver)
            driver.attach(control, lambda reason: None)        # a cycle through the driver
            del bot, driver, control
        gc.collect()

    asyncio.run(churn())
    print("freed")
""")


def test_bots_and_controls_in_cycles_are_freed_while_the_collector_runs():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    result = subprocess.run([sys.executable, "-X", "faulthandler", "-c", CHURN], env=env,
                            capture_output=True, text=True, timeout=120)
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "freed"
