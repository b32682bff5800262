/*
 * Prepares the console's output before the run can print anything.
 */
#include "driver/Driver.h"
#include "platform/ConsoleOutput.h"

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    return RunVorsum(argc, argv);
}
