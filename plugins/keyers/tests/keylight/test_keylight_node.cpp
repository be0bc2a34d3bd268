// The Keylight node: the loaded plug-in, the script functions and the saved statement, the
// identity, the kit's trace of a parameter phase, channels, depths and size, the outside
// colour, the screen fill of a band outside the Fg and a null kit handle.
#include "ZuiClassName.h"
#include "ZuxKeylight.h"
#include "ZuxPlugin.h"
#include "capture.h"
#include "script_kit.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// The trace of a kit handle, one line a call, joined with ", ".
struct KitTrace {
    std::mutex lock;
    std::string text;
    static void add(void* context, const char* line) {
        KitTrace& t = *static_cast<KitTrace*>(context);
        std::lock_guard<std::mutex> hold(t.lock);
        t.text += (t.text.empty() ? "" : ", ") + std::string(line);
    }
};

class KeylightNodeTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        // This program links the plug-in before its start-up code could run.
        zuKeylightDeclare();
    }
    TestGen* gen(int bytes, int width = 8, int height = 6, int active = 15) {
        GenParams g;
        g.width = width;
        g.height = height;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, width, height);
        return makeGen(g);
    }
    ZuxKeylight* node(ZuiPlug* fg, ZuiPlug* bg) {
        ZuxKeylight* n = new ZuxKeylight;
        n->setParent(ZuiNode::getRoot());
        if (fg) n->visibleInput(0)->connect(fg);
        if (bg) n->visibleInput(1)->connect(bg);
        return n;
    }
    // The trace of one parameter phase of a node.
    std::string phase(ZuxKeylight* n) {
        KitTrace t;
        keylight_standin_trace(n->kit(), KitTrace::add, &t);
        n->pOut()->cacheId()->unset();
        n->pOut()->getCacheId();
        keylight_standin_trace(n->kit(), nullptr, nullptr);
        return t.text;
    }
};

TEST_F(KeylightNodeTest, LoadedPluginDeclaresItsFunctions) {
    EXPECT_NE(loadPlugin(zuTestBuildPath("image/include/startup/libzukl.so")), nullptr);
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("Keylight_1v4")), ZuiName("ZuiNadic"));
    EXPECT_EQ(zuKeylightPluginStatus(), 0);
    int listed = 0;
    for (ZuxPlugin* p : ZuiPArray<ZuxPlugin>(ZuxPlugin::getPlugins()))
        listed += p->getName() == ZuiName("Keylight keying kit, version 1.4");
    EXPECT_EQ(listed, 1);
    MessageCapture m;
    ZuxPlugin::printLoadedPlugins();
    EXPECT_NE(m.text().find("\nKeylight keying kit, version 1.4\n"), std::string::npos) << m.text();
}

TEST_F(KeylightNodeTest, ScriptFunctionsAndSavedStatement) {
    load(doc, "F = KitGen(\"8\", \"6\", \"2\", \"15\");\n"
              "B = KitGen(\"8\", \"6\", \"2\", \"15\", \"3\");\n"
              "H = KitGen(\"8\", \"6\", \"2\", \"15\", \"5\");\n"
              "K = Keylight_1v4(F, B, 0, 0);\n"
              "L = Keylight_1v4(F, B, 0, 0, \"status\", 0.1, 0.2, 0.8, 0, 0.5, 0.5, 0.5, 0.3);\n"
              "M = Keylight_1v3(B, F, H);\n");
    ZuxKeylight* k = nodeOf<ZuxKeylight>(doc, "K");
    ZuxKeylight* l = nodeOf<ZuxKeylight>(doc, "L");
    ZuxKeylight* m = nodeOf<ZuxKeylight>(doc, "M");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::string(k->setting("output")->asString().text()), "composite");
    EXPECT_FLOAT_EQ(k->setting("bScreen")->asFloat(), 0.9f);
    EXPECT_EQ(k->setting("useGarbageMatte")->asInt(), 1);
    EXPECT_EQ(k->setting("clipMode")->asInt(), 0);
    // Stopping after shadowBalance: the midtone and highlight balances follow it.
    EXPECT_FLOAT_EQ(l->setting("midtoneBalance")->asFloat(), 0.3f);
    EXPECT_FLOAT_EQ(l->setting("highlightBalance")->asFloat(), 0.3f);
    l->setting("shadowBalance")->set(0.7f);
    EXPECT_FLOAT_EQ(l->setting("highlightBalance")->asFloat(), 0.7f);
    // The older form: Bg, Fg, HoldOutMatte.
    EXPECT_EQ(m->visibleInput(0)->getLogicalInput(), outOf(doc, "F"));
    EXPECT_EQ(m->visibleInput(1)->getLogicalInput(), outOf(doc, "B"));
    EXPECT_EQ(m->visibleInput(2)->getLogicalInput(), outOf(doc, "H"));
    EXPECT_EQ(m->visibleInput(3)->getLogicalInput(), nullptr);

    const std::string saved = save(doc);
    EXPECT_NE(squeezed(saved).find("M=Keylight_1v4(F,B,H,0,\"composite\",0.0,0.0,0.9,0.0,0.5,0.5,"
                                   "0.5,0.5,shadowBalance,shadowBalance,0,shadowGain,"),
              std::string::npos)
        << saved;
    EXPECT_NE(squeezed(saved).find(",1,\"A\",1,\"A\",0,0);"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("version 1.4"), std::string::npos) << saved;
    EXPECT_FALSE(m->setting(0)->getFlag(ZuiPlug::Hidden));
}

// Every text of both forms reaches its own setting: a distinct number for a number setting,
// a distinct name for a text setting. The older form skips the garbage matte's two settings,
// which keep their defaults, and gives its last two texts to bgColor and clipMode.
TEST_F(KeylightNodeTest, EachTextOfBothFormsSetsItsSetting) {
    ZuxKeylight fresh;
    const ZuiPArray<ZuiPlug> args = fresh.getArguments();
    ASSERT_EQ(args.getCount(), 32u);
    EXPECT_EQ(args[0u], fresh.setting(ZuxKeylight::OutputView));
    auto mark = [&](unsigned i) {
        return args[i]->getType() == ZuiPlug::StringType ? "t" + std::to_string(i)
                                                         : std::to_string(i + 2);
    };
    const std::string garbage[2] = {"useGarbageMatte", "garbageChannel"};
    std::string v14 = "K = Keylight_1v4(F, B, 0, 0", v13 = "M = Keylight_1v3(B, F, 0";
    for (unsigned i = 0; i < args.getCount(); i++) {
        v14 += ", \"" + mark(i) + "\"";
        const std::string name = args[i]->getName().text();
        if (name != garbage[0] && name != garbage[1]) v13 += ", \"" + mark(i) + "\"";
    }
    load(doc,
         "F = KitGen(\"8\", \"6\", \"2\", \"15\");\nB = KitGen(\"8\", \"6\", \"2\", \"15\");\n" +
             v14 + ");\n" + v13 + ");\n");
    ZuxKeylight* k = nodeOf<ZuxKeylight>(doc, "K");
    ZuxKeylight* m = nodeOf<ZuxKeylight>(doc, "M");
    ASSERT_NE(k, nullptr);
    ASSERT_NE(m, nullptr);
    auto text = [](ZuiPlug* p) {
        return std::string(p->getType() == ZuiPlug::StringType ? p->asString().text()
                                                               : p->asExpr().text());
    };
    for (unsigned i = 0; i < args.getCount(); i++) {
        const std::string name = args[i]->getName().text();
        SCOPED_TRACE(name);
        EXPECT_EQ(text(k->setting(name.c_str())), mark(i));
        const bool isGarbage = name == garbage[0] || name == garbage[1];
        EXPECT_EQ(text(m->setting(name.c_str())), isGarbage ? text(args[i]) : mark(i));
    }
}

TEST_F(KeylightNodeTest, IdentityAndTraceOfTheParameterPhase) {
    TestGen* f = gen(2);
    TestGen* b = gen(2, 8, 6, 15);
    ZuxKeylight* n = node(f->getOut(), b->getOut());
    const std::string trace = phase(n);
    EXPECT_EQ(n->identityText(),
              "Keylight_1v4(" + std::string(n->internalInput(0)->getCacheId().text()) + "," +
                  n->internalInput(1)->getCacheId().text() +
                  ",0,0,0,composite,0,0,0.9,0,0.5,0.5,0.5,0.5,0.5,0.5,0.5,0,0,0,0.5,0.5,0.5,1,1,"
                  "1,1,1,1,1,linear,0,A,0,A,0)");
    EXPECT_EQ(trace, "useHold 0, useGarbage 0, setScreen 0 0 0.9, setColourspace 0, setView 0, "
                     "setScreenRange 0, setNeutral 0.5 0.5 0.5, setBalance 0 0.5, setBalance 1 "
                     "0.5, setBalance 2 0.5, setGain 0 0, setGain 1 0, setGain 2 0, setMp 0.5 0.5 "
                     "0.5, setReplace 0.5 0.5 0.5, setExposure 1 1 1 0, setGamma 1 1 1 0, "
                     "setSaturation 1 0, setGMatteMax 65535, setFgMax 65535, setBgMax 65535, "
                     "setHMatteMax 65535, setDstMax 65535, makeLuts");
    // Past the fourth decimal nothing changes.
    const std::string id = n->identityText();
    n->setting("rFgBias")->set(0.50001f);
    const std::string again = phase(n);
    EXPECT_EQ(n->identityText(), id);
    EXPECT_EQ(again, trace);
    // Without a Bg: a black background in view 1, the identity still "composite"; 8 bits.
    ZuxKeylight* alone = node(gen(1)->getOut(), nullptr);
    const std::string t8 = phase(alone);
    EXPECT_EQ(t8.rfind("useHold 0, useGarbage 0, setBackground 0 0 0, setScreen 0 0 0.9, "
                       "setColourspace 0, setView 1, ", 0),
              0u)
        << t8;
    EXPECT_NE(t8.find("setDstMax 255, makeLuts"), std::string::npos) << t8;
    EXPECT_NE(alone->identityText().find(",0,0,0,composite,"), std::string::npos);
    // The clip flag is 1 exactly when the output follows the Bg.
    for (int mode : {1, 3, -1, 0}) {
        n->setting("clipMode")->set(mode);
        phase(n);
        EXPECT_NE(n->identityText().find(mode > 0 ? ",0,0,1,composite," : ",0,0,0,composite,"),
                  std::string::npos)
            << mode << " " << n->identityText();
    }
}

TEST_F(KeylightNodeTest, ChannelsDepthsSizeAndOutsideColour) {
    ZuxKeylight* n = node(gen(1, 8, 6, 14)->getOut(), gen(2, 12, 4, 15)->getOut());
    ZuiIPlug* out = n->getOut();
    EXPECT_EQ(n->getIBytes()->asInt(), 2);
    EXPECT_EQ(out->getBytes(), 2);
    n->setting("output")->set("status");
    EXPECT_EQ(out->getActive(), 15);
    n->setting("output")->set("unpremultiplied");
    EXPECT_EQ(out->getActive(), 15 & (14 | 1));
    ZuxKeylight* f = node(gen(4)->getOut(), gen(1)->getOut());
    EXPECT_EQ(f->getIBytes()->asInt(), 2);
    EXPECT_EQ(f->getOut()->getBytes(), 4);
    auto deps = [](ZuiPlug* p, ZuiPlug* d) {
        int c = 0;
        const ZuiPArray<ZuiPlug>& all = p->getDependencies();
        for (unsigned i = 0; i < all.getCount(); i++) c += all[i] == d;
        return c;
    };
    for (int mode : {-2, 0, 1, 5, 5, 1, -1}) {
        SCOPED_TRACE(mode);
        n->setting("clipMode")->set(mode);
        const bool bg = mode > 0;
        EXPECT_EQ(out->getWidth(), bg ? 12 : 8);
        EXPECT_EQ(deps(n->pOut()->width(), n->visibleInput(1)->width()), bg ? 1 : 0);
        EXPECT_EQ(deps(n->pOut()->width(), n->visibleInput(0)->width()), bg ? 0 : 1);
    }

    // Outside colour: the Fg's unrounded, or the keyed one-pixel result at 8 bits.
    GenParams g;
    g.width = 4;
    g.height = 2;
    g.bytes = 1;
    g.bg = ZuiBPixel(0.3333f, 0.9f, 0.1234f, 0.05f, 2.5f);
    TestGen* fg = makeGen(g);
    g.bg = ZuiBPixel(1, 0.2f, 0.4f, 0.6f, 0);
    TestGen* bg = makeGen(g);
    ZuxKeylight* k = node(fg->getOut(), bg->getOut());
    EXPECT_EQ(k->getOut()->getBPixel(), ZuiBPixel(0.3333f, 0.9f, 0.1234f, 0.05f, 2.5f));
    k->setting("bgColor")->set(1);
    const ZuiBPixel keyed = k->getOut()->getBPixel();
    EXPECT_EQ(keyed.z, 2.5f);
    for (float v : {keyed.a, keyed.b, keyed.g, keyed.r})
        EXPECT_FLOAT_EQ(v * 255, float(int(v * 255 + 0.5f))) << v;
    EXPECT_FALSE(keyed == ZuiBPixel(0.3333f, 0.9f, 0.1234f, 0.05f, 2.5f));
}

TEST_F(KeylightNodeTest, ScreenFillOutsideTheFgAndNullKit) {
    GenParams g;
    g.width = 10;
    g.height = 8;
    g.bytes = 2;
    g.dod = ZuiIRect(0, 4, 10, 8);
    g.bg = ZuiBPixel(0.25f, 0, 0, 0, 0);
    TestGen* fg = makeGen(g);
    // A Bg over the whole frame makes the rows outside the Fg part of the output.
    g.dod = ZuiIRect(0, 0, 10, 8);
    TestGen* bg = makeGen(g);
    ZuxKeylight* n = node(fg->getOut(), bg->getOut());
    n->setting("output")->set("unpremultiplied");
    PulledFrame f = pullFrame(n->getOut());
    ASSERT_EQ(f.height, 8);
    // Rows 0 to 3 lie outside the Fg: screen colour, keyed to transparent.
    const uint16_t blue = uint16_t(65535 * 0.9f + 0.5f);
    EXPECT_EQ(blue, 58982);
    for (int x = 0; x < 10; x++) EXPECT_EQ(f.at(x, 0, 0), 0.0) << x;

    // The screen fill alone, as a band gets it when the kit renders nothing: a null kit.
    keylight_standin_fail_new(1);
    MessageCapture m;
    ZuxKeylight* none = node(fg->getOut(), bg->getOut());
    keylight_standin_fail_new(0);
    EXPECT_EQ(none->kit(), nullptr);
    none->setting("output")->set("unpremultiplied");
    // The screen's blue of 0.9 in float: 58982, where double arithmetic would give 58981.
    f = pullFrame(none->getOut());
    EXPECT_EQ(int(f.at(0, 1, 1) * 65535 + 0.5), 58982);
    none->setting("bScreen")->set(1.5f); // held to the sample range
    f = pullFrame(none->getOut());
    const PulledFrame in = pullFrame(fg->getOut());
    for (int x = 0; x < 10; x++) {
        EXPECT_EQ(f.at(x, 1, 1), 1.0) << x;
        EXPECT_EQ(f.at(x, 1, 3), 0.0) << x;
        EXPECT_EQ(f.at(x, 6, 3), in.at(x, 6, 3)) << x;
    }
    int messages = 0;
    for (size_t at = m.text().find("Keylight"); at != std::string::npos;
         at = m.text().find("Keylight", at + 1))
        messages++;
    EXPECT_EQ(messages, 1) << m.text();
}

} // namespace
