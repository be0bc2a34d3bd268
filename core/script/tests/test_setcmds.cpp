// Settings commands: each records pending values that the document applies after its body
// is built, the first value of a setting winning; empty values are not recorded; outside a
// script document a command reports the context error; the format is applied before the
// default values. Also the body build of the document around the group's own build.
#include "ZuiFormat.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "capture.h"
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using P = ZuiPlug;

class SetCmds : public testing::Test {
protected:
    void SetUp() override {
        ZuiScript::clearScriptVars();
        doc = new ZuiScript;
        // A new document starts from the keys, which other tests may have changed.
        doc->setPlug(ZuiName("framesPerSecond"), 24.0f);
    }
    void TearDown() override {
        ZuiScript::clearScriptVars();
        delete doc;
    }
    // Runs commands as a script running in the document does.
    void inDocument(const std::function<void()>& commands) {
        ZuiNode::pushRoot(doc);
        commands();
        ZuiNode::popRoot();
    }
    float f(const char* plug) { return doc->getPlug(plug)->asFloat(); }
    int i(const char* plug) { return doc->getPlug(plug)->asInt(); }
    ZuiName s(const char* plug) { return doc->getPlug(plug)->asString(); }

    StandInCompiler compiler; // numbers written as text are expressions
    ZuiScript* doc = nullptr;
};

TEST_F(SetCmds, FirstValueWins) {
    inDocument([] {
        SetFps("30");
        SetFps("25");
    });
    EXPECT_EQ(f("framesPerSecond"), 24.0f) << "nothing happens before the values are applied";
    doc->updateScriptVars();
    EXPECT_EQ(f("framesPerSecond"), 30.0f);
    // Applying empties the slots: the next value counts again.
    inDocument([] { SetFps("25"); });
    doc->updateScriptVars();
    EXPECT_EQ(f("framesPerSecond"), 25.0f);
    doc->updateScriptVars();
    EXPECT_EQ(f("framesPerSecond"), 25.0f);
}

TEST_F(SetCmds, EachCommandSetsItsPlug) {
    inDocument([] {
        SetTimeRange("1-5");
        SetQuality("0");
        SetMotionBlur("0.5", "0.25", "0.125");
        SetMotionSharpness("0.75");
        SetProxyScale("0.5", "2");
        SetProxyFilter("gauss");
        SetPixelScale("2", "0.5");
        SetFps("25");
        SetTimecodeMode("25 FPS");
        SetDefaultWidth(1920);
        SetDefaultHeight(1080);
        SetDefaultBytes(2);
        SetDefaultAspect(1.5f);
        SetDefaultViewerAspect(1.75f);
        SetVideoHardwareConformMode(2);
        SetFieldRendering("1");
        SetTime();
    });
    doc->updateScriptVars();
    EXPECT_EQ(s("timeRange"), ZuiName("1-5"));
    EXPECT_EQ(i("quality"), 0);
    EXPECT_EQ(f("motionBlur"), 0.5f);
    EXPECT_EQ(f("shutterTiming"), 0.25f);
    EXPECT_EQ(f("shutterOffset"), 0.125f);
    EXPECT_EQ(f("motionSharpness"), 0.75f);
    EXPECT_EQ(f("proxyScale"), 0.5f);
    EXPECT_EQ(f("proxyRatio"), 2.0f);
    EXPECT_EQ(s("proxyFilter"), ZuiName("gauss"));
    EXPECT_EQ(f("pixelScale"), 2.0f);
    EXPECT_EQ(f("pixelRatio"), 0.5f);
    EXPECT_EQ(f("framesPerSecond"), 25.0f);
    EXPECT_EQ(s("timecodeMode"), ZuiName("25 FPS"));
    EXPECT_EQ(i("defaultWidth"), 1920);
    EXPECT_EQ(i("defaultHeight"), 1080);
    EXPECT_EQ(i("defaultBytes"), 2);
    EXPECT_EQ(f("defaultAspect"), 1.5f);
    EXPECT_EQ(f("defaultViewerAspectRatio"), 1.75f);
    EXPECT_EQ(i("videoHardwareConformMode"), 2);
    EXPECT_EQ(i("fieldRendering"), 1);
    // The read-back functions follow the current document.
    EXPECT_EQ(GetDefaultWidth(), 1920);
    EXPECT_EQ(GetDefaultHeight(), 1080);
    EXPECT_EQ(GetDefaultBytes(), 2);
    EXPECT_EQ(GetDefaultAspect(), 1.5);
}

TEST_F(SetCmds, MotionBlurKeepsWhatIsPending) {
    // Only the shutter offset pending (empty texts record nothing): the first two values are
    // taken, the offset kept.
    inDocument([] {
        SetMotionBlur("", "", "0.5");
        SetMotionBlur("0.25", "0.75", "0.9");
    });
    doc->updateScriptVars();
    EXPECT_EQ(f("motionBlur"), 0.25f);
    EXPECT_EQ(f("shutterTiming"), 0.75f);
    EXPECT_EQ(f("shutterOffset"), 0.5f);

    // All three pending: the command returns before looking for a script.
    inDocument([] { SetMotionBlur("1", "2", "3"); });
    MessageCapture cap;
    SetMotionBlur("4", "5", "6");
    EXPECT_EQ(cap.text(), "");
    doc->updateScriptVars();
    EXPECT_EQ(f("motionBlur"), 1.0f);
    EXPECT_EQ(f("shutterOffset"), 3.0f);
}

TEST_F(SetCmds, ZeroValuesRecordNothing) {
    inDocument([] {
        SetDefaultWidth(0);
        SetDefaultAspect(0.0f);
        SetDefaultWidth(800);
        SetDefaultAspect(1.25f);
    });
    doc->updateScriptVars();
    EXPECT_EQ(i("defaultWidth"), 800);
    EXPECT_EQ(f("defaultAspect"), 1.25f);
}

TEST_F(SetCmds, FormatComesBeforeTheDefaults) {
    DefFormatType("CmdHD", 1920, 1080, 1.0f, 1.75f, 24.0f, "24 FPS");
    inDocument([] {
        SetDefaultWidth(1280);
        SetVideoResolution("CmdHD");
    });
    doc->updateScriptVars();
    EXPECT_EQ(i("defaultWidth"), 1280);
    EXPECT_EQ(i("defaultHeight"), 1080) << "from the format";
    EXPECT_EQ(s("format"), ZuiName("Custom"));

    // Values that match the format give its name back.
    inDocument([] {
        SetFormat("CmdHD");
        SetDefaultWidth(1920);
    });
    doc->updateScriptVars();
    EXPECT_EQ(s("format"), ZuiName("CmdHD"));
}

TEST_F(SetCmds, ClearedValuesAreNotApplied) {
    inDocument([] {
        SetFps("12");
        SetDefaultWidth(99);
        SetProxyFilter("box");
    });
    ZuiScript::clearScriptVars();
    doc->updateScriptVars();
    EXPECT_EQ(f("framesPerSecond"), 24.0f);
    EXPECT_NE(i("defaultWidth"), 99);
    EXPECT_NE(s("proxyFilter"), ZuiName("box"));
}

TEST_F(SetCmds, OutsideAScriptTheContextIsReported) {
    const struct {
        const char* name;
        std::function<void()> call;
    } commands[] = {
        {"SetTimeRange", [] { SetTimeRange("1"); }},
        {"SetQuality", [] { SetQuality("1"); }},
        {"SetMotionBlur", [] { SetMotionBlur("1", "1", "1"); }},
        {"SetMotionSharpness", [] { SetMotionSharpness("1"); }},
        {"SetProxyScale", [] { SetProxyScale("1", "1"); }},
        {"SetProxyFilter", [] { SetProxyFilter("box"); }},
        {"SetPixelScale", [] { SetPixelScale("1", "1"); }},
        {"SetFps", [] { SetFps("30"); }},
        {"SetFormat", [] { SetFormat("x"); }},
        {"SetFormat", [] { SetVideoResolution("x"); }},
        {"SetDefaultWidth", [] { SetDefaultWidth(1); }},
        {"SetDefaultHeight", [] { SetDefaultHeight(1); }},
        {"SetDefaultBytes", [] { SetDefaultBytes(1); }},
        {"SetDefaultAspect", [] { SetDefaultAspect(2.0f); }},
        {"SetTimecodeMode", [] { SetTimecodeMode("x"); }},
        {"SetVideoHardwareConformMode", [] { SetVideoHardwareConformMode(1); }},
        {"SetDefaultViewerAspect", [] { SetDefaultViewerAspect(2.0f); }},
        {"SetFieldRendering", [] { SetFieldRendering("1"); }},
    };
    // The root stack holds a node that is not inside any script document.
    TestNode outside;
    ZuiNode::pushRoot(&outside);
    for (const auto& c : commands) {
        MessageCapture cap;
        int errors = ZuiSys::errorCount();
        c.call();
        EXPECT_EQ(cap.text(),
                  std::string("error: ") + c.name + "() called outside of a script context\n");
        EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    }
    ZuiNode::popRoot();
    float fps = f("framesPerSecond");
    doc->updateScriptVars();
    EXPECT_EQ(f("framesPerSecond"), fps) << "nothing was recorded";

    // A node inside a document is inside a script.
    TestNode* inner = new TestNode;
    inner->setParent(doc);
    ZuiNode::pushRoot(inner);
    MessageCapture cap;
    SetFps("48");
    ZuiNode::popRoot();
    EXPECT_EQ(cap.text(), "");
    doc->updateScriptVars();
    EXPECT_EQ(f("framesPerSecond"), 48.0f);
}

TEST_F(SetCmds, BodyBuildAppliesTheSettingsAfterTheNodes) {
    ZuiPlug* building = ZuiGlobals::ref(ZuiName("script._scriptBuilding"), P::IntType, 0);
    ZuiPlug* curvesKey = ZuiGlobals::ref(ZuiName("script.globalCurves"), P::PointerType, 0);
    auto* curves = static_cast<ZuiPArray<ZuiPlug>*>(curvesKey->asPtr());
    ASSERT_NE(curves, nullptr);
    ZuiPlug stale(ZuiName("stale"), P::FloatType, P::Input);
    curves->append(&stale);

    // A variable that command text gave the document, and one that the script declares.
    ZuiPlug* fromCommand = doc->addPlug(ZuiName("fromCommand"), P::IntType, P::Input);
    fromCommand->setFlag(P::Declared, 1);
    ZuiPlug* declared = nullptr;
    int buildingSeen = -1;
    float fpsSeen = 0;
    compiler.functions["script"] = [&](ZuiPlug*) {
        buildingSeen = building->asInt();
        TestNode* n = new TestNode("Blur");
        n->setParent(ZuiNode::getRoot());
        declared = doc->addPlug(ZuiName("gain"), P::FloatType, P::Input);
        declared->setFlag(P::Local, 1);
        SetFps("30");
        SetFps("25");
        fpsSeen = f("framesPerSecond");
        ZuiPlug::ZuiVPtr::Value v;
        v.p = nullptr;
        return v;
    };
    doc->getBody()->set("script");
    EXPECT_EQ(doc->buildBody(), 0);
    EXPECT_EQ(buildingSeen, 1);
    EXPECT_EQ(building->asInt(), 0);
    ASSERT_EQ(doc->getNbChildren(), 1);
    EXPECT_EQ(doc->getNthChild(0)->className(), ZuiName("Blur"));
    EXPECT_EQ(fpsSeen, 24.0f) << "the settings wait for the nodes";
    EXPECT_EQ(f("framesPerSecond"), 30.0f);
    EXPECT_EQ(doc->getPlug("fromCommand"), nullptr);
    ASSERT_NE(declared, nullptr);
    EXPECT_TRUE(declared->getFlag(P::Declared));
    EXPECT_EQ(curves->getCount(), 0u);
    EXPECT_EQ(curvesKey->asPtr(), curves);
    EXPECT_FALSE(doc->getPlug("scriptName")->hasError());

    // A built body is not built again: pending values stay pending.
    inDocument([] { SetFps("12"); });
    EXPECT_EQ(doc->buildBody(), 0);
    EXPECT_EQ(f("framesPerSecond"), 30.0f);
    EXPECT_EQ(doc->getNbChildren(), 1);

    // A body that fails leaves the script name in error.
    MessageCapture cap;
    doc->getBody()->set("no such script");
    doc->buildBody();
    EXPECT_TRUE(doc->getPlug("scriptName")->hasError());
    EXPECT_EQ(doc->getNbChildren(), 0);
    delete declared;
}

} // namespace
