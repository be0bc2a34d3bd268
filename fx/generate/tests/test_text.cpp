// Text: the identity, the substitution of directives, timecodes, fonts, and the drawing,
// which equals an XGLRender of the same calls.
#include "ZuiFontLoader.h"
#include "ZuiText.h"
#include "font_packages.h"
#include "script_kit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// Checks a node that draws text, and one that lays such text over an image, through small scripts
// loaded into a shared document. The make helper loads one Text statement and hands back its node;
// the tests then set fields, expand strings with substituteStdVar, or pull frames and compare them
// value by value with frames from other nodes. The identity carries the text after expansion, so
// reading it shows what the node would draw. SetUp must have pointed the font search at the DejaVu
// folder before a statement names a font, and TearDown undoes that for whatever runs next in the
// process.
class TextNode : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        const std::string folder = dejavuSansFolder();
        // A fatal failure here makes gtest skip the test body, but TearDown still runs, so it has
        // to cope with a variable that was not set.
        ASSERT_FALSE(folder.empty()) << "fonts-dejavu-core is not installed";
        setenv("ZU_FONT_PATH", folder.c_str(), 1);
        // The reset comes after setenv, so that a search path taken from the earlier environment
        // is not used for this test.
        ZuiFontLoader::resetFontPath();
    }
    void TearDown() override {
        unsetenv("ZU_FONT_PATH");
        ZuiFontLoader::resetFontPath();
        ScriptFxTest::TearDown();
    }
    // Answers null when the name has no output or its owner is not a ZuiText, so callers assert on
    // the result before using it. The arguments are script source: quotes and backslashes need
    // escaping once for C++ and once more for the script.
    ZuiText* make(const std::string& args, const char* name = "T") {
        load(doc, std::string(name) + " = Text(" + args + ");\n");
        ZuiIPlug* o = outOf(doc, name);
        return o ? dynamic_cast<ZuiText*>(o->getOwner()) : nullptr;
    }
    static std::string id(ZuiText* t) { return t->getPublicOut()->getCacheId().expand().text(); }
};

TEST_F(TextNode, TheIdentity) {
    ZuiText* t = make("\"640\", \"480\", \"1\", \"A\", \"DejaVu Sans\"");
    ASSERT_NE(t, nullptr);
    // Only five arguments were given, so the rest are defaults. The position defaults to the
    // middle of the frame: 640 x 480 gives 320,240.
    EXPECT_EQ(id(t), "Text(640,480,1,\"A\",\"DejaVu Sans\",100,100,1,0,1,320,240,0,9,1,1,1,1,0,0,0,45)");
    t->getFieldOfView()->set(200.0f);
    // The field of view is the last item of the identity. It is held below a half turn, so 200
    // appears as 179.
    EXPECT_NE(id(t).find(",179)"), std::string::npos);
    // The same text at another frame keeps its identity.
    const std::string before = id(t);
    t->getResult()->time()->set(12.0f);
    // "A" has no directive that depends on the frame, so moving to frame 12 leaves the identity
    // alone and a result made for one frame can serve another.
    EXPECT_EQ(id(t), before);
    // A base name is replaced by the font's own name.
    ZuiText* b = make("\"64\", \"48\", \"1\", \"A\", \"dejavusans\"", "B");
    // Called for its effect, with the string dropped: working out the identity looks the font up,
    // and the next line reads the name left in the field.
    id(b);
    EXPECT_STREQ(b->getFont()->asString().text(), "DejaVu Sans");
}

// Covers the edges of the syntax. A doubled % or { stands for one, an unknown directive or a
// closing brace with no opening one stays as typed, and a brace that is never closed is dropped
// while the text after it is kept, so "ab{1+" gives "ab1+". In a closed field the result replaces
// the braces: 1/2 gives 0.5, not an integer 0, and a string result loses its quotes.
TEST_F(TextNode, Substitution) {
    ZuiText* t = make("\"64\", \"48\", \"1\", \"\", \"DejaVu Sans\"");
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"100%% {{x", "100% {x"}, {"a%q b", "a%q b"}, {"end%", "end%"},
                 {"ab{1+", "ab1+"},          {"a}b", "a}b"},     {"{1+2}", "3"},
                 {"{1/2}", "0.5"},           {"<{\"xy\"}>", "<xy>"}};
    for (const Case& c : cases) EXPECT_STREQ(t->substituteStdVar(ZuiName(c.in)).text(), c.out) << c.in;
    t->getPublicOut()->time()->set(7.9f);
    // The frame is cut down, not rounded: 7.9 gives 7, and %F pads it with zeros to four digits.
    EXPECT_STREQ(t->substituteStdVar(ZuiName("%f %F")).text(), "7 0007");
    setenv("USER", "sMITH", 1);
    // The first letter is raised and the others lowered, whatever case the variable has.
    EXPECT_STREQ(t->substituteStdVar(ZuiName("%U")).text(), "Smith");
    unsetenv("USER");
    // Without the variable the directive expands to nothing, and the brackets around it show that
    // no other text slips in.
    EXPECT_STREQ(t->substituteStdVar(ZuiName("[%U]")).text(), "[]");
}

// Without hours the text is seconds and frames: 47 at 24 per second is 1 second and 23 frames,
// "01:23". With hours, 1800 at 24 is 75 seconds, "00:01:15:00". Drop counting skips two frame
// numbers each minute except every tenth, so frame 1800 at 30 reads 00:01:00:02, and frame 17982,
// which is 18000 less 9 times 2, reads exactly ten minutes. Hours run on past 24. A fraction shows
// two decimals, but 3.999 rounds to a whole 4 and shows none. A rate of 0 counts as 1, so 5 gives
// "05:00".
TEST_F(TextNode, Timecodes) {
    struct Case {
        float t;
        int rate;
        bool hours, drop;
        const char* text;
    } cases[] = {{-3.5f, 25, false, false, "-00:03.50"}, {1800, 24, true, false, "00:01:15:00"},
                 {47, 24, false, false, "01:23"},         {1800, 30, true, true, "00:01:00:02"},
                 {17982, 30, true, true, "00:10:00:00"},  {24 * 3600 * 25, 24, false, false, "25:00:00:00"},
                 {3.999f, 24, false, false, "00:04"},     {5, 0, false, false, "05:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(ZuiText::timecodeText(c.t, c.rate, c.hours, c.drop), c.text) << c.t;
}

TEST_F(TextNode, AnUnknownFontIsReported) {
    // The capture is set up before the node is made, so it catches the message whether loading or
    // evaluating raises it.
    MessageCapture m;
    ZuiText* t = make("\"64\", \"48\", \"1\", \"A\", \"Nope\"");
    ASSERT_NE(t, nullptr);
    // With no usable font the node does not fail outright: it declares no active channels, and the
    // fault is flagged on the font field.
    EXPECT_EQ(t->getPublicOut()->getActive(), 0);
    EXPECT_NE(m.text().find("unknown font Nope"), std::string::npos) << m.text();
    EXPECT_TRUE(t->getFont()->hasError());
    t->getFont()->set(ZuiName("DejaVu Sans"));
    EXPECT_EQ(t->getPublicOut()->getActive(), 5);
    // Naming a known font is enough to recover. The active channels are asked for first, since
    // that evaluation looks the new font up and the flag is read after it.
    EXPECT_FALSE(t->getFont()->hasError());
}

// The XGLRender script spells out the calls expected of Text, so a change to their order or values
// in either place shows up as a differing pixel.
TEST_F(TextNode, TheDrawingEqualsThoseCallsFromAnXGLRender) {
    for (const char* bytes : {"1", "2", "4"}) {
        SCOPED_TRACE(bytes);
        ZuiText* t = make(std::string("\"96\", \"48\", \"") + bytes +
                          "\", \"Hi\\nyo\", \"DejaVu Sans\", \"20\", \"18\", \"1.2\", \"30\", \"30\", "
                          "\"0\", \"2\", \"3\", \"1\", \"0.5\", \"0.25\", \"1\", \"10\", \"5\", \"15\", "
                          "\"45\", \"0\", \"1\"");
        ASSERT_NE(t, nullptr);
        // The arguments 10, 5 and 15 are the turns about x, y and z, but the calls go x, z, y, and
        // before the translation; turns do not commute, so another order gives another image. The
        // alignments 2 and 3 become the single value 17. The xglString text sits in a string
        // inside a string, which is why its newline has one more level of escaping than the one
        // given to Text.
        load(doc, std::string("X = XGLRender(\"96\", \"48\", \"") + bytes +
                      "\", \"xglFont(\\\"DejaVu Sans\\\", 20, 18); xglFontAlignment(17); "
                      "xglFontLeading(1.2); xglFontKerning(0); xglFontQuality(1); "
                      "xglRotatef(10, 1, 0, 0); xglRotatef(15, 0, 0, 1); xglRotatef(5, 0, 1, 0); "
                      "xglTranslatef(30, 30, 0); xglMatrixMode(1); xglPerspective(45, 1, 0, 0, 96, 48); "
                      "xglColor4f(1, 0.5, 0.25, 1); xglString(\\\"Hi\\\\nyo\\\")\");\n"
                      "T = Text(\"96\", \"48\", \"" + bytes +
                      "\", \"Hi\\nyo\", \"DejaVu Sans\", \"20\", \"18\", \"1.2\", \"30\", \"30\", "
                      "\"0\", \"2\", \"3\", \"1\", \"0.5\", \"0.25\", \"1\", \"10\", \"5\", \"15\", "
                      "\"45\", \"0\", \"1\");\n");
        ZuiIPlug* x = outOf(doc, "X");
        ZuiIPlug* tt = outOf(doc, "T");
        ASSERT_NE(x, nullptr);
        ASSERT_NE(tt, nullptr);
        PulledFrame a = pullFrame(tt), b = pullFrame(x);
        // Fatal, because the loop below indexes both frames with the size of the first.
        ASSERT_EQ(a.v.size(), b.v.size());
        double sum = 0;
        for (size_t i = 0; i < a.v.size(); i++) {
            // Exact equality, floats included, and fatal so that the first difference ends the
            // test rather than printing one failure for every value.
            ASSERT_EQ(a.v[i], b.v[i]) << i;
            sum += a.v[i];
        }
        // Two blank frames would also be equal, so this makes sure something was drawn.
        EXPECT_GT(sum, 10);
    }
}

TEST_F(TextNode, SavedStatementsReload) {
    // The string holds what saving could damage: quotes, a backslash, a newline, and a directive
    // that must be saved as %f and not as the frame number.
    ZuiText* t = make("\"64\", \"48\", \"1\", \"say \\\"hi\\\" \\\\ %f\\nnext\", \"DejaVu Sans\"");
    ASSERT_NE(t, nullptr);
    const ZuiName before = t->getPublicOut()->getCacheId();
    const std::string text = save(doc);
    // Compares the identity after reloading with the one taken before saving, so a lost or doubled
    // escape would show.
    expectReloads(text, {"T"}, {before});
}

} // namespace

#include "ZuiAddText.h"
#include "ZuiOver.h"
#include "ZuiTimeX.h"

namespace {

TEST_F(TextNode, AddTextLaysTheTextOverItsInput) {
    load(doc, "G = KitGen(\"48\", \"24\", \"2\", \"15\");\n"
              "A = AddText(G, \"Hi\", \"DejaVu Sans\", \"20\", \"20\");\n");
    ZuiIPlug* a = outOf(doc, "A");
    ZuiIPlug* g = outOf(doc, "G");
    ASSERT_NE(a, nullptr);
    ZuiAddText* node = dynamic_cast<ZuiAddText*>(a->getOwner());
    ASSERT_NE(node, nullptr);
    ZuiText* inner = node->getInnerText();
    // Size and depth come from the input G, and the inner Text is given the same ones, since
    // AddText takes no such arguments.
    EXPECT_EQ(a->getWidth(), 48);
    EXPECT_EQ(a->getHeight(), 24);
    EXPECT_EQ(a->getBytes(), 2);
    EXPECT_EQ(inner->getPublicOut()->getWidth(), 48);
    EXPECT_EQ(inner->getPublicOut()->getBytes(), 2);
    // AddText adds no name of its own: its identity is that of the inner Over.
    EXPECT_EQ(a->getCacheId(), node->getInnerOver()->getOut()->getCacheId());
    // Each parameter drives the inner Text.
    node->getRed()->set(0.25f);
    // The value is set on the outer node and read on the inner one, which shows the link is live
    // and not just a copy made at creation.
    EXPECT_EQ(inner->getRed()->asFloat(), 0.25f);
    node->getFieldOfView()->set(30.0f);
    EXPECT_EQ(inner->getFieldOfView()->asFloat(), 30.0f);
    // Over: the text where it is drawn, the input elsewhere.
    PulledFrame over = pullFrame(a), in = pullFrame(g), text = pullFrame(inner->getPublicOut());
    int drawn = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 48; x++) {
            const double ta = text.at(x, y, 0);
            // Only the two plain cases are checked. Values between 0 and 1, at the edges of the
            // letters, mix text and input and match neither branch.
            if (ta == 0) {
                EXPECT_EQ(over.at(x, y, 3), in.at(x, y, 3)) << x << "," << y;
            } else if (ta == 1) {
                drawn++;
                EXPECT_EQ(over.at(x, y, 3), text.at(x, y, 3));
            }
        }
    // Without this the test could pass with no fully covered pixel compared.
    EXPECT_GT(drawn, 20);
    // Saved as one statement; the inner nodes are made again on load.
    const std::string saved = save(doc);
    // The sizes were loaded as quoted strings and are saved as plain numbers.
    EXPECT_NE(squeezed(saved).find(squeezed("A = AddText(G, \"Hi\", \"DejaVu Sans\", 20, 20,")),
              std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("Over("), std::string::npos);
    EXPECT_EQ(saved.find("IRetime("), std::string::npos);
    expectReloads(saved, {"A"}, {a->getCacheId()});
}

} // namespace

namespace {

// Drawn pixels (alpha above zero) of a frame.
int coveredPixelsOfText(const PulledFrame& f) {
    int n = 0;
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) n += f.at(x, y, 3) > 0;
    return n;
}

TEST_F(TextNode, AddTextTakesTheFrameRangeOfItsInput) {
    load(doc, "G = KitGen(\"48\", \"24\", \"1\", \"15\");\n"
              "R = TimeX(G, \"time\", \"10\", \"21\");\n"
              "A = AddText(R, \"Hi\", \"DejaVu Sans\", \"20\", \"20\");\n"
              "B = AddText(G, \"Hi\", \"DejaVu Sans\", \"20\", \"20\");\n"
              "C = AddText(Color(\"48\", \"24\", \"1\"), \"Hi\", \"DejaVu Sans\", \"20\", \"20\");\n");
    ZuiIPlug* a = outOf(doc, "A");
    ASSERT_NE(a, nullptr);
    ZuiIPlug* text = dynamic_cast<ZuiAddText*>(a->getOwner())->getInnerText()->getPublicOut();
    // The input's in and out points, 10 and 21, reach the inner Text through AddText. The end is
    // exclusive: frame 20 is drawn and 21 is not.
    EXPECT_EQ(text->getTimeRange(), ZuiTimeRange(10, 21));
    // Drawn at every frame of the range, from its first to its last; nothing outside it.
    struct Case {
        float time;
        bool drawn;
    } cases[] = {{10, true}, {15, true}, {20, true}, {9, false}, {21, false}};
    for (const Case& c : cases) {
        a->time()->set(c.time);
        // The time is set on AddText's output, so this checks that it reaches the inner Text
        // before the channels are asked for.
        EXPECT_EQ(text->getTime(), c.time);
        if (c.drawn) {
            EXPECT_NE(text->getActive(), 0) << c.time;
            EXPECT_GT(coveredPixelsOfText(pullFrame(text)), 20) << c.time;
        } else {
            EXPECT_EQ(text->getActive(), 0) << c.time;
        }
    }
    // The range follows the input's when that changes.
    dynamic_cast<ZuiTimeX*>(outOf(doc, "R")->getOwner())->getNewOutPoint()->set(31.0f);
    // The Text was not touched here: only the out point of the TimeX upstream moved from 21 to 31.
    EXPECT_EQ(text->getTimeRange(), ZuiTimeRange(10, 31));
    // An input open at both ends (C) or without a range of its own (B): the text is drawn
    // at any frame.
    for (const char* name : {"B", "C"}) {
        ZuiIPlug* out = outOf(doc, name);
        ASSERT_NE(out, nullptr);
        ZuiIPlug* open = dynamic_cast<ZuiAddText*>(out->getOwner())->getInnerText()->getPublicOut();
        // A default ZuiTimeRange stands for no limits, which the far frames below confirm.
        EXPECT_EQ(open->getTimeRange(), ZuiTimeRange()) << name;
        for (float t : {-5000.0f, 0.0f, 1e6f}) {
            out->time()->set(t);
            EXPECT_NE(open->getActive(), 0) << name << " " << t;
            EXPECT_GT(coveredPixelsOfText(pullFrame(open)), 20) << name << " " << t;
        }
    }
}

} // namespace

namespace {

// Has the signature of time() so it can take its place: the result is returned and also stored
// when the pointer is not null.
time_t textNodeFixedClock(time_t* t) {
    const time_t at = 1772719629; // Thursday 5 March 2026, 14:07:09 UTC
    if (t) *t = at;
    return at;
}

TEST_F(TextNode, TheDateAndHostDirectives) {
    ZuiText* t = make("\"64\", \"48\", \"1\", \"\", \"DejaVu Sans\"");
    ASSERT_NE(t, nullptr);
    const char* zone = getenv("TZ");
    // Copied because setenv below may invalidate the pointer getenv gave. Afterwards zone is only
    // tested for null, which tells an unset variable from an empty one.
    const std::string savedZone = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    // The C library rereads TZ here. Without a fixed zone the expected day could be off by one on
    // a machine far from UTC.
    tzset();
    ZuiScript::setClock(textNodeFixedClock);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"%c|%C", "20|20"}, {"%d", "05"},    {"%D", "Thu"},    {"%E", "Thursday"},
                 {"%m", "03"},       {"%M", "Mar"},   {"%N", "March"},  {"%x|%X", "03/05/26|03/05/26"},
                 {"%y", "26"},       {"%Y", "2026"},  {"%Y-%m-%d", "2026-03-05"}};
    // Not fatal on purpose: an ASSERT would leave the function and skip the lines that put the
    // clock and the zone back.
    for (const Case& c : cases) EXPECT_STREQ(t->substituteStdVar(ZuiName(c.in)).text(), c.out) << c.in;
    ZuiScript::setClock(nullptr);
    if (zone) {
        setenv("TZ", savedZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();

    // The host name with its first letter in upper case and the rest in lower case.
    char host[256] = {0};
    // One byte is held back so the zeroed array stays terminated even if a long name is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    std::string expected = host;
    for (size_t i = 0; i < expected.size(); i++)
        expected[i] = char(i ? std::tolower(static_cast<unsigned char>(expected[i]))
                             : std::toupper(static_cast<unsigned char>(expected[i])));
    EXPECT_EQ(std::string(t->substituteStdVar(ZuiName("<%H>")).text()), "<" + expected + ">");
}

TEST_F(TextNode, ExpressionFields) {
    load(doc, "G = KitGen(\"48\", \"24\", \"1\", \"15\");\n"
              "U = Text(\"64\", \"48\", \"1\", \"\", \"DejaVu Sans\", \"33\");\n"
              "T = Text(\"64\", \"48\", \"1\", \"\", \"DejaVu Sans\");\n");
    ZuiIPlug* out = outOf(doc, "T");
    ASSERT_NE(out, nullptr);
    ZuiText* t = dynamic_cast<ZuiText*>(out->getOwner());
    // Plug references by their value type; other types and failing fields add nothing, flag
    // the text and leave the rest of it expanded.
    struct Case {
        const char* in;
        const char* out;
        bool flagged;
        const char* message;
    } cases[] = {
        {"{U.xFontScale}", "33", false, ""},
        {"{U.xAlign}/{U.Out.width}", "2/64", false, ""},
        {"<{U.font}>", "<DejaVu Sans>", false, ""},
        {"a{G}b", "ab", true, "T.text unable to display value of type image\n"},
        {"a{(int*)0}b", "ab", true, "T.text unable to display value of type pointer to int\n"},
        {"a{nosuch}b{1+2}", "ab3", true, "unknown variable nosuch"},
        {"a{1+}b", "ab", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The flag stays set after a failing field, so it is cleared before each case; otherwise a
        // good field following a bad one would seem flagged.
        t->getText()->setError(0);
        MessageCapture m;
        // The expansion runs first, since the flag and the messages checked below are its side
        // effects. In "a{nosuch}b{1+2}" the bad field yields nothing and the later one still gives
        // 3.
        EXPECT_STREQ(t->substituteStdVar(ZuiName(c.in)).text(), c.out);
        EXPECT_EQ(t->getText()->hasError(), c.flagged);
        if (c.flagged) {
            EXPECT_NE(m.text().find(c.message), std::string::npos) << m.text();
        } else {
            EXPECT_EQ(m.text(), "");
        }
    }
    // The image follows the plug a field names.
    t->getText()->set(ZuiName("size {U.xFontScale}"));
    // The identity holds the expanded value, not the field as written, so a change in U makes a
    // new identity for T.
    EXPECT_NE(id(t).find("\"size 33\""), std::string::npos) << id(t);
    dynamic_cast<ZuiText*>(outOf(doc, "U")->getOwner())->getXFontScale()->set(40.0f);
    // Only U was changed, from 33 to 40; T's own text field still names the plug.
    EXPECT_NE(id(t).find("\"size 40\""), std::string::npos) << id(t);
}

} // namespace
