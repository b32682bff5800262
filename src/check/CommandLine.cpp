/*
 * Turns the arguments into a Request in one pass from left to right, stopping at the first help or
 * version switch or the first wrong use. The listing and the pattern are kept as pointers into
 * argv, so argv must outlive the Request; a problem's text is formatted into the Request itself
 * and is copied with it.
 */
#include "check/CommandLine.h"

#include <cstdio>
#include <cstring>

namespace {

bool Is(const char* argument, const char* option) { return std::strcmp(argument, option) == 0; }

bool IsHelpSwitch(const char* argument) { return Is(argument, "-h") || Is(argument, "--help") || Is(argument, "/?"); }

// format must hold exactly one string conversion. The callers' %.256s bounds the quoted argument,
// so even a very long one leaves room in problem for the hint after it.
Request Wrong(Request request, const char* format, const char* argument) {
    request.wanted = Wanted::Wrong;
    std::snprintf(request.problem, sizeof request.problem, format, argument);
    return request;
}

}  // namespace

Request ParseCommandLine(int argc, char** argv) {
    Request request;
    int operands = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const bool option = !optionsEnded && argument[0] == '-' && argument[1] != '\0';
        // Tested apart from option because "/?" starts with no dash; without this it would be
        // taken as the listing.
        if (!optionsEnded && IsHelpSwitch(argument)) {
            request.wanted = Wanted::Help;
            return request;
        }
        if (option && Is(argument, "--")) {
            optionsEnded = true;
        } else if (option && (Is(argument, "-q") || Is(argument, "--quiet"))) {
            request.quiet = true;
        } else if (option && Is(argument, "--version")) {
            request.wanted = Wanted::Version;
            return request;
        } else if (option) {
            return Wrong(request, "unknown option '%.256s'; 'vorcheck --help' lists them", argument);
        } else if (operands == 0) {
            request.listing = argument;
            ++operands;
        } else if (operands == 1) {
            request.pattern = argument;
            ++operands;
        } else {
            return Wrong(request, "one listing and one pattern at most: '%.256s' is a third; 'vorcheck --help' tells how to use it", argument);
        }
    }
    if (operands == 0) return Wrong(request, "no listing given%s; 'vorcheck --help' tells how to use it", "");
    return request;
}
