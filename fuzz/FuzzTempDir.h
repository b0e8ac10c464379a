#pragma once
// A private temporary folder for a harness, removed when the process ends. In memory where
// the system has one: rewriting a file on a disk file system may wait for the disk on
// every input.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

inline std::string FuzzTempDir(const char* name) {
    struct Owned {
        std::vector<std::string> dirs;
        ~Owned() {
            std::error_code ec;
            for (const auto& d : dirs)
                std::filesystem::remove_all(d, ec);
        }
    };
    static Owned owned;
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = base + "/doroz-" + name + "-XXXXXX";
    if (!::mkdtemp(dir.data())) std::abort();
    owned.dirs.push_back(dir);
    return dir;
}
