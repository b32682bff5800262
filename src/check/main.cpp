/*
 * Prepares console output before the check writes anything, then returns its status.
 */
#include "check/Vorcheck.h"
#include "platform/ConsoleOutput.h"

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    return RunVorcheck(argc, argv);
}
