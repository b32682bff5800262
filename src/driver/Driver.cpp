#include "driver/Driver.h"

#include <cstdio>
#include <cstring>

#include "collections/FileList.h"
#include "collections/FileRecord.h"
#include "fileaccess/ReportLastError.h"
#include "listing/ListingLine.h"
#include "listing/PrintableName.h"
#include "platform/RuntimeError.h"
#include "platform/StandardOutput.h"

namespace {

// The banner's "1.0" names the hash calculator's screen as it has always read, not the package's
// version (VorsumVersion.h), which --version gives.
const char kBanner[] = "-*-   RIPEMD-160 1.0   *   (C) 2026 the vorsum developers   -*-";
const char kTitle[] = "RIPE RIPEMD-160 160 bit Hash Calculator";
const char kContact[] = "complains_n_suggestions direct to vorsum@example.org";
// The progress line's first word.
const char kProgramName[] = "vorsum";

bool IsHelpSwitch(const char* argument) {
    return std::strcmp(argument, "?") == 0 || std::strcmp(argument, "/?") == 0 ||
           std::strcmp(argument, "-?") == 0 ||
           ((argument[0] == '/' || argument[0] == '-') && (argument[1] == 'h' || argument[1] == 'H') &&
            argument[2] == '\0');
}

// What the set-up leaves the run to do: walk, show the usage screen, or give up with the status of
// the object that could not be made.
struct SetUpResult {
    enum class Next { Walk, ShowUsage, GiveUp } next;
    ExitStatus status;  // kExitOk unless next is GiveUp
};

SetUpResult GiveUp(WalkStatus status) { return {SetUpResult::Next::GiveUp, static_cast<ExitStatus>(status)}; }

// Makes the working objects in their order and takes the pattern; the help switches are looked at
// once the list and the finder are made. What it made is held by walk and the list's reference.
SetUpResult SetUp(int argc, char** argv, FileWalk& walk) {
    const WalkStatus made = walk.MakeListAndFinder();
    if (made != kWalkReady) return GiveUp(made);
    if (argc == 2 && IsHelpSwitch(argv[1])) return {SetUpResult::Next::ShowUsage, kExitOk};
    const WalkStatus taken = walk.TakePattern(argc == 2 ? argv[1] : kDefaultPattern);
    if (taken != kWalkReady) return GiveUp(taken);
    return {SetUpResult::Next::Walk, kExitOk};
}

// The screen in one write.
void PrintUsage() {
    char screen[sizeof kBanner + sizeof kTitle + sizeof kContact + 64];
    const int length = std::snprintf(screen, sizeof screen, "\n\n%s\n\n%s\n\nUsage: vorsum.com [wildcards]\n\n%s\n\n",
                                     kBanner, kTitle, kContact);
    WriteStandardOutput(screen, static_cast<std::size_t>(length));
}

// The usage screen, and the status it ends the run with.
int ShowUsage() {
    PrintUsage();
    if (StreamWritten(stdout)) return kExitOk;
    ReportWriteError();
    return kExitNotWritten;
}

// Prints one line per record in name order, one write per line. kExitOk, or the status of the
// step that gave up.
int PrintListing() {
    bool written = true;
    char line[kListingLineSize];
    const int count = fileList->Count();
    for (int i = 0; i < count && written; ++i) {
        const auto* record = static_cast<const FileRecord*>(fileList->GetAt(i));
        FILETIME local;
        if (!FileTimeToLocalFileTime(&record->lastWrite, &local)) {
            ReportLastError();
            return kExitLocalTime;
        }
        SYSTEMTIME fields;
        if (!FileTimeToSystemTime(&local, &fields)) {
            ReportLastError();
            return kExitSystemTime;
        }
        const std::size_t length = FormatListingLine(record->size, fields, record->digestText, record->name, line);
        written = WriteStandardOutput(line, length);
    }
    // A full disk must not pass for a finished listing.
    if (!written || !StreamWritten(stdout)) {
        ReportWriteError();
        return kExitNotWritten;
    }
    return kExitOk;
}

}  // namespace

int RunVorsum(int argc, char** argv) {
    if (argc > 2) return ShowUsage();
    FileWalk walk;
    const SetUpResult setUp = SetUp(argc, argv, walk);
    const bool walking = setUp.next == SetUpResult::Next::Walk;
    const bool complete = walking && walk.Walk(kProgramName);
    // A tree whose own directory cannot be read lists nothing, and says so as for any of its
    // directories.
    char top[MAX_PATH];
    DWORD topError = 0;
    const bool topRefused = walking && walk.TopRefused(top, topError);
    if (topRefused) {
        char printable[kPrintableNameSize];
        SetLastError(topError);
        ReportLastErrorFor(PrintableName(top, printable));
    }
    walk.End();
    int status = setUp.status;
    if (walking) {
        status = PrintListing();
        // Every line kept is printed first; then the run owns up to the lines it could not keep.
        if (status == kExitOk && !complete) status = kExitIncomplete;
        if (status == kExitOk && (walk.Unread() > 0 || topRefused)) status = kExitTreeIncomplete;
    } else if (setUp.next == SetUpResult::Next::ShowUsage) {
        status = ShowUsage();
    }
    // A listing that gave up at a record ends the process with the list still held, as the
    // process-wide reference leaves it; every other way out gives it back.
    if (status != kExitLocalTime && status != kExitSystemTime) ReleaseFileList();
    return status;
}
