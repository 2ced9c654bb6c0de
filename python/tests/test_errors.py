"""The control's errors as Python exceptions, and the argument checks of
the binding."""

import asyncio

import pytest

import parleybot


@pytest.mark.parametrize("call, error, base", [
    (lambda b: b.Vpdata("1 256 3"), parleybot.InvalidArgument, ValueError),     # not a byte
    (lambda b: b.Vpdata("99999999999"), parleybot.Overflow, OverflowError),     # beyond 32 bits
    (lambda b: b.vpString(1, "x" * 256), parleybot.InvalidArgument, ValueError),  # too long for 1 byte
    (lambda b: b.Getuser(""), parleybot.InvalidArgument, ValueError),          # a short input
    (lambda b: b.actTalk("hi", "", "1 2 3 999"), parleybot.InvalidArgument, ValueError),
    (lambda b: b.rmgotoURL("http://x", 70000, True), parleybot.Overflow, OverflowError),
    (lambda b: b.Base256(2 ** 31), parleybot.Overflow, OverflowError),
    (lambda b: b.Connect("h", 0, "n", "", "p"), parleybot.Overflow, OverflowError),  # port 1..65535
])
def test_errors_map_to_the_python_classes(call, error, base):
    with pytest.raises(error) as caught:
        call(parleybot.Bot())
    assert isinstance(caught.value, base)
    assert isinstance(caught.value, parleybot.Error)


@pytest.mark.parametrize("value, accepted", [(True, True), (False, True), (-1, True), (0, True),
                                             (1, False), (2, False)])
def test_a_boolean_is_true_false_minus_one_or_zero(value, accepted):
    bot = parleybot.Bot()
    if accepted:
        assert bot.vpString(1, "", value) == ("" if value in (True, -1) else "\x00")
    else:
        with pytest.raises(ValueError, match="Boolean"):
            bot.vpString(1, "", value)


def test_an_unknown_setting_is_a_type_error():
    with pytest.raises(TypeError, match="unknown setting"):
        parleybot.Bot(registration_hots="localhost")
    with pytest.raises(ValueError):
        parleybot.Bot(web_port=0)
    assert parleybot.Bot(web_port=8080, registration_host="localhost").settings.web_port == 8080


def test_every_kind_of_setting_is_taken_by_keyword():
    settings = parleybot.Bot(advertise=False, proxy="socks5://127.0.0.1:1080", proxy_user="pu",
                             proxy_password="pp").settings
    assert (settings.advertise, settings.proxy, settings.proxy_user) == (False, "socks5://127.0.0.1:1080", "pu")
    assert parleybot.Bot().settings.advertise is True


def test_a_refused_login_is_login_refused():
    assert issubclass(parleybot.LoginRefused, parleybot.Error)


LOBBY = "http://rooms.parleychat.example/lobby.html"


@pytest.mark.parametrize("call, error, base, words", [
    # settings: the setting named, what it takes
    (lambda: parleybot.Bot(web_port="80"), parleybot.WrongType, TypeError, ["web_port", "int", "str"]),
    (lambda: parleybot.Bot(web_port=70000), parleybot.InvalidArgument, ValueError, ["web_port", "1..65535"]),
    (lambda: parleybot.Bot(advertise="yes"), parleybot.WrongType, TypeError, ["advertise", "True or False"]),
    (lambda: parleybot.Bot(brand=5), parleybot.WrongType, TypeError, ["brand", "str or bytes"]),
    (lambda: parleybot.Bot(registration_hots="x"), parleybot.WrongType, TypeError, ["registration_hots"]),
    # record fields
    (lambda: parleybot.sidNo(SidNo1=70000), parleybot.InvalidArgument, ValueError,
     ["sidNo.SidNo1", "-32768..32767", "70000"]),
    (lambda: parleybot.sidNo(SidNo2="1"), parleybot.WrongType, TypeError, ["sidNo.SidNo2", "int"]),
    (lambda: setattr(parleybot.Group(), "groupSize", 2 ** 40), parleybot.InvalidArgument, ValueError,
     ["Group.groupSize"]),
    (lambda: setattr(parleybot.LocatedUser(), "InObs", 3), parleybot.WrongType, TypeError,
     ["LocatedUser.InObs", "True or False"]),
    (lambda: parleybot.sidNo(colour=1), parleybot.WrongType, TypeError, ["colour", "sidNo"]),
    # method arguments
    (lambda: parleybot.Bot().actTalk("\u0100", ""), parleybot.InvalidArgument, ValueError, ["U+0100"]),
    (lambda: parleybot.Bot().actTalk(5, ""), parleybot.WrongType, TypeError, ["actTalk", "Msg", "str"]),
    (lambda: parleybot.Bot().rmgotoURL(LOBBY, "1", True), parleybot.WrongType, TypeError,
     ["rmgotoURL", "roomNum", "int"]),
    (lambda: parleybot.Bot().sidText("1 2 3 4"), parleybot.WrongType, TypeError,
     ["sidText", "theSidNo", "parleybot.sidNo"]),
    (lambda: parleybot.Bot().actTalk(), parleybot.WrongType, TypeError, ["actTalk", "Msg"]),
    # the package's own checks
    (lambda: parleybot.Bot().event("noSuchEvent"), parleybot.InvalidArgument, ValueError,
     ["noSuchEvent", "EVENTS"]),
    (lambda: asyncio.run(parleybot.Bot().connect("127.0.0.1", 1, "a")), parleybot.InvalidArgument,
     ValueError, ["exactly one"]),
    (lambda: asyncio.run(parleybot.Bot().run("127.0.0.1", 1, "a", passy="p", rates=3)),
     parleybot.WrongType, TypeError, ["rates", "rate"]),
])
def test_bad_input_is_a_parleybot_error_naming_what_is_wrong(call, error, base, words):
    with pytest.raises(error) as caught:
        call()
    assert isinstance(caught.value, base) and isinstance(caught.value, parleybot.Error)
    for word in words:
        assert word in str(caught.value)


def test_every_error_class_keeps_its_built_in_base():
    assert [c.__mro__[1:3] for c in (parleybot.ConnectionFailed, parleybot.TimedOut,
                                     parleybot.WrongThread, parleybot.WrongType)] == [
        (parleybot.Error, ConnectionError), (parleybot.Error, TimeoutError),
        (parleybot.Error, RuntimeError), (parleybot.Error, TypeError)]
