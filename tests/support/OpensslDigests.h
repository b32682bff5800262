// RIPEMD-160 digests worked out by `openssl dgst -ripemd160`, run as a black box on the host.
#pragma once

#include <string>
#include <vector>

// The uppercase digest of each message, in order; empty with why set when openssl cannot serve.
std::vector<std::string> OpensslDigests(const std::vector<std::string>& messages, std::string& why);
