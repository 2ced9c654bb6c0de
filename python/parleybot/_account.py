"""The account web service as coroutines: retrieve_passy, signup and
change_password. Each runs one exchange on a control of its own (so a bot's
handlers hear nothing of it) and ends with the control's outcome notice.
"""

from __future__ import annotations

import asyncio
from typing import Any, Optional

from . import _native
from ._transport import SocketDriver

_FLOW_NAMES = {
    "retrieve_passy": "retrieving the passy",
    "signup": "signing up",
    "change_password": "changing the password",
}


# The event that ends a flow well before its outcome notice (the notice
# carries the same verdict; whichever comes first settles it).
_SUCCESS_EVENTS = {"retrieve_passy": "AccountPassword", "signup": "accountSignedUp"}


async def _exchange(settings: _native.Settings, flow: str, start: str, args: tuple,
                    timeout: Optional[float]) -> dict:
    from ._dispatch import BY_NAME  # the event table, once the package is imported

    loop = asyncio.get_running_loop()
    done = loop.create_future()
    driver = SocketDriver()
    control = _native.Control(settings, driver)

    def settle(fields: dict) -> None:
        if not done.done():
            done.set_result(fields)

    def on_notice(kind: str, fields: dict) -> None:
        if kind == "web" and fields["flow"] == flow:
            settle(fields)

    def on_success(*event_args: str) -> None:
        # AccountPassword carries the passy (empty: refused); accountSignedUp
        # is raised on success only.
        passy = event_args[1] if flow == "retrieve_passy" else None
        settle({"flow": flow, "received": True, "passy": passy or None,
                "http_status": 200 if flow != "retrieve_passy" or passy else 0, "text": "",
                "wrong_password": False, "reason": ""})

    def on_closed(reason: str) -> None:
        if not done.done():
            done.set_exception(ConnectionError(f"{_FLOW_NAMES[flow]}: {reason}"))

    driver.attach(control, on_closed)
    control._set_callbacks(None, None, on_notice, None, None)
    if flow in _SUCCESS_EVENTS:
        control._add_handler(BY_NAME[_SUCCESS_EVENTS[flow]].id, on_success)
    try:
        getattr(control, start)(*args)
        return await asyncio.wait_for(done, timeout)
    finally:
        driver.close()
        control._set_callbacks(None, None, None, None, None)
        if flow in _SUCCESS_EVENTS:
            control._remove_handler(BY_NAME[_SUCCESS_EVENTS[flow]].id, on_success)


def _settings(given: Any, overrides: dict) -> _native.Settings:
    if given is not None and overrides:
        raise TypeError("give settings= or setting keywords, not both")
    if given is None:
        return _native.Settings(**overrides)
    if isinstance(given, dict):
        return _native.Settings(**given)
    return given


def _failed(flow: str, fields: dict) -> _native.Error:
    if not fields["received"]:
        return ConnectionError(f"{_FLOW_NAMES[flow]}: the web server closed before replying")
    if fields.get("wrong_password"):
        return _native.LoginRefused(f"{_FLOW_NAMES[flow]}: the name or password is not correct")
    status = f'{fields["http_status"]} {fields.get("reason", "")}'.strip()
    text = fields["text"].strip()
    return _native.Error(f"{_FLOW_NAMES[flow]}: refused (HTTP {status}){': ' + text if text else ''}")


def _succeeded(fields: dict) -> bool:
    # The login step's wrong-password page comes with a 200 status.
    return (fields["received"] and not fields.get("wrong_password")
            and 200 <= fields["http_status"] < 300)


async def retrieve_passy_with(settings: _native.Settings, name: str, password: str,
                              timeout: Optional[float]) -> str:
    fields = await _exchange(settings, "retrieve_passy", "accountRetrievePassy", (name, password),
                             timeout)
    if fields["passy"]:
        return fields["passy"]
    if not fields["received"]:
        raise _failed("retrieve_passy", fields)
    raise _native.LoginRefused(f"the registration server refused the name or password of {name!r}")


async def retrieve_passy(name: str, password: str, *, settings: Any = None,
                         timeout: Optional[float] = 30.0, **setting_fields: Any) -> str:
    """The account's passy, from the registration web server.

    Raises LoginRefused when the server knows no such name and password,
    ConnectionError when it cannot be reached. ``settings`` (a Settings or
    a dict) or setting keywords point at the servers."""
    return await retrieve_passy_with(_settings(settings, setting_fields), name, password, timeout)


async def signup(name: str, password: str, *, settings: Any = None,
                 timeout: Optional[float] = 30.0, **setting_fields: Any) -> None:
    """Signs up a new account; raises parleybot.Error when the server refuses."""
    fields = await _exchange(_settings(settings, setting_fields), "signup", "accountSignup",
                             (name, password), timeout)
    if not _succeeded(fields):
        raise _failed("signup", fields)


async def change_password(name: str, password: str, new_password: str, *, settings: Any = None,
                          timeout: Optional[float] = 30.0, **setting_fields: Any) -> None:
    """Changes an account's password; raises parleybot.Error when refused."""
    fields = await _exchange(_settings(settings, setting_fields), "change_password",
                             "accountchangePassword", (name, password, new_password), timeout)
    if not _succeeded(fields):
        raise _failed("change_password", fields)
