/*
 * Builds the files of each size when they are first asked for and keeps the outcome in one global
 * object, whose destructor deletes them at exit. FilesOfSize goes through Of to Make, which
 * creates the shared root directory before the first size. The directory named by VORSUM_BENCH_DIR
 * takes a separate path: it is scanned once and nothing in it is deleted. Callers get pointers to
 * sets that stay owned here.
 */
#include "BenchFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kSpan = 64 * 1024 * 1024;

class MadeFiles {
public:
    ~MadeFiles() {
        // rmdir removes only empty directories, so the files go first, then the size directories,
        // then the root. A set that failed partway is in sets too, so its files are also removed.
        for (const auto& [size, set] : sets) {
            for (const std::string& name : set.names) unlinkat(set.directory, name.c_str(), 0);
            close(set.directory);
        }
        for (const std::string& directory : directories) rmdir(directory.c_str());
        if (!root.empty()) rmdir(root.c_str());
    }

    const FileSet* Of(std::size_t kib) {
        // Failures are remembered as well, so a size is attempted once. Pointers already handed
        // out stay valid as sizes are added, because std::map does not move its elements.
        if (auto found = ready.find(kib); found != ready.end()) return found->second ? &sets[kib] : nullptr;
        ready[kib] = Make(kib);
        return ready[kib] ? &sets[kib] : nullptr;
    }

private:
    bool Make(std::size_t kib) {
        if (root.empty() && !MakeRoot()) return false;
        const std::string directory = root + "/" + std::to_string(kib) + "k";
        if (mkdir(directory.c_str(), 0700) != 0) return false;
        directories.push_back(directory);
        FileSet& set = sets[kib];
        set.directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (set.directory < 0) return false;
        const std::size_t size = kib * 1024;
        std::vector<unsigned char> bytes(size);
        unsigned x = 0x9E3779B9u + static_cast<unsigned>(kib);
        for (unsigned char& b : bytes) {
            x = x * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            b = static_cast<unsigned char>(x >> 24);
        }
        // 4 KiB gives 16,384 files and 256 KiB gives 256; kib must not be 0.
        const std::size_t count = kSpan / size;
        char name[32];
        for (std::size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "f%06zu", i);
            const int fd = openat(set.directory, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) return false;
            // Recorded before the write, so that a file cut short is still removed at exit.
            set.names.emplace_back(name);
            bytes[0] = static_cast<unsigned char>(i);  // no two files alike
            const bool written = write(fd, bytes.data(), size) == static_cast<ssize_t>(size);
            close(fd);
            if (!written) return false;
        }
        // Written back now, not during the timing; the pages stay cached.
        syncfs(set.directory);
        return true;
    }

    bool MakeRoot() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/vorsum-access.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return false;
        root = pattern;
        return true;
    }

    std::string root;
    std::vector<std::string> directories;
    std::map<std::size_t, FileSet> sets;
    std::map<std::size_t, bool> ready;
};

MadeFiles madeFiles;

}  // namespace

const FileSet* FilesOfSize(std::size_t kib) { return madeFiles.Of(kib); }

const FileSet* BenchDirectory() {
    static const FileSet set = [] {
        FileSet found;
        const char* name = std::getenv("VORSUM_BENCH_DIR");
        if (name == nullptr || *name == '\0') return found;
        DIR* listing = opendir(name);
        if (listing == nullptr) return found;
        while (const dirent* item = readdir(listing)) {
            struct stat status;
            // Flags of 0 follow symbolic links, so a link to a regular file counts.
            if (fstatat(dirfd(listing), item->d_name, &status, 0) == 0 && S_ISREG(status.st_mode) &&
                status.st_size > 0) {
                found.names.emplace_back(item->d_name);
            }
        }
        closedir(listing);
        // closedir also closed the descriptor behind dirfd, so the set opens its own, which stays
        // open until the process ends.
        found.directory = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        return found;
    }();
    return set.directory >= 0 && !set.names.empty() ? &set : nullptr;
}
