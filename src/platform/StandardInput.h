// Standard input read as the bytes it holds.
#pragma once

// Called before standard input is read. Windows' runtime reads it in text mode, which drops the
// CR of each CR LF and ends the input at the first Ctrl+Z; a reader that takes both line ends
// itself must see every byte. POSIX streams hold the bytes already: nothing to do.
void ReadStandardInputAsBytes();

// Standard input is a file on disk, which can be read again from where it began; not a pipe, a
// terminal or a device, whose bytes are gone once read.
bool StandardInputIsFile();
