// Events as values: the structs carry the published parameters by name, an
// owning copy outlives the bytes it was raised from, and ParleyBotEvents
// turns a value into a call of its named method with the same arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "parleybot/ParleyBot.h"

namespace parleybot::testing {
namespace {

TEST(Events, AnOwnedCopyOutlivesTheBytesItWasRaisedFrom) {
    std::vector<OwnedEvent> kept;
    struct Keeper : EventSink {
        std::vector<OwnedEvent>* kept;
        void onEvent(const Event& e) override { kept->push_back(own(e)); }
    } keeper;
    keeper.kept = &kept;
    {
        std::string from = "9 9 9 9", message = "hello";
        Entity who;
        who.name = "carol";
        keeper.onEvent(events::actTalking{from, "1 2 3 4", message, "wave"});
        keeper.onEvent(events::usrEnterance{who});
        keeper.onEvent(LoginOutcome{true, from, "bob"});
        from.assign(from.size(), 'x');
        message.assign(message.size(), 'x');
        who.name = "nobody";
    }
    ASSERT_EQ(kept.size(), 3u);
    const auto& talk = std::get<owned::actTalking>(kept[0]);
    EXPECT_EQ(talk.sidFrom, "9 9 9 9");
    EXPECT_EQ(talk.Messagetxt, "hello");
    EXPECT_EQ(std::get<owned::usrEnterance>(kept[1]).User.name, "carol");
    EXPECT_EQ(std::get<owned::LoginOutcome>(kept[2]).sid, "9 9 9 9");

    // And back: a view of the owned copy is the event as it was raised.
    const Event again = view(kept[0]);
    EXPECT_EQ(nameOf(again), "actTalking");
    EXPECT_EQ(std::get<events::actTalking>(again).Gesturetxt, "wave");
}

TEST(Events, NamesAndIdsOfEventsAndNotices) {
    struct Case {
        Event event;
        std::string_view name;
        std::optional<DispatchId> id;
    } cases[] = {
        {events::Changestatus{}, "Changestatus", DispatchId::Changestatus},
        {events::cmdSplitProgress{1, 2}, "cmdSplitProgress", DispatchId::cmdSplitProgress},
        {LoginOutcome{}, "loginDone", std::nullopt},
        {WebFlowOutcome{}, "webFlowDone", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameOf(c.event), c.name);
        EXPECT_EQ(dispatchIdOf(c.event), c.id) << c.name;
    }
}

// The adapter's call and the generic record of the same value agree, field
// for field, so the named methods and the value see one event.
TEST(Events, TheNamedMethodGetsTheFieldsInPublishedOrder) {
    struct Named : RecordingEvents {
        std::vector<std::string> got;
        void roomChange(Text corridor, Text outer, Text inner, Text name, Text url, bool priv,
                        Text prName, std::int16_t type, Text number, Text props) override {
            got = {std::string(corridor), std::string(outer), std::string(inner), std::string(name),
                   std::string(url), priv ? "true" : "false", std::string(prName),
                   std::to_string(type), std::string(number), std::string(props)};
        }
    } sink;
    sink.onEvent(events::roomChange{"1 1 1 1", "2 2 2 2", "3 3 3 3", "Lobby", "url [7]", true,
                                    "den", -2, " 1 7", " 0 0"});
    EXPECT_EQ(sink.got, (std::vector<std::string>{"1 1 1 1", "2 2 2 2", "3 3 3 3", "Lobby",
                                                  "url [7]", "true", "den", "-2", " 1 7", " 0 0"}));
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.text(DispatchId::roomChange, 4), "url [7]");
}

}  // namespace
}  // namespace parleybot::testing
