// Arbitrary request lines into the dispatch of `parleybot host`, one session
// over a fake socket and a fake host: every line is answered with one JSON
// reply holding a result or an error, whatever came before it, and the bot
// still answers a property read afterwards. Connect and the web flows reach
// the fake socket, never the network. A call that names a picture file has
// that argument replaced with the path of a small file of our own before the
// line goes in, so no input reads anything else of the file system.
//
// Input: request lines separated by '\n'.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fakes.h"
#include "parleybot/json_scan.h"
#include "parleybot/protocol.h"
#include "parleybot/surface.h"

namespace {

using namespace parleybot;
using namespace parleybot::cli;

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "host_protocol_fuzz: %s\n", what);
    std::abort();
}

bool isPictureArgument(std::string_view name) {
    return name == "AV" || name == "filePath" || name == "groupPicture" || name == "gamePicture" ||
           name == "tourPicture";
}

const std::string& pictureFile() {
    static const std::string path = [] {
        char name[] = "/tmp/host_protocol_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        check(fd >= 0, "cannot make the picture file");
        close(fd);
        std::ofstream(name, std::ios::binary) << "GIF89a\x01\x00\x01\x00";
        return std::string(name);
    }();
    return path;
}

const surface::MethodInfo* methodNamed(std::string_view name) {
    for (const auto& m : surface::kMethods)
        if (m.name == name) return &m;
    return nullptr;
}

// The line as the dispatch will read it, with every picture path that names
// a file pointed at ours ("gif:" pictures carry their bytes and stay).
std::string withOurPictures(std::string_view line) {
    const LineScan scan = scanLine(line);
    if (scan.tooDeep) return std::string(line);
    std::string text(line);
    if (scan.rawId) text.replace(static_cast<std::size_t>(scan.rawId->data() - line.data()), scan.rawId->size(), "null");
    json request = json::parse(text, nullptr, false);
    if (!request.is_object() || !request.contains("call") || !request["call"].is_string()) {
        return std::string(line);
    }
    const auto* method = methodNamed(request["call"].get<std::string>());
    auto args = request.find("args");
    if (!method || args == request.end() || !args->is_array()) return std::string(line);
    bool changed = false;
    for (std::size_t i = 0; i < method->args.size() && i < args->size(); ++i) {
        json& value = (*args)[i];
        if (!isPictureArgument(method->args[i].name) || !value.is_string()) continue;
        if (value.get_ref<const std::string&>().rfind("gif:", 0) == 0) continue;
        value = pictureFile();
        changed = true;
    }
    return changed ? request.dump() : std::string(line);
}

struct Rig {
    testing::FakeSocket socket;
    testing::FakeHost host;
    ParleyBot bot{socket, host, nullptr, Settings{}};
    Subscription subscription;
    HostSession session{bot, subscription};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Rig rig;
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t end = std::min(input.find('\n', at), input.size());
        const std::string line = withOurPictures(input.substr(at, end - at));
        at = end + 1;
        const std::string answer = answerRequest(rig.session, line);
        const json reply = json::parse(answer, nullptr, false);
        if (!reply.is_object()) std::fprintf(stderr, "to %s\nthe reply %s\n", line.c_str(), answer.c_str());
        check(reply.is_object(), "a reply that is not a JSON object");
        check(reply.contains("result") != reply.contains("error"), "a reply with neither or both of result and error");
        check(reply.contains("id"), "a reply without its id");
    }
    const json status = json::parse(answerRequest(rig.session, R"({"get":"status"})"), nullptr, false);
    check(status.contains("result"), "the session no longer answers a property read");
    return 0;
}
