// Windows wildcard rules over one bare name.
#pragma once

// True when name matches pattern: '*' matches any run of characters (none included), '?' exactly
// one character, every other character itself with ASCII letters compared without regard to case.
// There are no classes and no escapes. A pattern ending in ".*" also matches the names that its
// part before ".*" matches, so "*.*" matches every name, including names without a dot.
bool WildcardMatch(const char* pattern, const char* name);
