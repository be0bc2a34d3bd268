// The image cache under a script document's render loop: an unchanged frame is computed,
// then kept, then served without pulling its operator again when script.cacheMode is 2, and
// recomputed every frame with the default 1; the script functions Cache and SetCacheMode
// bound from the installation's prelude.
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiICacheNode.h"
#include "ZuiScript.h"
#include "TestDir.h"
#include "capture.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

namespace {

ZuiPlug* madeKey(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

// An output node in the manner of a file writer: the render loop pulls its Out, and each
// strip is pulled from its input with every colour channel.
class Sink : public ZuiMonadic {
public:
    Sink() {
        lockPlugs({m_in->mask()});
        passThrough({}, {});
        m_in->mask()->set(15);
    }
    int eval(ZuiPlug* p) override {
        if (p == m_result->cacheId())
            p->set(m_in->getCacheId());
        else if (p == m_result->oBuf())
            p->set(static_cast<void*>(pullInput()));
        return ZuiMonadic::eval(p);
    }
    ZuiName className() const override { return ZuiName("Sink"); }
};

class RenderCache : public ::testing::Test {
protected:
    void SetUp() override {
        renderDefaults();
        ZuiICacheNode::instance()->shutdown();
        madeKey("diskCache.cacheLocation", ZuiPlug::StringType)->set((m_dir / "cache").c_str());
        doc = new ZuiScript;
        doc->buildBody();
    }
    void TearDown() override {
        delete doc;
        ZuiICacheNode::instance()->shutdown();
        madeKey("script.cacheMode", ZuiPlug::IntType)->set(1);
        ZuiNode::clearInterrupt();
    }

    TestDir m_dir;
    ZuiScript* doc = nullptr;
};

TEST_F(RenderCache, AnUnchangedFrameIsServedFromTheCacheWithCacheModeTwo) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << "script.cacheMode " << mode);
        doc->setPlug(ZuiName("cacheMode"), mode);
        EXPECT_EQ(madeKey("script.cacheMode", ZuiPlug::IntType)->asInt(), mode);
        TestGen* gen = new TestGen;
        gen->setParent(doc);
        TestCInvert* op = new TestCInvert;
        op->setParent(doc);
        op->getIn()->connect(gen->getOut());
        Sink* sink = new Sink;
        sink->setParent(doc);
        sink->getIn()->connect(op->getOut());
        EXPECT_EQ(op->getCache()->getSettings()->cacheMode()->asInt(), mode)
            << "the operator's cache follows the script's setting";

        std::vector<int> computed;
        for (float frame : {1.0f, 2.0f, 3.0f, 4.0f}) {
            ASSERT_EQ(doc->execute(frame), 0);
            computed.push_back(op->strips);
        }
        // 64x48 8-bit: one strip per frame.
        if (mode == 1)
            EXPECT_EQ(computed, (std::vector<int>{1, 2, 3, 4}));
        else
            EXPECT_EQ(computed, (std::vector<int>{1, 2, 2, 2}))
                << "seen at frame 1, kept at frame 2, served after";
        delete sink;
        delete op;
        delete gen;
    }
}

TEST_F(RenderCache, ScriptFunctionsFromThePrelude) {
    MessageCapture cap;
    ASSERT_EQ(doc->executeCmd(ZuiName("c = Crop(0, \"0\", \"0\", \"8\", \"8\");"
                                      "SetCacheMode(c, 0);"
                                      "k = Cache(c);"),
                              ZuiName("test command"), -1, nullptr, nullptr),
              0)
        << cap.text();
    ZuiNode* crop = doc->getChild(ZuiName("c"));
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->getPlug("settings.cacheMode")->asInt(), 0);
    ZuiIPlug* out = ZuiIPlug::cast(crop->getPlug("Out"));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->getOutput(), nullptr);
    ZuiNode* cache = out->getOutput()->getOwner();
    ASSERT_NE(dynamic_cast<ZuiICache*>(cache), nullptr);
    EXPECT_EQ(cache->getParent(), doc) << "a node of the script, which its passes begin";
    EXPECT_NE(static_cast<ZuiICache*>(cache)->keepImages, 0);
}

} // namespace
