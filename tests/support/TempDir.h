// A fresh directory under the system's temporary directory, removed with everything in it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("vorsum-test-" + std::to_string(rd()) + std::to_string(attempt));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                return;
            }
        }
        ADD_FAILURE() << "cannot create a temporary directory under " << base;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) {
            // Entries a test made unreadable must still go.
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    // Writes name with exactly these bytes; returns its full path.
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
        auto full = path_ / name;
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << "cannot write " << full;
        return full;
    }

    // Sets the last-write time of name to a moment given as seconds since 1970-01-01 UTC.
    void SetWriteTime(const std::string& name, std::int64_t unixSeconds) const {
        using namespace std::chrono;
        // from_sys rather than clock_cast: libstdc++ 12 has no clock_cast.
        auto when = std::filesystem::file_time_type::clock::from_sys(
            sys_seconds{seconds{unixSeconds}});
        std::filesystem::last_write_time(path_ / name, when);
    }

private:
    std::filesystem::path path_;
};
