"""The bot layer's own error."""

from . import _native


class Timeout(_native.Error, TimeoutError):
    """A wait of the bot layer ran out of time (ctx.ask, bot.goto)."""
