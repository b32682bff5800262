// The views MapViewOfFile handed out, as the view guard needs to know them.
#pragma once

#include <cstddef>

// True when view is a copy read into the layer's buffer: it cannot fault, so it needs no guard.
bool ViewIsCopy(const void* view);

// For a mapped view of length bytes: true when its file, by the descriptor it was mapped from,
// still holds at least that many (a file cut inside its last page reads as zeros without a
// fault), and for anything the layer did not map. False, with errno set, when it does not or
// cannot be told.
bool ViewStillBacked(const void* view, std::size_t length);
