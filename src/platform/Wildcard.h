// Windows wildcard rules over one bare name.
//
// Owner: none; no state. Any thread may call these at any time.
#pragma once

// True when name matches pattern: '*' matches any run of characters (none included), '?' exactly
// one character, every other character itself with ASCII letters compared without regard to case
// (other letters only as the same bytes). A character is a well-formed UTF-8 sequence, or else one
// byte. There are no classes and no escapes. A pattern ending in ".*" also matches the names that
// its part before ".*" matches, dot or no dot: "*.*" matches every name, "*.tar.*" also "x.tar".
bool WildcardMatch(const char* pattern, const char* name);
