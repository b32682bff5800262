// The usage screen: shown for two or more arguments and for the help switches, nothing else.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Listing.h"
#include "support/RunTool.h"

namespace {

const std::string kUsage =
    "\n\n-*-   RIPEMD-160 1.0   *   (C) 2026 the vorsum developers   -*-\n"
    "\nRIPE RIPEMD-160 160 bit Hash Calculator\n"
    "\nUsage: vorsum.com [wildcards]\n"
    "\ncomplains_n_suggestions direct to vorsum@example.org\n\n";

class UsageTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // Something a listing would show, so a listing in place of the screen cannot pass.
        dir.Write("x.txt", "abc");
    }
};

TEST_F(UsageTest, HelpSwitchesAndExtraArgumentsShowTheScreen) {
    // Each row: the arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"?"}, {"/?"}, {"-?"}, {"/h"}, {"/H"}, {"-h"}, {"-H"},
        {"a", "b"}, {"*.*", "x.txt"}, {"x.txt", "?"}, {"a", "b", "c"}, {"", ""},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args) shown += "\"" + a + "\" ";
        ToolResult r = RunTool(args, dir.Path());
        EXPECT_EQ(r.out, WithEol(kUsage)) << "args " << shown;
        EXPECT_EQ(r.err, "") << "args " << shown;
        EXPECT_EQ(r.status, 0) << "args " << shown;
    }
}

TEST_F(UsageTest, OtherArgumentsAreTakenAsPatterns) {
    dir.Write("ab", "a");
    dir.Write("hh", "h");
    dir.Write("-hx", "x");
    dir.Write("_h", "u");
    const std::vector<std::string> every{"-hx", "_h", "ab", "hh", "x.txt"};
    // Columns: the one argument, the names it lists natively, and under Wine where that differs.
    const struct {
        std::string arg;
        std::vector<std::string> names;
        std::optional<std::vector<std::string>> wineNames;
    } cases[] = {
        {"??", {"_h", "ab", "hh"}, {}},
        {"-??", {"-hx"}, {}},
        {"-H?", {"-hx"}, {}},
        {"h*", {"hh"}, {}},
        {"?h", {"_h", "hh"}, {}},
        {"x.txt", {"x.txt"}, {}},
        {"-hh", {}, {}},
        {"/hh", {}, {}},  // an absolute path, no switch
        {"-?x", {"-hx"}, {}},  // a pattern, not the switch "-?"
        {"?*", every, {}},
        // Wine 8 matches nothing when a '?' follows a '*' (Windows itself lists every name).
        {"*?", every, std::vector<std::string>{}},
    };
    for (const auto& c : cases) {
        ToolResult r = RunTool({c.arg}, dir.Path());
        EXPECT_NE(r.out, WithEol(kUsage)) << c.arg;
        EXPECT_EQ(ListedNames(r.out), NativeBuild() || !c.wineNames ? c.names : *c.wineNames) << c.arg;
        EXPECT_EQ(r.err, "") << c.arg;
        EXPECT_EQ(r.status, 0) << c.arg;
    }
}

TEST_F(UsageTest, SlashWithTwoQuestionMarksIsAPattern) {
    ToolResult r = RunTool({"/??"}, dir.Path());
    EXPECT_NE(r.out, WithEol(kUsage));
    EXPECT_EQ(r.out.find("Usage:"), std::string::npos);
    ParseListing(r.out);  // whatever the root holds, only listing lines
    EXPECT_EQ(r.status, 0);
}

}  // namespace
