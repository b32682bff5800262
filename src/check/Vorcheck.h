// vorcheck: the files vorsum would list now, checked by name, size and digest against a listing
// it wrote before.
#pragma once

// Exit statuses, as diff and cmp have them.
enum CheckStatus : int {
    kCheckOk = 0,        // every listed file OK and nothing new; or the usage screen asked for
    kCheckDiffers = 1,   // any FAILED, MISSING or NEW
    kCheckTrouble = 2,   // the check could not be made, or the command line is wrong
};

// main's body: returns the process's exit status.
int RunVorcheck(int argc, char** argv);
