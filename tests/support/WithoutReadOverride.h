// A check run in a child process without the capabilities that let root read any file
// (support/ReadOverride.h): permission bits then bind it whoever runs the tests. POSIX.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/ReadOverride.h"

// What check returns when run in a child process without the read override; the child's own
// account of any failure otherwise, starting "cannot drop the read override" when the system
// refuses to drop it.
inline std::string WithoutReadOverride(const std::function<std::string()>& check) {
    int channel[2];
    if (pipe(channel) != 0) return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        const std::string text = DropReadOverride()
                                     ? check()
                                     : std::string("cannot drop the read override: ") + std::strerror(errno);
        (void)!write(channel[1], text.data(), text.size());
        _exit(0);
    }
    close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}
