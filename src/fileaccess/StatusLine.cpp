/*
 * One atomic pointer holds the current line; each erase loads it just once.
 */
#include "fileaccess/StatusLine.h"

#include <atomic>

namespace {

std::atomic<StatusLine*> current{nullptr};

}  // namespace

void SetStatusLine(StatusLine* line) { current.store(line); }

void EraseStatusLine() {
    if (StatusLine* line = current.load()) line->Erase();
}
