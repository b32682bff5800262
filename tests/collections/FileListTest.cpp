#include "collections/FileList.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "collections/FileRecord.h"
#include "collections/Heap.h"

namespace {

// A record from the shared heap, as the driver makes them; only the name matters to the list.
FileRecord* NewRecord(const std::string& name) {
    auto* record = static_cast<FileRecord*>(HeapAllocate(sizeof(FileRecord)));
    if (!record) return nullptr;
    std::memset(record, 0, sizeof(FileRecord));
    std::snprintf(record->name, sizeof record->name, "%s", name.c_str());
    return record;
}

std::vector<std::string> Names(const FileList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) {
        names.push_back(static_cast<const FileRecord*>(list.GetAt(i))->name);
    }
    return names;
}

// Columns: names added in this order to a unique list; the names it must hold, in order; the
// names whose Add must answer -1 (the caller keeps those).
struct OrderCase {
    const char* label;
    std::vector<std::string> added;
    std::vector<std::string> expected;
    std::vector<std::string> refused;
};

void PrintTo(const OrderCase& oc, std::ostream* os) {
    *os << oc.label;
}

class FileListOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FileListOrder, HoldsTheNamesInOrder) {
    const OrderCase& oc = GetParam();
    FileList list(4, 4, true, true);
    std::vector<std::string> refused;
    for (const std::string& name : oc.added) {
        FileRecord* record = NewRecord(name);
        ASSERT_NE(record, nullptr);
        int position = list.Add(record);
        if (position == -1) {
            refused.push_back(name);
            HeapRelease(record);
        } else {
            EXPECT_EQ(list.GetAt(position), record) << name;
        }
    }
    EXPECT_EQ(Names(list), oc.expected);
    EXPECT_EQ(refused, oc.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileListOrder,
    ::testing::Values(
        // '_' (0x5F) before every folded letter; after "a", '.' < '1' < '_'.
        OrderCase{"mixed", {"b.txt", "A.TXT", "a_b", "a1", "Zeta", "_x"},
                  {"_x", "A.TXT", "a1", "a_b", "b.txt", "Zeta"}, {}},
        // A prefix first; '_' (0x5F) before 'd' (0x64).
        OrderCase{"prefix", {"abcd", "abc_", "abc"}, {"abc", "abc_", "abcd"}, {}},
        // The six bytes between 'Z' and 'a' all stand before the letters, by value.
        OrderCase{"between Z and a", {"a", "`", "Z", "_", "[", "^", "]", "\\"},
                  {"[", "\\", "]", "^", "_", "`", "a", "Z"}, {}},
        // Case twins are kept, by their bytes: README < ReadMe ('E' 0x45 < 'e' 0x65) < Readme
        // ('M' 0x4D < 'm' 0x6D) < readme ('R' 0x52 < 'r' 0x72).
        OrderCase{"case twins", {"readme", "README", "ReadMe", "Readme"},
                  {"README", "ReadMe", "Readme", "readme"}, {}},
        // Folded order comes first: readme < readme1 whatever the case of each.
        OrderCase{"twins among others", {"readme2", "README", "readme", "Readme1"},
                  {"README", "readme", "Readme1", "readme2"}, {}},
        // Only a byte-identical name is a duplicate.
        OrderCase{"identical", {"readme", "README", "readme", "README"}, {"README", "readme"},
                  {"readme", "README"}},
        // Bytes of 128 and above by value, after every ASCII letter, and never folded.
        OrderCase{"high bytes", {"\xE9t\xE9", "zebra", "\x80", "\xC9t\xE9", "a", "\xFF"},
                  {"a", "zebra", "\x80", "\xC9t\xE9", "\xE9t\xE9", "\xFF"}, {}},
        OrderCase{"empty name", {"a", "", "A"}, {"", "A", "a"}, {}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) {
        std::string name;
        for (const char* p = info.param.label; *p; ++p) name += (*p == ' ') ? '_' : *p;
        return name;
    });

TEST(FileListTest, CompareFoldsCaseThenBreaksTiesByBytes) {
    FileRecord a{}, b{};
    FileList list(0, 0, false, true);
    const struct {
        const char* nameA;
        const char* nameB;
        int expected;
    } cases[] = {
        {"abc", "ABD", -1}, {"ABD", "abc", 1},   {"README", "readme", -1}, {"readme", "README", 1},
        {"same", "same", 0}, {"abc", "abcd", -1}, {"x\x80", "xZ", 1},       {"", "", 0},
    };
    for (const auto& cc : cases) {
        std::snprintf(a.name, sizeof a.name, "%s", cc.nameA);
        std::snprintf(b.name, sizeof b.name, "%s", cc.nameB);
        EXPECT_EQ(list.Compare(&a, &b), cc.expected) << cc.nameA << " vs " << cc.nameB;
    }
}

TEST(FileListTest, FindTellsCaseTwinsApart) {
    FileList list(4, 4, true, true);
    FileRecord* upper = NewRecord("README");
    FileRecord* lower = NewRecord("readme");
    ASSERT_NE(list.Add(lower), -1);
    ASSERT_NE(list.Add(upper), -1);
    FileRecord probe{};
    const struct {
        const char* name;
        FileRecord* found;
        int position;
    } cases[] = {{"README", upper, 0}, {"readme", lower, 1}, {"ReadMe", nullptr, 1}, {"Readme", nullptr, 1},
                 {"READMD", nullptr, 0}, {"readmf", nullptr, 2}};
    for (const auto& fc : cases) {
        std::snprintf(probe.name, sizeof probe.name, "%s", fc.name);
        int position = -7;
        EXPECT_EQ(list.Find(&probe, &position), fc.found) << fc.name;
        EXPECT_EQ(position, fc.position) << fc.name;
    }
}

TEST(FileListTest, GrowsBy512AfterTheFirst2048) {
    // Columns: insertions made, capacity after them.
    const struct {
        int insertions;
        int capacity;
    } checkpoints[] = {{1, 2048}, {2048, 2048}, {2049, 2560}, {2560, 2560}, {2561, 3072}, {3072, 3072}};
    FileList list(kFileListInitialCapacity, kFileListGrowBy, true, true);
    EXPECT_EQ(list.Capacity(), 2048);
    char name[16];
    int made = 0;
    for (const auto& cp : checkpoints) {
        for (; made < cp.insertions; ++made) {
            std::snprintf(name, sizeof name, "f%05d", made);
            FileRecord* record = NewRecord(name);
            ASSERT_NE(record, nullptr);
            ASSERT_EQ(list.Add(record), made);
        }
        EXPECT_EQ(list.Capacity(), cp.capacity) << "after " << cp.insertions << " insertions";
    }
    EXPECT_EQ(list.Count(), 3072);
    EXPECT_STREQ(static_cast<FileRecord*>(list.GetAt(3071))->name, "f03071");
}

// Logs each release by name, then gives the record back to the heap as FileList does.
class LoggingFileList : public FileList {
public:
    LoggingFileList(bool ownsItems, std::vector<std::string>* log)
        : FileList(2, 2, ownsItems, true), log(log) {}
    // The base destructor reaches only the base FreeItem, so the owning release happens here.
    ~LoggingFileList() override {
        if (ownsItems) FreeAll();
    }
    void FreeItem(void* item) override {
        log->push_back(static_cast<FileRecord*>(item)->name);
        FileList::FreeItem(item);
    }

private:
    std::vector<std::string>* log;
};

TEST(FileListTest, DestroyingAnOwningListReleasesEveryRecordOnceInNameOrder) {
    std::vector<std::string> released;
    FileRecord* refused = NewRecord("b");
    {
        LoggingFileList list(true, &released);
        for (const char* name : {"c", "B", "b", "a", "D"}) ASSERT_NE(list.Add(NewRecord(name)), -1);
        EXPECT_EQ(list.Add(refused), -1);
        EXPECT_TRUE(released.empty());
    }
    EXPECT_EQ(released, (std::vector<std::string>{"a", "B", "b", "c", "D"}));
    // A refused record still belongs to its maker.
    EXPECT_STREQ(refused->name, "b");
    HeapRelease(refused);
}

TEST(FileListTest, ANonOwningListReleasesNone) {
    std::vector<std::string> released;
    FileRecord records[3] = {};
    std::snprintf(records[0].name, sizeof records[0].name, "x");
    std::snprintf(records[1].name, sizeof records[1].name, "y");
    std::snprintf(records[2].name, sizeof records[2].name, "z");
    {
        LoggingFileList list(false, &released);
        for (FileRecord& record : records) ASSERT_NE(list.Add(&record), -1);
    }
    EXPECT_TRUE(released.empty());
}

}  // namespace
