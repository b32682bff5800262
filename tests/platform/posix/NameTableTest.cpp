// The search's name table: every name and its entry type kept, and put in the listing's order,
// however long the names' common start (the sort looks at an eight-byte folded prefix first).
#include "platform/posix/NameTable.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/NameOrder.h"

namespace {

// The table's names after Sort, each with its type.
std::vector<std::string> Sorted(const std::vector<std::string>& names) {
    NameTable table{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(table.Append(names[i].c_str(), static_cast<unsigned char>(i % 2 == 0 ? DT_REG : DT_DIR)));
    }
    table.Sort();
    std::vector<std::string> sorted;
    for (std::size_t i = 0; i < table.Count(); ++i) {
        const std::string name = table.NameAt(i);
        // The type travels with its name.
        const auto made = std::find(names.begin(), names.end(), name) - names.begin();
        EXPECT_EQ(table.TypeAt(i), made % 2 == 0 ? DT_REG : DT_DIR) << name;
        sorted.push_back(name);
    }
    table.Free();
    return sorted;
}

// Worked out by hand: folded first, case twins by their bytes, a name before its extensions; the
// decisive byte before, at and after the eighth.
TEST(NameTableTest, SortsInTheListingsOrderAroundTheEighthByte) {
    const std::vector<std::string> names{"abcdefgh_", "ABCDEFGH", "abcdefgH", "abcdefg", "abcdefgha", "Abcdefgh",
                                         "abcdefgi", "abcdefghZ", "abcdefgH.", "b", "ABCDEFG", "abcdefgh",
                                         "abcdefg\xC3\xA9", "abcdefg[", "a"};
    const std::vector<std::string> expected{"a", "ABCDEFG", "abcdefg", "abcdefg[", "ABCDEFGH", "Abcdefgh",
                                            "abcdefgH", "abcdefgh", "abcdefgH.", "abcdefgh_", "abcdefgha",
                                            "abcdefghZ", "abcdefgi", "abcdefg\xC3\xA9", "b"};
    EXPECT_EQ(Sorted(names), expected);
    EXPECT_EQ(Sorted({}), std::vector<std::string>{});
}

// Many names from a small alphabet with long common starts: the order is CompareNames' (itself
// tested against worked examples) and no name is lost or doubled.
TEST(NameTableTest, ManyNamesWithLongCommonStartsSortAsCompareNamesOrdersThem) {
    std::mt19937 random(18);
    const char alphabet[] = "aAbB_.[\x80\xFF";
    std::vector<std::string> names;
    while (names.size() < 5000) {
        std::string name = random() % 2 == 0 ? "common-" : "";
        const std::size_t length = 1 + random() % 12;
        for (std::size_t i = 0; i < length; ++i) name += alphabet[random() % (sizeof alphabet - 1)];
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return CompareNames(a.c_str(), b.c_str()) < 0; });
    EXPECT_EQ(Sorted(names), expected);
}

}  // namespace
