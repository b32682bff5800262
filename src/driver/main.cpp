#include "driver/Driver.h"
#include "platform/ConsoleOutput.h"
#include "platform/StandardOutput.h"

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    BufferStandardOutput();
    return RunVorsum(argc, argv);
}
