// One of this process's standard streams pointed at a file for a while, write-only as a shell's
// 2>file opens it, and put back. POSIX descriptors.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

class RedirectedStream {
public:
    // Points fd (1 or 2; flush its stdio stream first) at path, made anew.
    RedirectedStream(int fd, const std::filesystem::path& path) : fd(fd), saved(dup(fd)) {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(file, 0) << path;
        dup2(file, fd);
        close(file);
    }
    ~RedirectedStream() { Restore(); }
    RedirectedStream(const RedirectedStream&) = delete;
    RedirectedStream& operator=(const RedirectedStream&) = delete;

    // Puts the stream back now; the destructor then has nothing left to do.
    void Restore() {
        if (saved < 0) return;
        dup2(saved, fd);
        close(saved);
        saved = -1;
    }

private:
    int fd;
    int saved;
};
