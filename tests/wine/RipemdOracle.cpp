// Writes the host openssl's digests of the engine's oracle messages to the file named by its
// argument, one a line in the messages' order, or "unavailable: " and the reason; the Windows
// build's unit test reads it. Only a file that cannot be written is a failure.
#include <cstdio>
#include <fstream>
#include <string>

#include "support/OpensslDigests.h"
#include "support/OracleMessages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    std::string why;
    const auto digests = OpensslDigests(OracleMessages(), why);
    std::ofstream out(argv[1], std::ios::trunc);
    if (digests.empty()) {
        std::string oneLine = why;
        for (char& c : oneLine) if (c == '\n') c = ' ';
        out << "unavailable: " << oneLine << '\n';
    }
    for (const auto& digest : digests) out << digest << '\n';
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
