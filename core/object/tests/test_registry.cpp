// The user-settings registry: the switch, replacing and selecting entries, the saved form
// (exact text, nothing for an empty selection, appending to a file, secret keys left out),
// restoring into plugs and ints, and the SetKey and GetKey built-ins.
#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuiMemoryFile.h"
#include "ZuiRegistry.h"
#include "graph_fixtures.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The registry is static state that outlives a test, so each test starts with it emptied and
// switched on, and ends with it emptied and switched off. Without this, entries of one test would
// show up in the key lists and saved texts of the next.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        ZuiRegistry::flush();
        ZuiRegistry::activate(1);
    }
    void TearDown() override {
        ZuiRegistry::flush();
        ZuiRegistry::activate(0);
    }
    // Entries carry flag 1 unless a test says otherwise, which is what the mask in saved(1)
    // selects.
    static void set(const char* key, const char* value, unsigned flags = 1) {
        ZuiRegistry::setKey(ZuiName(key), ZuiName(value), flags);
    }
    // A std::string can't tell a null name from an empty one, so tests of absent keys call getKey
    // directly and ask isNull.
    static std::string get(const char* key, unsigned* flags = nullptr) {
        return ZuiRegistry::getKey(ZuiName(key), flags).text();
    }
    // Keeps the order makeArray delivers, so comparing the result checks the sorting as well as
    // the selection.
    static std::vector<std::string> keys(unsigned mask) {
        ZuiPArray<ZuiRegistry::Entry> entries;
        ZuiRegistry::makeArray(&entries, mask);
        std::vector<std::string> out;
        for (ZuiRegistry::Entry* e : entries) out.push_back(e->key.text());
        return out;
    }
    // Drops the return code; as the text starts out empty, a selection of nothing shows as "".
    static std::string saved(unsigned mask) {
        ZuiName text("");
        ZuiRegistry::serialize(text, mask);
        return text.text();
    }
};

TEST_F(Registry, TheSwitchHidesAndKeepsEntries) {
    set("gui.a", "1");
    ZuiRegistry::activate(0);
    set("gui.b", "2");
    // Covers both the entry stored before the switch went off and, below, the one set while it was
    // off, which is lost for good.
    EXPECT_TRUE(ZuiRegistry::getKey(ZuiName("gui.a"), nullptr).isNull()) << "off answers null";
    ZuiRegistry::activate(1);
    EXPECT_EQ(get("gui.a"), "1") << "kept while off";
    EXPECT_TRUE(ZuiRegistry::getKey(ZuiName("gui.b"), nullptr).isNull()) << "stored nothing";
    ZuiRegistry::flush();
    EXPECT_TRUE(ZuiRegistry::getKey(ZuiName("gui.a"), nullptr).isNull());
}

TEST_F(Registry, SettingAKeyAgainReplacesValueAndFlags) {
    set("gui.a", "1", 2);
    set("gui.a", "3", 4);
    unsigned flags = 0;
    EXPECT_EQ(get("gui.a", &flags), "3");
    EXPECT_EQ(flags, 4u);
    EXPECT_EQ(keys(~0u), std::vector<std::string>{"gui.a"});
    // The flags are replaced, not merged: 2 then 4 leaves 4, so mask 2 finds nothing, where a
    // merged 6 would still match.
    EXPECT_TRUE(keys(2).empty());
}

TEST_F(Registry, SelectionByMaskSortedInByteOrder) {
    set("gui.b", "x", 1);
    set("gui.a", "x", 1);
    set("Gui.z", "x", 3);
    set("gui.a.b", "x", 2);
    set("other", "x", 4);
    // One shared bit is enough to select an entry. Gui.z has flags 3 (1 and 2), so masks 1, 2 and
    // 6 all find it. It comes first because 'G' is a smaller byte than 'g'.
    EXPECT_EQ(keys(1), (std::vector<std::string>{"Gui.z", "gui.a", "gui.b"}));
    EXPECT_EQ(keys(2), (std::vector<std::string>{"Gui.z", "gui.a.b"}));
    EXPECT_EQ(keys(6), (std::vector<std::string>{"Gui.z", "gui.a.b", "other"}));
    EXPECT_TRUE(keys(8).empty());
}

TEST_F(Registry, SavedFormIsOneSetKeyCall) {
    set("gui.b", "x y");
    set("gui.a", "1");
    set("gui.hidden", "no", 2);
    // The pairs come out sorted, not in the order set, with a comma after each pair but the last.
    EXPECT_EQ(saved(1), "\n\n// User Interface settings\n\nSetKey(\n"
                        "    \"gui.a\", \"1\",\n"
                        "    \"gui.b\", \"x y\"\n"
                        ");\n");
    // Texts are written as string literals.
    ZuiRegistry::flush();
    set("gui.q", "say \"hi\"\\\nnext");
    EXPECT_EQ(saved(1), "\n\n// User Interface settings\n\nSetKey(\n"
                        "    \"gui.q\", \"say \\\"hi\\\"\\\\\\nnext\"\n"
                        ");\n");
}

// A prefix selects the keys that begin with it (a script saves the node views' keys only);
// none selected writes nothing.
TEST_F(Registry, APrefixSelectsTheKeysBeginningWithIt) {
    set("nodeView.b.pos", "1 2");
    set("nodeView.a.pos", "3 4");
    set("nodeViewer", "x");
    set("gui.a", "1");
    set("nodeView.gone.pos", "5 6", 0);
    auto written = [](const char* prefix) {
        ZuiMemoryFile f;
        EXPECT_EQ(ZuiRegistry::serialize(&f, 1, prefix), 0);
        return f.text();
    };
    // The dot is part of the prefix, so "nodeViewer" stays out. The key with flags 0 shares no bit
    // with a mask, so it is never selected.
    EXPECT_EQ(written("nodeView."), "\n\n// User Interface settings\n\nSetKey(\n"
                                    "    \"nodeView.a.pos\", \"3 4\",\n"
                                    "    \"nodeView.b.pos\", \"1 2\"\n"
                                    ");\n");
    // Writing to a file object returns 0 even when no key matches, as the lambda expects.
    EXPECT_EQ(written("other."), "");
    const std::string all = written(nullptr);
    for (const char* k : {"\"gui.a\"", "\"nodeViewer\"", "\"nodeView.a.pos\"", "\"nodeView.b.pos\""})
        EXPECT_NE(all.find(k), std::string::npos) << "no prefix: every selected key\n" << all;
    EXPECT_EQ(all.find("gone"), std::string::npos);
}

TEST_F(Registry, AnEmptySelectionWritesNothing) {
    set("gui.a", "1", 1);
    ZuiName text("before");
    // Serializing into a name reports an empty selection as -1 and leaves the text alone; the path
    // form below returns 0 for the same case.
    EXPECT_EQ(ZuiRegistry::serialize(text, 2), -1);
    EXPECT_EQ(std::string(text.text()), "before");
    EXPECT_EQ(ZuiRegistry::serialize(text, 1), 0);
    // Searching backwards from position 0 can match only at the start, so this tests that the old
    // text is kept in front.
    EXPECT_EQ(std::string(text.text()).rfind("before\n\n// User Interface settings\n", 0), 0u);

    TestDir dir;
    std::string path = dir / "settings.h";
    // The temporary stream closes at the end of this statement, so the line is on disk before
    // serialize appends to the file.
    std::ofstream(path) << "x = 1;\n";
    EXPECT_EQ(ZuiRegistry::serialize(path.c_str(), 2), 0);
    EXPECT_EQ(readFile(path), "x = 1;\n");
    // A selection is appended.
    EXPECT_EQ(ZuiRegistry::serialize(path.c_str(), 1), 0);
    // Of the three newlines, the first ends the existing line and the other two open the saved
    // block.
    EXPECT_EQ(readFile(path), "x = 1;\n\n\n// User Interface settings\n\nSetKey(\n"
                              "    \"gui.a\", \"1\"\n);\n");
    EXPECT_EQ(ZuiRegistry::serialize((dir / "no/such/dir/f.h").c_str(), 1), -1);
}

TEST_F(Registry, SecretSettingsAreNeverSaved) {
    set("sys.cratePassword", "hunter2");
    set("gui.a", "1");
    EXPECT_EQ(get("sys.cratePassword"), "hunter2");
    std::string text = saved(1);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    // The left-out key sorts after gui.a, so this also checks that no comma is left dangling
    // before the closing bracket.
    EXPECT_NE(text.find("\"gui.a\", \"1\"\n);"), std::string::npos) << text;
    ZuiRegistry::flush();
    set("sys.cratePassword", "hunter2");
    EXPECT_EQ(saved(1), "") << "nothing left to save";
}

TEST_F(Registry, RestoreIntoPlugsAndInts) {
    StandInCompiler compiler;
    ZuiPlug* text = ZuiGlobals::def(ZuiName("regtest.text"), "old", ZuiPlug::StringType);
    ZuiPlug* number = ZuiGlobals::def(ZuiName("regtest.number"), 5);
    set("gui.text", "new value");
    set("gui.n", "12");
    set("gui.word", "abc");
    EXPECT_EQ(ZuiRegistry::restore(ZuiName("gui.text"), text), 0);
    EXPECT_STREQ(text->asString().text(), "new value");
    EXPECT_EQ(ZuiRegistry::restore(ZuiName("gui.n"), number), 0);
    EXPECT_EQ(number->asInt(), 12);
    EXPECT_EQ(ZuiRegistry::restore(ZuiName("gui.missing"), number), -1);
    EXPECT_EQ(number->asInt(), 12);

    // Starts at a value other than the stored 12, so the check shows that restore wrote it.
    int v = 7;
    EXPECT_EQ(ZuiRegistry::restore(ZuiName("gui.n"), &v), 0);
    EXPECT_EQ(v, 12);
    // Text that isn't a number fails like a missing key, and the int keeps its 12.
    EXPECT_EQ(ZuiRegistry::restore(ZuiName("gui.word"), &v), -1);
    EXPECT_EQ(ZuiRegistry::restore(ZuiName("gui.missing"), &v), -1);
    EXPECT_EQ(v, 12);
}

TEST_F(Registry, SetKeyTakesPairsAndGetKeyAnswersText) {
    // The count is of the texts that follow, not of pairs. With 3, "b" has no value and is
    // dropped, while the complete pair before it is stored.
    SetKey(3, "a", "1", "b");
    EXPECT_EQ(keys(~0u), std::vector<std::string>{"a"});
    unsigned flags = 0;
    EXPECT_EQ(get("a", &flags), "1");
    EXPECT_EQ(flags, 1u) << "script keys carry flag 1";
    SetKey(4, "b", "2", "a", "3");
    EXPECT_STREQ(GetKey("a"), "3");
    EXPECT_STREQ(GetKey("b"), "2");
    // An absent or null key gives empty text, not a null pointer.
    EXPECT_STREQ(GetKey("none"), "");
    EXPECT_STREQ(GetKey(nullptr), "");
    SetKey(0);
    SetKey(1, "c");
    EXPECT_STREQ(GetKey("c"), "");
}

} // namespace
