"""Records as objects with the published field names, and methods with
in/out arguments returning the changed values after their result."""

import pytest

from conftest import TIMEOUT, enter_lobby

import parleybot


async def test_an_arrival_entity_rebuilds_and_decodes_with_the_rest_returned(server, bots):
    alice, bob = parleybot.Bot(**server.settings()), parleybot.Bot(**server.settings())
    bots += [alice, bob]
    await enter_lobby(alice, server, "alice")
    arrival = alice.wait_for("usrEnterance", timeout=TIMEOUT)
    await enter_lobby(bob, server, "bob")
    (user,) = await arrival
    assert isinstance(user, parleybot.Entity)
    assert user.name.lower() == "bob"
    assert alice.sidText(user.sID) == bob.sidMine

    encoded = alice.BuildUser(user)
    assert encoded == user.Fullstring
    decoded, rest = alice.Getuser(encoded + encoded)
    assert decoded == user and rest == encoded
    decoded, rest = alice.Getuser(encoded)
    assert rest == ""


@pytest.mark.parametrize("sid_from, written_back", [
    ("", "0 0 0 0"),               # empty: sidGroup, written back
    ("4 0 0 7", "4 0 0 7"),        # given: kept as given
])
def test_grp_eject_returns_the_new_sid_from(sid_from, written_back):
    bot = parleybot.Bot()
    assert bot.grpEject("1 0 0 9", "", sid_from) == written_back


def test_records_build_from_keywords_and_compare_by_value():
    sid = parleybot.sidNo(SidNo1=1, SidNo4=9)
    assert (sid.SidNo1, sid.SidNo2, sid.SidNo3, sid.SidNo4) == (1, 0, 0, 9)
    assert parleybot.Bot().sidText(sid) == "1 0 0 9"
    assert parleybot.Bot().sidSet("\x01\x00\x00\x09") == sid
    entity = parleybot.Entity(name="caf\xe9", sID=sid, grpkids=0)
    assert entity.name == "caf\xe9" and entity.sID == sid
    entity.sID.SidNo2 = 5  # a nested record is the record's own
    assert entity.sID.SidNo2 == 5
    with pytest.raises(TypeError, match="unknown field"):
        parleybot.Entity(nmae="x")
    group = parleybot.Group()
    assert len(group.paramenters) == 50
    group.paramenters = [parleybot.groupParam(refNum=3, value="v")]
    assert group.paramenters[0] == parleybot.groupParam(refNum=3, value="v")
    assert group.paramenters[1] == parleybot.groupParam()
    assert parleybot.Bot().grpReturnParam("\x00\x00", 3) is None
