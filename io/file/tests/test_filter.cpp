// Filters: gzip inserted by recognition for writing and reading (on a plain file and on a
// command pipe through a copier thread), converters from a library registered by name over
// a memory pipe, failures that make close fail, missing converters, and the nesting limit.
#include "FLconverter.h"
#include "FLfile.h"
#include "FLmagic.h"
#include "FLsystem.h"
#include "magic_entries.h"
#include "temp_dir.h"
#include "XLexpr.h"
#include "XLsymb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string readFiltered(FLfile& f) {
    std::string s;
    char buf[777];
    int n;
    while ((n = f.read(buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
}

std::string shell(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    std::string s;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
    pclose(p);
    return s;
}

class FLfilterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        added = new MagicEntries;
        std::string lib = ZU_TEST_CONVERTERS;
        FLfile::addmagic(("TYPE upper SUFFIXES upr READCMD plugin upper reader\n"
                          "WRITECMD plugin Upper Writer\nDLL " + lib + "\n"
                          "TYPE failing SUFFIXES fail WRITECMD plugin Failing Writer DLL " + lib + "\n"
                          "TYPE badgz SUFFIXES badgz WRITECMD gzip -d\n"
                          "TYPE nope SUFFIXES nope WRITECMD plugin Nope DLL /nonexistent/nope.so\n"
                          "TYPE nopeb SUFFIXES nopeb WRITECMD builtin Nope DLL /nonexistent/nope.so\n")
                             .c_str());
    }
    static void TearDownTestSuite() {
        delete added;
        added = nullptr;
    }
    // The entries above, taken out again after the suite.
    static inline MagicEntries* added = nullptr;
    TempDir dir;
};

TEST_F(FLfilterTest, GzipWrittenAndReadBack) {
    std::string data;
    for (int i = 0; i < 20000; i++) data += "line " + std::to_string(i) + "\n";
    std::string path = dir / "a.txt.gz";
    {
        FLfile f;
        ASSERT_EQ(f.open(path.c_str(), "w"), 0);
        EXPECT_STREQ(f.filename(), path.c_str());
        EXPECT_EQ(f.write(data.data(), unsigned(data.size())), int(data.size()));
        EXPECT_EQ(f.close(), 0);
    }
    EXPECT_EQ(shell("gzip -dc '" + path + "'"), data);

    // From the plain file: gzip reads the file's descriptor.
    FLfile r;
    ASSERT_EQ(r.open(path.c_str(), "r"), 0);
    EXPECT_TRUE(r.gettype() & FLfile::F_NOSEEK);
    EXPECT_EQ(readFiltered(r), data);
    EXPECT_EQ(r.close(), 0);

    // From a command pipe: a copier thread feeds gzip, the pushed-back head first.
    FLfile p;
    ASSERT_EQ(p.open(("|cat '" + path + "'").c_str(), "r"), 0);
    EXPECT_EQ(readFiltered(p), data);
    EXPECT_EQ(p.close(), 0);

    // load reads through recognition.
    int len = 0;
    char* text = FLfile::load(path.c_str(), &len);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, size_t(len)), data);
    std::free(text);
}

TEST_F(FLfilterTest, ReaderLeavingEarlyStillCloses) {
    std::string path = dir / "big.gz";
    {
        FLfile f;
        ASSERT_EQ(f.open(path.c_str(), "w"), 0);
        std::string block(65536, 'z');
        for (int i = 0; i < 40; i++) f.write(block.data(), unsigned(block.size()));
        ASSERT_EQ(f.close(), 0);
    }
    FLfile p;
    ASSERT_EQ(p.open(("|cat '" + path + "'").c_str(), "r"), 0);
    char buf[10];
    EXPECT_EQ(p.read(buf, 10), 10);
    EXPECT_EQ(p.close(), 0);
}

TEST_F(FLfilterTest, NestedFiltersStopAtTheDepthLimit) {
    // gzip of gzip of ... six times: recognition unpacks four levels and stops.
    std::string path = dir.write("n", "inner");
    for (int i = 0; i < 6; i++) ASSERT_EQ(shell("gzip -c '" + path + "' > '" + path + "1' && mv '" + path + "1' '" + path + "'"), "");
    FLfile f;
    ASSERT_EQ(f.open(path.c_str(), "r"), 0);
    std::string rest = readFiltered(f);
    EXPECT_EQ(f.close(), 0);
    // Two layers are left: gzip -dc twice gives the text.
    std::string left = dir.write("left", rest);
    EXPECT_EQ(shell("gzip -dc '" + left + "' | gzip -dc"), "inner");
}

TEST_F(FLfilterTest, ConverterLibraryRegisteredByName) {
    std::string path = dir / "c.upr";
    {
        FLfile f;
        ASSERT_EQ(f.open(path.c_str(), "w"), 0); // loads the library
        EXPECT_EQ(f.puts("hello converter"), 15);
        EXPECT_EQ(f.close(), 0);
        // close returned after the converter thread wrote and closed the destination.
        EXPECT_EQ(TempDir::read(path), "HELLO CONVERTER");
    }
    FLconverter* c = FLconverter::find("upper reader");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name(), "Upper Reader");
    for (FLconverter* r = FLconverter::first(); r; r = r->following()) EXPECT_NE(r, c);
    delete c;

    // Reading with an explicit type: the reader converts.
    std::string plain = dir.write("plain.txt", "mixed Case");
    FLfile::setext("upr");
    FLfile r;
    FLfile::setext(nullptr);
    ASSERT_EQ(r.open(plain.c_str(), "r"), 0);
    EXPECT_EQ(readFiltered(r), "MIXED CASE");
    EXPECT_EQ(r.close(), 0);

    // Converter then gzip: x.upr.gz.
    std::string both = dir / "x.upr.gz";
    FLfile w;
    ASSERT_EQ(w.open(both.c_str(), "w"), 0);
    w.puts("stacked");
    EXPECT_EQ(w.close(), 0);
    EXPECT_EQ(shell("gzip -dc '" + both + "'"), "STACKED");
}

TEST_F(FLfilterTest, FailuresMakeCloseFail) {
    for (const char* name : {"x.fail", "x.badgz"}) {
        FLfile f;
        ASSERT_EQ(f.open((dir / name).c_str(), "w"), 0) << name;
        f.puts("not what the filter wants");
        EXPECT_EQ(f.close(), -1) << name;
    }
    struct {
        const char* name;
        int error;
        const char* text;
    } const missing[] = {
        {"m.nope", FLfile::E_NOPLUGIN, "(FL11) plugin not installed"},
        {"m.nopeb", FLfile::E_NOBUILTIN, "(FL10) builtin converter not found"},
    };
    for (auto& m : missing) {
        FLfile f;
        EXPECT_EQ(f.open((dir / m.name).c_str(), "w"), -1);
        EXPECT_EQ(f.lasterror(), m.error);
        EXPECT_STREQ(f.strerror(), m.text);
    }
    FLfile f;
    EXPECT_EQ(f.filter("gzip", "r", nullptr), -1);
    EXPECT_EQ(f.lasterror(), FLfile::E_NOTOPEN);
}

} // namespace

// Converters read their parameters by name: a variable gives its value, a defined name is
// compiled and evaluated in the scope.
TEST(FLconverterParameters, VariablesAndDefinedNames) {
    XLsymb scope;
    scope.set("width", 4, 0);
    XLexpr define;
    ASSERT_EQ(define.compile("define(k, 2 * width)", &scope, 0, 0), 0);
    define.eval();
    EXPECT_EQ(FLconverter::get("width", &scope), 4.0f);
    EXPECT_EQ(FLconverter::get("k", &scope), 8.0f);
    scope.set("width", 5, 0);
    EXPECT_EQ(FLconverter::get("k", &scope), 10.0f);
    EXPECT_EQ(FLconverter::get("missing", &scope), 0.0f);
}
