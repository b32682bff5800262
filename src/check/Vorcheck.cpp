#include "check/Vorcheck.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "check/ListingCheck.h"
#include "collections/FileList.h"
#include "collections/Heap.h"
#include "collections/PtrArray.h"
#include "fileaccess/ReportLastError.h"
#include "listing/ListingParser.h"
#include "platform/RuntimeError.h"
#include "platform/StandardInput.h"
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
    "digest, one line per name in the listing's order:\n"
    "\n"
    "  NAME: OK       same size and digest\n"
    "  NAME: FAILED   size or digest differ\n"
    "  NAME: MISSING  listed, not found now\n"
    "  NAME: NEW      found now, not listed\n"
    "\n"
    "Times are not compared.  -q prints only the lines that are not OK.\n"
    "\n"
    "Exit status: 0 all OK, 1 any FAILED, MISSING or NEW, 2 the check could not\n"
    "be made.\n"
    "\n";

bool IsHelpSwitch(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0 ||
           std::strcmp(argument, "/?") == 0;
}

// What the command line asks for.
struct Request {
    bool help = false;
    bool quiet = false;
    const char* listing = nullptr;
    const char* pattern = kDefaultPattern;
};

// False for a wrong use: too few or too many arguments, or an unknown switch where the listing
// stands. A pattern may be anything, as it is for vorsum.
bool ParseCommandLine(int argc, char** argv, Request& request) {
    int next = 1;
    if (next < argc && IsHelpSwitch(argv[next])) {
        request.help = true;
        return true;
    }
    if (next < argc && std::strcmp(argv[next], "-q") == 0) {
        request.quiet = true;
        ++next;
    }
    const int left = argc - next;
    if (left < 1 || left > 2) return false;
    if (IsHelpSwitch(argv[next])) {
        request.help = true;
        return true;
    }
    if (argv[next][0] == '-' && argv[next][1] != '\0') return false;
    request.listing = argv[next];
    if (left == 2) request.pattern = argv[next + 1];
    return true;
}

// The usage screen, to standard output when asked for, to standard error after a wrong use.
int ShowUsage(bool asked) {
    std::FILE* stream = asked ? stdout : stderr;
    if (std::fputs(kUsage, stream) < 0 || !StreamWritten(stream)) {
        ReportWriteError();
        return kCheckTrouble;
    }
    return asked ? kCheckOk : kCheckTrouble;
}

// The listing's records, each a copy from the heap, in the listing's order.
class ListedRecords : public ListingSink {
public:
    explicit ListedRecords(PtrArray& records) : records(records) {}

    bool Take(const ListingRecord& record) override {
        auto* copy = static_cast<ListingRecord*>(HeapAllocate(sizeof(ListingRecord)));
        if (copy == nullptr) return false;
        std::memcpy(copy, &record, sizeof record);
        if (records.Add(copy) >= 0) return true;
        HeapRelease(copy);
        return false;
    }

private:
    PtrArray& records;
};

// The listing cannot be opened or read: its name and the runtime's text for the error, which both
// runtimes set for a failed fopen or fread.
void ReportListingError(const char* name) {
    std::fprintf(stderr, "%s: %s\n", name, std::strerror(errno));
}

// Reads the whole listing into records. False after reporting why it cannot be used.
bool ReadListing(const char* name, PtrArray& records) {
    const bool standardInput = std::strcmp(name, "-") == 0;
    if (standardInput) ReadStandardInputAsBytes();
    std::FILE* file = standardInput ? stdin : std::fopen(name, "rb");
    if (file == nullptr) {
        ReportListingError(name);
        return false;
    }
    ListedRecords sink(records);
    ListingParser parser(sink);
    static char piece[64 * 1024];
    bool parsed = true;
    std::size_t got;
    while (parsed && (got = std::fread(piece, 1, sizeof piece, file)) > 0) parsed = parser.Feed(piece, got);
    const bool readFailed = parsed && std::ferror(file) != 0;
    if (readFailed) ReportListingError(name);
    if (!standardInput) std::fclose(file);
    if (readFailed) return false;
    if (parsed) parsed = parser.Finish();
    if (parser.BadLine() != 0) {
        std::fprintf(stderr, "%s:%llu: not a listing line\n", name, parser.BadLine());
        return false;
    }
    if (parser.Refused()) {
        ReportNoMemory();
        return false;
    }
    int position = 0;
    const ListingOrder order = CheckListingOrder(records, position);
    if (order != ListingOrder::Sorted) {
        // Lines and records are one to one.
        std::fprintf(stderr, "%s:%d: %s\n", name, position + 1,
                     order == ListingOrder::Repeated ? "name listed twice" : "out of order");
        return false;
    }
    return true;
}

// Writes each verdict line to standard output, the OK ones unless quiet.
class VerdictPrinter : public VerdictSink {
public:
    explicit VerdictPrinter(bool quiet) : quiet(quiet) {}

    bool Take(Verdict verdict, const char* name) override {
        if (quiet && verdict == Verdict::Ok) return true;
        char line[kVerdictLineSize];
        const std::size_t length = FormatVerdictLine(verdict, name, line);
        return std::fwrite(line, 1, length, stdout) == length;
    }

private:
    bool quiet;
};

// Compares and prints; the walk's records are in fileList. The status the check ends with.
int CompareAndPrint(const PtrArray& listed, bool quiet, bool complete) {
    VerdictPrinter printer(quiet);
    CheckCounts counts;
    const bool written = CompareListing(listed, *fileList, printer, counts);
    if (!StreamWritten(stdout) || !written) {
        ReportWriteError();
        return kCheckTrouble;
    }
    if (!counts.AllOk()) {
        char line[kSummaryLineSize];
        std::fwrite(line, 1, FormatSummaryLine(counts, line), stderr);
    }
    // Files left out for want of memory or descriptors would show as MISSING or be passed over.
    if (!complete) return kCheckTrouble;
    return counts.AllOk() ? kCheckOk : kCheckDiffers;
}

}  // namespace

int RunVorcheck(int argc, char** argv) {
    Request request;
    if (!ParseCommandLine(argc, argv, request)) return ShowUsage(false);
    if (request.help) return ShowUsage(true);

    auto* listed = new (std::nothrow) PtrArray(kFileListInitialCapacity, kFileListGrowBy, true);
    if (listed == nullptr) {
        ReportNoMemory();
        return kCheckTrouble;
    }
    int status = kCheckTrouble;
    if (ReadListing(request.listing, *listed)) {
        FileWalk walk;
        const WalkStatus ready = walk.SetUp(request.pattern);
        if (ready == kWalkReady) {
            const bool complete = walk.Walk(kProgramName);
            walk.End();
            status = CompareAndPrint(*listed, request.quiet, complete);
        } else if (ready != kWalkEngineRefused) {
            // Else only the working objects' allocations can fail there.
            ReportNoMemory();
        }
    }
    ReleaseFileList();
    delete listed;
    return status;
}
