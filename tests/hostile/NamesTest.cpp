// Names a POSIX directory can hold that a listing line must not be broken by.
#include <string>
#include <vector>

#include "HostileTest.h"

namespace {

using NamesTest = HostileTest;

TEST_F(NamesTest, EveryNameGetsOneLineAndCannotForgeAnother) {
    // Columns: the name on disk, the name as listed. In listing order.
    const std::vector<std::pair<std::string, std::string>> names{
        {"-dash", "-dash"},
        {"back\\slash", "back\\\\slash"},
        {"bell\x07", "bell\\x07"},
        {"esc\x1b[31mred", "esc\\x1B[31mred"},
        {"new\n" "       3  2001-01-01  00:00:00  0000000000000000000000000000000000000000  forged",
         "new\\x0A       3  2001-01-01  00:00:00  0000000000000000000000000000000000000000  forged"},
        {std::string(255, 'n'), std::string(255, 'n')},
        {"tab\there\x7f", "tab\\x09here\\x7F"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8, printed as it is
        {"\xff\xfe latin", "\xff\xfe latin"},        // not UTF-8, printed as it is
    };
    for (const auto& name : names) dir.Write(name.first, "abc");
    const auto before = Snapshot(dir.Path());

    ToolResult r = Run({}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto files = ParseListing(r.out);
    ASSERT_EQ(files.size(), names.size()) << r.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(files[i].name, names[i].second);
        EXPECT_EQ(files[i].digest, kDigestOfAbc) << names[i].second;
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(NamesTest, APatternThatBeginsWithADashIsAPattern) {
    dir.Write("-xa", "abc");
    dir.Write("-xb", "abc");
    dir.Write("other", "abc");
    dir.Write("-h", "abc");  // the one dash argument that is a switch
    ToolResult r = Run({"-x*"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const auto files = ParseListing(r.out);
    ASSERT_EQ(files.size(), 2u) << r.out;
    EXPECT_EQ(files[0].name, "-xa");
    EXPECT_EQ(files[1].name, "-xb");
}

}  // namespace
