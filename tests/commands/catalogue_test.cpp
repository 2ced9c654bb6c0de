// The outbound catalogue's method column against the published surface: every
// row names a published method, and the methods that compose a chat command
// are exactly those the catalogue lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "commands/catalogue.h"
#include "parleybot/surface.h"

using namespace parleybot;

namespace {

std::set<std::string> publishedMethods() {
    std::set<std::string> names;
    for (const auto& m : surface::kMethods) names.emplace(m.name);
    return names;
}

}  // namespace

TEST(CommandsCatalogue, EveryRowNamesAPublishedMethod) {
    const auto published = publishedMethods();
    for (const auto& row : commands::kCatalogue)
        EXPECT_TRUE(published.contains(std::string(row.method))) << row.method;
}

TEST(CommandsCatalogue, TheMethodsThatSendChatCommandsAreTheCataloguedOnes) {
    // Every published method that composes a chat command (the account flows
    // go to the web servers; Sendcommand and Connect send what they are given).
    const std::set<std::string> sending{
        "palSubmitUserList", "grpConference",  "grpConferenceRequest", "grpEject",
        "grpSpawn",          "idSetParam",     "actBubble",            "actEnterRoom",
        "actCloak",          "actExitRoom",    "actTalk",              "grpGame",
        "grpJoin",           "idLoadAV",       "idRequestAV",          "idSearchforuser",
        "idReplyToMoreinfo", "idSetID",        "rmRequestSIDinfo",     "rmgotoURL",
        "rmsetName",         "trgAlert",       "trgHook",              "trgRequestmoreinfo",
        "trgIM",             "infoRequestAV"};
    std::set<std::string> catalogued;
    for (const auto& row : commands::kCatalogue) catalogued.emplace(row.method);
    EXPECT_EQ(catalogued, sending);
}
