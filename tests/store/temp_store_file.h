// A path for a store file in a directory of its own, removed (with the
// file's -wal and -shm companions) at the end of the test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace parleybot::testing_support {

class TempStoreFile {
public:
    TempStoreFile() {
        char pattern[] = "/tmp/parleybot-store-XXXXXX";
        dir_ = ::mkdtemp(pattern) ? pattern : "/tmp";
        path = dir_ + "/bot.sqlite";
    }
    ~TempStoreFile() {
        std::error_code ignored;
        if (dir_ != "/tmp") std::filesystem::remove_all(dir_, ignored);
    }
    TempStoreFile(const TempStoreFile&) = delete;
    TempStoreFile& operator=(const TempStoreFile&) = delete;
    std::string path;

private:
    std::string dir_;
};

}  // namespace parleybot::testing_support
