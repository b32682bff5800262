#include "platform/StandardOutput.h"

#include <cstdio>

void BufferStandardOutput() {}

bool WriteStandardOutput(const char* text, std::size_t length) {
    return std::fwrite(text, 1, length, stdout) == length;
}

void FlushBeforeStandardError() {}
