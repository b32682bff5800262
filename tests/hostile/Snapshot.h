// What a run leaves on disk, to show that it changed nothing.
#pragma once

#include <filesystem>
#include <map>
#include <string>

// Names, type, size and last-write time of everything under dir (links not followed).
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);
