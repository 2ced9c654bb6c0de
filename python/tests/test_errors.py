"""The control's errors as Python exceptions, and the argument checks of
the binding."""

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
