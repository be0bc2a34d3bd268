// What the tests of the tracking nodes' panels and of the track rows' commands share: a
// script document with a headless interface around it (an event source in strict mode and a
// shown parameter window), the panel of a node, and the rows and names found in a panel.
#pragma once

#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiTrackPCtrl.h"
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

// A script document whose nodes a test loads, the track rows of their panels, and the widget
// a row's pop-up menu is opened on.
class TrackRows : public TrackGuiTest {
protected:
    // Loads the statements after a generator G (60 by 30) into the document.
    void nodes(const std::string& statements) {
        load(doc, "G = KitGen(\"60\", \"30\", \"1\", \"15\");\n" + statements);
    }
    template <class T = ZuiTracker> T* node(const char* name) { return nodeOf<T>(doc, name); }
    // The track row of a track in a node's panel (for Stabilize and MatchMove, in the inner
    // tracker's panel of its "Parameters" window).
    // The panel shown already is kept, so that rows found before stay.
    ZuiTrackPCtrl* row(ZuiNode* n, const char* track) {
        ZuiTweek* panel = tw->node() == n && tw->panel() ? tw->panel() : show(n);
        for (ZuiTrackPCtrl* r : below<ZuiTrackPCtrl>(panel))
            if (r->pPlug()->asString() == ZuiName(track)) return r;
        return nullptr;
    }
    // Opens the pop-up menu on a track's row; the row, or null when there is none.
    ZuiTrackPCtrl* popupOnRow(ZuiNode* n, const char* track) {
        ZuiTrackPCtrl* r = row(n, track);
        if (r) popupOn(r);
        return r;
    }
    // What the toolkit does when a row's pop-up menu opens on a widget.
    static void popupOn(ZuiWidget* w) {
        ZuiGlobals::ref(ZuiName("gui._curPupParam"), ZuiPlug::PointerType, 1)->set(static_cast<void*>(w));
    }
    // How many times a text holds a line.
    static size_t count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
    static std::string text(ZuiPlug* p) { return p ? p->asExpr().text() : "(none)"; }
    static int keys(ZuiPlug* p) {
        ZuiCurve* c = ZuiCurveManager::getCurve(p->getLogicalUpdater(), 1);
        return c ? int(c->getCVs().getCount()) : 0;
    }
    // The texts recentring gives a track's boxes around X and Y.
    static void expectRecentred(ZuiTracker* t, int track) {
        ZuiPlug* x = t->trackPlug(track, ZuiTracker::X);
        ZuiPlug* y = t->trackPlug(track, ZuiTracker::Y);
        const std::string X = ZuiName::getString(x->asFloat()).text();
        const std::string Y = ZuiName::getString(y->asFloat()).text();
        EXPECT_EQ(text(t->trackPlug(track, ZuiTracker::CenterX)), text(x));
        EXPECT_EQ(text(t->trackPlug(track, ZuiTracker::CenterY)), text(y));
        EXPECT_EQ(text(t->trackPlug(track, ZuiTracker::Left)), X + "-height/25");
        EXPECT_EQ(text(t->trackPlug(track, ZuiTracker::TopSearch)), Y + "+height/15");
    }
};
