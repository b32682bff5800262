// Built for Windows beside the tool (cmake/Windows.cmake): prints the output code page of the
// console it runs on, which is what a program started after vorsum.com on that console finds.
// (Wine's chcp shows the input code page.)
#include <cstdio>

#include "platform/win32.h"

int main() {
    std::printf("console output code page %u\n", GetConsoleOutputCP());
    return 0;
}
