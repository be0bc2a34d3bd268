// The operator bases: image-plug lookups, the narrowing of requests to the domain of
// definition, controls from surplus arguments, the transform plug, the request protocol as
// one-input operators follow it (in place, completing missing channels, failures passed
// down), identity texts, the cache-owning bases, and group operators with their black inputs
// and muted outputs.
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiFanOut.h"
#include "ZuiFx.h"
#include "ZuiGrpFx.h"
#include "ZuiICache.h"
#include "capture.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

namespace {

using P = ZuiPlug;

// Has nothing of its own beyond FxTest; it names the suite, and Groups further down extends its
// SetUp with what group operators need.
class Fx : public FxTest {};

// Checks two things about class names: the parent registered for a name, looked up by text, and
// the name a node reports through its base pointer.
TEST_F(Fx, ClassNames) {
    struct Case {
        const char* cls;
        const char* parent;
    } const cases[] = {
        // clang-format off
        {"ZuiFx", "ZuiNode"},
        {"ZuiMonadic", "ZuiFx"},
        {"ZuiCFx", "ZuiFx"},
        {"ZuiCMonadic", "ZuiMonadic"},
        {"ZuiICache", "ZuiMonadic"},
        {"ZuiFanOut", "ZuiNode"},
    }; // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(ZuiClassName::findParent(ZuiName(c.cls)), ZuiName(c.parent)) << c.cls;
    // Held as ZuiNode pointers on purpose: instantiate() and className() then have to find the
    // real class through the base.
    ZuiNode* made[] = {make<ZuiFx>(), make<ZuiMonadic>(), make<ZuiCFx>(), make<ZuiCMonadic>()};
    for (ZuiNode* n : made) {
        // A class that inherited its base's instantiate() would hand back a node of the base
        // class, and the names would differ here.
        ZuiNode* copy = n->instantiate();
        EXPECT_EQ(copy->className(), n->className());
        delete copy;
    }
}

// getInput(n) counts the public image inputs and getOutput() finds the public result, whatever
// private plugs lie between them.
TEST_F(Fx, ImagePlugLookups) {
    TestCInvert* op = make<TestCInvert>();
    // _scIn is added between In and Matte, so a lookup that counted private inputs too would
    // answer it for index 1 and Matte for index 2.
    ZuiIPlug* scIn = new ZuiIPlug(ZuiName("_scIn"), P::Input);
    op->addPlug(scIn, 1);
    ZuiIPlug* matte = new ZuiIPlug(ZuiName("Matte"), P::Input);
    op->addPlug(matte);
    EXPECT_EQ(op->getInput(0), op->getIn());
    EXPECT_EQ(op->getInput(1), matte) << "the private input is passed over";
    EXPECT_EQ(op->getInput(2), nullptr);
    EXPECT_EQ(op->getOutput(), op->getOut()) << "never the private _cacheOut";
    // An operator that owns a cache has two image outputs: getResult() is where it computes,
    // getOut() is where consumers read what comes through the cache.
    EXPECT_NE(op->getResult(), op->getOut());
    EXPECT_EQ(op->getResult()->getName(), ZuiName("_cacheOut"));
    EXPECT_TRUE(op->getResult()->getFlag(P::Hidden));
    EXPECT_TRUE(op->getSettings()->getFlag(P::Hidden));
}

// -----------------------------------------------------------------------------------------
// Narrowing a request

TEST_F(Fx, OutBuffersNarrowedToTheDomainOfDefinition) {
    // Skips count channel values for colour and pixels for depth. Take "columns left and right":
    // of 100 columns the domain keeps 20 to 60, so the width is 40. The 60 columns left out add 60
    // * 4 = 240 to the colour skip and 60 to the depth skip, and both pointers move on by 20
    // pixels. In "a strip lower down", rows 30 to 70 meet a domain ending at 50: 20 rows stay, and
    // the pointers do not move.
    struct Case {
        const char* what;
        int clip;
        ZuiIRect roi, dod;
        int firstRow, rows;
        int answer, width, colorSkipAdded, depthSkipAdded, firstRowAfter, rowsAfter;
        int rowsAdvanced, pixelsAdvanced;
    } const cases[] = {
        {"rows above and below",
         1,
         {0, 0, 100, 100},
         {0, 10, 100, 50},
         0,
         100,
         0,
         100,
         0,
         0,
         10,
         40,
         10,
         0},
        {"columns left and right",
         1,
         {0, 0, 100, 100},
         {20, 0, 60, 100},
         0,
         100,
         0,
         40,
         240,
         60,
         0,
         100,
         0,
         20},
        {"a strip lower down",
         1,
         {0, 0, 100, 100},
         {0, 10, 100, 50},
         30,
         40,
         0,
         100,
         0,
         0,
         30,
         20,
         0,
         0},
        {"domain right of the region",
         1,
         {0, 0, 100, 100},
         {150, 0, 200, 100},
         0,
         10,
         -1,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"rows outside the domain",
         1,
         {0, 0, 100, 100},
         {0, 60, 100, 90},
         0,
         50,
         -1,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"no clip", 0, {0, 0, 100, 100}, {20, 10, 60, 50}, 0, 100, 0, 100, 0, 0, 0, 100, 0, 0},
    };
    ZuiFx* fx = make<ZuiFx>();
    ZuiIPlug* out = fx->getOut();
    // The expected skips are the same at the three depths because they count values, not bytes;
    // the pointer check is where the depth comes in.
    for (int bytes : {1, 2, 4}) {
        for (const Case& c : cases) {
            // A skip other than 0 makes a colour row 100 * 4 + 3 = 403 values long, so an advance
            // worked out from the width alone would miss the expected address.
            const int skip = 3;
            std::vector<unsigned char> color(size_t((100 * 4 + skip) * 100 * bytes));
            std::vector<float> depth(size_t((100 + skip) * 100));
            ZuiIBuf req;
            req.colorPtr = color.data();
            req.depthPtr = depth.data();
            req.colorSkip = skip;
            req.depthSkip = skip;
            req.firstRow = c.firstRow;
            req.rowCount = c.rows;
            // The plugs are given the addresses of these copies, so the copies have to live until
            // getOutBuffers has returned.
            ZuiIRect roi = c.roi, dod = c.dod;
            out->iBuf()->set(&req);
            out->roi()->set(&roi);
            out->dod()->set(&dod);
            out->bytes()->set(bytes);
            ZuiIBuf b;
            // Starting at -1, a value that no case expects, shows up an output that was not
            // written.
            int width = -1, gotBytes = -1;
            const int r = fx->getOutBuffers(out, b, width, gotBytes, c.clip);
            EXPECT_EQ(r, c.answer) << c.what;
            // Checked before the refusals are skipped: the depth is reported even when the answer
            // is -1.
            EXPECT_EQ(gotBytes, bytes);
            // After a refusal the width and the buffer are not looked at; the zeros in those table
            // rows are fillers.
            if (r < 0) continue;
            EXPECT_EQ(width, c.width) << c.what;
            EXPECT_EQ(b.colorSkip, skip + c.colorSkipAdded) << c.what;
            EXPECT_EQ(b.depthSkip, skip + c.depthSkipAdded) << c.what;
            EXPECT_EQ(b.firstRow, c.firstRowAfter) << c.what;
            EXPECT_EQ(b.rowCount, c.rowsAfter) << c.what;
            // In bytes, since the colour pointers are compared as bytes. At 2 bytes a row is 403 *
            // 2 = 806, so "rows above and below" expects an advance of 8060, and "columns left and
            // right" one of 4 * 2 * 20 = 160.
            const ptrdiff_t colorRow = (100 * 4 + skip) * bytes;
            EXPECT_EQ(static_cast<unsigned char*>(b.colorPtr) - color.data(),
                      colorRow * c.rowsAdvanced + 4 * bytes * c.pixelsAdvanced)
                << c.what << " at " << bytes << " bytes";
            // Depth is one float per pixel at any colour depth, so this difference counts floats
            // and has no factor for the bytes.
            EXPECT_EQ(b.depthPtr - depth.data(), (100 + skip) * c.rowsAdvanced + c.pixelsAdvanced)
                << c.what;
        }
    }
    // Nothing to fill.
    ZuiIBuf empty;
    // The request has rows but no colour or depth memory. It is passed with clip 0, so the -1
    // cannot come from the narrowing.
    empty.rowCount = 5;
    ZuiIRect roi(0, 0, 10, 10);
    out->iBuf()->set(&empty);
    out->roi()->set(&roi);
    ZuiIBuf b;
    int width, bytes;
    EXPECT_EQ(fx->getOutBuffers(out, b, width, bytes, 0), -1) << "no memory";
}

// -----------------------------------------------------------------------------------------
// Controls and the transform plug

TEST_F(Fx, ControlsTakeThePendingTextsInOrder) {
    ZuiFx* fx = make<ZuiFx>();
    TestNode* writer = make<TestNode>("Writer");
    ZuiPlug* a = writer->add("quality", P::IntType);
    ZuiPlug* b = writer->add("offset", P::IntType);
    ZuiPlug* c = writer->add("level", P::IntType);
    // Two texts are queued for three controls. A value other than 0 shows that the third plug is
    // left alone rather than reset.
    c->set(7);
    fx->addSetting("2");
    fx->addSetting(": a+1");
    ZuiPlug* ca = fx->addControl(a);
    ZuiPlug* cb = fx->addControl(b);
    ZuiPlug* cc = fx->addControl(c);
    ASSERT_TRUE(ca && cb && cc);
    EXPECT_EQ(ca->getName(), ZuiName("quality"));
    EXPECT_EQ(ca->getOwner(), fx);
    EXPECT_EQ(ca->getIO(), P::Input);
    EXPECT_FALSE(ca->getFlag(P::Hidden));
    EXPECT_TRUE(ca->getFlag(P::Forward) && ca->getFlag(P::Control));
    EXPECT_EQ(ca->getInput(), a);
    // The text lands on the writer's plug, behind the control, and is kept there as an expression;
    // the value 2 is worked out from it.
    EXPECT_EQ(a->asExpr(), ZuiName("2"));
    EXPECT_EQ(a->asInt(), 2);
    EXPECT_EQ(b->asExpr(), ZuiName("a+1")) << "the colon and blank removed";
    EXPECT_EQ(c->asInt(), 7) << "no text left: the value stays";
    // Texts are used up as controls take them, so a later addControl does not see them again.
    EXPECT_EQ(fx->getSettingTexts().getCount(), 0u);
    // Writing a control writes the plug it stands for.
    ca->set(5);
    EXPECT_EQ(a->asInt(), 5);

    // A string control takes its text as it is; a missing text sets 0.
    ZuiPlug* s = writer->add("name", P::StringType);
    ZuiPlug* n = writer->add("count", P::IntType);
    n->set(9);
    fx->addSetting("  shot 12.tif");
    // A null text still takes its place in the queue and writes 0, so "count" goes from 9 to 0.
    // That differs from an empty queue, which left "level" at 7.
    fx->addSetting(nullptr);
    fx->addControl(s);
    fx->addControl(n);
    // The leading blanks survive: the trimming seen with ": a+1" is not applied to strings.
    EXPECT_EQ(s->asString(), ZuiName("  shot 12.tif"));
    EXPECT_EQ(n->asInt(), 0);

    // addControls passes over connected, compound and private plugs.
    ZuiPlug* connected = writer->add("connected", P::IntType);
    connected->connect(c);
    ZuiPlug* hidden = writer->add("hidden", P::IntType, P::Input, 1);
    ZuiPlug* free1 = writer->add("free", P::IntType);
    ZuiPArray<ZuiPlug> list;
    // Four candidates, of which one qualifies: "connected" already has an input, "hidden" is
    // private, and the image output is a compound plug.
    for (ZuiPlug* p : {connected, hidden, free1, static_cast<ZuiPlug*>(fx->getOut())})
        list.append(p);
    fx->addControls(list);
    // Five controls were added one by one (quality, offset, level, name, count), and "free" makes
    // six. The count also shows that "connected" was passed over, which is not checked by name.
    EXPECT_EQ(fx->getControls().getCount(), 6u);
    EXPECT_NE(fx->getPlug(ZuiName("free")), nullptr);
    EXPECT_EQ(fx->getPlug(ZuiName("hidden")), nullptr);

    const int plugs = fx->getNbPlugs();
    // Queued with no control to take it, so that deleteControls can be seen to empty the queue as
    // well.
    fx->addSetting("1");
    fx->deleteControls();
    // Controls are plugs of the operator itself, so its plug count falls by the six that were
    // made.
    EXPECT_EQ(fx->getNbPlugs(), plugs - 6);
    EXPECT_EQ(fx->getControls().getCount(), 0u);
    EXPECT_EQ(fx->getSettingTexts().getCount(), 0u);
    EXPECT_EQ(a->asInt(), 5) << "the plugs themselves stay";
}

// -----------------------------------------------------------------------------------------
// Script functions made from plug tables

// A two-image operator whose table mixes every kind of row: the script function takes the
// public image rows as images and the other public rows as texts, both in table order, and
// nothing of the hidden rows and outputs.
#define TEST_MIXED_PLUGS(P)                                                                        \
    P(Gain, "gain", Float, "1", Id)                                                                \
    P(Scratch, "_scratch", Int, "0", Hidden | Id)                                                  \
    P(Matte, "Matte", Image, nullptr, 0)                                                           \
    P(Mode, "mode", String, "add", 0)                                                              \
    P(Side, "_side", Image, nullptr, Output | Hidden)                                              \
    P(Count, "count", Int, "3", 0)

// In and Out come from ZuiMonadic; the table adds its own rows after them. The getters used below,
// such as getGain and getMatte, come with the table, while the plugs are made by addPlugs in the
// constructor.
class TestMixed : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(TEST_MIXED_PLUGS)
    TestMixed() { addPlugs(); }
};

// The same rows without images, on the bare base: a generator's function.
#define TEST_GEN_ROWS_PLUGS(P)                                                                     \
    P(Size, "size", Int, "8", 0)                                                                   \
    P(Hint, "_hint", String, "", Hidden)                                                           \
    P(Label, "label", String, "none", 0)

// Built on ZuiFx, which brings no In, so its script function has no image parameter.
class TestGenRows : public ZuiFx {
public:
    ZUI_PLUG_TABLE(TEST_GEN_ROWS_PLUGS)
    TestGenRows() { addPlugs(); }
};

// A float and a text argument, for the digits of the identity.
#define TEST_GAIN_ROWS_PLUGS(P)                                                                    \
    P(Gain, "gain", Float, "1", Id)                                                                \
    P(Label, "label", String, "none", 0)

// Has no script function: the tests make the node directly and set its gain by text.
class TestGainRows : public ZuiFx {
public:
    ZUI_PLUG_TABLE(TEST_GAIN_ROWS_PLUGS)
    TestGainRows() { addPlugs(); }
};

// The inherited table is named before the class's own, which puts In ahead of Matte in the
// parameter list. The declaration and the definition have to list the tables in the same order.
ZUI_CREATOR_DECL(TestMixedFn, ZUI_MONADIC_PLUGS, TEST_MIXED_PLUGS);
// The two creator macros differ in what a null text means: this one writes the literal 0, the one
// for TestGenRows leaves the default of the table.
ZUI_CREATOR(TestMixedFn, TestMixed, ZUI_MONADIC_PLUGS, TEST_MIXED_PLUGS)
ZUI_CREATOR_KEEPING_DEFAULTS(TestGenRowsFn, TestGenRows, TEST_GEN_ROWS_PLUGS)

static_assert(std::is_same_v<decltype(&TestMixedFn), ZuiIPlug* (*)(ZuiPlug*, ZuiPlug*, const char*,
                                                                   const char*, const char*)>,
              "images In and Matte, then the texts of gain, mode and count");
// Of the three rows, _hint is hidden and gives no parameter, which leaves two texts.
static_assert(std::is_same_v<decltype(&TestGenRowsFn), ZuiIPlug* (*)(const char*, const char*)>,
              "the texts of size and label");

// Calls the generated functions as a script would, then checks the node behind the returned plug:
// its parent, its connections, its values and the identity made from its arguments.
TEST_F(Fx, ScriptFunctionsMadeFromPlugTables) {
    TestGen* a = make<TestGen>();
    TestGen* b = make<TestGen>();
    // Another seed gives the second generator another identity, so exchanged images would show in
    // the identity text as well as in the connections.
    b->seed->set(2);
    // The texts go to gain, mode and count. The null one is for count, whose default of 3 makes
    // the resulting 0 distinguishable from a value left alone.
    ZuiIPlug* out = TestMixedFn(a->getOut(), b->getOut(), "0.5", "over", nullptr);
    ASSERT_NE(out, nullptr);
    // The function returns the output plug; the node it made is that plug's owner.
    TestMixed* m = dynamic_cast<TestMixed*>(out->getOwner());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getParent(), top);
    EXPECT_EQ(m->getIn()->getInput(), a->getOut());
    EXPECT_EQ(m->getMatte()->getInput(), b->getOut());
    EXPECT_EQ(m->getGain()->asFloat(), 0.5f);
    EXPECT_EQ(m->getMode()->asString(), ZuiName("over"));
    EXPECT_EQ(m->getCount()->asInt(), 0) << "a null text is the literal 0";
    EXPECT_EQ(m->getScratch()->asInt(), 0) << "hidden rows take no text";
    // The identity of the arguments: the images, then the argument values in table order.
    const std::string ids = std::string(a->getOut()->getCacheId().expand().text()) + "," +
                            b->getOut()->getCacheId().expand().text();
    // The name in front is ZuiMonadic because TestMixed gives itself no class name. The arguments
    // decide what is listed, not the Id flag: mode and count have no such flag and appear, while
    // _scratch has it and does not.
    EXPECT_EQ(std::string(m->argumentIdentity().expand().text()),
              "ZuiMonadic(" + ids + ",0.5,\"over\",0)");

    ZuiIPlug* gen = TestGenRowsFn("16", nullptr);
    TestGenRows* g = dynamic_cast<TestGenRows*>(gen->getOwner());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getSize()->asInt(), 16);
    EXPECT_EQ(g->getLabel()->asString(), ZuiName("none")) << "a null text keeps the default";
    // Without images the identity starts with the first argument.
    EXPECT_EQ(std::string(g->argumentIdentity().expand().text()), "ZuiFx(16,\"none\")");
}

// Floats to a chosen number of significant digits: six by default, as %g writes them, ten
// where a value must tell apart floats that six digits merge; whole numbers and texts as they
// are whatever the digits. The values alone from an argument on likewise.
TEST_F(Fx, ArgumentIdentityWritesFloatsToTheDigitsAsked) {
    // The expected texts follow from the nearest float. 0.1 is stored as about 0.10000000149,
    // which ten digits show as 0.1000000015 and six as 0.1. 123456789 is stored as 123456792,
    // which fits in ten digits but becomes 1.23457e+08 in six.
    const struct {
        const char* gain;
        int digits;
        const char* id;
    } cases[] = {
        {"0.1", 6, "ZuiFx(0.1,\"none\")"},
        {"0.1", 10, "ZuiFx(0.1000000015,\"none\")"},
        {"0.123456789012", 10, "ZuiFx(0.123456791,\"none\")"},
        {"123456789", 6, "ZuiFx(1.23457e+08,\"none\")"},
        {"123456789", 10, "ZuiFx(123456792,\"none\")"},
        {"-1e-7", 10, "ZuiFx(-1.000000012e-07,\"none\")"},
        {"45", 10, "ZuiFx(45,\"none\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.gain) + " to " + std::to_string(c.digits));
        TestGainRows* g = make<TestGainRows>();
        // Set by text, as a script argument would be, so the conversion to float is part of what
        // is tested.
        g->getGain()->set(c.gain);
        EXPECT_EQ(std::string(g->argumentIdentity(c.digits).expand().text()), c.id);
    }
    // The tail from an argument on, for an identity that writes its first values itself: each
    // value after a comma, nothing past the last argument.
    TestGainRows* g = make<TestGainRows>();
    g->getGain()->set("0.1");
    // The leading comma lets the result be appended directly to values already written.
    EXPECT_EQ(g->argumentValues(0, 10), ",0.1000000015,\"none\"");
    EXPECT_EQ(g->argumentValues(1), ",\"none\"");
    // Index 2 is just past the last argument; the answer is an empty text, without a stray comma.
    EXPECT_EQ(g->argumentValues(2), "");
}

// The transform plug is made on demand: getTransform() answers null until createTransform() has
// been called, and the same plug afterwards.
TEST_F(Fx, TransformPlug) {
    ZuiFx* fx = make<ZuiFx>();
    EXPECT_EQ(fx->getTransform(), nullptr);
    ZuiPlug* t = fx->createTransform();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getName(), ZuiName("_nodeTransform"));
    EXPECT_EQ(t->getType(), P::PointerType);
    EXPECT_EQ(t->getIO(), P::Output);
    EXPECT_TRUE(t->getFlag(P::Hidden));
    EXPECT_EQ(fx->getTransform(), t);
}

// -----------------------------------------------------------------------------------------
// The request protocol through a one-input operator

TYPED_TEST_SUITE(FxDepthTest, AllDepths);

// Follows one strip through an operator that works in place: the consumer's request goes on to the
// producer, which fills it, and the invert then changes the colour in that same memory. Depth and
// alpha have to come through unchanged.
TYPED_TEST(FxDepthTest, InvertWorksInPlaceOnTheConsumersStrip) {
    typedef TypeParam T;
    GenParams g;
    g.bytes = Depth<T>::bytes;
    g.dod = ZuiIRect(8, 4, 56, 40);
    g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 1.0f, 0.5f);
    TestGen* gen = this->makeGen(g);
    TestInvert* inv = this->template make<TestInvert>();
    inv->getIn()->connect(gen->getOut());
    Puller* p = this->template make<Puller>(inv->getOut());
    // Channel mask 31 is 15 for alpha and colour plus 16 for depth.
    p->begin(ZuiIRect(0, 0, 64, 48), 31, 1, 3, 2);
    EXPECT_EQ(p->bytes, Depth<T>::bytes) << "the depth the image describes";
    ASSERT_TRUE(p->pullAll(10));
    // 48 rows in strips of 10 make five pulls, the last of 8 rows. Equal counts on both nodes show
    // that strips are neither split nor repeated on the way.
    EXPECT_EQ(gen->strips, 5);
    EXPECT_EQ(inv->strips, 5);
    EXPECT_TRUE(pixelsMatch<T>(*p, 31, [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c >= 1 && c <= 3 ? inverted<T>(v) : v; // blue, green, red inverted
    }));
    EXPECT_TRUE(p->sparesUntouched());
    // The description: background inverted, everything else passed through.
    EXPECT_EQ(inv->getOut()->getBPixel(), ZuiBPixel(0.25f, 0.5f, 0.25f, 0.0f, 0.5f));
    EXPECT_EQ(inv->getOut()->getDod(), g.dod);
    EXPECT_EQ(inv->getOut()->getWidth(), 64);
    // The producer filled the very memory the consumer gave.
    ASSERT_EQ(gen->requests.size(), 5u);
    // The third strip starts at row 2 * 10 = 20 and reaches the producer with the consumer's own
    // row range.
    EXPECT_EQ(gen->requests[2], std::make_pair(20, 10));
}

// The consumer asks for four channels of an input that may have fewer. The in-place operator has
// to fill the missing ones so that its inversion works on defined values.
TYPED_TEST(FxDepthTest, ChannelsTheInputLacksAreCompleted) {
    typedef TypeParam T;
    struct Case {
        const char* what;
        int active;
    } const cases[] = {{"colour", 15}, {"grey and alpha", 5}, {"alpha alone", 1}};
    // As a mask, 5 is alpha (1) and green (4), and 1 is alpha alone.
    for (const Case& c : cases) {
        GenParams g;
        g.bytes = Depth<T>::bytes;
        g.active = c.active;
        g.dod = ZuiIRect(4, 4, 20, 12);
        // Blue, green and red share the background 0.25, so outside the domain a red copied from
        // green and a red taken from the background come to the same value.
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.25f, 0.25f);
        TestGen* gen = this->makeGen(g);
        TestInvert* inv = this->template make<TestInvert>();
        inv->getIn()->connect(gen->getOut());
        Puller* p = this->template make<Puller>(inv->getOut());
        p->begin(ZuiIRect(0, 0, 24, 16), 15);
        ASSERT_TRUE(p->pullAll(5));
        EXPECT_TRUE(pixelsMatch<T>(*p, 15, [&](int x, int y, int ch) {
            // A grey image's red and blue are its green; other missing channels are the
            // background's.
            int from = ch;
            // With mask 5, red is bit 8: absent, while green (4) is present, so the value of
            // channel 2 is expected. With mask 1 green is absent too, and the channel keeps its
            // own background.
            if ((ch == 1 || ch == 3) && !(g.active & (1 << ch)) && (g.active & 4)) from = 2;
            const double v = genValue(g, x, y, from);
            // The completed value is inverted like any other: a missing colour channel with
            // background 0.25 has to arrive as 0.75.
            return ch == 0 ? v : inverted<T>(v);
        })) << c.what;
    }
}

// An identity is the operator's name around its input's identity and its own parameters. It has to
// change whenever the pixels may, and stay the same when they do not.
TEST_F(Fx, IdentityTexts) {
    TestGen* gen = make<TestGen>();
    TestInvert* inv = make<TestInvert>();
    inv->getIn()->connect(gen->getOut());
    const std::string genId = gen->getOut()->getCacheId().expand().text();
    EXPECT_EQ(genId, "TestGen(64,48,1,15,0,0,0,64,48,0,0,0,0,0)");
    const ZuiName id = inv->getOut()->getCacheId();
    // The identity travels as a compact atom; expand() gives back the full text that the
    // comparisons need.
    EXPECT_TRUE(id.isAtom());
    // The 14 at the end is the default channel mask, 2 + 4 + 8 for blue, green and red.
    EXPECT_EQ(std::string(id.expand().text()), "TestInvert(" + genId + ",14)");
    inv->channels->set(8);
    EXPECT_EQ(std::string(inv->getOut()->getCacheId().expand().text()),
              "TestInvert(" + genId + ",8)");
    // A no-op passes its input's identity through, so caches see the same image.
    inv->channels->set(0);
    EXPECT_EQ(inv->getOut()->getCacheId(), gen->getOut()->getCacheId());
    // The identity follows the input.
    gen->seed->set(3);
    // The mask is still 0 here, so the generator's text comes through without the invert's name;
    // the seed is the value that went from 0 to 3.
    EXPECT_EQ(std::string(inv->getOut()->getCacheId().expand().text()),
              "TestGen(64,48,1,15,3,0,0,64,48,0,0,0,0,0)");
}

// With no channel to invert, the strip counter has to stay at 0 while the consumer still receives
// the producer's pixels.
TEST_F(Fx, NoOpLeavesTheStripAlone) {
    GenParams g;
    TestGen* gen = makeGen(g);
    TestInvert* inv = make<TestInvert>();
    inv->channels->set(0);
    inv->getIn()->connect(gen->getOut());
    Puller* p = make<Puller>(inv->getOut());
    p->begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p->pullAll(16));
    EXPECT_EQ(inv->strips, 0);
    EXPECT_TRUE(
        pixelsMatch<uint8_t>(*p, 15, [&](int x, int y, int c) { return genValue(g, x, y, c); }));
}

TEST_F(Fx, AFailedStripTravelsDownAsNull) {
    TestGen* gen = make<TestGen>();
    // Strips count from 0: the first one succeeds and the second fails.
    gen->failFrom = 1;
    TestInvert* inv = make<TestInvert>();
    inv->getIn()->connect(gen->getOut());
    Puller* p = make<Puller>(inv->getOut());
    p->begin(ZuiIRect(0, 0, 64, 48), 15);
    EXPECT_EQ(p->pull(0, 16), &p->req);
    EXPECT_EQ(p->pull(16, 16), nullptr);
    // The count comes from the first pull. On the second the invert received null and had to pass
    // it on without touching the strip.
    EXPECT_EQ(inv->strips, 1) << "nothing worked on after the failure";
    // failFrom is still set, so a whole pass meets a failing strip and reports false.
    EXPECT_FALSE(p->pullAll(16));
}

// An image output that computes nothing, as the render driver makes for a group's unconnected
// inputs: its answer is the request itself, at whatever depth it says.
ZuiIPlug* passiveOutput(TestNode* n, int bytes, int active) {
    // The plug is added to the given node and described by hand; there is no eval behind it that
    // could refuse a depth.
    ZuiIPlug* o = new ZuiIPlug(ZuiName("Out"), ZuiPlug::Output);
    n->addPlug(o);
    o->width()->set(64);
    o->height()->set(48);
    o->bytes()->set(bytes);
    o->active()->set(active);
    o->cacheId()->set(ZuiName("passive"));
    // Connecting the answer to the request makes any pull succeed without a pixel being written,
    // so an impossible depth goes unnoticed until the operator behind it has to work.
    o->oBuf()->connect(o->iBuf());
    return o;
}

// Whichever node is first to need the depth has to refuse the strip and say so once, by its full
// name; the nodes after it pass the null on silently.
TEST_F(Fx, AStripOfAnUnknownDepthFails) {
    // Each graph: the plug the consumer reads, the node that reports the depth (null: the
    // fan-out in front of the consumer) and another consumer of the same image.
    struct Made {
        ZuiIPlug* out;
        ZuiNode* reporter;
        Puller* sibling;
    };
    struct Graph {
        const char* what;
        // A function rather than a ready graph, so that each depth gets new nodes.
        std::function<Made(int bytes)> make;
    } const graphs[] = {
        {"a generator",
         [&](int bytes) {
             GenParams g;
             g.bytes = bytes;
             TestGen* gen = makeGen(g);
             return Made{gen->getOut(), gen, nullptr};
         }},
        {"an in-place operator on the generator",
         [&](int bytes) {
             GenParams g;
             g.bytes = bytes;
             TestGen* gen = makeGen(g);
             TestInvert* inv = make<TestInvert>();
             inv->getIn()->connect(gen->getOut());
             // The generator is expected to report, not the invert: it has to fill the strip
             // first, and its refusal leaves the invert nothing to work on.
             return Made{inv->getOut(), gen, nullptr};
         }},
        {"an in-place operator completing the channels of an input that answers anyway",
         [&](int bytes) {
             TestInvert* inv = make<TestInvert>();
             // The input has green alone, so the invert has channels to complete, and it is the
             // first node that needs to know the size of a value.
             inv->getIn()->connect(passiveOutput(make<TestNode>("Passive"), bytes, ZuiIBuf::Green));
             return Made{inv->getOut(), inv, nullptr};
         }},
        {"an in-place operator on an input that answers anyway",
         [&](int bytes) {
             TestInvert* inv = make<TestInvert>();
             // Nothing is missing here, so the depth is met in the inversion itself instead of in
             // the completing step.
             inv->getIn()->connect(passiveOutput(make<TestNode>("Passive"), bytes, ZuiIBuf::RGBA));
             return Made{inv->getOut(), inv, nullptr};
         }},
        {"a crop",
         [&](int bytes) {
             ZuiIPlug* in = passiveOutput(make<TestNode>("Passive"), bytes, ZuiIBuf::RGBA);
             ZuiIPlug* out = Crop(in, "0", "0", "8", "8");
             return Made{out, out->getOwner(), nullptr};
         }},
        {"a fan-out",
         [&](int bytes) {
             GenParams g;
             g.bytes = bytes;
             TestGen* gen = makeGen(g);
             // One consumer is made here and the other in the loop. The fan-out stands between the
             // producer and two consumers, so it cannot be named yet, hence the null reporter.
             return Made{gen->getOut(), nullptr, make<Puller>(gen->getOut())};
         }},
    };
    for (const Graph& graph : graphs) {
        // Values on both sides of the depths used elsewhere in these tests (1, 2 and 4), with one
        // in between.
        for (int bytes : {0, 3, 8, -1}) {
            const Made made = graph.make(bytes);
            Puller* p = make<Puller>(made.out);
            // The sibling has to be an active branch. With a single active one the fan-out passes
            // requests straight to the producer, which would then be the node that reports.
            if (made.sibling) made.sibling->begin(ZuiIRect(0, 0, 64, 48), 15);
            p->begin(ZuiIRect(0, 0, 64, 48), 15);
            // Looked up after p is connected, because the fan-out has to be in place by then.
            ZuiNode* reporter = made.reporter ? made.reporter : ZuiFanOut::of(p->in->getInput());
            ASSERT_NE(reporter, nullptr) << graph.what;
            // Opened just before the pull, so the text compared below holds what the pull reported
            // and nothing from building the graph.
            MessageCapture messages;
            EXPECT_EQ(p->pull(0, 16), nullptr) << graph.what << " at " << bytes;
            // The whole captured text is compared, so a second message from a node further down
            // would fail the test too.
            EXPECT_EQ(messages.text(), "error: " + std::string(reporter->getFullName().text()) +
                                           ": unknown depth of " + std::to_string(bytes) +
                                           " bytes per channel\n")
                << graph.what << " at " << bytes;
        }
    }
}

// The invert's mask is 14 and the request's is 16. They share no bit, so the invert has no work
// although the pass succeeds.
TEST_F(Fx, RequestsForNoChannelsComeBackUntouched) {
    TestGen* gen = make<TestGen>();
    TestInvert* inv = make<TestInvert>();
    inv->getIn()->connect(gen->getOut());
    Puller* p = make<Puller>(inv->getOut());
    p->begin(ZuiIRect(0, 0, 64, 48), 16); // depth alone: nothing for the invert to do
    ASSERT_TRUE(p->pullAll(16));
    EXPECT_EQ(inv->strips, 0);
    EXPECT_TRUE(p->untouched(10, 10));
    EXPECT_EQ(p->z(10, 10), 0.0f) << "the generator has no depth: its background";
}

// -----------------------------------------------------------------------------------------
// Cache-owning bases

TEST_F(Fx, CacheOwningOperatorsComputeBehindTheirCache) {
    GenParams g;
    g.bytes = 2;
    TestGen* gen = makeGen(g);
    TestCInvert* inv = make<TestCInvert>();
    inv->getIn()->connect(gen->getOut());
    ZuiICache* cache = inv->getCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getParent(), inv);
    // The path is the operator's _cacheOut, the cache's In, the cache's Out, then the operator's
    // Out. Consumers thus reach the computation through the cache.
    EXPECT_EQ(cache->getIn()->getInput(), inv->getResult());
    EXPECT_EQ(inv->getOut()->getInput(), cache->getOut());
    EXPECT_EQ(cache->getRefCacheId()->asString(), gen->getOut()->getCacheId())
        << "the cache compares with the operator's input";
    // The cache does not change the pixels, so both ends of it carry one identity.
    EXPECT_EQ(inv->getOut()->getCacheId(), inv->getResult()->getCacheId());

    Puller* p = make<Puller>(inv->getOut());
    p->begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p->pullAll(12));
    // 48 rows in strips of 12: four strips pulled, four computed.
    EXPECT_EQ(inv->strips, 4);
    EXPECT_TRUE(pixelsMatch<uint16_t>(*p, 15, [&](int x, int y, int c) {
        const double v = genValue(g, x, y, c);
        return c ? inverted<uint16_t>(v) : v;
    }));

    // The base without an input has nothing to compare its cache with, so the reference identity
    // stays empty.
    ZuiCFx* cfx = make<ZuiCFx>();
    EXPECT_EQ(cfx->getCache()->getRefCacheId()->asString(), ZuiName());
    EXPECT_EQ(cfx->getOutput(), cfx->getOut());
    EXPECT_EQ(cfx->getResult()->getName(), ZuiName("_cacheOut"));
}

// -----------------------------------------------------------------------------------------
// Group operators

class Groups : public Fx {
protected:
    // The three globals describe the black image that groups give to inputs without a source; the
    // sizes and the 2 in the "Black(...)" identities below come from them. The test compiler is
    // also told that "body" yields a plug, and makeGroup supplies the function itself.
    void SetUp() override {
        Fx::SetUp();
        ZuiGlobals::def(ZuiName("script.defaultWidth"), 720);
        ZuiGlobals::def(ZuiName("script.defaultHeight"), 486);
        ZuiGlobals::def(ZuiName("script.defaultBytes"), 2);
        compiler.kinds["body"] = ZuiPlug::PlugResult;
    }
    // Makes a group whose body text calls the given function. The body does not run here but when
    // the group is first asked for something, so it may use variables that the test sets later.
    // The function is stored under the one name "body", so a second group in the same test would
    // replace it.
    ZuiGrpFx* makeGroup(std::function<ZuiPlug*()> body) {
        compiler.functions["body"] = [body](ZuiPlug*) {
            ZuiPlug::ZuiVPtr::Value v;
            v.p = body();
            return v;
        };
        ZuiGrpFx* g = make<ZuiGrpFx>();
        g->getBody()->set("body");
        return g;
    }
};

// The body makes two operators and returns one of them. The one returned has an input with no
// source, the other an output with no reader, and the group has to settle both.
TEST_F(Groups, UnconnectedInnerInputsSeeBlackAndUnreadOutputsAreMuted) {
    TestInvert* inner = nullptr;
    TestGen* spare = nullptr;
    ZuiGrpFx* g = makeGroup([&] {
        inner = new TestInvert;
        // While the body runs, getRoot() is the group being built, as the parent checks below
        // show; that is how new nodes end up inside it.
        inner->setParent(ZuiNode::getRoot());
        spare = new TestGen;
        spare->setParent(ZuiNode::getRoot());
        return inner->getOut();
    });
    // Set before anything is asked of the group: the units scale the default size, here 720 * 0.5
    // = 360 wide and 486 * 2 = 972 high.
    g->getSettings()->xPixelUnit()->set(0.5f);
    g->getSettings()->yPixelUnit()->set(2.0f);
    Puller* p = make<Puller>(g->getOut());
    p->begin(ZuiIRect(0, 0, 8, 4), 15, 12.0f);
    // Both pointers are filled by the body, so this also shows that begin() was enough to make it
    // run.
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->getParent(), g);
    EXPECT_EQ(spare->getParent(), g);

    ZuiIPlug* black = inner->getIn();
    EXPECT_STREQ(black->getCacheId().expand().text(), "Black(360,972,2)");
    EXPECT_EQ(black->getWidth(), 360);
    EXPECT_EQ(black->getHeight(), 972);
    // One byte, although the identity ends in the default depth of 2: the black input holds no
    // channels and describes itself in the smallest depth.
    EXPECT_EQ(black->getBytes(), 1);
    EXPECT_EQ(black->getActive(), 0);
    EXPECT_EQ(black->getDod(), ZuiIRect());
    EXPECT_EQ(black->getBPixel(), ZuiBPixel());
    EXPECT_NE(black->getBData(), nullptr);
    EXPECT_TRUE(black->getBData()->isEmpty());
    EXPECT_EQ(black->getTimeRange(), ZuiTimeRange::nullTimeRange);

    // The group's output describes the body's result, identity included.
    EXPECT_STREQ(g->getOut()->getCacheId().expand().text(), "TestInvert(Black(360,972,2),14)");
    EXPECT_EQ(g->getOut()->getWidth(), 360);

    // The spare generator's output is read by nobody: asked for nothing, at the group's frame.
    EXPECT_EQ(spare->getOut()->getEnable(), 0);
    EXPECT_EQ(spare->getOut()->getMask(), 0);
    // The 12 given to begin() above; even an output that nobody reads follows the group's frame.
    EXPECT_EQ(spare->getOut()->getTime(), 12.0f);

    // Black inverted: full colour, alpha untouched.
    ASSERT_TRUE(p->pullAll());
    // The black input has no active channels, so the invert completes them from the zero
    // background: colour becomes 1 - 0 = 1 and alpha stays 0.
    EXPECT_TRUE(pixelsMatch<uint8_t>(*p, 15, [](int, int, int c) { return c ? 1.0 : 0.0; }));
    EXPECT_EQ(inner->strips, 1);
}

// A body may return null. The group then describes black at the default size, unscaled here
// because the pixel units are left alone, and still answers requests.
TEST_F(Groups, AGroupWithoutResultServesBlack) {
    ZuiGrpFx* g = makeGroup([] { return static_cast<ZuiPlug*>(nullptr); });
    Puller* p = make<Puller>(g->getOut());
    p->begin(ZuiIRect(0, 0, 8, 4), 15);
    EXPECT_STREQ(g->getOut()->getCacheId().expand().text(), "Black(720,486,2)");
    EXPECT_EQ(g->getOut()->getActive(), 0);
    // The strip comes back as it was asked for; the consumer completes it from the zero
    // background.
    EXPECT_EQ(p->pull(0, 4), &p->req);
    EXPECT_TRUE(p->untouched(3, 2));
    // No input plug was added to this group, so the lookup finds none, while the output is there
    // even without a result.
    EXPECT_EQ(g->getInput(0), nullptr);
    EXPECT_EQ(g->getOutput(), g->getOut());
}

TEST_F(Groups, TheBodyCanReadTheGroupsInput) {
    GenParams params;
    // Float pixels, so the expected inversion is plainly 1 - v, with no rounding to whole steps.
    params.bytes = 4;
    TestGen* gen = makeGen(params);
    ZuiIPlug* groupIn = nullptr;
    ZuiGrpFx* g = nullptr;
    // The body captures groupIn by reference. It is still null at this point and gets its plug
    // below, which works because the body runs at the first request.
    g = makeGroup([&] {
        TestInvert* inner = new TestInvert;
        inner->setParent(ZuiNode::getRoot());
        inner->getIn()->connect(groupIn);
        return inner->getOut();
    });
    groupIn = new ZuiIPlug(ZuiName("In"), P::Input);
    g->addPlug(groupIn);
    groupIn->connect(gen->getOut());
    // An input added to a group by hand is found by the same lookup as an operator's own inputs.
    EXPECT_EQ(g->getInput(0), groupIn);
    Puller* p = make<Puller>(g->getOut());
    p->begin(ZuiIRect(0, 0, 64, 48), 15);
    ASSERT_TRUE(p->pullAll(24));
    EXPECT_TRUE(pixelsMatch<float>(*p, 15, [&](int x, int y, int c) {
        const double v = genValue(params, x, y, c);
        return c ? 1.0 - v : v;
    }));
    // The group leaves no trace in the identity: it is the inner operator's, around the
    // generator's, as if the two were connected without a group.
    EXPECT_EQ(g->getOut()->getCacheId(),
              ZuiFx::makeIdentity("TestInvert(%s,14)", gen->getOut()->getCacheId().text()));
}

} // namespace
