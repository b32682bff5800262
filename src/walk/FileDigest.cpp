#include "walk/FileDigest.h"

#include <cstddef>

#include "fileaccess/MappedFile.h"

namespace {

// Bytes fed to the engine at a time, so that the progress line can tell how far into a large file
// the digest is; far above the block size, so it costs nothing measurable.
constexpr std::size_t kFeedPiece = std::size_t{16} << 20;

// The reader's current view into the engine, piece by piece, after done bytes of the file; run
// under the view guard, so it holds nothing that needs a destructor.
struct ViewFeed {
    MappedFile* reader;
    Ripemd160* engine;
    DigestProgress* progress;
    std::uint64_t done;
};

void FeedView(void* context) {
    auto* feed = static_cast<ViewFeed*>(context);
    const unsigned char* bytes = feed->reader->View();
    std::size_t left = feed->reader->ViewSize();
    while (left > 0) {
        const std::size_t piece = left < kFeedPiece ? left : kFeedPiece;
        feed->engine->Feed(bytes, piece);
        bytes += piece;
        left -= piece;
        feed->done += piece;
        // The end of the file is told by whoever files the outcome.
        if (left > 0 || feed->reader->HasNextView()) feed->progress->FileAdvanced(feed->done);
    }
}

}  // namespace

void FileDigest::LeaveOut(FileOutcome& outcome) const {
    outcome.kind = reader.ShortOfResources() ? FileOutcome::Kind::ShortOpened : FileOutcome::Kind::LeftOut;
    outcome.error = reader.Error();
}

FileOutcome FileDigest::Run(const char* name, const char* path, DigestProgress& progress) {
    if (reader.Open(path)) return Digest(true, name, progress);
    FileOutcome outcome;
    LeaveOut(outcome);
    return outcome;
}

FileOutcome FileDigest::Run(const char* name, HANDLE file, DigestProgress& progress) {
    return Digest(reader.Adopt(file), name, progress);
}

FileOutcome FileDigest::Digest(bool mapped, const char* name, DigestProgress& progress) {
    FileOutcome outcome;
    if (!mapped) {
        LeaveOut(outcome);
        reader.Close();
        return outcome;
    }
    // The one road of every build: each view in turn into the engine, then the digest; once
    // more from the start when the file changed while it was read.
    MappedFile::Verdict verdict = MappedFile::Verdict::ReadAgain;
    while (verdict == MappedFile::Verdict::ReadAgain) {
        outcome.size = reader.Size();
        progress.FileStarted(name, outcome.size);
        engine.Begin();
        ViewFeed feed{&reader, &engine, &progress, 0};
        bool digested = reader.ReadView(FeedView, &feed);
        while (digested && reader.HasNextView()) {
            digested = reader.NextView() && reader.ReadView(FeedView, &feed);
        }
        verdict = digested ? reader.FinishRead() : MappedFile::Verdict::Failed;
    }
    if (verdict == MappedFile::Verdict::Failed) {
        LeaveOut(outcome);
        reader.Close();
        return outcome;
    }
    reader.Close();
    unsigned char digest[kDigestSize];
    engine.End(digest, outcome.digestText);
    outcome.kind = FileOutcome::Kind::Digested;
    return outcome;
}
