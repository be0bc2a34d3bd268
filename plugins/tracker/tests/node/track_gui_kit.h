// What the tests of the tracking nodes' panels and of the track rows' commands share: a
// script document with a headless interface around it (an event source in strict mode and a
// shown parameter window), the panel of a node, and the rows and names found in a panel.
#pragma once

#include "ZuiTracker.h"
#include "script_kit.h"
#include "zuui_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class TrackGuiTest : public ScriptFxTest {
protected:
    void SetUp() override {
        ScriptFxTest::SetUp();
        ASSERT_EQ(ZuiEvSrc::theEvSrc, nullptr) << "an event source is left from another test";
        src = ZuiTest::beginHeadless();
        tw = ZuiTest::openPanelWindow(src);
    }
    void TearDown() override {
        ZuiTest::endHeadless(src);
        ScriptFxTest::TearDown();
    }
    // The panel of a node in the parameter window.
    ZuiTweek* show(ZuiNode* n) { return ZuiTest::showPanel(tw, n); }

    // The widgets of a class below a widget, depth first.
    template <class T> static std::vector<T*> below(ZuiWidget* w) {
        std::vector<T*> out;
        for (ZuiNode* c : w->getChildren()) {
            if (T* t = dynamic_cast<T*>(c)) out.push_back(t);
            if (ZuiWidget* k = dynamic_cast<ZuiWidget*>(c)) {
                std::vector<T*> more = below<T>(k);
                out.insert(out.end(), more.begin(), more.end());
            }
        }
        return out;
    }
    // The names of the panel's own rows (not those of panels inside it), in order.
    static std::vector<std::string> rowNames(ZuiTweek* panel) {
        std::vector<std::string> out;
        for (int i = 0; ZuiWidget* w = panel->widgetAt(i); i++)
            if (dynamic_cast<ZuiPCtrlBase*>(w)) out.push_back(w->getWidgetName().text());
        return out;
    }

    ZuiEvSrc* src = nullptr;
    ZuiTweekWin* tw = nullptr;
};
