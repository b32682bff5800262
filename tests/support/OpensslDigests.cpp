#include "support/OpensslDigests.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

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
    std::map<std::string, std::string> byName;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        why = "cannot run: ";
        why += command;
        return {};
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        output += line;
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        if (s.size() > 42 && s[40] == ' ' && s[41] == '*') {
            std::string digest = s.substr(0, 40);
            for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            byName[s.substr(42)] = digest;
        }
    }
    if (pclose(pipe) != 0 || byName.size() != messages.size()) {
        why = "openssl dgst -ripemd160 failed:\n";
        why += output;
        return {};
    }
    std::vector<std::string> digests;
    for (std::size_t i = 0; i < messages.size(); ++i) digests.push_back(byName[Numbered("m", i)]);
    return digests;
}
