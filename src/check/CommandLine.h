// vorcheck's command line: options anywhere before a "--", then the listing and the pattern.
#pragma once

enum class Wanted {
    Check,    // the listing and the pattern below
    Help,     // -h, --help or /?
    Version,  // --version
    Wrong,    // a wrong use; problem says what was wrong
};

struct Request {
    Wanted wanted = Wanted::Check;
    bool quiet = false;
    const char* listing = nullptr;
    const char* pattern = nullptr;  // null: vorsum's default
    // For a wrong use: the text of one line (no line end), such as "unknown option '--bogus';
    // 'vorcheck --help' lists them": what was wrong, and where to look.
    char problem[400] = {};
};

// Reads argv as vorcheck's command line. The first help or version switch answers at once; an
// unknown option is a wrong use where it stands; after "--" every argument is an operand, so a
// listing or a pattern may start with '-'. "-" alone is an operand: standard input.
Request ParseCommandLine(int argc, char** argv);
