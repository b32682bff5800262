/*
 * Turns a directory tree into a map from relative path to a line of metadata, so two maps are
 * equal when no entry's mode, size or modification time differs; file contents are not read.
 */
#include "Snapshot.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

std::string Describe(const std::filesystem::path& path) {
    struct stat status {};
    // A failed lstat yields the error text as the description, so the entry still appears in the
    // map.
    if (lstat(path.c_str(), &status) != 0) return std::strerror(errno);
    std::ostringstream what;
    what << std::oct << status.st_mode << std::dec << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.'
         << status.st_mtim.tv_nsec;
    return what.str();
}

}  // namespace

std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
    // The directory's own time changes when an entry is made or removed in it.
    std::map<std::string, std::string> entries{{".", Describe(dir)}};
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        entries[std::filesystem::relative(item.path(), dir).string()] = Describe(item.path());
    }
    return entries;
}
