// Layer: each operation against its own command (pixels, identity, settings shown), Under's
// swapped inputs, an unknown operation, argument counts, the settings replaced when the
// operation changes (clipMode carried), Interlace's plugs, a node without an
// operation, and the saved statement loaded back.
#include "ZuiDiadic.h"
#include "ZuiLayer.h"
#include "ZuiOver.h"
#include "capture.h"
#include "script_kit.h"

#include <string>
#include <vector>

namespace {

class LayerTest : public ScriptFxTest {
protected:
    // The generators A and B (8x4, all five channels, different domains) at a depth.
    static std::string layerSources(int bytes) {
        const std::string b = std::to_string(bytes);
        return "A = KitGen(\"8\", \"4\", \"" + b + "\", \"31\", \"1\", \"1\", \"0\", \"7\", \"3\");\n"
               "B = KitGen(\"8\", \"4\", \"" + b + "\", \"31\", \"2\", \"0\", \"1\", \"6\", \"4\");\n";
    }
    // The names of a node's arguments (its public inputs that are not images), in order.
    static std::vector<std::string> argumentNames(ZuiFx* n) {
        std::vector<std::string> names;
        for (ZuiPlug* p : n->getArguments()) names.push_back(p->getName().text());
        return names;
    }
    static ZuiLayer* layerOf(ZuiIPlug* out) { return dynamic_cast<ZuiLayer*>(out->getOwner()); }
    // The whole image of `out` with all five channels.
    static Puller* pullAllOf(ZuiIPlug* out, std::vector<unsigned char>& color,
                             std::vector<float>& depth) {
        Puller* p = new Puller(out);
        p->begin(ZuiIRect(0, 0, 8, 4), 31);
        if (p->pullAll(3)) {
            color = p->color;
            depth = p->depth;
        }
        return p;
    }
    TestGen* layerGen(int seed) {
        GenParams g;
        g.width = 8, g.height = 4, g.seed = seed;
        g.dod = ZuiIRect(0, 0, 8, 4);
        return makeGen(g);
    }
};

typedef std::vector<std::string> Names;

// Every operation of the table, with the settings it shows after "operation", gives the
// pixels and the identity of its own command, with the command's defaults or with values.
TEST_F(LayerTest, EachOperationIsItsOwnCommand) {
    const Names constraintSettings = {"clipMode", "type",          "left",     "right",
                                      "bottom",   "top",           "rTol",     "gTol",
                                      "bTol",     "aTol",          "thresholdType", "tReplace",
                                      "channels", "field",         "invert"};
    const struct {
        const char* operation;
        Names settings;
        const char* values = nullptr; // after the images, for both calls
    } ops[] = {
        {"Atop", {"clipMode"}},
        {"Common", {"clipMode", "mode", "rTol", "gTol", "bTol", "aTol"}},
        {"Constraint", constraintSettings},
        // The box, the channels and a field.
        {"Constraint", constraintSettings,
         "\"0\", \"13\", \"1\", \"6\", \"0\", \"3\", \"0\", \"0\", \"0\", \"0\", \"0\", \"0\", "
         "\"rgb\", \"0\", \"0\""},
        // The threshold, inverted.
        {"Constraint", constraintSettings,
         "\"0\", \"2\", \"0\", \"0\", \"0\", \"0\", \"0.3\", \"0.3\", \"0.3\", \"0.3\", \"0\", "
         "\"1\", \"\", \"0\", \"1\""},
        {"Mix", {"clipMode", "percent", "channels"}, "\"1\", \"30\", \"rb\""},
        {"Copy", {"clipMode", "channels"}},
        {"IAdd", {"clipMode", "percent"}},
        {"IDiv", {"clipMode", "percent", "ignoreZero"}},
        {"IMult", {"clipMode", "percent", "ignoreZero"}},
        {"Inside", {"clipMode"}},
        // Two frames interleaved, then two fields merged.
        {"Interlace", {"clipMode", "field", "mode"}, "\"0\", \"1\", \"0\""},
        {"Interlace", {"clipMode", "field", "mode"}, "\"0\", \"0\", \"1\""},
        {"ISub", {"clipMode", "percent"}},
        {"ISubA", {"clipMode", "percent"}},
        {"Max", {"clipMode", "percent"}},
        {"Min", {"clipMode", "percent"}},
        {"Mix", {"clipMode", "percent", "channels"}},
        {"Outside", {"clipMode"}},
        {"Over", {"clipMode", "preMultiply", "addMattes"}},
        {"Screen", {"clipMode"}},
        {"SwitchMatte", {"clipMode", "matteChannel", "matteMult", "invertMatte"}},
        {"Xor", {"clipMode", "useMatte"}},
        {"ZCompose", {"clipMode", "invert", "tolerance"}},
    };
    for (int bytes : {1, 2, 4}) {
        std::string script = layerSources(bytes);
        for (size_t i = 0; i < sizeof ops / sizeof ops[0]; i++) {
            const std::string k = std::to_string(i);
            const std::string values = ops[i].values ? std::string(", ") + ops[i].values : "";
            script += "L" + k + " = Layer(A, B, \"" + ops[i].operation + "\"" + values + ");\n";
            script += "S" + k + " = " + ops[i].operation + "(A, B" + values + ");\n";
        }
        MessageCapture m;
        ZuiScript* d = new ZuiScript;
        load(d, script);
        EXPECT_EQ(m.text(), "");
        for (size_t i = 0; i < sizeof ops / sizeof ops[0]; i++) {
            SCOPED_TRACE(testing::Message() << ops[i].operation << " at " << bytes);
            const std::string k = std::to_string(i);
            ZuiIPlug* l = outOf(d, ("L" + k).c_str());
            ZuiIPlug* s = outOf(d, ("S" + k).c_str());
            ASSERT_NE(l, nullptr);
            ASSERT_NE(s, nullptr);
            Names want = {"operation"};
            want.insert(want.end(), ops[i].settings.begin(), ops[i].settings.end());
            EXPECT_EQ(argumentNames(layerOf(l)), want);
            EXPECT_EQ(layerOf(l)->getInner()->className(), ZuiName(ops[i].operation));
            EXPECT_EQ(l->getCacheId(), s->getCacheId());
            std::vector<unsigned char> lc, sc;
            std::vector<float> lz, sz;
            delete pullAllOf(l, lc, lz);
            delete pullAllOf(s, sc, sz);
            ASSERT_FALSE(lc.empty());
            EXPECT_EQ(lc, sc);
            EXPECT_EQ(lz, sz);
        }
        delete d;
    }
}

// "Under" is an Over of the Background over the Foreground; an unknown name (case counts) is
// reported, makes an Over and keeps its text, so that a reloaded script reports it again.
TEST_F(LayerTest, UnderAndUnknownOperations) {
    MessageCapture m;
    load(doc, layerSources(2) + "U = Layer(A, B, \"Under\");\nO = Over(B, A);\n"
                                "W = Layer(A, B, \"over\");\nV = Over(A, B);\n");
    EXPECT_EQ(m.text(), "error: : Layer - invalid layer operation(over), setting to over\n");
    EXPECT_EQ(outOf(doc, "U")->getCacheId(), outOf(doc, "O")->getCacheId());
    EXPECT_EQ(outOf(doc, "W")->getCacheId(), outOf(doc, "V")->getCacheId());
    ZuiLayer* w = layerOf(outOf(doc, "W"));
    EXPECT_EQ(w->getOperation()->asString(), ZuiName("over"));
    EXPECT_NE(dynamic_cast<ZuiOver*>(w->getInner()), nullptr);
    EXPECT_EQ(w->getError(), 1);
    std::vector<unsigned char> uc, oc;
    std::vector<float> uz, oz;
    delete pullAllOf(outOf(doc, "U"), uc, uz);
    delete pullAllOf(outOf(doc, "O"), oc, oz);
    EXPECT_EQ(uc, oc);

    const std::string text = save(doc);
    EXPECT_NE(text.find("W = Layer(A, B, \"over\", 0, 0, 0);"), std::string::npos) << text;
    MessageCapture again;
    ZuiScript* d = new ZuiScript;
    load(d, text);
    EXPECT_EQ(again.text(), "error: : Layer - invalid layer operation(over), setting to over\n");
    delete d;
}

// The values given are assigned in order, whatever the count; a count that does not match
// the operation's settings is reported, and no argument beyond the count is read.
TEST_F(LayerTest, ArgumentCounts) {
    const char* const message = "error: : Layer - corrupted input data (nb of args)\n";
    TestGen* a = layerGen(1);
    TestGen* b = layerGen(2);
    const struct {
        std::function<ZuiIPlug*(ZuiPlug*, ZuiPlug*)> call;
        bool reported;
        int clipMode, preMultiply, addMattes;
    } cases[] = {
        {[](ZuiPlug* f, ZuiPlug* g) { return Layer(3, f, g, "Over"); }, false, 0, 0, 0},
        {[](ZuiPlug* f, ZuiPlug* g) { return Layer(6, f, g, "Over", nullptr, "1", nullptr); },
         false, 0, 1, 0},
        {[](ZuiPlug* f, ZuiPlug* g) { return Layer(5, f, g, "Over", "1", "1"); }, true, 1, 1, 0},
        {[](ZuiPlug* f, ZuiPlug* g) { return Layer(7, f, g, "Over", "1", "1", "1", "1"); }, true,
         1, 1, 1},
        // The text after the count is never read.
        {[](ZuiPlug* f, ZuiPlug* g) { return Layer(4, f, g, "Over", "1", "1"); }, true, 1, 0, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(i);
        MessageCapture m;
        ZuiIPlug* out = cases[i].call(a->getOut(), b->getOut());
        ASSERT_NE(out, nullptr);
        ZuiLayer* l = layerOf(out);
        EXPECT_EQ(m.text(), cases[i].reported ? message : "");
        EXPECT_EQ(l->getError(), cases[i].reported ? 1 : 0);
        EXPECT_EQ(l->getPlug("clipMode")->asInt(), cases[i].clipMode);
        EXPECT_EQ(l->getPlug("preMultiply")->asInt(), cases[i].preMultiply);
        EXPECT_EQ(l->getPlug("addMattes")->asInt(), cases[i].addMattes);
        // The node's settings are the inner operator's.
        EXPECT_EQ(l->getInner()->getPlug("preMultiply")->asInt(), cases[i].preMultiply);
    }
    // Operations that show clipMode alone take one value.
    for (const char* op : {"Atop", "Inside", "Outside", "Screen"}) {
        MessageCapture m;
        EXPECT_EQ(layerOf(Layer(4, a->getOut(), b->getOut(), op, "1"))->getPlug("clipMode")->asInt(),
                  1);
        EXPECT_EQ(m.text(), "") << op;
    }
    // Fewer than three: no operation, reported; the node answers as an image without channels.
    for (int count : {0, 1, 2}) {
        MessageCapture m;
        ZuiIPlug* out = Layer(count, a->getOut(), b->getOut(), "Over");
        EXPECT_EQ(m.text(), message) << count;
        EXPECT_EQ(layerOf(out)->getInner(), nullptr);
        EXPECT_EQ(out->getActive(), 0);
    }
}

// A new operation brings its own settings, each from the new operator's value; only clipMode
// keeps its value.
TEST_F(LayerTest, ChangingTheOperationReplacesTheSettings) {
    TestGen* a = layerGen(1);
    TestGen* b = layerGen(2);
    ZuiLayer* l = layerOf(Layer(6, a->getOut(), b->getOut(), "Over", "1", "1", "1"));
    l->getOperation()->set("Mix");
    EXPECT_EQ(argumentNames(l), (Names{"operation", "clipMode", "percent", "channels"}));
    EXPECT_EQ(l->getPlug("preMultiply"), nullptr);
    EXPECT_EQ(l->getPlug("addMattes"), nullptr);
    EXPECT_EQ(l->getPlug("clipMode")->asInt(), 1);
    EXPECT_EQ(l->getPlug("percent")->asFloat(), 50.0f);
    EXPECT_EQ(l->getPlug("channels")->asString(), ZuiName("rgba"));
    EXPECT_EQ(l->getInner()->getPlug("clipMode")->asInt(), 1);

    l->getOperation()->set("IAdd");
    l->getPlug("percent")->set(50.0f);
    EXPECT_EQ(l->getInner()->getPlug("percent")->asFloat(), 50.0f);
    l->getOperation()->set("IMult");
    EXPECT_EQ(argumentNames(l), (Names{"operation", "clipMode", "percent", "ignoreZero"}));
    EXPECT_EQ(l->getPlug("percent")->asFloat(), 100.0f);
    EXPECT_EQ(l->getOut()->getCacheId(), l->getInner()->getOut()->getCacheId());
    EXPECT_EQ(l->getNbChildren(), 1) << "the old operators are gone";
}

// Interlace's settings as the layer shows them, and its saved form.
TEST_F(LayerTest, InterlaceShowsItsPlugsAndReloads) {
    MessageCapture m;
    load(doc, layerSources(1) + "I = Layer(A, B, \"Interlace\", \"0\", \"1\", \"2\");\n");
    EXPECT_EQ(m.text(), "");
    ZuiLayer* l = layerOf(outOf(doc, "I"));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(argumentNames(l), (Names{"operation", "clipMode", "field", "mode"}));
    EXPECT_EQ(l->getInner()->className(), ZuiName("Interlace"));
    EXPECT_EQ(l->getInner()->getPlug("field")->asInt(), 1);
    EXPECT_EQ(l->getInner()->getPlug("mode")->asInt(), 2);
    const std::string text = save(doc);
    EXPECT_NE(text.find("I = Layer(A, B, \"Interlace\", 0, 1, 2);"), std::string::npos) << text;
    expectReloads(text, {"I"}, {l->getOut()->getCacheId()});
}

TEST_F(LayerTest, SavedAndLoadedBack) {
    MessageCapture m;
    load(doc, layerSources(2) + "L = Layer(A, B, \"Mix\", \"1\", \"30\", \"rgb\");\n"
                                "S = Mix(A, B, \"1\", \"30\", \"rgb\");\n");
    EXPECT_EQ(m.text(), "");
    ZuiIPlug* l = outOf(doc, "L");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getCacheId(), outOf(doc, "S")->getCacheId());
    const std::string text = save(doc);
    EXPECT_NE(text.find("L = Layer(A, B, \"Mix\", 1, 30, \"rgb\");"), std::string::npos) << text;
    expectReloads(text, {"L", "S"}, {l->getCacheId(), outOf(doc, "S")->getCacheId()});
}

// A node made by instantiate has no operation: it answers as an image without channels, of
// the script's default size, and fills nothing.
TEST_F(LayerTest, ANodeWithoutAnOperation) {
    ZuiLayer* made = layerOf(Layer(3, layerGen(1)->getOut(), layerGen(2)->getOut(), "Over"));
    ZuiLayer* l = dynamic_cast<ZuiLayer*>(made->instantiate());
    ASSERT_NE(l, nullptr);
    l->setParent(top);
    EXPECT_EQ(l->getInner(), nullptr);
    EXPECT_EQ(argumentNames(l), (Names{"operation"}));
    ZuiIPlug* out = l->getOut();
    EXPECT_EQ(out->getActive(), 0);
    EXPECT_GT(out->getWidth(), 0);
    EXPECT_GT(out->getHeight(), 0);
    Puller p(out);
    p.begin(ZuiIRect(0, 0, 4, 2), 15);
    ASSERT_TRUE(p.pullAll(1));
    EXPECT_TRUE(p.untouched(0, 0));
    EXPECT_TRUE(p.untouched(3, 1));
    // Given an operation later, it is an ordinary layer node.
    l->getIn()->connect(made->getIn()->getInput());
    l->getBackground()->connect(made->getBackground()->getInput());
    l->getOperation()->set("Over");
    EXPECT_EQ(l->getOut()->getCacheId(), made->getOut()->getCacheId());
}

} // namespace
