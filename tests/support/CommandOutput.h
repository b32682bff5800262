// What a program prints, run through the shell: the oracles outside the code under test (openssl,
// date) are read this one way.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

// The whole standard output of command, run by sh; empty when it cannot be run or does not exit
// with 0.
inline std::optional<std::string> CommandOutput(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    if (pclose(pipe) != 0) return std::nullopt;
    return output;
}

// The first line of what command prints, without its line end; empty as for CommandOutput, or
// when it prints nothing.
inline std::optional<std::string> CommandFirstLine(const std::string& command) {
    std::optional<std::string> output = CommandOutput(command);
    if (!output || output->empty()) return std::nullopt;
    const std::size_t end = output->find_first_of("\r\n");
    return end == std::string::npos ? *output : output->substr(0, end);
}
