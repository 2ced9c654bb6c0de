"""The account web service as coroutines: retrieve_passy, signup and
change_password. Each runs one exchange on a control of its own (so a bot's
handlers hear nothing of it) and ends with the control's outcome notice.
"""

from __future__ import annotations

import asyncio
from typing import Any, Callable, Optional

from . import _native
from ._proxy import Proxy, proxy_for
from ._transport import SocketDriver

_FLOW_NAMES = {
    "retrieve_passy": "retrieving the passy",
    "signup": "signing up",
    "change_password": "changing the password",
}


# The event that ends a flow well before its outcome notice (the notice
# carries the same verdict; whichever comes first settles it).
_SUCCESS_EVENTS = {"retrieve_passy": "AccountPassword", "signup": "accountSignedUp"}


async def _exchange(settings: _native.Settings, proxy: Optional[Proxy], flow: str, start: str,
                    args: tuple, timeout: Optional[float],
                    new_driver: Optional[Callable[[], Any]] = None) -> dict:
    from ._dispatch import BY_NAME  # the event table, once the package is imported

    loop = asyncio.get_running_loop()
    done = loop.create_future()
    # A bot's own flows go through its driver kind (recorded, or replayed).
    driver = new_driver() if new_driver is not None else SocketDriver(proxy)
    control = _native.Control(settings, driver)

    def settle(fields: dict) -> None:
        if fields.get("passy") and hasattr(driver, "add_secret"):
            driver.add_secret(fields["passy"])  # a recorder writes it nowhere from now on
        if not done.done():
            done.set_result(fields)

    def on_notice(kind: str, fields: dict) -> None:
        if kind == "web" and fields["flow"] == flow:
            # The notice of a connection that never replied comes before the
            # driver's report of why: keep the cause with it.
            settle(dict(fields, failure=driver.last_failure, target=driver.target))

    def on_success(*event_args: str) -> None:
        # AccountPassword carries the passy (empty: refused); accountSignedUp
        # is raised on success only. Neither tells the HTTP status.
        passy = event_args[1] if flow == "retrieve_passy" else None
        settle({"flow": flow, "received": True, "passy": passy or None, "http_status": None,
                "succeeded": flow != "retrieve_passy" or bool(passy), "text": "",
                "wrong_password": False, "reason": ""})

    def on_closed(reason: str) -> None:
        if not done.done():
            done.set_exception(_native.ConnectionFailed(f"{_FLOW_NAMES[flow]}: {reason}"))

    driver.attach(control, on_closed)
    control._set_callbacks(None, None, on_notice, None, None)
    if flow in _SUCCESS_EVENTS:
        control._add_handler(BY_NAME[_SUCCESS_EVENTS[flow]].id, on_success)
    try:
        getattr(control, start)(*args)
        try:
            return await asyncio.wait_for(done, timeout)
        except asyncio.TimeoutError:
            raise _native.TimedOut(f"{_FLOW_NAMES[flow]}: no reply from {driver.target} within "
                                   f"{timeout} s") from None
    finally:
        driver.close()
        control._set_callbacks(None, None, None, None, None)
        if flow in _SUCCESS_EVENTS:
            control._remove_handler(BY_NAME[_SUCCESS_EVENTS[flow]].id, on_success)


def _settings(given: Any, overrides: dict) -> _native.Settings:
    if given is not None and overrides:
        raise _native.WrongType("give settings= or setting keywords, not both")
    if given is None:
        return _native.Settings(**overrides)
    if isinstance(given, dict):
        return _native.Settings(**given)
    return given


def _failed(flow: str, fields: dict) -> _native.Error:
    if not fields["received"]:
        # Refused, unknown host, or closed before any reply: the driver says which.
        why = fields.get("failure") or f"{fields.get('target') or 'the web server'} closed before replying"
        return _native.ConnectionFailed(f"{_FLOW_NAMES[flow]}: {why}")
    if fields.get("wrong_password"):
        return _native.LoginRefused(f"{_FLOW_NAMES[flow]}: the name or password is not correct")
    status = f'{fields["http_status"]} {fields.get("reason", "")}'.strip()
    text = fields["text"].strip()
    return _native.Error(f"{_FLOW_NAMES[flow]}: refused (HTTP {status}){': ' + text if text else ''}")


def _succeeded(fields: dict) -> bool:
    if "succeeded" in fields:  # settled by the success event
        return fields["succeeded"]
    # The login step's wrong-password page comes with a 200 status.
    return (fields["received"] and not fields.get("wrong_password")
            and 200 <= fields["http_status"] < 300)


async def retrieve_passy_with(settings: _native.Settings, proxy: Optional[Proxy], name: str,
                              password: str, timeout: Optional[float],
                              new_driver: Optional[Callable[[], Any]] = None) -> str:
    fields = await _exchange(settings, proxy, "retrieve_passy", "accountRetrievePassy",
                             (name, password), timeout, new_driver)
    if fields["passy"]:
        return fields["passy"]
    if not fields["received"]:
        raise _failed("retrieve_passy", fields)
    raise _native.LoginRefused(f"the registration server refused the name or password of {name!r}")


def _target(settings: Any, proxy_password: Optional[str], fields: dict) -> tuple:
    fixed = _settings(settings, fields)
    return fixed, proxy_for(fixed, proxy_password)


async def retrieve_passy(name: str, password: str, *, settings: Any = None,
                         timeout: Optional[float] = 30.0, proxy_password: Optional[str] = None,
                         **setting_fields: Any) -> str:
    """The account's passy, from the registration web server.

    Raises LoginRefused when the server knows no such name and password,
    ConnectionFailed (a ConnectionError) naming the host, the port and the
    cause when it cannot be reached, TimedOut after ``timeout`` seconds.
    ``settings`` (a Settings or a dict) or setting keywords point at the
    servers (and the proxy: ``proxy_password`` as for Bot)."""
    fixed, proxy = _target(settings, proxy_password, setting_fields)
    return await retrieve_passy_with(fixed, proxy, name, password, timeout)


async def signup(name: str, password: str, *, settings: Any = None,
                 timeout: Optional[float] = 30.0, proxy_password: Optional[str] = None,
                 **setting_fields: Any) -> None:
    """Signs up a new account; raises parleybot.Error when the server refuses
    (ConnectionFailed when it cannot be reached)."""
    fixed, proxy = _target(settings, proxy_password, setting_fields)
    fields = await _exchange(fixed, proxy, "signup", "accountSignup", (name, password), timeout)
    if not _succeeded(fields):
        raise _failed("signup", fields)


async def change_password(name: str, password: str, new_password: str, *, settings: Any = None,
                          timeout: Optional[float] = 30.0, proxy_password: Optional[str] = None,
                          **setting_fields: Any) -> None:
    """Changes an account's password; raises parleybot.Error when refused
    (ConnectionFailed when the server cannot be reached)."""
    fixed, proxy = _target(settings, proxy_password, setting_fields)
    fields = await _exchange(fixed, proxy, "change_password", "accountchangePassword",
                             (name, password, new_password), timeout)
    if not _succeeded(fields):
        raise _failed("change_password", fields)
