// Patterns at the edges: too long, with a directory part, naming nothing, full of characters that
// other wildcard dialects treat specially.
#include <filesystem>
#include <string>
#include <vector>

#include "HostileTest.h"

namespace {

using PatternsTest = HostileTest;

TEST_F(PatternsTest, EachPatternListsExactlyItsMatches) {
    for (const char* name : {"a", "a.", "a.b", "[", "[ab]", "x.txt"}) dir.Write(name, "abc");
    std::filesystem::create_directory(dir.Path() / "sub");
    dir.Write("sub/x.txt", "different");
    dir.Write("sub/y.txt", "abc");
    const auto before = Snapshot(dir.Path());

    // Columns: pattern, the names listed.
    const struct {
        std::string pattern;
        std::vector<std::string> names;
    } cases[] = {
        {std::string(259, '*'), {"[", "[ab]", "a", "a.", "a.b", "x.txt"}},  // the longest there is
        {std::string(260, '*'), {}},   // too long: cut short it would match everything
        {std::string(300, 'a'), {}},
        {"", {}},
        {"[", {"["}},                  // no classes: literal
        {"[ab]", {"[ab]"}},
        {"a.", {"a."}},                // a trailing dot is literal
        {"sub/*.txt", {"x.txt", "y.txt"}},
        {"nowhere/*", {}},
        {"sub/", {}},                  // a directory part and no name part
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\"");
        ToolResult r = Run({c.pattern}, dir.Path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> listed;
        for (const auto& f : ParseListing(r.out)) listed.push_back(f.name);
        EXPECT_EQ(listed, c.names);
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

}  // namespace
