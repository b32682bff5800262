// A child process blocked in open(2) on a FIFO, waiting for its first reader: whether some code
// under test opened the FIFO shows in whether the writer is still waiting afterwards.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

class BlockedFifoWriter {
public:
    // The writer writes one byte once a reader opens fifo. Released by a reader that has closed
    // again, its write fails (EPIPE) and the byte never arrives.
    explicit BlockedFifoWriter(const std::string& fifo) : fifo_(fifo) {
        pid_ = fork();
        EXPECT_GE(pid_, 0);
        if (pid_ == 0) {
            signal(SIGPIPE, SIG_IGN);
            const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            _exit(fd >= 0 && write(fd, "w", 1) == 1 ? 0 : 1);
        }
        // Asleep means waiting in the open: the only place it sleeps before a reader comes.
        for (int tries = 0; pid_ > 0 && tries < 2000 && !Asleep(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~BlockedFifoWriter() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    BlockedFifoWriter(const BlockedFifoWriter&) = delete;
    BlockedFifoWriter& operator=(const BlockedFifoWriter&) = delete;

    // Opens the FIFO as its first reader: true when the writer was still waiting, and so wrote
    // its byte to this reader.
    bool StillWaiting() {
        const int reader = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader < 0 || pid_ <= 0) return false;
        int status = 0;
        const bool exited = waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        char byte = 0;
        const bool got = read(reader, &byte, 1) == 1;
        close(reader);
        return exited && WIFEXITED(status) && WEXITSTATUS(status) == 0 && got;
    }

private:
    bool Asleep() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
    }

    std::string fifo_;
    pid_t pid_ = -1;
};
