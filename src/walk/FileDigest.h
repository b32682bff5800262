// The work on one file: open it, feed each of its views in turn to the engine, close it, finish
// the digest. One thread's walk does it in place; each worker of a walk on several threads does it
// with a reader and an engine of its own (walk/FileWorkers.h).
#pragma once

#include <cstdint>

#include "digest/Ripemd160.h"
#include "platform/FileSize.h"
#include "platform/win32.h"

class MappedFile;

// How the digest of one file came out.
struct FileOutcome {
    enum class Kind {
        Digested,    // size and digestText describe the bytes read
        LeftOut,     // for the file's own reasons; reported where it was seen, if at all
        ShortOpened, // left out for want of memory, address space or descriptors (reported)
    } kind = Kind::LeftOut;
    FileSize size = 0;
    char digestText[kDigestTextSize] = {};
    // Why it was left out: the system's code (the reader's Error), 0 when digested.
    DWORD error = 0;
};

// Who hears how far into a file the digest is: the progress line itself on one thread, a worker's
// meter on several.
class DigestProgress {
public:
    virtual ~DigestProgress() = default;
    // The file is open and its digest begins.
    virtual void FileStarted(const char* name, std::uint64_t size) = 0;
    // The digest has read done bytes of the file.
    virtual void FileAdvanced(std::uint64_t done) = 0;
};

class FileDigest {
public:
    // Works with reader and engine, which outlive it and are used by nobody else meanwhile.
    FileDigest(MappedFile& reader, Ripemd160& engine) : reader(reader), engine(engine) {}

    // Opens path (the name it is listed by: name), digests it whole and closes it. Size and digest
    // describe the bytes as mapped, even if the file changed since the walk saw it. A file that
    // cannot be opened, one with a view that cannot be mapped and one whose bytes cannot all be
    // read are left out, each reported where it was seen.
    FileOutcome Run(const char* name, const char* path, DigestProgress& progress);
    // Run for a file opened already (MappedFile::OpenForReading), whose handle it takes over.
    FileOutcome Run(const char* name, HANDLE file, DigestProgress& progress);

private:
    // Marks outcome left out for the reader's last failure.
    void LeaveOut(FileOutcome& outcome) const;
    // The rest of Run once the reader holds the mapped file (mapped says whether it could be).
    FileOutcome Digest(bool mapped, const char* name, DigestProgress& progress);

    MappedFile& reader;
    Ripemd160& engine;
};
