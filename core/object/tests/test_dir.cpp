// Tests of directory operations and wildcard matching: pattern lists and the matching of one
// pattern, its running time on patterns with many stars, the file records of stat, real
// listings of scratch directories, and the expansion of names.
#include "ZuiDir.h"

#include "TestDir.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Checks ZuiGlobbing and ZuiDir against tables of expected results and against scratch directories
// filled by each test. The globbing tables pair a text with a pattern or a pattern list; the
// directory tests create files, call stat, list or the path functions, and compare the results
// with what was created. Records from a listing belong to the caller, so the tests look them up
// through byName, which only borrows the pointers, and release them with freeAll. Environment
// variables and the current directory are shared by the whole process: EnvVar puts a variable back
// when its scope ends, and the tests that change directory save the old one first and return to it
// at the end.
struct GlobCase {
    const char* text;
    const char* patterns;
    int expected;
};

// One pattern of the list that fits the whole text is enough for a 1. For "abc" against "x* a?c"
// the first pattern fails and the second fits; with "y?c" in its place neither does.
TEST(Globbing, PatternLists) {
    const GlobCase cases[] = {
        {"abc", "x* a?c", 1},
        {"abc", "x* y?c", 0},
        // Blanks, tabs and carriage returns separate patterns; a line feed does not.
        {"abc", "x\ty\rabc", 1},
        {"abc", "x\nabc", 0},
        // Quotes make one pattern of text with blanks, and are not part of it.
        {"a c", "\"a c\"", 1},
        {"a", "\"a c\"", 0},
        {"c", "\"a c\"", 0},
        {"abc", "\"a c\"", 0},
        {"a c", "x\"a c\"", 0},
        {"xa c", "x\"a c\"", 1},
        // \" is a literal quote and does not switch quoting; other backslashes stay.
        {"a\"b", "a\\\"b", 1},
        {"a\"b c", "\"a\\\"b c\"", 1},
        {"a\\b", "a\\b", 1},
        // Empty lists and empty patterns match nothing, not even the empty text.
        {"abc", "", 0},
        {"", "", 0},
        {"", "\"\"", 0},
        {"", "   ", 0},
        {"", "*", 1},
        {"", "x *", 1},
    };
    for (const GlobCase& c : cases) {
        // All rows share the same check, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string("\"") + c.text + "\" against \"" + c.patterns + "\"");
        EXPECT_EQ(ZuiGlobbing::matches(c.text, c.patterns), c.expected);
    }
    // A null list behaves like an empty one and matches nothing. A null text behaves like the
    // empty text, which a single '*' accepts.
    EXPECT_EQ(ZuiGlobbing::matches("abc", nullptr), 0);
    EXPECT_EQ(ZuiGlobbing::matches(nullptr, "*"), 1);
}

TEST(Globbing, OnePattern) {
    // The rows with backslashes are easier to read without the C++ escapes. The pattern a\* ends
    // in its star, so the backslash is literal and the star still a wildcard: "a\xyz" fits. In
    // [\]x the backslash takes the ']' into the class, which then stays unclosed and holds ']' and
    // 'x', so either character alone fits. In [\] the ']' is the last character, so it closes a
    // class that holds only the backslash.
    const GlobCase cases[] = {
        {"abc", "abc", 1},
        {"ABC", "abc", 0},
        {"ab", "abc", 0},
        {"abcd", "abc", 0},
        // '?'
        {"abc", "a?c", 1},
        {"ac", "a?c", 0},
        // '*' and star runs: a run at the end needs one character unless it is a single '*'.
        {"a", "a*", 1},
        {"abc", "a*", 1},
        {"a", "a**", 0},
        {"ab", "a**", 1},
        {"", "**", 0},
        {"x", "**", 1},
        {"ab", "a**b", 1},
        {"axxb", "a**b", 1},
        {"a", "a*b", 0},
        {"abcbd", "a*bd", 1},
        {"abcbdx", "a*bd", 0},
        {"mississippi", "m*iss*ppi", 1},
        {"mississippi", "m*iss*x", 0},
        {"mississippi", "*s*s*s*s*", 1},
        {"mississippi", "*s*s*s*s*s*", 0},
        {"abc", "*c", 1},
        {"abc", "*b", 0},
        // Classes.
        {"bx", "[a-c]x", 1},
        {"dx", "[a-c]x", 0},
        {"bx", "[^a-c]x", 0},
        {"dx", "[^a-c]x", 1},
        {"x", "[abc]", 0},
        {"c", "[abc]", 1},
        {"q", "[a-cp-r]", 1},
        {"-", "[a-]", 1},
        {"a", "[a-]", 1},
        {"b", "[a-]", 0},
        {"x", "[]x", 0},
        {"x", "[^]", 1},
        {"b", "[c-a]", 0},
        {"]x", "[\\]]x", 1},
        {"x", "[\\]x", 1},
        {"]", "[\\]x", 1},
        {"\\x", "[\\]x", 0},
        {"\\", "[\\]", 1},
        // An unclosed class ends the pattern.
        {"b", "[abc", 1},
        {"bz", "[abc", 0},
        // Escapes: only before a character that is not the last.
        {"a*b", "a\\*b", 1},
        {"axb", "a\\*b", 0},
        {"a\\", "a\\*", 1},
        {"a\\xyz", "a\\*", 1},
        {"axyz", "a\\*", 0},
        {"a?b", "a\\?b", 1},
        {"axb", "a\\?b", 0},
        {"a\\", "a\\", 1},
        {"a[b", "a\\[b", 1},
        {"a\\b", "a\\\\b", 1},
    };
    for (const GlobCase& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" against \"" + c.patterns + "\"");
        EXPECT_EQ(ZuiGlobbing::matchOne(c.text, c.patterns), c.expected);
        // As a list of one pattern (none of these patterns holds a blank or a quote).
        EXPECT_EQ(ZuiGlobbing::matches(c.text, c.patterns), c.expected);
    }
}

// A pattern with many stars against a long text must not try every way of placing them: a
// matcher that backtracks into every star would not finish this test.
TEST(Globbing, ManyStarsAgainstALongTextFinish) {
    // With no 'b' in the text the first two answers are no, the costly case for a backtracking
    // matcher. In "a*a*a*a*b" the three letters after the first could be placed in about 1.7 *
    // 10^11 ways.
    std::string as(10000, 'a');
    EXPECT_EQ(ZuiGlobbing::matches(as.c_str(), "a*a*a*a*b"), 0);
    EXPECT_EQ(ZuiGlobbing::matches(as.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*b*"), 0);
    // The last 'a' of the pattern has to land on the last character of the text: the first four
    // take one character each, the last star covers 9995 more, and the final 'a' takes the
    // 10000th.
    EXPECT_EQ(ZuiGlobbing::matches(as.c_str(), "a*a*a*a*a"), 1);
    std::string ab = as + "b";
    EXPECT_EQ(ZuiGlobbing::matches(ab.c_str(), "a*a*a*a*b"), 1);
    EXPECT_EQ(ZuiGlobbing::matches(ab.c_str(), "*a?a*[ab]*a*b"), 1);
}

// -----------------------------------------------------------------------------------------
// Directories

std::string realPath(const std::string& p) {
    // With a null second argument realpath allocates its result, which has to be freed here. On
    // failure it returns null, which becomes an empty string, and free accepts the null. The
    // resolved form is needed because the current directory is reported without symbolic links,
    // while the scratch path may contain some.
    char* r = realpath(p.c_str(), nullptr);
    std::string s = r ? r : "";
    free(r);
    return s;
}

// Sets an environment variable for the life of a scope.
class EnvVar {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // string literals.
    EnvVar(const char* name, const std::string& value) : m_name(name) {
        const char* old = getenv(name);
        // A variable that was unset must not come back as one set to the empty text, so its
        // presence is kept apart from its value.
        m_had = old != nullptr;
        // The old value is copied before setenv runs, because setenv may invalidate the text that
        // getenv pointed to.
        if (old) m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    std::string m_old;
};

// The name is left out on purpose: stat stores it even when it fails, so only the remaining fields
// can be expected to be empty.
void expectCleared(const ZuiDir::FileInfo& info) {
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_EQ(info.changeTime, 0);
    EXPECT_EQ(info.modificationTime, 0);
    EXPECT_EQ(info.accessTime, 0);
    EXPECT_EQ(info.mode, 0u);
    EXPECT_EQ(info.uid, 0u);
    EXPECT_EQ(info.gid, 0u);
    EXPECT_EQ(info.note, "");
}

TEST(Dir, StatFillsTheRecordFromTheFileStatus) {
    TestDir dir;
    ASSERT_FALSE(dir.path().empty());
    writeFile(dir / "f.txt", "hello");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    time_t now = time(nullptr);

    ZuiDir::FileInfo info;
    ASSERT_EQ(ZuiDir::stat((dir / "f.txt").c_str(), info, 0), 0);
    // The name is the whole path given to stat, unlike the records of a listing, which hold the
    // bare entry name.
    EXPECT_EQ(info.name, dir / "f.txt");
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_TRUE(S_ISREG(info.mode));
    EXPECT_EQ(info.uid, uint32_t(getuid()));
    EXPECT_EQ(info.gid, uint32_t(getgid()));
    // The times are compared within a minute either way, since file times can be coarser than
    // time() and may fall slightly before it.
    EXPECT_LE(std::abs(double(info.modificationTime - now)), 60.0);
    EXPECT_LE(std::abs(double(info.changeTime - now)), 60.0);
    EXPECT_LE(std::abs(double(info.accessTime - now)), 60.0);

    // A directory's size is 0, whatever the file system says.
    ZuiDir::FileInfo d;
    ASSERT_EQ(ZuiDir::stat((dir / "sub").c_str(), d, 0), 0);
    EXPECT_EQ(d.size, 0);
    EXPECT_EQ(d.isDirectory, 1);
    EXPECT_TRUE(S_ISDIR(d.mode));

    // A clone is a copy.
    info.note = "shown";
    // The clone is a separate object on the heap, and the caller has to delete it.
    ZuiDir::FileInfo* c = info.clone();
    EXPECT_EQ(c->name, info.name);
    EXPECT_EQ(c->size, 5);
    EXPECT_EQ(c->modificationTime, info.modificationTime);
    EXPECT_EQ(c->mode, info.mode);
    EXPECT_EQ(c->note, "shown");
    delete c;

    // A new record is all zero.
    expectCleared(ZuiDir::FileInfo());
}

TEST(Dir, StatOfAMissingFileLeavesOnlyTheName) {
    TestDir dir;
    ZuiDir::FileInfo info;
    // Nothing named sub was made in this scratch directory, so the first call fails on a record
    // that is still new.
    ASSERT_EQ(ZuiDir::stat((dir / "sub").c_str(), info, 0), -1);
    // A record used before is cleared too.
    writeFile(dir / "f", "abc");
    // This call has to succeed first: it gives the record a size of 3, times and a mode, so that
    // the next failure has something to clear.
    ASSERT_EQ(ZuiDir::stat((dir / "f").c_str(), info, 0), 0);
    info.note = "kept";
    ASSERT_EQ(ZuiDir::stat((dir / "missing").c_str(), info, 0), -1);
    EXPECT_EQ(info.name, dir / "missing");
    // expectCleared also wants an empty note, so the text set above is removed by hand; the check
    // is about the fields that come from the file status.
    info.note.clear();
    expectCleared(info);
}

TEST(Dir, StatExpandsOnlyWhenAsked) {
    TestDir dir;
    writeFile(dir / "f", "abcd");
    EnvVar var("ZU_TEST_DIR", dir.path());
    ZuiDir::FileInfo info;
    // With a last argument of 0 the '$' is an ordinary character, so this is a relative path that
    // does not exist, and the name is stored as written. With 1 the reference and the backslash
    // are both replaced, and the record holds the expanded path.
    EXPECT_EQ(ZuiDir::stat("$ZU_TEST_DIR/f", info, 0), -1);
    EXPECT_EQ(info.name, "$ZU_TEST_DIR/f");
    ASSERT_EQ(ZuiDir::stat("${ZU_TEST_DIR}\\f", info, 1), 0);
    EXPECT_EQ(info.name, dir / "f");
    EXPECT_EQ(info.size, 4);
}

// The records of a listing by name.
std::map<std::string, const ZuiDir::FileInfo*> byName(const ZuiPArray<ZuiDir::FileInfo>& a,
                                                      unsigned from = 0) {
    // Records of the same name would fall into one entry, so comparing the size of the map with
    // the expected count also rules out duplicates. The pointers are good only until freeAll
    // deletes the records.
    std::map<std::string, const ZuiDir::FileInfo*> m;
    for (unsigned i = from; i < a.getCount(); i++) m[a[i]->name] = a[i];
    return m;
}

void freeAll(ZuiPArray<ZuiDir::FileInfo>& a) {
    for (ZuiDir::FileInfo* f : a) delete f;
    // Emptying the array drops the deleted pointers and lets the next listing count from 0.
    a.clear();
}

TEST(Dir, ListGivesOneRecordPerReadableEntry) {
    TestDir dir;
    writeFile(dir / "a.tif", "123");
    writeFile(dir / "b.tif", "");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    ASSERT_EQ(symlink("a.tif", (dir / "link").c_str()), 0);       // followed
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0); // left out

    ZuiPArray<ZuiDir::FileInfo> out;
    // The four are a.tif, b.tif, sub and link. The dangling link has no target to read a status
    // from, so it neither gets a record nor makes the listing fail.
    ASSERT_EQ(ZuiDir::list(dir.path().c_str(), out, 0), 4);
    auto m = byName(out);
    ASSERT_EQ(m.size(), 4u);
    // Presence is asserted first because operator[] would add a null pointer for a missing name,
    // and the lines below would then dereference it.
    ASSERT_TRUE(m.count("a.tif") && m.count("b.tif") && m.count("sub") && m.count("link"));
    EXPECT_EQ(m["a.tif"]->size, 3);
    EXPECT_EQ(m["a.tif"]->isDirectory, 0);
    EXPECT_EQ(m["b.tif"]->size, 0);
    EXPECT_EQ(m["sub"]->isDirectory, 1);
    EXPECT_EQ(m["sub"]->size, 0);
    // The size is that of the target, 3 bytes; the link itself would report 5, the length of the
    // text "a.tif".
    EXPECT_EQ(m["link"]->size, 3);
    EXPECT_TRUE(S_ISREG(m["link"]->mode));
    freeAll(out);

    // With the dot flag "." and ".." come too, both directories of size 0; a trailing '/' on
    // the directory changes nothing.
    ASSERT_EQ(ZuiDir::list((dir.path() + "/").c_str(), out, 1), 6);
    // The old map still points to records that freeAll deleted, so it is replaced before the next
    // lookup.
    m = byName(out);
    ASSERT_TRUE(m.count(".") && m.count(".."));
    EXPECT_EQ(m["."]->isDirectory, 1);
    EXPECT_EQ(m["."]->size, 0);
    EXPECT_EQ(m[".."]->isDirectory, 1);
    EXPECT_EQ(m[".."]->size, 0);
    freeAll(out);
}

TEST(Dir, ListAppendsAndCountsWhatWasThere) {
    TestDir dir;
    writeFile(dir / "x", "1");
    writeFile(dir / "y", "22");
    ZuiPArray<ZuiDir::FileInfo> out;
    ZuiDir::FileInfo* first = new ZuiDir::FileInfo;
    first->name = "earlier";
    out.append(first);
    // The result is the number of records now in the array, one from before plus two new ones, not
    // the number added.
    ASSERT_EQ(ZuiDir::list(dir.path().c_str(), out, 0), 3);
    EXPECT_EQ(out[0], first);
    auto m = byName(out, 1);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m["x"]->size, 1);
    EXPECT_EQ(m["y"]->size, 2);
    freeAll(out);
}

TEST(Dir, ListOfWhatIsNotADirectoryFailsAndLeavesTheArray) {
    TestDir dir;
    writeFile(dir / "file", "abc");
    ZuiPArray<ZuiDir::FileInfo> out;
    ZuiDir::FileInfo* first = new ZuiDir::FileInfo;
    out.append(first);
    const char* notDirs[] = {"file", "missing", ""};
    for (const char* name : notDirs) {
        SCOPED_TRACE(name);
        // The empty name is passed on as an empty path instead of being joined to the scratch
        // directory.
        std::string path = *name ? dir / name : std::string();
        // The dot flag is set to show that a failing call does not even add "." and "..".
        EXPECT_EQ(ZuiDir::list(path.c_str(), out, 1), -1);
        ASSERT_EQ(out.getCount(), 1u);
        EXPECT_EQ(out[0], first);
    }
    EXPECT_EQ(ZuiDir::list(nullptr, out, 1), -1);
    EXPECT_EQ(out.getCount(), 1u);
    freeAll(out);
}

TEST(Dir, ListExpandsTheDirectoryName) {
    TestDir home;
    ASSERT_EQ(mkdir((home / "images").c_str(), 0755), 0);
    writeFile(home / "images/a.0001.tif", "x");
    writeFile(home / "images/a.0002.tif", "xy");
    // Declared after home, so it is destroyed first: HOME has its old value again before the
    // scratch directory object goes away.
    EnvVar var("HOME", home.path());
    const char* names[] = {"$HOME/images", "${HOME}/images", "$HOME\\images"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // A new array for each spelling, because list returns the total and would otherwise count
        // the records of the round before.
        ZuiPArray<ZuiDir::FileInfo> out;
        ASSERT_EQ(ZuiDir::list(name, out, 0), 2);
        auto m = byName(out);
        EXPECT_EQ(m["a.0001.tif"]->size, 1);
        EXPECT_EQ(m["a.0002.tif"]->size, 2);
        freeAll(out);
    }
}

TEST(Dir, ParentDirectories) {
    // A trailing '/' is ignored, and what follows the last remaining '/' is cut off: "/a/b/" is
    // read as "/a/b" and gives "/a/". Where no '/' remains, as in "a/", and for "/" itself, the
    // result is the null name. The double slash in front of a host name is kept.
    const struct {
        const char* name;
        const char* parent; // "" for the null name
    } cases[] = {
        // clang-format off
        {"/a/b", "/a/"},
        {"/a/b/", "/a/"},
        {"/a", "/"},
        {"/a/", "/"},
        {"a", ""},
        {"a/", ""},
        {"", ""},
        {"a/b", "a/"},
        {"/", ""},
        {"//Host/x", "//Host/"},
    }; // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiName parent = ZuiDir::getParentDirectory(ZuiName(c.name));
        EXPECT_STREQ(parent.text(), c.parent);
        // The null name also reads as "", so comparing the text alone would not show that the
        // result is null.
        EXPECT_EQ(parent.isNull(), *c.parent == 0);
    }
}

TEST(Dir, NamesAreExpandedBeforeTheyAreTested) {
    TestDir dir;
    writeFile(dir / "file", "");
    EnvVar var("ZU_TEST_DIR", dir.path());
    EXPECT_EQ(ZuiDir::isDirectory(ZuiName("$ZU_TEST_DIR")), 1);
    EXPECT_EQ(ZuiDir::isDirectory(ZuiName("${ZU_TEST_DIR}")), 1);
    // An existing file that is not a directory gives the same 0 as a missing one.
    EXPECT_EQ(ZuiDir::isDirectory(ZuiName("$ZU_TEST_DIR/file")), 0);
    EXPECT_EQ(ZuiDir::isDirectory(ZuiName("$ZU_TEST_DIR/missing")), 0);
    EXPECT_EQ(ZuiDir::isPathAbsolute(ZuiName("$ZU_TEST_DIR/x")), 1);
    EXPECT_EQ(ZuiDir::isPathAbsolute(ZuiName("\\x")), 1);
    EXPECT_EQ(ZuiDir::isPathAbsolute(ZuiName("x/y")), 0);
    // An unset variable expands to nothing, which leaves "/y", an absolute path.
    EXPECT_EQ(ZuiDir::isPathAbsolute(ZuiName("$ZU_UNSET_VARIABLE_X/y")), 1);
    EXPECT_STREQ(ZuiDir::getNormalizedRoot().text(), "/");
}

// Every operation that takes a name reads the same directory whichever way the name is
// written: with $NAME or ${NAME}, and with '\' for '/'.
TEST(Dir, EveryOperationExpandsTheNamesItTakes) {
    TestDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    writeFile(dir / "sub/f", "xy");
    // Called with a null buffer, getcwd allocates the text, which is freed at the end. The process
    // must return there, since one of the operations moves it into the scratch directory.
    char* old = getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    EnvVar var("ZU_TEST_DIR", dir.path());
    // The current directory is reported with links resolved and a '/' at its end, so the expected
    // text is built the same way.
    const std::string sub = realPath(dir / "sub") + "/";

    const struct {
        const char* operation;
        // The lambdas capture nothing, which is what lets them be stored as plain function
        // pointers.
        std::string (*run)(const char* name); // what the operation makes of dir/sub
        std::string expected;
    } operations[] = {
        {"getParentDirectory",
         [](const char* n) { return std::string(ZuiDir::getParentDirectory(ZuiName(n)).text()); },
         dir.path() + "/"},
        {"isDirectory",
         [](const char* n) { return std::to_string(ZuiDir::isDirectory(ZuiName(n))); }, "1"},
        {"isPathAbsolute",
         [](const char* n) { return std::to_string(ZuiDir::isPathAbsolute(ZuiName(n))); }, "1"},
        {"setCurrentDirectory",
         [](const char* n) {
             // Starting from "/" each time keeps a call that changes nothing from passing on the
             // directory set by the spelling before it.
             if (chdir("/") != 0 || ZuiDir::setCurrentDirectory(ZuiName(n)) != 0)
                 return std::string();
             return std::string(ZuiDir::getCurrentDirectory().text());
         },
         sub},
        {"stat",
         [](const char* n) {
             ZuiDir::FileInfo info;
             return ZuiDir::stat(n, info, 1) == 0 ? std::to_string(info.isDirectory) : "failed";
         },
         "1"},
        {"list",
         [](const char* n) {
             ZuiPArray<ZuiDir::FileInfo> out;
             const int count = ZuiDir::list(n, out, 0);
             std::string names = std::to_string(count);
             // The directory holds a single entry, so the order in which entries are read cannot
             // change this text.
             for (ZuiDir::FileInfo* info : out) names += " " + info->name;
             freeAll(out);
             return names;
         },
         "1 f"},
    };
    const char* names[] = {"$ZU_TEST_DIR/sub", "${ZU_TEST_DIR}/sub/", "$ZU_TEST_DIR\\sub",
                           "${ZU_TEST_DIR}\\sub\\"};
    for (const auto& op : operations)
        for (const char* name : names)
            EXPECT_EQ(op.run(name), op.expected) << op.operation << " of " << name;
    ASSERT_EQ(chdir(old), 0);
    free(old);

    // Without any reference, the backslashes alone.
    EXPECT_STREQ(ZuiDir::getParentDirectory(ZuiName("a\\b\\c")).text(), "a/b/");
    EXPECT_STREQ(ZuiDir::getParentDirectory(ZuiName("\\a")).text(), "/");
    // The name expands to nothing at all, and an empty name has no parent.
    EXPECT_TRUE(ZuiDir::getParentDirectory(ZuiName("$ZU_UNSET_VARIABLE_X")).isNull());
}

TEST(Dir, CurrentDirectory) {
    TestDir dir;
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    char* old = getcwd(nullptr, 0);
    ASSERT_NE(old, nullptr);
    {
        EnvVar var("ZU_TEST_DIR", dir.path());
        ASSERT_EQ(ZuiDir::setCurrentDirectory(ZuiName("$ZU_TEST_DIR/sub")), 0);
        ZuiName cwd = ZuiDir::getCurrentDirectory();
        EXPECT_EQ(std::string(cwd.text()), realPath(dir / "sub") + "/");
        // A failed change must leave the process where it was, which the next line checks.
        EXPECT_NE(ZuiDir::setCurrentDirectory(ZuiName("$ZU_TEST_DIR/missing")), 0);
        EXPECT_EQ(std::string(ZuiDir::getCurrentDirectory().text()), realPath(dir / "sub") + "/");
    }
    ASSERT_EQ(chdir("/"), 0);
    // The root already ends in '/', so no second one is added.
    EXPECT_STREQ(ZuiDir::getCurrentDirectory().text(), "/");
    ASSERT_EQ(chdir(old), 0);
    free(old);
}

} // namespace
