// What a terminal shows after it was sent some bytes: printable characters, carriage return, line
// feed and backspace; any other control byte or escape sequence fails the test.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class Screen {
public:
    explicit Screen(int columns) : columns(columns), rows(1) {}

    void Put(const std::string& bytes) {
        for (const char c : bytes) {
            if (c == '\r') {
                column = 0;
            } else if (c == '\n') {
                ++row;
                column = 0;
                if (row == rows.size()) rows.emplace_back();
            } else if (c == '\b') {
                if (column > 0) --column;
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                ADD_FAILURE() << "control byte " << static_cast<int>(c) << " sent to the terminal";
            } else {
                std::string& line = rows[row];
                if (line.size() <= column) line.resize(column + 1, ' ');
                line[column++] = c;
                // A terminal would wrap there (or hold the cursor in its last column).
                if (static_cast<int>(column) >= columns) wrapped = true;
            }
        }
    }

    // The lines with their trailing blanks dropped, as a terminal shows them.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (std::string line : rows) {
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(line);
        }
        return lines;
    }

    std::size_t Row() const { return row; }
    std::size_t Column() const { return column; }
    // A line reached the terminal's last column.
    bool Wrapped() const { return wrapped; }

private:
    int columns;
    std::vector<std::string> rows;
    std::size_t row = 0;
    std::size_t column = 0;
    bool wrapped = false;
};
