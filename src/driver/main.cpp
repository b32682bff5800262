#include "driver/Driver.h"

int main(int argc, char** argv) { return RunVorsum(argc, argv); }
