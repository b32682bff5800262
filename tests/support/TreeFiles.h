// Trees of files for the end-to-end tests of `**` patterns: files written with their folders,
// all stamped one moment, and the listing lines expected of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/TempDir.h"

// 2001-02-03 04:05:06 UTC, the moment every file of a tree is stamped with.
inline constexpr std::int64_t kTreeTime = 981'173'106;

// Writes path (below dir, '/' between its components) with bytes, its folders made first, and
// stamps it kTreeTime.
inline void PutTreeFile(const TempDir& dir, const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories((dir.Path() / path).parent_path());
    dir.Write(path, bytes);
    dir.SetWriteTime(path, kTreeTime);
}

// One listing line as vorsum prints it in UTC for a file stamped kTreeTime, without its line end.
inline std::string TreeLine(std::uint64_t size, const std::string& digest, const std::string& name) {
    std::string column = std::to_string(size);
    if (column.size() < 12) column.insert(0, 12 - column.size(), ' ');
    return column + "  2001-02-03  04:05:06  " + digest + "  " + name;
}

// The listing of names in that order, each line ended by eol: sizes from sizes, digests from
// digests (by name); a name either lacks gives a line with "?" in its place, which fails the
// comparison it is made for.
inline std::string TreeListing(const std::vector<std::string>& names, const std::map<std::string, std::uint64_t>& sizes,
                               const std::map<std::string, std::string>& digests, const std::string& eol) {
    std::string text;
    for (const std::string& name : names) {
        const auto size = sizes.find(name);
        const auto digest = digests.find(name);
        if (size == sizes.end() || digest == digests.end()) text += "?  " + name + eol;
        else text += TreeLine(size->second, digest->second, name) + eol;
    }
    return text;
}
