// The listing's order of names and of paths below a tree's top, worked out by hand.
#include "platform/NameOrder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

struct Pair {
    const char* a;
    const char* b;
    int order;  // of a against b
};

TEST(NameOrderTest, PathsCompareComponentByComponent) {
    const std::vector<Pair> pairs = {
        // One level, as before: folded first, case twins by their bytes, a prefix first.
        {"A.dat", "b.dat", -1},
        {"README", "readme", -1},
        {"abc", "abcd", -1},
        {"abc_", "abcd", -1},
        {"_x", "a", -1},
        {"same", "same", 0},
        // A directory's contents where its name sorts: before any name it starts.
        {"a/b", "a-b", -1},
        {"a/b", "a.b", -1},
        {"a/zzz", "a0", -1},
        {"a", "a/b", -1},
        {"a/b", "a/b/c", -1},
        {"a/b/c", "a/b-c", -1},
        {"x/a.b", "x/a/b", 1},
        {"dir/file", "dir/FILE", 1},
        {"d/e/f", "d/e/f", 0},
        // Case twins decide by their own component, not by what follows it.
        {"A/z", "a/y", -1},
        {"a", "A/x", 1},
        {"A", "a/x", -1},
        {"Dir/b", "dir/a", -1},
        {"dir/B", "dir/a", 1},
    };
    for (const Pair& p : pairs) {
        EXPECT_EQ(Sign(ComparePaths(p.a, p.b)), p.order) << p.a << " against " << p.b;
        EXPECT_EQ(Sign(ComparePaths(p.b, p.a)), -p.order) << p.b << " against " << p.a;
        // Names without a separator in the order of names.
        if (std::string(p.a).find('/') == std::string::npos && std::string(p.b).find('/') == std::string::npos) {
            EXPECT_EQ(Sign(CompareNames(p.a, p.b)), p.order) << p.a << " against " << p.b;
        }
    }
}

// Outside a tree a '/' is a byte like another: a listing of one directory keeps its order.
TEST(NameOrderTest, OutsideATreeASeparatorIsAnyByte) {
    EXPECT_LT(CompareNames("../outside", "./f.txt"), 0);
    EXPECT_GT(ComparePaths("../outside", "./f.txt"), 0);
    EXPECT_LT(CompareNames("a-b", "a/b"), 0);
    EXPECT_GT(ComparePaths("a-b", "a/b"), 0);
}

}  // namespace
