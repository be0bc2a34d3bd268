// Bytes and Conform in scripts: made through the installed start-up declarations, with their
// defaults when arguments are omitted, saved as statements that load back into nodes of the
// same identity and the same saved text.
//
// The script's image comes from a test generator with a creator of its own, declared to the
// script language by a start-up header written before the first compilation.
#include "TestDir.h"
#include "ZuiBytes.h"
#include "ZuiConform.h"
#include "ZuiScript.h"
#include "capture.h"
#include "fx_kit.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

class ScriptGen : public TestGen {
public:
    ZuiName className() const override { return ZuiName("ColorGen"); }
};

} // namespace

// Its arguments are its public plugs in order, as its saved statement writes them.
extern "C" ZuiIPlug* ColorGen(const char* width, const char* height, const char* bytes,
                              const char* channels, const char* seed, const char* dodX1,
                              const char* dodY1, const char* dodX2, const char* dodY2,
                              const char* bgA, const char* bgB, const char* bgG, const char* bgR,
                              const char* bgZ) {
    ScriptGen* g = new ScriptGen;
    g->setParent(ZuiNode::getRoot());
    g->setTexts({width, height, bytes, channels, seed, dodX1, dodY1, dodX2, dodY2, bgA, bgB,
                 bgG, bgR, bgZ},
                false);
    return g->getOut();
}

namespace {

struct StartupHeader {
    StartupHeader() {
        mkdir((dir / "startup").c_str(), 0700);
        writeFile(
            dir / "startup/colortest.h",
            "extern \"C\" image ColorGen(string width, string height, string bytes,\n"
            "    string channels, string seed = \"0\", string dodX1 = \"0\",\n"
            "    string dodY1 = \"0\", string dodX2 = \"width\", string dodY2 = \"height\",\n"
            "    string bgA = \"0\", string bgB = \"0\", string bgG = \"0\", string bgR = \"0\",\n"
            "    string bgZ = \"0\");\n");
        // Ahead of what is on the path already: another test file of the same program may
        // have put its own start-up folder there.
        const char* path = getenv("ZU_INCLUDE_PATH");
        setenv("ZU_INCLUDE_PATH", (dir.path() + ":" + (path ? path : ZU_IMAGE_INCLUDE_DIR)).c_str(), 1);
    }
    TestDir dir;
} const startupHeader;

class ColorScript : public ::testing::Test {
protected:
    void SetUp() override { doc = new ZuiScript; }
    void TearDown() override { delete doc; }

    void load(ZuiScript* d, const std::string& path) {
        d->loadScript(ZuiName(path.c_str()), 0);
        d->buildBody();
    }
    ZuiIPlug* outOf(ZuiScript* d, const char* name) {
        ZuiNode* n = d->getChild(ZuiName(name));
        return n ? ZuiIPlug::cast(n->getOutput()) : nullptr;
    }

    TestDir tmp;
    ZuiScript* doc = nullptr;
};

TEST_F(ColorScript, SavedStatementsLoadBackToTheSameImages) {
    const std::string original = tmp / "original.orv";
    writeFile(original, "Plate = ColorGen(\"40\", \"30\", \"4\", \"14\");\n"
                        "Eight = Bytes(Plate, \"0\");\n"
                        "Same = Bytes(Plate);\n"
                        "Deep = Bytes(Eight, \"bytes * 2\");\n"
                        "Fit = Conform(Plate, \"width / 2\", \"20\", \"1\", \"rgba\");\n"
                        "Kept = Conform(Eight);\n");
    MessageCapture m;
    load(doc, original);
    const char* names[] = {"Plate", "Eight", "Same", "Deep", "Fit", "Kept"};
    ZuiName ids[6];
    for (int i = 0; i < 6; i++) {
        ZuiIPlug* o = outOf(doc, names[i]);
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        ids[i] = o->getCacheId();
    }
    const std::string plate = ids[0].text();
    ZuiBytes* eight = dynamic_cast<ZuiBytes*>(doc->getChild(ZuiName("Eight")));
    ZuiConform* fit = dynamic_cast<ZuiConform*>(doc->getChild(ZuiName("Fit")));
    ASSERT_NE(eight, nullptr);
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(eight->className(), ZuiName("Bytes"));
    EXPECT_EQ(fit->className(), ZuiName("Conform"));
    EXPECT_EQ(fit->getOutActive()->asString(), ZuiName("rgba"));
    EXPECT_EQ(outOf(doc, "Eight")->getBytes(), 1);
    EXPECT_EQ(ids[2], ids[0]) << "the default keeps the depth";
    EXPECT_EQ(outOf(doc, "Deep")->getBytes(), 2);
    EXPECT_EQ(ZuiName::fromAtom(ids[1]).text(), "Bytes(" + plate + ",1)");
    EXPECT_EQ(ZuiName::fromAtom(ids[4]).text(), "Conform(" + plate + ",20,20,1,\"rgba\")");
    EXPECT_EQ(ids[5], ids[1]) << "a conform with its defaults changes nothing";

    const std::string first = tmp / "first.orv";
    ASSERT_EQ(doc->saveAs(ZuiName(first.c_str()), 1), 0) << m.text();
    const std::string text = readFile(first);
    for (const char* statement : {"Eight = Bytes(Plate, 0);\n", "Same = Bytes(Plate, bytes);\n",
                                  "Deep = Bytes(Eight, bytes * 2);\n",
                                  "Fit = Conform(Plate, width / 2, 20, 1, \"rgba\");\n",
                                  "Kept = Conform(Eight, width, height, bytes, \"\");\n"})
        EXPECT_NE(text.find(statement), std::string::npos) << statement << text;

    ZuiScript* again = new ZuiScript;
    load(again, first);
    for (int i = 0; i < 6; i++) {
        ZuiIPlug* o = outOf(again, names[i]);
        ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
        EXPECT_EQ(o->getCacheId(), ids[i]) << names[i];
    }
    const std::string second = tmp / "second.orv";
    ASSERT_EQ(again->saveAs(ZuiName(second.c_str()), 1), 0);
    EXPECT_EQ(readFile(second), text);
    EXPECT_EQ(m.text().find("error"), std::string::npos) << m.text();
    delete again;
}

} // namespace
