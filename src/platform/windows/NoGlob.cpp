// The MinGW runtime can expand wildcards in the arguments before main sees them; the pattern must
// reach the program as typed, so that expansion is turned off here, whatever the runtime's default.
extern "C" {
int _dowildcard = 0;
}
