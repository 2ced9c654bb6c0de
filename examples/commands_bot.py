"""A bot with three commands, automatic help (!help) and a cooldown:
    PARLEYBOT_PASSY=... /usr/bin/python3 examples/commands_bot.py HOST PORT NAME"""
import asyncio, os, sys
import parleybot

def make_bot(**settings):
    bot = parleybot.Bot(prefix="!", **settings)

    @bot.command(help="adds two whole numbers", cooldown=(2, 60, "user"))
    async def add(ctx, a: int, b: int):
        await ctx.reply(f"{a} + {b} = {a + b}")

    @bot.command(help="waves at someone in the room")
    async def wave(ctx, who: parleybot.Occupant):
        await ctx.reply(f"{ctx.author.name} waves at {who.name}")

    @bot.command(aliases=["echo"], help="says the text back")
    async def say(ctx, *, text: str):
        await ctx.reply(text)
    return bot

if __name__ == "__main__":
    asyncio.run(make_bot().run(sys.argv[1], int(sys.argv[2]), sys.argv[3],
                               passy=os.environ["PARLEYBOT_PASSY"],
                               room="http://rooms.parleychat.example/lobby.html"))
