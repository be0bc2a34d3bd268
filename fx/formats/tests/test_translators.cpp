// The translator registry: registration order, the look-ups by format name, by extension and
// by file header, and the format texts of the menus, with translators defined here.
#include "ZuxBuiltinTranslator.h"
#include "ZuxImageTranslator.h"

#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiScript.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace {

// A translator with the texts it is given, recognising files that begin with its magic.
class TestTranslator : public ZuxImageTranslator {
public:
    TestTranslator(const char* name, const char* readable, const char* writable,
                   const char* magic = nullptr)
        : m_name(name), m_readable(readable), m_writable(writable), m_magic(magic) {}

    ZuiName getName() const override { return ZuiName(m_name); }
    ZuiName getReadableFormats() const override { return ZuiName(m_readable); }
    ZuiName getWritableFormats() const override { return ZuiName(m_writable); }
    int checkHeader(ZuiFile& f) const override {
        headerCalls++;
        if (!m_magic) {
            // Reads without recognising: the next translator must still see the start.
            char junk[3];
            f.read(junk, sizeof junk);
            return 0;
        }
        char buf[16] = {};
        const size_t n = std::strlen(m_magic);
        return f.read(buf, n) == n && std::memcmp(buf, m_magic, n) == 0;
    }

    mutable int headerCalls = 0;

private:
    const char* m_name;
    const char* m_readable;
    const char* m_writable;
    const char* m_magic;
};

// A file holding the given bytes, removed at the end of the test.
struct TempFile {
    explicit TempFile(const char* bytes, const char* suffix = "") {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/zutrXXXXXX" + suffix;
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        const int fd = mkstemps(buf.data(), int(std::strlen(suffix)));
        EXPECT_GE(fd, 0);
        const size_t n = std::strlen(bytes);
        EXPECT_EQ(write(fd, bytes, n), ssize_t(n));
        close(fd);
        path = buf.data();
    }
    ~TempFile() { std::remove(path.c_str()); }
    ZuiName name() const { return ZuiName(path.c_str()); }
    std::string path;
};

const char* const builtinReadable =
    "Alias{als;alias;pix}|Bmp{bmp;dib}|Gif{gif}|IFF{iff;tdi;tdx;maya}|"
    "Mental Images{ct;ct16;mray}|Pbm{pbm;ppm;pnm;pgm}|Png{png}|SideFx{sfx;sidefx;prism}|"
    "Softimage{pic;softimage}|TiledTiff{tiletiff}|Xpm{xpm}";
const char* const builtinWritable =
    "Alias{als;alias;pix}|Bmp{bmp;dib}|IFF{iff;tdi;tdx;maya}|Mental Images{ct;ct16;mray}|"
    "Pbm{pbm;ppm;pnm;pgm}|Png{png}|SideFx{sfx;sidefx;prism}|Softimage{pic;softimage}|"
    "Xpm{xpm}";

// The rows of the library's table, in its order.
struct TableRow {
    const char* className;
    const char* name;
    const char* readable;
    const char* writable;
};
const TableRow table[] = {
#define ZUX_TRANSLATOR(Class, name, readable, writable) {#Class, name, readable, writable},
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR
};

// The entries of format lists, split at '|' (empty ones dropped), in byte order without
// repeats.
std::set<std::string> entriesOf(std::initializer_list<const char*> lists) {
    std::set<std::string> entries;
    for (const char* list : lists) {
        if (!list) continue;
        std::stringstream in(list);
        for (std::string e; std::getline(in, e, '|');)
            if (!e.empty()) entries.insert(e);
    }
    return entries;
}

// "Auto" and the entries, as the menus list them.
std::string menuText(const std::set<std::string>& entries) {
    std::string text = "Auto";
    for (const std::string& e : entries) text += "|" + e;
    return text;
}

// The entries of every readable (writable) list of the table, with those of `more`.
std::set<std::string> libraryEntries(bool writable, std::initializer_list<const char*> more = {}) {
    std::set<std::string> entries = entriesOf(more);
    for (const TableRow& row : table) {
        const std::set<std::string> own = entriesOf({writable ? row.writable : row.readable});
        entries.insert(own.begin(), own.end());
    }
    return entries;
}

ZuxImageTranslator* builtin() {
    for (ZuxImageTranslator* t : ZuxImageTranslator::getTranslators())
        if (dynamic_cast<ZuxBuiltinTranslator*>(t)) return t;
    return nullptr;
}

std::string classOf(const ZuxImageTranslator* t) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(*t).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && name ? name : typeid(*t).name();
    std::free(name);
    return s;
}

} // namespace

TEST(TranslatorRegistry, LibraryTranslatorsComeFirstInTableOrder) {
    // The library registers its table when it is loaded, before anything a program makes,
    // in the table's order whatever the link order of the translators' files.
    // Each answers its row's texts.
    const auto& list = ZuxImageTranslator::getTranslators();
    const size_t rows = sizeof table / sizeof table[0];
    ASSERT_GE(list.size(), rows);
    for (size_t i = 0; i < rows; i++) {
        EXPECT_EQ(classOf(list[i]), table[i].className) << i;
        EXPECT_STREQ(list[i]->getName().text(), ZuiName(table[i].name).text()) << i;
        EXPECT_STREQ(list[i]->getReadableFormats().text(), ZuiName(table[i].readable).text()) << i;
        EXPECT_STREQ(list[i]->getWritableFormats().text(), ZuiName(table[i].writable).text()) << i;
    }
    EXPECT_NE(builtin(), nullptr);
    const size_t before = list.size();
    {
        TestTranslator a("A", "Aaa{aaa}", "");
        ASSERT_EQ(list.size(), before + 1);
        EXPECT_EQ(list.back(), &a);
    }
    EXPECT_EQ(list.size(), before);
    // The builtin's texts: it names formats, claims no file, makes no node.
    ZuxImageTranslator* b = builtin();
    EXPECT_TRUE(b->getName().isNull());
    EXPECT_EQ(std::string(b->getReadableFormats().text()), std::string(builtinReadable) + "|");
    EXPECT_EQ(std::string(b->getWritableFormats().text()), std::string(builtinWritable) + "|");
    EXPECT_EQ(b->isReadable(ZuiName("x.png")), 0);
    EXPECT_EQ(b->isWritable(ZuiName("x.png")), 0);
    EXPECT_EQ(b->createReader(), nullptr);
    EXPECT_EQ(b->createWriter(), nullptr);
}

TEST(TranslatorRegistry, FormatListsAreSortedWithoutRepeatsOrTrailingBar) {
    // What the library's table lists, whatever formats it holds.
    const std::string readable0 = menuText(libraryEntries(false));
    const std::string writable0 = menuText(libraryEntries(true));
    {
        TestTranslator tiff("Tiff", "Tiff{tif;tiff}", "Tiff{tif;tiff}");
        TestTranslator rla("Rla", "Rla{rla}|Rpf{rpf}|", "Rla{rla}|Rpf{rpf}|");
        TestTranslator dpx("DPX Image", "Dpx{dpx}", nullptr);
        TestTranslator sgiRaw("SgiRaw", "SgiRaw{}", "SgiRaw{}");
        TestTranslator again("Bmp again", "Bmp{bmp;dib}||", "");
        TestTranslator early("Aa", "Aa{aa}|", "Aa{aa}|");
        // Repeats and empty entries gone, sorted by bytes: "SgiRaw{}" before "Sgi{...}".
        EXPECT_EQ(xfxRFormatList(),
                  menuText(libraryEntries(false, {"Tiff{tif;tiff}", "Rla{rla}", "Rpf{rpf}",
                                                  "Dpx{dpx}", "SgiRaw{}", "Bmp{bmp;dib}",
                                                  "Aa{aa}"})));
        EXPECT_EQ(xfxWFormatList(),
                  menuText(libraryEntries(true, {"Tiff{tif;tiff}", "Rla{rla}", "Rpf{rpf}",
                                                 "SgiRaw{}", "Aa{aa}"})));
        EXPECT_EQ(std::string(xfxRFormatList()).rfind("Auto|Aa{aa}|", 0), 0u);
        EXPECT_NE(std::string(xfxRFormatList()).find("|SgiRaw{}|Sgi{"), std::string::npos);
        EXPECT_EQ(std::string(xfxRFormatList()).find("||"), std::string::npos);
        EXPECT_NE(std::string(xfxRFormatList()).back(), '|');
        // Kept, and the same text each time.
        EXPECT_EQ(xfxRFormatList(), xfxRFormatList());
    }
    // Translators gone: the texts are made again without them.
    EXPECT_EQ(xfxRFormatList(), readable0);
    EXPECT_EQ(xfxWFormatList(), writable0);
    // A translator registered after the texts were made is in the next ones.
    TestTranslator late("Zz", "Zz{zz}", "");
    EXPECT_EQ(xfxRFormatList(), readable0 + "|Zz{zz}");
}

TEST(TranslatorRegistry, ListWalkAndExtensionText) {
    struct Row {
        const char* list;
        const char* name;
        bool has;
    } rows[] = {
        {"Tiff{tif;tiff}", "tiff", true},
        {"Tiff{tif;tiff}", "tif", false}, // extensions are not names
        {"Rla{rla}|Rpf{rpf}", "RPF", true},
        {"SgiRaw{}|Sgi{sgi}", "sgi", true},
        {"||Png{png}|", "png", true},
        {"Mental Images{ct}", "mental images", true},
        {"Broken{abc", "Other", false}, // an unclosed brace ends the list
        {"Tiff{tif;tiff}", "", false},
        {"", "Tiff", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ZuxImageTranslator::listHasName(r.list, r.name), r.has)
            << r.list << " " << r.name;

    EXPECT_STREQ(ZuxImageTranslator::extensionText(ZuiName("Tiff{tif;tiff}")).text(), "tif|tiff");
    EXPECT_STREQ(
        ZuxImageTranslator::extensionText(ZuiName("Rla{rla}|Rpf{;rpf;}|SgiRaw{}|X")).text(),
        "rla|rpf");
}

TEST(TranslatorRegistry, FindByNameAndByExtension) {
    TestTranslator tiff("Tiff", "Tiff{tif;tiff}", "Tiff{tif;tiff}");
    TestTranslator targa("Targa Image", "Targa{tga}", "Targa{tga}");
    TestTranslator dpx("DPX Image", "Dpx{dpx}", nullptr);
    struct Row {
        const char* name;
        int byFile;
        ZuxImageTranslator* reader;
        ZuxImageTranslator* writer;
    } rows[] = {
        // A claimed suffix wins without the file being opened (it need not exist).
        {"/no/such/dir/x.TIF", 1, &tiff, &tiff},
        {"shot.0001.tga", 1, &targa, &targa},
        {"x.dpx", 1, &dpx, nullptr},
        {"x.tif.gz", 1, nullptr, nullptr},
        {"tif", 0, &tiff, &tiff},
        {"Tiff", 0, &tiff, &tiff},
        {"TIFF", 0, &tiff, &tiff},
        {"Targa", 0, &targa, &targa},
        {"Targa Image", 0, nullptr, nullptr}, // a display name is no format name
        {"dpx", 0, &dpx, nullptr},
        {"Png", 0, builtin(), builtin()}, // the native stream's formats by name
        {"gif", 0, builtin(), nullptr},
        {"x.png", 1, nullptr, nullptr}, // ... but never by file name
        {"|tif", 0, nullptr, nullptr},  // commands go to the native stream
        {"|cat > x.tif", 1, nullptr, nullptr},
        {"", 0, nullptr, nullptr},
        {"noext", 1, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName(r.name), r.byFile), r.reader) << r.name;
        EXPECT_EQ(ZuxImageTranslator::findWriter(ZuiName(r.name), r.byFile), r.writer) << r.name;
    }
    EXPECT_EQ(tiff.headerCalls + targa.headerCalls + dpx.headerCalls, 0);

    // Two translators claiming one extension or name: the one registered later wins.
    TestTranslator later("Tiff too", "Tiff{tif}", "Tiff{tif}");
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName("a.tif"), 1), &later);
    EXPECT_EQ(ZuxImageTranslator::findWriter(ZuiName("tiff"), 0), &later);
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName("a.tiff"), 1), &tiff);
}

TEST(TranslatorRegistry, HeaderPassFromTheLastRegisteredWithTheFileRewound) {
    TestTranslator sgi("Sgi", "Sgi{sgi}", "Sgi{sgi}", "\x01\xda");
    TestTranslator sgiRaw("SgiRaw", "SgiRaw{}", "SgiRaw{}", "\x01\xda");
    TestTranslator reads("Reads", "Reads{rds}", "", nullptr);

    TempFile sgiFile("\x01\xda rest of an sgi file");
    // "reads" is asked first and reads three bytes; SgiRaw still sees the magic at offset 0
    // and, registered after Sgi, answers first.
    EXPECT_EQ(ZuxImageTranslator::findReader(sgiFile.name(), 1), &sgiRaw);
    EXPECT_EQ(reads.headerCalls, 1);
    EXPECT_EQ(sgi.headerCalls, 0);
    // Writers are never chosen by the contents.
    EXPECT_EQ(ZuxImageTranslator::findWriter(sgiFile.name(), 1), nullptr);
    EXPECT_EQ(reads.headerCalls, 1);

    // Nothing recognises the file, or it cannot be opened: no translator.
    TempFile other("plain text");
    EXPECT_EQ(ZuxImageTranslator::findReader(other.name(), 1), nullptr);
    EXPECT_EQ(sgi.headerCalls, 1);
    EXPECT_EQ(ZuxImageTranslator::findReader(ZuiName("/no/such/file"), 1), nullptr);
    EXPECT_EQ(sgi.headerCalls, 1);
    // A claimed suffix is not second-guessed by the contents.
    TempFile named("\x01\xda", ".rds");
    EXPECT_EQ(ZuxImageTranslator::findReader(named.name(), 1), &reads);
}

TEST(TranslatorRegistry, ScriptsFindTheFormatLists) {
    TestDir dir;
    const std::string path = dir / "lists.orv";
    std::ofstream(path) << "curve string r = xfxRFormatList();\n"
                           "curve string w = xfxWFormatList();\n";
    TestTranslator tiff("Tiff", "Tiff{tif;tiff}", "Tiff{tif;tiff}");
    MessageCapture m;
    ZuiScript* doc = new ZuiScript;
    doc->loadScript(ZuiName(path.c_str()), 0);
    doc->buildBody();
    ZuiPlug* r = doc->getPlug("r");
    ZuiPlug* w = doc->getPlug("w");
    ASSERT_TRUE(r && w) << m.text();
    EXPECT_STREQ(r->asString().text(), xfxRFormatList());
    EXPECT_STREQ(w->asString().text(), xfxWFormatList());
    EXPECT_NE(std::string(w->asString().text()).find("|Tiff{tif;tiff}|"), std::string::npos);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete doc;
}
