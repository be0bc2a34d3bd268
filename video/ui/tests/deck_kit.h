// The deck control's test kit: a headless event source (strict dialogs), the settings the
// control reads, VTRIn and VTROut nodes deleted after the test, controls made bare or shown in
// a viewer with their panel, the factory making scripted devices on demand, and the system's
// messages captured.
#pragma once

#include "TestDir.h"
#include "ZuiDeckControl.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScript.h"
#include "ZuiScriptedHardware.h"
#include "ZuiVHFactory.h"
#include "ZuiVtrIn.h"
#include "ZuiVtrOut.h"
#include "capture.h"
#include "zuui_test.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace deckkit {

// How many times a text occurs in another.
inline int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class DeckTest : public ZuiTest::Fixture {
protected:
    static ZuiPlug* setting(const char* key, ZuiId type = ZuiPlug::IntType) {
        return ZuiGlobals::ref(ZuiName(key), type, 1);
    }
    void SetUp() override {
        ZuiTest::Fixture::SetUp();
        setting("script.timecodeMode", ZuiPlug::StringType)->set("25 FPS");
        setting("sys.fastMediaPath", ZuiPlug::StringType)->set(media.path().c_str());
        setting("script.uncFileNames")->set(0);
        setting("gui.updateMode")->set(2);
        setting("script.currentScript", ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
        messages.reset(new MessageCapture);
    }
    void TearDown() override {
        // The controls made bare, the widgets (a viewer's overlay takes its control), the
        // nodes, and the device with the factory's interests.
        for (ZuiDeckControl* c : controls) delete c;
        controls.clear();
        ZuiTest::Fixture::TearDown();
        for (ZuiNode* n : nodes) delete n;
        nodes.clear();
        delete script;
        script = nullptr;
        ZuiScriptedHardware::removeFromFactory();
        messages.reset();
    }

    // The factory makes scripted devices from now on (set up by `setup`).
    void scripted(std::function<void(ZuiScriptedHardware&)> setup = {}) {
        ZuiScriptedHardware::installInFactory([setup](ZuiScriptedHardware& d) {
            d.setTimecode(1000, ZuiTimecodeMode::refTimecodeMode(ZuiName("25 FPS")));
            if (setup) setup(d);
        });
    }
    static ZuiScriptedHardware* device() { return ZuiScriptedHardware::current(); }

    ZuiVtrIn* vtrIn(const char* mode = nullptr, int in = 0, int duration = 0) {
        ZuiVtrIn* v = new ZuiVtrIn;
        nodes.push_back(v);
        if (mode) v->getTimecodeMode()->set(mode);
        v->getInTime()->set(in);
        v->getDurationFrames()->set(duration);
        return v;
    }
    // A VTRIn whose clip counts as captured.
    ZuiVtrIn* capturedVtrIn() {
        ZuiVtrIn* v = vtrIn("25 FPS", 100, 3);
        v->setCaptureStateEvaluation(false);
        v->getCaptureState()->set(1);
        return v;
    }
    ZuiVtrOut* vtrOut() {
        ZuiVtrOut* v = new ZuiVtrOut;
        nodes.push_back(v);
        return v;
    }
    // A script document of the range given, the current script.
    ZuiScript* makeScript(const char* range) {
        script = new ZuiScript;
        script->getPlug(ZuiName("timeRange"))->set(range);
        setting("script.currentScript", ZuiPlug::PointerType)->set(static_cast<void*>(script));
        return script;
    }
    // A control outside any viewer (no panel), deleted after the test.
    ZuiDeckControl* bare(ZuiNode* node) {
        ZuiDeckControl* c = new ZuiDeckControl(node);
        controls.push_back(c);
        return c;
    }
    // The node shown in the current viewer: its control, with its panel in the bar.
    ZuiDeckControl* shown(ZuiNode* node) {
        viewer = ZuiTest::showInViewer(node, 640, 480);
        ZuiUIOverlay* o = viewer->getOverlay();
        return o ? dynamic_cast<ZuiDeckControl*>(o->getControl()) : nullptr;
    }
    ZuiViewCtrl* viewCtrl() const { return viewer ? dynamic_cast<ZuiViewCtrl*>(viewer->parentWidget()) : nullptr; }
    // Drops a node made by vtrIn or vtrOut before the test ends.
    void dropNode(ZuiNode* n) {
        nodes.erase(std::remove(nodes.begin(), nodes.end(), n), nodes.end());
        delete n;
    }
    void dropControl(ZuiDeckControl* c) {
        controls.erase(std::remove(controls.begin(), controls.end(), c), controls.end());
        delete c;
    }

    TestDir media;
    ZuiScript* script = nullptr;
    ZuiViewer* viewer = nullptr;
    std::vector<ZuiNode*> nodes;
    std::vector<ZuiDeckControl*> controls;
    std::unique_ptr<MessageCapture> messages;
};

} // namespace deckkit
