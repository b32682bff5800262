// An environment variable set for one scope and put back as it was after it, for tests that run
// the walk in-process under a setting the tool reads from its environment.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name(name) {
        if (const char* was = std::getenv(name)) before = was;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (before) setenv(name.c_str(), before->c_str(), 1);
        else unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> before;
};
