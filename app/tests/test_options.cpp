// The option table in process: lookup by exact name and prefix, the word counting of the
// dispatcher, usage lines with their wrapping, and the texts made for image arguments.
#include "ZuiOrvik.h"

#include "ZuiScript.h"
#include "ZuiSys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What the messages printed while fn ran.
template <class F> std::string captured(F&& fn) {
    FILE* f = std::tmpfile();
    ZuiSys::pushErrorFile(f);
    fn();
    ZuiSys::popErrorFile();
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
    return text;
}

int noop(ZuiCmd*, int*, char***, ZuiScript*) {
    return 0;
}

struct Options : ::testing::Test {
    void SetUp() override {
        cmdReset();
        for (const char* n : {"v", "vv", "version", "fast", "fldr", "fps", "fullscreen", "exec"})
            cmdMake(n, noop, nullptr);
        cmdMake("Blur", noop, nullptr, {{"radius", 0}});
        cmdSort();
    }
    void TearDown() override { cmdReset(); }
};

TEST_F(Options, Lookup) {
    struct Case {
        const char* word;
        const char* found; // null: none
        int count;
    } cases[] = {
        {"-v", "v", 0},          // exact, although a prefix of others
        {"-ver", "version", 0},  // unique prefix
        {"-f", "fast", 3},       // ambiguous: the first and how many more
        {"-blur", "blur", 0},    // names are folded to lower case
        {"-BLUR", nullptr, 0},   // words are not
        {"-zzz", nullptr, 0},    // after every entry
        {"-vx", nullptr, 0},     // no entry begins with it
        {"exec", nullptr, 0},    // no dash: a bare word
    };
    for (const Case& c : cases) {
        int index = 0, count = -1;
        ZuiCmd* cmd = cmdLookup(c.word, &index, &count);
        if (c.found) {
            ASSERT_NE(cmd, nullptr) << c.word;
            EXPECT_STREQ(cmd->name.text(), c.found) << c.word;
            EXPECT_EQ(cmdList()[size_t(index)], cmd);
        } else {
            EXPECT_EQ(cmd, nullptr) << c.word;
        }
        EXPECT_EQ(count, c.count) << c.word;
    }
}

TEST_F(Options, OptionalArgumentsTakeTheNextWordAndLeftWordsStay) {
    static int taken;
    static std::string got;
    cmdReset();
    cmdMake("gui", [](ZuiCmd*, int* n, char*** v, ZuiScript*) {
        taken = *n;
        if (const char* w = cmdPopArg(n, v)) got = w;
        return 0;
    }, nullptr, {{"mode", 1}});
    cmdMake("node", [](ZuiCmd*, int* n, char***, ZuiScript*) {
        taken = *n; // takes nothing: the words stay on the command line
        return 0;
    }, nullptr, {{"name", 0}})->takesAll = 1;
    cmdMake("fo", noop, nullptr);
    cmdSort();
    ZuiScript* script = new ZuiScript;

    const char* words1[] = {"-gui", "s.orv"};
    char** v = const_cast<char**>(words1);
    int argc = 2;
    EXPECT_EQ(cmdDispatch(&argc, &v, script), 0);
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(got, "s.orv");
    EXPECT_EQ(argc, 0);

    const char* words2[] = {"-node", "a", "b", "-fo"};
    v = const_cast<char**>(words2);
    argc = 4;
    EXPECT_EQ(cmdDispatch(&argc, &v, script), 0);
    EXPECT_EQ(taken, 2);  // stops at the next option
    EXPECT_EQ(argc, 3);   // the words it left are read next
    EXPECT_STREQ(*v, "a");
    delete script;
}

TEST_F(Options, UsageLinesWrapBeforeColumn78) {
    ZuiCmd* c = cmdMake("longoptionname", noop, nullptr,
                        {{"first argument", 0}, {"second argument", 0}, {"third argument", 1},
                         {"fourth", 1}});
    c->takesAll = 1;
    const std::string text = captured([&] { cmdUsage(c); });
    EXPECT_EQ(text, "    -longoptionname   <first argument> <second argument> [third argument] \n"
                    "                      [fourth] [...]\n");
    ZuiCmd* very = cmdMake("averyveryverylongname", noop, nullptr, {{"x", 0}});
    EXPECT_EQ(captured([&] { cmdUsage(very); }), "    -averyveryverylongname  <x>\n");
}

TEST(ImageArguments, TextsForWords) {
    ZuiScript* script = new ZuiScript;
    EXPECT_STREQ(cmdImageArg(script, "in.0001.tif").text(), "FileIn(\"in.0001.tif\")");
    EXPECT_STREQ(cmdImageArg(script, "a\"b\\c.tif").text(), "FileIn(\"a\\\"b\\\\c.tif\")");
    EXPECT_EQ(cmdQuoted("tab\there"), "\"tab\\there\"");
    delete script;
}

} // namespace
