/*
 * Keeps the one registered status line; erasing without one does nothing.
 */
#include "platform/StatusLine.h"

namespace {

StatusLine* current = nullptr;

}  // namespace

void SetStatusLine(StatusLine* line) { current = line; }

void EraseStatusLine() {
    if (current != nullptr) current->Erase();
}
