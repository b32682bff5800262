// The text of the progress line: counts, sizes, the rate and a name cut to fit, never wider than
// the terminal. Plain ASCII besides the name itself; no colours.
#pragma once

#include <cstdint>

// What one progress line shows.
struct ProgressFigures {
    const char* program;         // "vorsum"
    std::uint64_t files;         // read so far
    std::uint64_t bytes;         // read so far, the file being read included
    std::uint64_t milliseconds;  // since the run began
    const char* name;            // the large file being read, or null
    std::uint64_t done;          // how far into it the digest is
    std::uint64_t size;          // of that file
    std::uint64_t directories = 0;  // a tree's, gone into so far; 0 for one directory, not shown
};

// The widest terminal the line is fitted to; wider ones get a line of that many columns.
constexpr int kProgressColumns = 400;
// Room for the line and its NUL.
constexpr int kProgressTextSize = kProgressColumns;
// Room for any one figure and its NUL.
constexpr int kFigureTextSize = 32;

// n in decimal with a comma between thousands: "12,345". Returns the length written to out.
int FormatCount(std::uint64_t n, char* out);

// A size in binary units, one decimal: "512 B", "1.0 KiB", "41.2 GiB".
int FormatSize(std::uint64_t bytes, char* out);

// The rate of bytes read in milliseconds, in the binary units of the size: "850 KiB/s",
// "498 MiB/s", "1.2 GiB/s"; three significant figures at most. Empty when no time has passed.
int FormatRate(std::uint64_t bytes, std::uint64_t milliseconds, char* out);

// name when it is at most width bytes long, else its start and end with "..." between them, width
// bytes in all, never cutting a UTF-8 sequence. A byte counts as a column, which is never less
// than the name shows. Nothing (0) when width is under 5. out has room for width + 1 chars.
int CutName(const char* name, int width, char* out);

// The whole line for a terminal of columns, in at most columns - 1 characters so that no terminal
// wraps it: "vorsum: 12,345 files, 41.2 GiB, 498 MiB/s  big.iso 48%"; a tree's count is "12,345
// files in 678 directories". When it is too wide the name
// is cut, then left out with its percentage, then the rate, the size and the program's name are
// left out; a terminal narrower than the count alone gets an empty line. text has
// kProgressTextSize chars. Returns the length.
int FormatProgress(const ProgressFigures& figures, int columns, char* text);
