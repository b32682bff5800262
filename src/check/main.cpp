#include "check/Vorcheck.h"
#include "platform/ConsoleOutput.h"
#include "platform/StandardOutput.h"

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    BufferStandardOutput();
    return RunVorcheck(argc, argv);
}
