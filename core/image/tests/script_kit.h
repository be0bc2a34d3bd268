// The script kit of the operator tests of every family: scripts run through the script
// compiler itself rather than the stand-in of fx_kit.h, for operators whose creators,
// start-up declarations and saved statements are under test, and for operators built from
// inner nodes whose settings are expressions (which use the language's built-ins and curves).
//  - KitGen: the kit's generator (TestGen) under a creator that scripts can call, declared
//    to the script language by a start-up header written before the first compilation;
//  - ScriptFxTest: a fixture with a script document (so the start-up code has run), one
//    worker, a group of its own as the root for nodes made in C++, and helpers to load
//    script text and to save and load a document again.
#pragma once

#include "TestDir.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "capture.h"
#include "fx_kit.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

class KitGenNode : public TestGen {
public:
    ZuiName className() const override { return ZuiName("KitGen"); }
};

} // namespace

// A generator of the kit's pattern: size, depth, channels, seed, domain of definition and
// background pixel, as TestGen's plugs in order (which is also how saved scripts write it).
// Empty texts keep the defaults, and the domain then covers the whole frame. Weak: every
// compilation of a test program that includes the kit makes it, and the program keeps one.
extern "C" __attribute__((weak)) ZuiIPlug* KitGen(const char* width, const char* height, const char* bytes,
                            const char* channels, const char* seed, const char* dodX1,
                            const char* dodY1, const char* dodX2, const char* dodY2,
                            const char* bgA, const char* bgB, const char* bgG, const char* bgR,
                            const char* bgZ) {
    KitGenNode* g = new KitGenNode;
    g->setParent(ZuiNode::getRoot());
    if (width && *width && !(dodX2 && *dodX2)) g->dod[2]->set(width);
    if (height && *height && !(dodY2 && *dodY2)) g->dod[3]->set(height);
    g->setTexts({width, height, bytes, channels, seed, dodX1, dodY1, dodX2, dodY2, bgA, bgB,
                 bgG, bgR, bgZ},
                true);
    return g->getOut();
}

// The start-up header declaring the generator, on the include path before anything compiles,
// ahead of the installation's own start-up files; one for the whole test program.
struct KitStartupHeader {
    KitStartupHeader() {
        mkdir((dir / "startup").c_str(), 0700);
        writeFile(
            dir / "startup/kitgen.h",
            "extern \"C\" image KitGen(string width, string height, string bytes,\n"
            "    string channels, string seed = \"\", string dodX1 = \"\", string dodY1 = \"\",\n"
            "    string dodX2 = \"\", string dodY2 = \"\", string bgA = \"\",\n"
            "    string bgB = \"\", string bgG = \"\", string bgR = \"\", string bgZ = \"\");\n");
        // Ahead of what is on the path already: another test file of the same program may
        // have put its own start-up folder there.
        const char* path = getenv("ZU_INCLUDE_PATH");
        setenv("ZU_INCLUDE_PATH", (dir.path() + ":" + (path ? path : ZU_IMAGE_INCLUDE_DIR)).c_str(), 1);
    }
    TestDir dir;
};
inline const KitStartupHeader kitStartupHeader;

// The fixture of the script tests. Not in an anonymous namespace: the families' own test
// kits derive from it in headers that several compilations of one test program include.
class ScriptFxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZuiThread::setOnlineProcessors(8);
        ZuiThread::setMaxThread(1);
        doc = new ZuiScript;
        top = new TestNode("Top");
        top->setName(::testing::UnitTest::GetInstance()->current_test_info()->name(),
                     ZuiNode::ForceName);
        ZuiNode::pushRoot(top);
    }
    void TearDown() override {
        ZuiNode::popRoot();
        delete top;
        delete doc;
        ZuiNode::clearInterrupt();
        ZuiThread::setMaxThread(1);
    }

    TestGen* makeGen(const GenParams& g) {
        TestGen* gen = new TestGen;
        gen->setParent(ZuiNode::getRoot());
        gen->configure(g);
        return gen;
    }

    // Loads script text into a document; the document's node of a name.
    void load(ZuiScript* d, const std::string& text) {
        const std::string path = tmp / ("s" + std::to_string(++files) + ".orv");
        writeFile(path, text);
        d->loadScript(ZuiName(path.c_str()), 0);
        d->buildBody();
    }
    template <class T = ZuiNode> T* nodeOf(ZuiScript* d, const char* name) {
        return dynamic_cast<T*>(d->getChild(ZuiName(name)));
    }
    // Saves a document and answers the text it wrote.
    std::string save(ZuiScript* d) {
        const std::string path = tmp / ("saved" + std::to_string(++files) + ".orv");
        if (d->saveAs(ZuiName(path.c_str()), 1) != 0) return "";
        return readFile(path);
    }
    // The image output of a document's node of a name, or null.
    ZuiIPlug* outOf(ZuiScript* d, const char* name) {
        ZuiNode* n = d->getChild(ZuiName(name));
        return n ? ZuiIPlug::cast(n->getOutput()) : nullptr;
    }
    // A text without its white space: saved statements compared whatever the saver's breaks.
    static std::string squeezed(std::string t) {
        t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return std::isspace(c); }),
                t.end());
        return t;
    }
    // Saved text loaded into a new document gives nodes of the same names and identities and
    // saves to the same text, with no error reported.
    void expectReloads(const std::string& text, const std::vector<const char*>& names,
                       const std::vector<ZuiName>& ids) {
        MessageCapture m;
        ZuiScript* again = new ZuiScript;
        load(again, text);
        for (size_t i = 0; i < names.size(); i++) {
            ZuiIPlug* o = outOf(again, names[i]);
            ASSERT_NE(o, nullptr) << names[i] << ": " << m.text();
            EXPECT_EQ(o->getCacheId(), ids[i]) << names[i];
        }
        EXPECT_EQ(save(again), text);
        EXPECT_EQ(m.text().find("rror"), std::string::npos) << m.text();
        delete again;
    }

    TestDir tmp;
    int files = 0;
    ZuiScript* doc = nullptr;
    TestNode* top = nullptr;
};

// The script fixture of the tests over the worker pool: the test images are small, so every
// strip is made worth every worker, as a frame's strips would be.
class ScriptThreadTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        ZuiThread::setForkGrain(1);
    }
    void TearDown() override {
        ZuiThread::setForkGrain(0);
        ScriptFxTest::TearDown();
    }
};
