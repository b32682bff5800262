#include "check/Vorcheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "VorsumVersion.h"
#include "check/CheckReport.h"
#include "check/CommandLine.h"
#include "check/LeftOutEntries.h"
#include "check/ListingCheck.h"
#include "check/ListingSource.h"
#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "fileaccess/FileFinder.h"
#include "fileaccess/ReportLastError.h"
#include "listing/ListingParser.h"
#include "platform/EntryErrors.h"
#include "platform/EntryLookup.h"
#include "platform/FileIdentity.h"
#include "platform/PathSeparator.h"
#include "platform/RuntimeError.h"
#include "platform/StandardOutput.h"
#include "walk/FileWalk.h"

namespace {

// The progress line's first word.
const char kProgramName[] = "vorcheck";

const char kUsage[] =
    "\n"
    "Usage: vorcheck [-q] LISTING [wildcards]\n"
    "\n"
    "Checks the files that vorsum [wildcards] lists now against LISTING, a listing\n"
    "vorsum wrote before (\"-\" reads it from standard input), by name, size and\n"
    "digest, one line per name in name order:\n"
    "\n"
    "  NAME: OK                   same size and digest\n"
    "  NAME: FAILED               size or digest differ (an emptied file too)\n"
    "  NAME: FAILED open or read  there, but it cannot be read now; the reason\n"
    "                             follows on standard error\n"
    "  NAME: MISSING              listed, and not in the directory now\n"
    "  NAME: NEW                  found now, not listed\n"
    "\n"
    "A listed name the wildcards do not match is not checked, and LISTING itself\n"
    "is not checked when it lies in the checked directory.  Times are not compared.\n"
    "LISTING may have LF or CR LF lines, a UTF-8 byte order mark first and blank\n"
    "lines last; it is read twice, the first time before any file is read.\n"
    "\n"
    "Wildcards whose last directory is ** ('DIR/**/*.txt', '**/*') check the\n"
    "tree below DIR as vorsum lists it: each NAME is a path below DIR, '/'\n"
    "between its directories on every system.\n"
    "\n"
    "  -q, --quiet  print only the lines that are not OK\n"
    "  -h, --help   show this screen\n"
    "  --version    show the version\n"
    "  --           end the options: a LISTING or wildcards may start with '-'\n"
    "\n"
    "Options may stand anywhere before \"--\".\n"
    "\n"
    "Exit status: 0 all OK, 1 any FAILED, MISSING or NEW, 2 the check could not\n"
    "be made.\n"
    "\n";

const char kVersion[] = "vorcheck " VORSUM_VERSION_TEXT "\n";

// The usage screen or the version, on standard output.
int Show(const char* text) {
    if (!WriteStandardOutput(text, std::strlen(text)) || !StreamWritten(stdout)) {
        ReportOutputError("standard output");
        return kCheckTrouble;
    }
    return kCheckOk;
}

// Pass one: every line a listing line, the names in order, before any file is read.
class OrderOnly : public ListingSink {
public:
    explicit OrderOnly(bool paths) : check(paths) {}
    bool Take(const ListingRecord& record) override {
        order = check.Next(record.name);
        return order == ListingOrder::Sorted;
    }
    ListingOrderCheck check;
    ListingOrder order = ListingOrder::Sorted;
};

// Reports what made the listing unusable, as "vorcheck: LISTING:LINE: what"; true when it is usable.
bool ListingUsable(const char* name, const ListingParser& parser, ListingOrder order,
                   unsigned long long position) {
    if (parser.Refused() && order == ListingOrder::Sorted) {
        ReportNoMemory();
        return false;
    }
    char where[MAX_PATH + 48];
    if (parser.BadLine() != 0) {
        std::snprintf(where, sizeof where, "%s:%llu", name, parser.BadLine());
        ReportAbout(where, "not a listing line");
        return false;
    }
    if (order != ListingOrder::Sorted) {
        // Records and lines are one to one up to there: blank lines only end a listing.
        std::snprintf(where, sizeof where, "%s:%llu", name, position);
        ReportAbout(where, order == ListingOrder::Repeated ? "name listed twice" : "out of order");
        return false;
    }
    return true;
}

// The pattern's directory part as the user wrote it ("sub/"), and as it is named in a report.
struct Directory {
    char part[MAX_PATH] = {};
    char shown[MAX_PATH] = {};
    // part, then name; false when the path would be too long for any open.
    bool Join(const char* name, char* path) const {
        if (std::strlen(part) + std::strlen(name) >= MAX_PATH) return false;
        std::strcpy(path, part);
        std::strcat(path, name);
        return true;
    }
};

Directory DirectoryOf(const char* pattern) {
    Directory directory;
    // A tree's names are paths below its top.
    const int top = FileFinder::TreeTopLength(pattern);
    std::size_t length = top >= 0 ? static_cast<std::size_t>(top) : DirectoryPartLength(pattern);
    if (length >= sizeof directory.part) length = 0;
    std::memcpy(directory.part, pattern, length);
    // "sub/" is shown as "sub", "/" as itself, none as ".".
    const std::size_t shown = ShownDirectoryLength(pattern, length);
    if (shown == 0) std::strcpy(directory.shown, ".");
    else std::memcpy(directory.shown, pattern, shown);
    return directory;
}

// The walk matched nothing: whether that is because the directory cannot be searched at all
// (reported, as "vorcheck: DIR: text"), rather than because nothing in it matches.
bool DirectoryRefused(const Directory& directory) {
    char everything[MAX_PATH];
    if (!directory.Join("*", everything)) return false;
    WIN32_FIND_DATAA entry;
    const HANDLE search = FindFirstFileA(everything, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return false;
    }
    const DWORD error = DirectorySearchRefusal(directory.part, GetLastError());
    if (error == 0) return false;
    ReportPathError(directory.shown, error);
    return true;
}

// Length of a listed name's directories, separator included: the tree's own '/' on every build.
std::size_t TreePathDirectoryLength(const char* name) {
    const char* slash = std::strrchr(name, '/');
    return slash == nullptr ? 0 : static_cast<std::size_t>(slash - name) + 1;
}

// Looks a listed name up in the pattern's directory, as its search would find it.
class DirectoryLookup : public NameLookup {
public:
    DirectoryLookup(const Directory& directory, bool tree) : directory(directory), tree(tree) {}

    bool Present(const char* name) override {
        // A path below a tree's top: its last component, in the directory the rest names.
        const std::size_t below = tree ? TreePathDirectoryLength(name) : 0;
        if (below == 0) return EntryPresent(directory.part, name);
        // No path the walk lists has an empty, "." or ".." directory: such a name reaches a file
        // elsewhere, if any, and is missing from the tree.
        for (const char* at = name; at < name + below;) {
            const char* end = std::strchr(at, '/');
            const std::size_t length = static_cast<std::size_t>(end - at);
            if (length == 0 || (length == 1 && at[0] == '.') || (length == 2 && at[0] == '.' && at[1] == '.')) {
                return false;
            }
            at = end + 1;
        }
        char part[2 * MAX_PATH];
        const std::size_t above = std::strlen(directory.part);
        std::memcpy(part, directory.part, above);
        std::memcpy(part + above, name, below);
        part[above + below] = '\0';
        return EntryPresent(part, name + below);
    }

private:
    const Directory& directory;
    bool tree;
};

// The listing's own name when it lies in the checked tree, found among the files of its size:
// the listing given by path, or read from standard input. Null when it is not there.
const char* ListingInTree(const char* listing, const ListingSource& source, const Directory& directory) {
    if (!source.IsFile()) return nullptr;
    char path[2 * MAX_PATH];
    for (int i = 0; i < fileList->Count(); ++i) {
        const auto* record = static_cast<const FileRecord*>(fileList->GetAt(i));
        if (record->size != static_cast<FileSize>(source.Size()) || !directory.Join(record->name, path)) continue;
        if (source.StandardInput() ? IsStandardInput(path) : IsSameFile(listing, path)) return record->name;
    }
    return nullptr;
}

// The listing's own name when it lies in the checked directory: the entry of its name there is
// the same file. Null otherwise.
const char* ListingInDirectory(const char* listing, const Directory& directory, char* path) {
    if (std::strcmp(listing, "-") == 0) return nullptr;
    const char* base = listing + DirectoryPartLength(listing);
    if (*base == '\0' || !directory.Join(base, path)) return nullptr;
    return IsSameFile(listing, path) ? base : nullptr;
}

// The same for a listing read from standard input: the found file that is standard input's, of
// the listing's size. Null when there is none (a pipe, or a file elsewhere).
const char* InputInDirectory(const ListingSource& source, const Directory& directory) {
    if (!source.IsFile()) return nullptr;
    char path[MAX_PATH];
    for (int i = 0; i < fileList->Count(); ++i) {
        const auto* record = static_cast<const FileRecord*>(fileList->GetAt(i));
        if (record->size == static_cast<FileSize>(source.Size()) && directory.Join(record->name, path) && IsStandardInput(path))
            return record->name;
    }
    return nullptr;
}

// Writes each verdict line to standard output, the OK ones unless quiet; the reason for one that
// cannot be read goes to standard error.
class VerdictPrinter : public VerdictSink {
public:
    explicit VerdictPrinter(bool quiet) : quiet(quiet) {}

    bool Take(Verdict verdict, const char* name, DWORD error) override {
        if (quiet && verdict == Verdict::Ok) return true;
        if (verdict == Verdict::Unreadable && error != 0) {
            // The lines before it go first, so that the reason stands just above its verdict when
            // both streams go to one place, as sha256sum -c has it.
            std::fflush(stdout);
            ReportFileError(name, error);
        }
        char line[kVerdictLineSize];
        const std::size_t length = FormatVerdictLine(verdict, name, line);
        return WriteStandardOutput(line, length);
    }

private:
    bool quiet;
};

// The check once the listing has read well: walk, merge, summary; the status it ends with.
int CheckDirectory(const Request& request, ListingSource& source) {
    const char* pattern = request.pattern != nullptr ? request.pattern : kDefaultPattern;
    FileWalk walk;
    const WalkStatus ready = walk.SetUp(pattern);
    if (ready != kWalkReady) {
        // Said by the walk when the engine asked for cannot run; else only the working objects'
        // allocations can fail there.
        if (ready != kWalkEngineRefused) ReportNoMemory();
        return kCheckTrouble;
    }
    LeftOutEntries leftOut;
    const bool complete = walk.Walk(kProgramName, leftOut);
    const bool matchedNothing = walk.FirstSearchError() != 0;
    const std::uint64_t unread = walk.Unread();
    walk.End();
    const Directory directory = DirectoryOf(pattern);
    if (matchedNothing && DirectoryRefused(directory)) return kCheckTrouble;

    char listingPath[MAX_PATH];
    const bool tree = FileFinder::TreeTopLength(pattern) >= 0;
    const char* passedOver = tree                     ? ListingInTree(request.listing, source, directory)
                             : source.StandardInput()               ? InputInDirectory(source, directory)
                                                      : ListingInDirectory(request.listing, directory, listingPath);
    DirectoryLookup lookup(directory, tree);
    VerdictPrinter printer(request.quiet);
    ListingMerge merge(*fileList, leftOut, passedOver, lookup, printer, tree);
    ListingParser parser(merge);
    if (!source.FeedAll(parser)) return kCheckTrouble;
    if (parser.BadLine() != 0 || merge.Order() != ListingOrder::Sorted) {
        // It read well before the walk.
        ReportAbout(request.listing, "changed while it was checked");
        return kCheckTrouble;
    }
    const bool written = !parser.Refused() && merge.Finish();
    if (!StreamWritten(stdout) || !written) {
        ReportOutputError("standard output");
        return kCheckTrouble;
    }
    const CheckCounts& counts = merge.Counts();
    // A pattern that matched none of the listed files checked nothing: no pass for that.
    if (counts.NothingChecked()) {
        char what[MAX_PATH + 48];
        std::snprintf(what, sizeof what, "no listed file matches '%s'", pattern);
        ReportAbout(request.listing, what);
    }
    if (!counts.AllOk()) {
        char line[kSummaryLineSize];
        FlushBeforeStandardError();
        std::fwrite(line, 1, FormatSummaryLine(counts, line), stderr);
    }
    // Files left out for want of memory or descriptors: their verdicts are unknown. A report
    // that could not be written leaves the user without the reason or the summary.
    if (!complete || !StreamWritten(stderr)) return kCheckTrouble;
    // A tree's directory that could not be searched may hold what no verdict names.
    return counts.AllOk() && !counts.NothingChecked() && unread == 0 ? kCheckOk : kCheckDiffers;
}

}  // namespace

int RunVorcheck(int argc, char** argv) {
    // Every report names vorcheck, the walk's too; for this run alone (the tests run both tools in
    // one process).
    struct NamedReports {
        NamedReports() { ReportAs(kProgramName); }
        ~NamedReports() { ReportAs(nullptr); }
    } named;
    const Request request = ParseCommandLine(argc, argv);
    switch (request.wanted) {
    case Wanted::Help: return Show(kUsage);
    case Wanted::Version: return Show(kVersion);
    case Wanted::Wrong:
        FlushBeforeStandardError();
        std::fprintf(stderr, "vorcheck: %s\n", request.problem);
        return kCheckTrouble;
    case Wanted::Check: break;
    }
    // Refused as vorsum's search refuses it, before any file is read: else the names would be
    // looked up somewhere else than where the pattern points.
    const char* pattern = request.pattern != nullptr ? request.pattern : kDefaultPattern;
    if (std::strlen(pattern) >= MAX_PATH) {
        ReportPathError(pattern, kNameTooLongError);
        return kCheckTrouble;
    }
    ListingSource source;
    if (!source.Open(request.listing)) return kCheckTrouble;
    {
        OrderOnly order(FileFinder::TreeTopLength(pattern) >= 0);
        ListingParser parser(order);
        if (!source.FeedAll(parser)) return kCheckTrouble;
        if (!ListingUsable(request.listing, parser, order.order, order.check.Position())) return kCheckTrouble;
    }
    // Not held open through the walk, which may need every descriptor.
    source.Pause();
    const int status = CheckDirectory(request, source);
    ReleaseFileList();
    return status;
}
