#include "fileaccess/SearchOpener.h"

#include "fileaccess/FileFinder.h"
#include "fileaccess/MappedFile.h"
#include "platform/SearchOpen.h"

static_assert(SearchOpener::kPrepared == kOpenBatchSize);

SearchOpener::SearchOpener(const FileFinder& finder, bool batch)
    : search(finder.Search()), batch(batch ? CreateOpenBatch() : nullptr) {}

SearchOpener::~SearchOpener() {
    if (batch != nullptr) CloseOpenBatch(batch);
}

void SearchOpener::Prepare(HANDLE of, const DWORD* places, int count, bool cachedOnly) {
    if (batch != nullptr) PrepareSearchOpens(batch, of, places, count, cachedOnly);
}

SearchOpener::Opened SearchOpener::Open(HANDLE of, DWORD place, bool keepErrors) {
    Opened opened;
    if (OpenSearchEntry(batch, of, place, &opened.entry, &opened.file) == FALSE) return opened;
    opened.there = true;
    if (opened.file == INVALID_HANDLE_VALUE && (opened.entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        MappedFile::OpenFailed(keepErrors, opened.shortOfResources, opened.error);
    }
    return opened;
}
