// A file holding the given bytes, removed at the end of the test.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace parleybot::e2e {

class TempFile {
public:
    explicit TempFile(const std::string& content) {
        char name[] = "/tmp/parleybot-e2e-XXXXXX";
        const int fd = ::mkstemp(name);
        path = name;
        if (fd < 0) return;
        EXPECT_EQ(::write(fd, content.data(), content.size()),
                  static_cast<ssize_t>(content.size()));
        ::close(fd);
    }
    ~TempFile() { ::unlink(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    std::string path;
};

}  // namespace parleybot::e2e
