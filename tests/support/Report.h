// The tool's report of a failed call, as perror writes it: the system's text for the last error,
// which ends in a line end of its own, then ": ", the runtime's text for errno and a line end.
#pragma once

#include <cstring>
#include <string>

// text with each '\n' written as eol, as a text-mode stream writes it.
inline std::string WithLineEnd(const std::string& text, const std::string& eol) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += eol;
        else out += c;
    }
    return out;
}

// The report for systemText (its own line end included) while errno has the runtime's text
// errnoText, every '\n' of it written as eol. The Windows build's system texts end in CR LF, so
// under Wine a report reads "Disk full.\r\r\n: No space left on device\r\n"; read back through a
// text-mode stream the last CR LF of each line folds to LF again: eol "\n".
inline std::string ReportOf(const std::string& systemText, const std::string& errnoText,
                            const std::string& eol = "\n") {
    return WithLineEnd(systemText + ": " + errnoText + "\n", eol);
}

// The native build's report for the last error `error` while errno is errnoNow: the C library's
// text for each, the first with the line end the POSIX layer gives it.
inline std::string Report(int error, int errnoNow = 0) {
    return ReportOf(std::string(std::strerror(error)) + "\n", std::strerror(errnoNow));
}
