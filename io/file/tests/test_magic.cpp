// The file-type table: parsing the built-in table and table text with errors, the match
// language's constants, grouping and evaluation, and the choice of entries for reading
// (explicit type, contents) and writing (suffixes).
#include "FLfile.h"
#include "FLmagic.h"
#include "magic_entries.h"
#include "stderr_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Gives "" both for a null entry and for one without types, so the tests can compare a failed
// lookup directly with a name or with "" and need no null check first.
std::string firstName(const mtype* t) {
    return t && t->types.count() ? t->types[0] : "";
}

// Parses an expression and evaluates it over a file holding the bytes (recognition off).
struct Eval {
    TempDir dir;
    // Stays -1 when the expression does not parse or the file does not open, so a row expecting 0
    // cannot pass by accident.
    int value = -1;
    bool isshort = false;
    std::string messages;
    bool parsed = false;

    // Parses first and touches the file only if that worked. The file's name matters only to
    // expressions that look at it, such as suffix().
    Eval(const std::string& expression, const std::string& bytes, const std::string& name = "f") {
        std::string text = expression;
        StderrCapture err;
        mlex lex(text.c_str());
        mnode* e = mnode::expr(&lex, nullptr);
        // Taken before the early return, so a failed parse still leaves its text for the assertion
        // message; anything printed during evaluation is not included.
        messages = err.text();
        if (!e) return;
        parsed = true;
        FLfile f;
        f.okmagic(0);
        if (f.open(dir.write(name, bytes).c_str(), "r", 1) != 0) return;
        mfile mf(&f);
        mvalue v = e->eval(&mf);
        // Type 1 is the integer case; any other value is taken from the double and loses its
        // fraction, so 2.5 would be stored as 2.
        value = v.type == 1 ? v.i : int(v.d);
        // Must follow eval(), because it is the reads made during evaluation that mark the file as
        // short.
        isshort = mf.isshort;
        delete e;
    }
};

TEST(FLmagicTable, BuiltInTableParsesInTrialOrder) {
    mtype::builtin();
    // The order is part of the contract: the first entry that matches wins, so moving an entry can
    // change what a file is recognised as.
    std::vector<std::string> want = {"zui", "sfx",  "xpm",   "rle",  "pbm",  "qnt", "yuv",
                                     "alsz", "als", "png",   "compress", "gzip", "tif", "jpeg",
                                     "pic", "sgi",  "bmp",   "rla",  "tga",  "dli", "cin",
                                     "gif", "zuc",  "type1", "ct"};
    std::vector<std::string> got;
    int entries = 0;
    // Trial order runs from the tail back through prev, the reverse of the head/next walk used
    // further down.
    for (mtype* t = mtype::tail(); t; t = t->prev) {
        entries++;
        // Entries lacking a match expression or a read command are counted but not listed, which
        // is why 29 entries give only 25 names.
        if (t->match && t->readcmd) got.push_back(firstName(t));
    }
    // An exact count, so entries added by other tests must not remain in the table when this one
    // runs.
    EXPECT_EQ(entries, 29);
    EXPECT_EQ(got, want);
    mtype* gz = mtype::byext("gz");
    ASSERT_NE(gz, nullptr);
    EXPECT_STREQ(gz->readcmd, "gzip -dc");
    EXPECT_STREQ(gz->writecmd, "gzip");
    EXPECT_EQ(gz->dll, nullptr);
    ASSERT_EQ(gz->classes.count(), 2u);
    EXPECT_STREQ(gz->classes[1], "compressed");
    // This entry has no suffixes, so byext() cannot reach it and the list is walked instead.
    mtype* type1 = nullptr;
    for (mtype* t = mtype::head(); t; t = t->next)
        if (firstName(t) == "type1") type1 = t;
    ASSERT_NE(type1, nullptr);
    EXPECT_STREQ(type1->readcmd, "builtin Adobe Type1 Reader");
    EXPECT_STREQ(type1->dll, "plugins/delayed/type1.dll");
    EXPECT_EQ(type1->suffixes.count(), 0u);
}

TEST(FLmagicTable, ErrorsAreReportedWithPositionsAndTheEntryDropped) {
    MagicEntries added;
    struct {
        const char* text;
        // An empty message is found in any text, so those rows check only whether the entry was
        // kept.
        const char* message;
        // Differs from row to row, so an entry kept by an earlier row cannot satisfy a later
        // lookup.
        const char* suffix; // of the entry looked for afterwards
        bool kept;
    } const cases[] = {
        // Text before the first TYPE is skipped; after a dropped entry nothing is current.
        {"READCMD x\nTYPE e0 SUFFIXES e0x MATCH string(0,1)\nREADCMD y",
         "line 3 : no type defined for READCMD", "e0x", false},
        {"SUFFIXES a b\nTYPE e1 SUFFIXES e1x READCMD e1cmd", "", "e1x", true},
        {"TYPE e2 SUFFIXES e2x\nMATCH string(0,2) == 3 READCMD c",
         "arguments of operator == have different types", "e2x", false},
        {"TYPE e3 SUFFIXES e3x\nMATCH string(0,2) READCMD c",
         "match expression doesn't evaluate to an int", "e3x", false},
        {"TYPE e4 SUFFIXES e4x MATCH char(0 READCMD c", ") expected", "e4x", false},
        {"TYPE e5 SUFFIXES e5x MATCH string(0) == \"a\" READCMD c",
         "2 arguments required for function string()", "e5x", false},
        {"TYPE e6 SUFFIXES e6x MATCH char 0 READCMD c", "( expected", "e6x", false},
        {"TYPE e7 SUFFIXES e7x MATCH string(0 2) == \"a\" READCMD c",
         "comma expected between function arguments", "e7x", false},
        {"TYPE e8 SUFFIXES e8x MATCH \"a\" + \"b\" == \"ab\" READCMD c",
         "operator + undefined on strings", "e8x", false},
        {"TYPE e9 SUFFIXES e9x MATCH 1.5 % 2.0 == 1.0 READCMD c",
         "arguments of operator % must be integers", "e9x", false},
        {"TYPE e10 SUFFIXES e10x MATCH ; READCMD c", "unexpected symbol", "e10x", false},
        {"TYPE e11 SUFFIXES e11x READCMD c ; stray", "", "e11x", true},
    };
    for (auto& c : cases) {
        // A new capture for each row keeps an earlier row's message from satisfying this one.
        StderrCapture err;
        FLfile::addmagic(c.text);
        std::string text = err.text();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.text << "\n" << text;
        EXPECT_EQ(mtype::byext(c.suffix) != nullptr, c.kept) << c.text;
    }
    // A repeated command replaces the earlier one; the raw text runs to the next keyword.
    FLfile::addmagic("TYPE r1 SUFFIXES r1x, r1y READCMD first\nREADCMD  sh -c 'a | b'  \nDSO x.so");
    // The lookup ignores case, and r1y also shows that a comma separates suffixes. The command
    // loses its surrounding blanks but keeps its quotes and pipe.
    mtype* t = mtype::byext("R1Y");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->readcmd, "sh -c 'a | b'");
    EXPECT_STREQ(t->dll, "x.so");
}

TEST(FLmagicExpr, ConstantsGroupingAndFunctions) {
    // 017 is octal, but 019 reads as decimal 19 because 9 is no octal digit. Equal operators group
    // to the left, so 10 - 3 - 2 is 5 and not 9. Yet + binds tighter than binary -, so 10 - 2 * 3
    // + 1 is 10 - 7 = 3, where C would give 5.
    struct {
        const char* expr;
        // Rows with a zero byte need an explicit length. In "abc\0d", string(1,3) covers b, c and
        // the zero, and compares equal to "bc" because the text ends at the zero.
        std::string bytes;
        int value;
    } const cases[] = {
        {"017", "", 15},
        {"019", "", 19},
        {"0x1f", "", 31},
        {"0x802a5fd7 == longb(0)", std::string("\x80\x2a\x5f\xd7", 4), 1},
        {"10 - 3 - 2", "", 5},
        {"10 - 2 * 3 + 1", "", 3}, // 10 - ((2 * 3) + 1)
        {"(10 - 2) * 3", "", 24},
        {"7 / 0 + 7 % 0", "", 0},
        {"char(1)", "ab", 'b'},
        {"short(0)", "\x01\x02", 0x0201},
        {"shortb(0)", "\x01\x02", 0x0102},
        {"longl(0)", "\x01\x02\x03\x04", 0x04030201},
        {"ascii(3)", "ab\x80", 0},
        {"ascii(2)", "ab\x80", 1},
        {"string(1,3) == \"bc\"", std::string("abc\0d", 5), 1},
        {"strstr(string(0,6), \"cd\")", "abcdef", 1},
        {"\"b\" > \"a\" && 2.5 < 3.0", "", 1},
        {"suffix() == \"tga\"", "", 1},
        {"filesize()", "12345", 5},
    };
    for (auto& c : cases) {
        // The upper-case name serves the suffix() row, which expects the lower-case "tga".
        Eval e(c.expr, c.bytes, "x.TGA");
        ASSERT_TRUE(e.parsed) << c.expr << e.messages;
        EXPECT_EQ(e.value, c.value) << c.expr;
        EXPECT_FALSE(e.isshort) << c.expr;
    }
}

TEST(FLmagicExpr, ShortFilesAndUnreasonableOffsetsReadShort) {
    // The file holds offsets 0 to 2, so char(3) is the first read past its end. Negative offsets
    // and lengths count as short too. Only the flag is checked, not the value.
    const char* cases[] = {"char(3) == 0", "string(0,8) == \"\"", "char(0 - 1)",
                           "char(100000000)", "string(0, 0 - 5)"};
    for (const char* c : cases) {
        Eval e(c, "abc");
        ASSERT_TRUE(e.parsed) << c;
        EXPECT_TRUE(e.isshort) << c;
    }
}

class FLmagicRecognise : public ::testing::Test {
protected:
    void SetUp() override { mtype::builtin(); }
    // The explicit type is static state shared by FLfile objects, so one left set would steer the
    // files of later tests.
    void TearDown() override { FLfile::setext(nullptr); }

    // The entry recognition picks by contents for a file; "" for none. The file object
    // gives back every head byte.
    std::string byContents(const std::string& name, const std::string& bytes) {
        FLfile f;
        f.okmagic(0);
        EXPECT_EQ(f.open(dir.write(name, bytes).c_str(), "r", 1), 0);
        std::string picked;
        {
            mfile mf(&f);
            picked = firstName(mtype::bycontents(&mf));
            // Matching has consumed these bytes from the file; pushing them back lets the read
            // below start at the first byte again.
            if (mf.have) f.unread(mf.head, unsigned(mf.have));
        }
        // One byte larger than the contents, so a surplus byte would show up in the comparison.
        std::string back(bytes.size() + 1, '\0');
        int n = f.read(&back[0], unsigned(back.size()));
        EXPECT_EQ(std::string(back.data(), size_t(n > 0 ? n : 0)), bytes) << name;
        return picked;
    }
    // Lists the write commands in chain order, the one for the outermost suffix first.
    std::vector<std::string> writers(const char* name, const char* ext) {
        mtype* chain[8];
        int n = mtype::forwrite(name, ext, chain, 8);
        std::vector<std::string> cmds;
        for (int i = 0; i < n; i++) cmds.push_back(chain[i]->writecmd);
        return cmds;
    }
    TempDir dir;
};

TEST_F(FLmagicRecognise, ByContents) {
    std::string png("\x89PNG\r\n\x1a\n....", 12);
    std::string fontinfo = "%!PS-AdobeFont /FontInfo";
    // The yuv rows differ only in size, which alone decides the type. string(2,256) needs 258
    // bytes: the 24-byte font header falls short, and with 300 blanks added it has 324.
    // shortb(666) needs 668 bytes, so 700 suffice.
    struct {
        std::string name, bytes, type;
    } const cases[] = {
        {"a.bin", png, "png"},
        {"a.bin", std::string("\x1f\x8b\x08\0", 4), "gzip"},
        {"a.bin", "II", "tif"}, // earlier entries read the bytes already
        {"a.bin", "IIx", "tif"},
        {"a.bin", fontinfo, ""}, // shorter than string(2,256) reads
        {"a.bin", fontinfo + std::string(300, ' '), "type1"},
        {"a.yuv", std::string(699840, 'y'), "yuv"},
        {"a.yuv", std::string(829440, 'y'), "qnt"},
        {"a.yuv", std::string(1000, 'y'), ""},
        {"a.txt", "plain text", ""},
        {"a.rla", std::string(700, 'r'), "rla"},
        {"a.rla", "", ""}, // suffix() alone would match, but shortb(666) reads short
    };
    for (auto& c : cases) EXPECT_EQ(byContents(c.name, c.bytes), c.type) << c.name << " " << c.type;
}

TEST_F(FLmagicRecognise, PipesHaveNoSizeAndSuffixesAreConsumedOnce) {
    // Name and contents are those of a row recognised as yuv above; only the pipe makes the
    // difference.
    std::string path = dir.write("b.yuv", std::string(699840, 'y'));
    FLfile f;
    f.okmagic(0);
    ASSERT_EQ(f.open(("|cat '" + path + "'").c_str(), "r", 1), 0);
    mfile mf(&f);
    EXPECT_EQ(mtype::bycontents(&mf), nullptr);

    // A matched entry keeps its suffix() consumed until enabled.
    FLfile g;
    g.okmagic(0);
    ASSERT_EQ(g.open(dir.write("c.rla", std::string(700, 'x')).c_str(), "r", 1), 0);
    // Each pass uses a new mfile on the same open file and gives the head bytes back, so a
    // different result comes from the consumed suffix() and not from bytes already read.
    auto pass = [&g] {
        mfile mf(&g);
        mtype* t = mtype::bycontents(&mf);
        if (mf.have) g.unread(mf.head, unsigned(mf.have));
        return t;
    };
    mtype* rla = pass();
    ASSERT_EQ(firstName(rla), "rla");
    EXPECT_NE(firstName(pass()), "rla");
    rla->match->enable();
    EXPECT_EQ(firstName(pass()), "rla");
    // The nodes belong to the shared table, so the entry is enabled again for whatever runs next.
    rla->match->enable();
}

// Which suffix() nodes have delivered belongs to one open: another thread recognising its
// own file meanwhile still matches by the suffix.
TEST_F(FLmagicRecognise, SuffixesAreConsumedPerThread) {
    const std::string path = dir.write("d.rla", std::string(700, 'x'));
    // Opens a new FLfile on each call, which shows that the consumed state is not cleared by
    // opening another file.
    auto recognise = [&path] {
        FLfile f;
        f.okmagic(0);
        EXPECT_EQ(f.open(path.c_str(), "r", 1), 0);
        mfile mf(&f);
        return mtype::bycontents(&mf);
    };
    mtype* rla = recognise();
    ASSERT_EQ(firstName(rla), "rla");
    std::string other;
    // Joined at once, so the name is complete before it is compared. At this point the main thread
    // has already consumed the suffix.
    std::thread([&] { other = firstName(recognise()); }).join();
    EXPECT_EQ(other, "rla");
    // The other thread's match has not re-enabled the suffix for this thread.
    EXPECT_NE(firstName(recognise()), "rla");
    rla->match->enable();
}

TEST_F(FLmagicRecognise, WritersBySuffixAndExplicitType) {
    using V = std::vector<std::string>;
    EXPECT_EQ(writers("x.tga", nullptr), V{"plugin TGA Writer"});
    EXPECT_EQ(writers("x.tga.Z", nullptr), (V{"compress -f", "plugin TGA Writer"}));
    // An unknown inner suffix ends the chain, leaving the compressor alone.
    EXPECT_EQ(writers("x.foo.gz", nullptr), V{"gzip"});
    EXPECT_EQ(writers("x.TIF.GZ", nullptr), (V{"gzip", "plugin TIFF Writer"}));
    EXPECT_EQ(writers("x.rgb", "tif"), V{"plugin TIFF Writer"});
    // "AUTO" counts as no explicit type, so the suffix decides again; "tif" in the row above
    // overrides it.
    EXPECT_EQ(writers("x.rgb", "AUTO"), V{"plugin SGI Writer"});
    EXPECT_EQ(writers("noext", nullptr), V{});
    EXPECT_EQ(firstName(mtype::byext("jpg")), "jpeg");
}

TEST_F(FLmagicRecognise, OpeningWithAMissingConverterFails) {
    // The explicit type wins over the PNG contents; the JPG reader's library is not there.
    std::string png("\x89PNG\r\n\x1a\n....", 12);
    std::string path = dir.write("p.png", png);
    FLfile::setext("jpg");
    FLfile f;
    // The type is picked up when f is constructed, so clearing it here leaves f with "jpg" while g
    // and h start without one.
    FLfile::setext(nullptr);
    EXPECT_EQ(f.open(path.c_str(), "r"), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_NOPLUGIN);
    EXPECT_STREQ(f.strerror(), "(FL11) plugin not installed");
    // Recognition off: the bytes as they are.
    FLfile g;
    ASSERT_EQ(g.open(path.c_str(), "r", 1), 0);
    char buf[4];
    EXPECT_EQ(g.read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "\x89PNG");
    FLfile h;
    // Opened with recognition on: an entry is chosen, but its converter is a builtin one, so the
    // error is FL10 and not the plugin error FL11.
    EXPECT_EQ(h.open(dir.write("z.zuc", "ZUCC....").c_str(), "r"), -1);
    EXPECT_STREQ(h.strerror(), "(FL10) builtin converter not found");
}

} // namespace
