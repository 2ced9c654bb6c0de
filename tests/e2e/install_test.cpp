// Packaging: `cmake --install` of this build into a scratch prefix, then the
// examples built against it with find_package(parleybot), and a program
// compiled and linked with the flags pkg-config gives for parleybot-asio.
// Neither names a C++ standard: the package's usage requirements do.
// The build is the one this test binary belongs to (found from its own
// path); cmake and the compiler are the ones that build used.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

#ifdef PARLEYBOT_SOURCE_DIR
const fs::path kSource = PARLEYBOT_SOURCE_DIR;
#else
const fs::path kSource;
#endif

std::optional<fs::path> buildDir() {
    std::error_code ec;
    for (fs::path p = fs::read_symlink("/proc/self/exe", ec).parent_path(); !ec && p != p.root_path();
         p = p.parent_path())
        if (fs::exists(p / "CMakeCache.txt")) return p;
    return std::nullopt;
}

// A value from CMakeCache.txt, e.g. CMAKE_COMMAND:INTERNAL=/usr/bin/cmake.
std::string cached(const fs::path& build, const std::string& name) {
    std::ifstream in(build / "CMakeCache.txt");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ":", 0) == 0) return line.substr(line.find('=') + 1);
    return {};
}

// One shell word (the paths here hold no quote characters).
std::string shellWord(const fs::path& p) { return "'" + p.string() + "'"; }

class Packaging : public ::testing::Test {
protected:
    void SetUp() override {
        const auto build = buildDir();
        if (!build || kSource.empty()) GTEST_SKIP() << "not run from a CMake build of the project";
        build_ = *build;
        cmake_ = cached(build_, "CMAKE_COMMAND");
        if (cmake_.empty() || !fs::exists(cmake_)) GTEST_SKIP() << "cmake is not available";
        compiler_ = cached(build_, "CMAKE_CXX_COMPILER");
        char dir[] = "/tmp/parleybot-install-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        scratch_ = dir;
        log_ = scratch_ / "log.txt";
    }
    void TearDown() override {
        std::error_code ec;
        if (!scratch_.empty() && !HasFailure()) fs::remove_all(scratch_, ec);
    }

    // Runs a shell command with its output in the log; true on success.
    bool sh(const std::string& command) {
        return std::system((command + " >>" + shellWord(log_) + " 2>&1").c_str()) == 0;
    }
    std::string log() const {
        std::ifstream in(log_);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    fs::path find(const fs::path& under, const std::string& name) const {
        for (const auto& e : fs::recursive_directory_iterator(under))
            if (e.path().filename() == name) return e.path();
        return {};
    }

    fs::path build_, scratch_, log_;
    std::string cmake_, compiler_;
};

TEST_F(Packaging, InstalledPackageBuildsTheExamplesAndPkgConfigFlagsWork) {
    const fs::path prefix = scratch_ / "prefix";
    ASSERT_TRUE(sh(shellWord(cmake_) + " --install " + shellWord(build_) + " --prefix " + shellWord(prefix)))
        << log();
    for (const char* installed : {"bin/parleybot", "include/parleybot/ParleyBot.h",
                                  "include/parleybot/asio.h"})
        EXPECT_TRUE(fs::exists(prefix / installed)) << installed;
    EXPECT_FALSE(find(prefix, "parleybotConfig.cmake").empty());

    // The installed examples, on their own, against the installed package.
    const fs::path installedExamples = prefix / "share/doc/parleybot/examples";
    EXPECT_TRUE(fs::exists(installedExamples / "CMakeLists.txt"));
    const fs::path examples = scratch_ / "examples";
    ASSERT_TRUE(sh(shellWord(cmake_) + " -S " + shellWord(installedExamples) + " -B " +
                   shellWord(examples) + " -DCMAKE_PREFIX_PATH=" + shellWord(prefix) +
                   " -DCMAKE_CXX_COMPILER=" + shellWord(compiler_)))
        << log();
    ASSERT_TRUE(sh(shellWord(cmake_) + " --build " + shellWord(examples))) << log();
    EXPECT_TRUE(fs::exists(examples / "greeter"));
    EXPECT_TRUE(fs::exists(examples / "steady_bot"));

    // pkg-config: compile, link and run a program against the installed files.
    if (!sh("command -v pkg-config")) GTEST_SKIP() << "pkg-config is not available";
    const fs::path pc = find(prefix, "parleybot-asio.pc");
    ASSERT_FALSE(pc.empty());
    const fs::path program = scratch_ / "codec.cpp";
    std::ofstream(program) << R"(#include "parleybot/ParleyBot.h"
#include "parleybot/asio.h"
int main() {
    asio::io_context io;
    parleybot::AsioSocket socket(io);
    parleybot::AsioHost host(io);
    parleybot::ParleyBot bot(socket, host);
    return bot.AsctoHex("A") == " 65" && bot.sidMine() == "0 0 0 0" ? 0 : 1;
}
)";
    const std::string flags = "$(PKG_CONFIG_PATH=" + shellWord(pc.parent_path()) +
                              " pkg-config --cflags --libs parleybot-asio)";
    // No -std flag of our own: the package's Cflags carry C++20.
    ASSERT_TRUE(sh(shellWord(compiler_) + " " + shellWord(program) + " -o " +
                   shellWord(scratch_ / "codec") + " " + flags))
        << log();
    EXPECT_TRUE(sh(shellWord(scratch_ / "codec"))) << log();
}

}  // namespace
