// Picture files: regular files are read whole up to the picture limit;
// nothing at the path, or a directory, gives no picture; anything else (a
// device, a pipe, a socket, a file too large) is refused at once.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "codec/file.h"
#include "parleybot/errors.h"

using namespace parleybot;
namespace fs = std::filesystem;

namespace {

// Owns a directory named after the process id, so test processes running side by side don't share
// files. The destructor removes it with everything inside, including the pipe, the socket and the
// link.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("parleybot-picture-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& bytes) const {
        // The stream is a temporary that closes at the end of this statement, so the bytes are
        // written out before the path is returned to a reader.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    }
};

}  // namespace

TEST(ReadPictureFile, RegularFilesOnlyAndNoMoreThanTheLimit) {
    Scratch scratch;
    constexpr std::size_t kLimit = 1000;
    const std::string fifo = (scratch.dir / "pipe").string();
    // Nobody opens this pipe for writing, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (scratch.dir / "sock").string();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path field has a fixed size; snprintf keeps the copy within it and ends it with a zero
    // byte.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding is what creates the socket's entry in the file system, giving the reader a path to
    // refuse.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string full(kLimit, 'p');
    fs::create_symlink(scratch.file("target.gif", "GIF89a"), scratch.dir / "link.gif");

    // The files are written while this table is built, before the loop reads any path, so "a.gif"
    // already exists as a file when "a.gif/x" is tried.
    struct Case {
        const char* what;
        std::string path;
        std::optional<std::string> bytes;  // none: InvalidArgument
    } cases[] = {
        {"a regular file", scratch.file("a.gif", "GIF89a\0\xFF"), std::string("GIF89a\0\xFF")},
        {"an empty file", scratch.file("empty.gif", ""), ""},
        {"a file of the limit", scratch.file("full.gif", full), full},
        {"a link to a regular file", (scratch.dir / "link.gif").string(), "GIF89a"},
        {"nothing at the path", (scratch.dir / "missing.gif").string(), ""},
        {"under a file, not a directory", (scratch.dir / "a.gif" / "x").string(), ""},
        {"no path", "", ""},
        {"a directory", scratch.dir.string(), ""},
        {"a file one byte over the limit", scratch.file("big.gif", full + "p"), std::nullopt},
        {"an endless device", "/dev/zero", std::nullopt},
        {"a pipe without a writer", fifo, std::nullopt},
        {"a socket", socketPath, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty string and nullopt mean different things here: the first expects a normal
        // return without bytes, the second an exception. At the limit, 1000 bytes are returned
        // whole, while 1001 throw instead of being cut short.
        if (c.bytes) {
            EXPECT_EQ(codec::readFileBytes(c.path, kLimit), *c.bytes);
        } else {
            EXPECT_THROW(codec::readFileBytes(c.path, kLimit), InvalidArgument);
        }
    }
    ::close(sock);
}
