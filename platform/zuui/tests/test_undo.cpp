// The updater's undo steps: a finished edit that changed the script is one step, nested
// interactions one step at the outermost end, a repaint none; undo and redo bring the
// script back as it was before and after; the buttons are active exactly while their stack
// is not empty, and a step clears structureChange.
#include "zuui_test.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UndoSteps : public ZuiTest::Fixture {
protected:
    void SetUp() override {
        ZuiTest::Fixture::SetUp();
        script = new ZuiScript;
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)
            ->set(static_cast<void*>(script));
        new ZuiUndoRedoHook(script);
        updater = new ZuiUpdater(script);
        undo = new ZuiButton;
        redo = new ZuiButton;
        ZuiUndoRedoHook::ub = undo;
        ZuiUndoRedoHook::rb = redo;
        updater->reset();
    }
    void TearDown() override {
        ZuiUndoRedoHook::ub = ZuiUndoRedoHook::rb = nullptr;
        ZuiTest::Fixture::TearDown();
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)
            ->set(static_cast<void*>(nullptr));
        delete script;
    }
    std::string range() { return script->getPlug("timeRange")->asString().text(); }
    void setRange(const char* r) { script->getPlug("timeRange")->set(r); }
    ZuiScript* script;
    ZuiUpdater* updater;
    ZuiButton *undo, *redo;
};

TEST_F(UndoSteps, EditsAreStepsThatUndoAndRedoBringBack) {
    EXPECT_FALSE(undo->isActive());
    EXPECT_FALSE(redo->isActive());
    const std::string first = range();
    ZuiUpdater::cycleInteraction();
    EXPECT_EQ(updater->undoCount(), 0) << "no change, no step";
    setRange("1-5");
    ZuiUndoRedoHook::structureChange = 1;
    ZuiUpdater::cycleInteraction();
    EXPECT_EQ(updater->undoCount(), 1);
    EXPECT_EQ(ZuiUndoRedoHook::structureChange, 0);
    EXPECT_TRUE(undo->isActive());
    setRange("2-7");
    ZuiUpdater::cycleInteraction();
    EXPECT_EQ(updater->undoCount(), 2);

    updater->undo();
    EXPECT_EQ(range(), "1-5");
    EXPECT_TRUE(redo->isActive());
    updater->undo();
    EXPECT_EQ(range(), first);
    EXPECT_FALSE(undo->isActive());
    updater->undo(); // nothing left
    EXPECT_EQ(range(), first);
    updater->redo();
    EXPECT_EQ(range(), "1-5");
    updater->redo();
    EXPECT_EQ(range(), "2-7");
    EXPECT_FALSE(redo->isActive());
    EXPECT_TRUE(undo->isActive());

    // A new step after an undo empties the redo stack.
    updater->undo();
    setRange("3-4");
    ZuiUpdater::cycleInteraction();
    EXPECT_FALSE(redo->isActive());
    updater->reset();
    EXPECT_FALSE(undo->isActive());
    EXPECT_EQ(range(), "3-4");
}

TEST_F(UndoSteps, InteractionsMakeOneStepAtTheOutermostEnd) {
    const std::string first = range();
    ZuiUpdater::beginInteraction();
    setRange("1-2");
    ZuiUpdater::pulseInteraction();
    setRange("1-3");
    ZuiUpdater::pulseInteraction();
    EXPECT_EQ(updater->undoCount(), 0) << "pulses repaint only";
    ZuiUpdater::beginInteraction();
    setRange("1-4");
    ZuiUpdater::endInteraction();
    EXPECT_EQ(updater->undoCount(), 0) << "an inner end is no step";
    ZuiUpdater::endInteraction();
    EXPECT_EQ(updater->undoCount(), 1);
    setRange("1-9");
    ZuiUpdater::cycleGUIInteraction();
    EXPECT_EQ(updater->undoCount(), 1) << "a repaint is no step";
    updater->undo();
    EXPECT_EQ(range(), first);
}

} // namespace
