/*
 * Gets the digests of all messages from a single openssl run. Each message is written to a
 * numbered file in a temporary directory, the output is parsed into a map from file name to
 * uppercase digest, and the map is read back in message order. The result is all or nothing: one
 * missing digest empties it and sets why.
 */
#include "support/OpensslDigests.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "support/CommandOutput.h"
#include "support/Names.h"
#include "support/TempDir.h"

std::vector<std::string> OpensslDigests(const std::vector<std::string>& messages, std::string& why) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) {
        why = "openssl not found on PATH: cannot cross-check against `openssl dgst -ripemd160`";
        return {};
    }
    TempDir dir;
    std::string command = "cd '";
    command += dir.Path().string();
    command += "' && openssl dgst -ripemd160 -r";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        dir.Write(Numbered("m", i), messages[i]);
        command += ' ';
        command += Numbered("m", i);
    }
    command += " 2>&1";

    // Each line is "<40 hex digits> *<name>".
    const std::optional<std::string> output = CommandOutput(command);
    std::map<std::string, std::string> byName;
    std::size_t start = 0;
    while (output && start < output->size()) {
        std::size_t end = output->find('\n', start);
        if (end == std::string::npos) end = output->size();
        std::string s = output->substr(start, end - start);
        start = end + 1;
        if (!s.empty() && s.back() == '\r') s.pop_back();
        // The name starts at 42, after the digest, a blank and the '*'. Lines of another shape,
        // such as error text let in by 2>&1, are skipped.
        if (s.size() > 42 && s[40] == ' ' && s[41] == '*') {
            std::string digest = s.substr(0, 40);
            for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            byName[s.substr(42)] = digest;
        }
    }
    if (!output || byName.size() != messages.size()) {
        why = "openssl dgst -ripemd160 failed on: ";
        why += command;
        if (output) why += "\n" + *output;
        return {};
    }
    std::vector<std::string> digests;
    // Looked up by name because the map sorts its keys as text, with m10 before m2.
    for (std::size_t i = 0; i < messages.size(); ++i) digests.push_back(byName[Numbered("m", i)]);
    return digests;
}
