// The paint node: its class, its plugs in order with types, defaults and flags, the tool and
// mask state, the inner crop and cache wiring, the stroke lists it owns, and retiming.
#include "ZuiRetoucher.h"

#include "ZuiClassName.h"
#include "ZuiCmplr.h"
#include "ZuiCrop.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiICache.h"
#include "ZuiRStroke.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

typedef ZuiPlug P;

// SetUp runs before each test body, so initialize is called again and again in one process and has
// to stand repeated calls.
struct PaintNode : ::testing::Test {
    void SetUp() override { ZuiCmplr::initialize(); }
};

// A stroke that counts its destruction.
int strokesGone = 0;
// The base destructor is virtual, so a delete through a plain ZuiRStroke pointer is counted too.
// The counter is global: a test has to set it to 0 before the deletions it wants to count.
struct CountedStroke : ZuiRStroke {
    using ZuiRStroke::ZuiRStroke;
    ~CountedStroke() override { strokesGone++; }
};

// Looks up each plug by name and compares it with its row. A plug that has no row goes unnoticed,
// since only the listed names are looked up.
TEST_F(PaintNode, PlugsInOrderWithTypesDefaultsAndFlags) {
    ZuiRetoucher node;
    EXPECT_EQ(std::string(node.className().text()), "QuickPaint");
    EXPECT_STREQ(FindParent("QuickPaint"), "ZuiNadic");
    struct Row {
        const char* name;
        ZuiId type;
        const char* value; // as text; nullptr: not checked
        unsigned flags;    // Hidden, Notify, Forward, Output asked for
    };
    const unsigned H = P::Hidden, N = P::Notify, O = P::Output;
    // The order of the rows is itself checked: swapping two of them fails the test. Gaps are
    // allowed, because an index only has to be greater than the one before. A type of 0 skips the
    // type check.
    const Row rows[] = {
        {"damagedRegion", P::PointerType, nullptr, H | O},
        {"canvasRegion", P::PointerType, nullptr, H | O},
        {"state", P::IntType, "31", H},
        {"pBackward", P::IntType, "0", H},
        {"pForward", P::IntType, "0", H},
        {"pSShow", P::IntType, "1", H},
        {"In1", 0, nullptr, 0},
        {"In2", 0, nullptr, 0},
        {"_cacheIds", P::StringType, nullptr, H},
        {"xCloneOffset", P::FloatType, "-50", H},
        {"yCloneOffset", P::FloatType, "-50", H},
        {"version", P::StringType, "v1.10", H},
        {"red", P::FloatType, "1", 0},
        {"green", P::FloatType, "1", 0},
        {"blue", P::FloatType, "1", 0},
        {"alpha", P::FloatType, "1", 0},
        {"_cred", P::FloatType, "1", H | N | P::Forward},
        {"_cgreen", P::FloatType, "1", H | N | P::Forward},
        {"_cblue", P::FloatType, "1", H | N | P::Forward},
        {"pFrame", P::IntType, nullptr, H | N},
        {"strokeStart", P::FloatType, "0", H},
        {"strokeEnd", P::FloatType, "0", H},
        {"strokeSize", P::FloatType, "0", H},
        {"strokeAspect", P::FloatType, "0", H},
        {"strokeOpacity", P::FloatType, "0", H},
        {"strokeTool", P::IntType, "0", H},
        {"strokeSoft", P::IntType, "0", H},
        {"strokeXOff", P::FloatType, "0", H},
        {"strokeYOff", P::FloatType, "0", H},
        {"strokeRed", P::FloatType, "0", H},
        {"strokeGreen", P::FloatType, "0", H},
        {"strokeBlue", P::FloatType, "0", H},
        {"strokeAlpha", P::FloatType, "0", H},
        {"snapshotInterval", P::IntType, "20", 0},
        {"brushSize", P::FloatType, "30", 0},
        {"aspectRatio", P::FloatType, "1", 0},
        {"opacity", P::FloatType, "1", 0},
        {"maxPressure", P::FloatType, "100", 0},
        {"constPressure", P::IntType, "0", 0},
        {"x", P::FloatType, "0", H | O},
        {"pressureCurve", P::FloatType, "x", P::NoFold | P::XFunction},
        {"strokeIndex", P::IntType, "0", N},
        {"groupWeight", P::FloatType, "0.2", 0},
        {"moveExpr", P::FloatType, "exp(-pow(script.time,2)/(groupWeight*100000/2))", H},
        {"compressSave", P::IntType, "1", N},
        {"keyFrames", P::IntType, "0", N},
        {"hardSoft", P::IntType, "1", H},
        {"prevRed", P::FloatType, "1", H},
        {"prevGreen", P::FloatType, "1", H},
        {"prevBlue", P::FloatType, "1", H},
        {"prevXoff", P::FloatType, "-50", H},
        {"prevYoff", P::FloatType, "-50", H},
    };
    int last = -1;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ZuiPlug* p = node.getPlug(r.name);
        // Has to be an ASSERT: the lines below dereference p.
        ASSERT_NE(p, nullptr);
        // In1 is the base's own input "In" under its new name.
        const int at = node.getPlugs().index(p);
        // The index of In1 is neither compared nor kept in last, so In2 is measured against
        // pSShow.
        if (std::strcmp(r.name, "In1") != 0) {
            EXPECT_GT(at, last) << "in the order of creation";
            last = at;
        }
        if (r.type) {
            EXPECT_EQ(p->getType(), r.type);
        }
        if (r.value) {
            // Compares the expression as written, not its result, so "x" and the moveExpr formula
            // must match character for character.
            EXPECT_EQ(std::string(p->asExpr().text()), r.value);
        }
        // Only the flags a row asks for are compared: an extra Notify on a plug whose row lacks N
        // passes. Output is taken out of the expected value because getIO reports it:
        // damagedRegion asks for H | O and is expected to give H here.
        EXPECT_EQ(p->getFlag(H | N | P::Forward | P::NoFold | P::XFunction) & r.flags,
                  r.flags & ~unsigned(O));
        // Hidden is checked both ways. For red, with flags 0, the comparison above is 0 against 0,
        // and only this one fails if the plug is hidden.
        EXPECT_EQ(p->getFlag(H), r.flags & H) << "private exactly when asked";
        if (r.flags & O) {
            EXPECT_EQ(p->getIO(), P::Output);
        }
    }
    // The plug hands out the address of the node's own rectangle, so the pointer is good only
    // while the node lives.
    EXPECT_EQ(node.getPlug("damagedRegion")->asPtr(), static_cast<void*>(&node.damageRect));
    ZuiPlug* outId = node.pOut()->cacheId();
    auto dependsOn = [](ZuiPlug* p, ZuiPlug* on) { return p->getDependencies().index(on) >= 0; };
    for (ZuiPlug* p : {node.damagedRegion, node.canvasRegion, node.keyFrames, node.getOBytes()})
        EXPECT_TRUE(dependsOn(p, outId)) << p->getName().text();
    EXPECT_TRUE(dependsOn(node.cRed, node.red));
    EXPECT_TRUE(dependsOn(node.cGreen, node.green));
    EXPECT_TRUE(dependsOn(node.cBlue, node.blue));
    // The identity has to follow time, because which strokes show changes from frame to frame.
    EXPECT_TRUE(dependsOn(outId, ZuiRetoucher::scriptTime()));
}

// Tool and mask share the one integer in state, the mask in the low four bits and the tool above:
// 31 is 1 * 16 + 15, tool 1 with mask 15.
TEST_F(PaintNode, ToolAndMaskState) {
    ZuiRetoucher node;
    EXPECT_EQ(node.getCurrentTool(), 1);
    EXPECT_EQ(node.getCurrentMask(), 15);
    EXPECT_EQ(node.state->asInt(), 31);
    EXPECT_EQ(node.prevTool(), 0);
    node.setCurrentMask(3);
    EXPECT_EQ(node.getCurrentTool(), 1);
    EXPECT_EQ(node.getCurrentMask(), 3);

    struct Step {
        int tool, current, previous;
    };
    // -2 changes nothing, -1 is no tool, 300 is stored as 255; a change remembers the tool
    // before, setting the current one again does not.
    const Step steps[] = {{3, 3, 1}, {1, 1, 3}, {1, 1, 3}, {-2, 1, 3}, {-1, -1, 1}, {300, 255, -1}};
    // The steps build on each other, starting from tool 1, so they can't be reordered. The mask is
    // read after each one because a tool change rewrites the integer that also holds it.
    for (const Step& s : steps) {
        node.setCurrentTool(s.tool);
        EXPECT_EQ(node.getCurrentTool(), s.current) << s.tool;
        EXPECT_EQ(node.prevTool(), s.previous) << s.tool;
        EXPECT_EQ(node.getCurrentMask(), 3);
    }
    // Sets the integer directly, past setCurrentTool and its limit of 255: 4099 is 256 * 16 + 3,
    // and a tool part of 256 reads back as -1.
    node.state->set(4099);
    EXPECT_EQ(node.getCurrentTool(), -1) << "tool 256";
}

TEST_F(PaintNode, ANewNodeTakesThePaintFrameModeSetting) {
    ZuiPlug* mode = ZuiGlobals::ref(ZuiName("gui.quickPaint.paintFrameMode"), P::IntType, 0);
    ASSERT_NE(mode, nullptr) << "defined when the library loads";
    EXPECT_EQ(mode->asInt(), 1);
    {
        // This node is gone before the setting changes, so nothing here tells whether an existing
        // node would follow it.
        ZuiRetoucher node;
        EXPECT_EQ(node.pFrame->asInt(), 1);
    }
    mode->set(2);
    ZuiRetoucher node;
    EXPECT_EQ(node.pFrame->asInt(), 2);
    // The setting is global and outlives the test; left at 2, it would fail the check for 1 above
    // on a repeated run. No ASSERT stands between the change and this line, so it is reached even
    // when the check fails.
    mode->set(1);
}

// Follows the wiring from In1 to the inner crop and on to a reader outside the node, then the two
// ids the output cache takes: its input's from cacheIds, its reference from the crop.
TEST_F(PaintNode, In1ReachesTheBaseThroughTheInnerCropAndTheCacheKeysOnCacheIds) {
    ZuiRetoucher node;
    ASSERT_NE(node.innerCrop, nullptr);
    EXPECT_EQ(node.innerCrop->getParent(), &node);
    EXPECT_EQ(node.innerCrop->getIn()->getInput(), node.in1);
    ZuiPArray<ZuiPlug> readers;
    node.in1->getOutputs(readers);
    // A second reader would be a path that bypasses the crop.
    EXPECT_EQ(readers.getCount(), 1u) << "only the crop reads In1";
    ZuiPArray<ZuiPlug> cropReaders;
    node.innerCrop->getOut()->getOutputs(cropReaders);
    ASSERT_EQ(cropReaders.getCount(), 1u);
    EXPECT_NE(cropReaders[0]->getOwner(), &node) << "the base's converter reads the crop";
    ZuiICache* cache = node.getOutputCache();
    EXPECT_EQ(cache->getIn()->cacheId()->getInput(), node.cacheIds);
    EXPECT_EQ(cache->getRefCacheId()->getInput(), node.innerCrop->getOut()->cacheId());
    const ZuiPArray<ZuiPlug>& deps = node.cacheIds->getDependencies();
    // Without this dependency a changed input could leave the old cache key standing.
    EXPECT_GE(deps.index(node.innerCrop->getOut()->cacheId()), 0);
    EXPECT_NE(node.getOBytes()->getInput(), node.getIBytes()) << "oBytes is the node's own";
}

TEST_F(PaintNode, TheNodeOwnsItsStrokes) {
    strokesGone = 0;
    ZuiRetoucher* node = new ZuiRetoucher;
    // Later counts are relative to this one, so they hold whatever number of plugs the node starts
    // with.
    const int plugs = node->getNbPlugs();
    for (int i = 0; i < 3; i++) {
        CountedStroke* s = new CountedStroke(node, nullptr);
        // Adds one plug to the node for each stroke, hence plugs + 3 below.
        s->makeOwnPlug(ZuiRStroke::Size)->set(ZuiName("script.time*2"));
        node->addStroke(s);
    }
    EXPECT_EQ(node->getNbPlugs(), plugs + 3);
    EXPECT_EQ(node->strokeIndex->asInt(), 3);
    // Appended directly, not through addStroke, so strokeIndex stays 3; it has no plug of its own,
    // so the plug count doesn't move.
    node->undoneStrokes.append(new CountedStroke(node, nullptr));
    // The list holds plain pointers and removing an entry doesn't free the stroke, so it is
    // deleted first, while the list still gives its address.
    delete node->strokes[2];
    node->strokes.removeByIndex(2);
    EXPECT_EQ(node->getNbPlugs(), plugs + 2) << "a stroke takes its own plugs along";
    // strokeIndex counts from 1 and getCurrentStroke from 0: with two strokes left, 3 becomes 2
    // and the result is 1.
    EXPECT_EQ(node->getCurrentStroke(), 1) << "strokeIndex 3 lowered to the count";
    EXPECT_EQ(node->strokeIndex->asInt(), 2);
    node->strokeIndex->set(1);
    EXPECT_EQ(node->getCurrentStroke(), 0);
    // The stroke deleted by hand has already been counted. From here on, two in strokes and one in
    // undoneStrokes make 3.
    strokesGone = 0;
    delete node;
    EXPECT_EQ(strokesGone, 3) << "both lists";
}

TEST_F(PaintNode, AddStrokeCountsRevealStrokesAndKeepsTheirTool) {
    ZuiRetoucher node;
    node.addStroke(nullptr);
    EXPECT_EQ(node.numStrokes(), 0);
    ZuiRStroke* reveal = new ZuiRStroke(&node, nullptr);
    // Set before addStroke, which counts the stroke and fills lastTool from its tool.
    reveal->tool = ZuiRStroke::Reveal;
    node.addStroke(reveal);
    EXPECT_EQ(node.revealCount, 1);
    EXPECT_EQ(reveal->lastTool, ZuiRStroke::Reveal);
}

// Everything that must be dropped is first given a value, as otherwise the checks for null, 0 and
// not valid would pass without retiming.
TEST_F(PaintNode, RetimingShiftsEveryStrokeAndDropsTheCanvas) {
    ZuiRetoucher node;
    for (float t : {3.0f, 7.0f}) {
        ZuiRStroke* s = new ZuiRStroke(&node, nullptr);
        s->addPointValues(0, t, 1, 2, 1, 0, 1, 0);
        s->setHashName(ZuiName("saved"));
        node.addStroke(s);
    }
    node.paintBuffer.allocate(64);
    node.identityCount = 2;
    node.brushSize->set(ZuiName("Linear(0,20@1,40@24)"));
    ZuiCurve* curve = ZuiCurveManager::getCurve(node.brushSize, 1);
    ASSERT_NE(curve, nullptr);
    node.pOut()->cacheId()->set(ZuiName("before"));
    ASSERT_TRUE(node.pOut()->cacheId()->isValid());
    // The argument is an offset in frames, not a factor: stroke times 3 and 7 become 13 and 17,
    // curve keys 1 and 24 become 11 and 34. The curve pointer fetched before the call is read
    // again after it, so the keys must change in place.
    node.retimePlugs(10);
    EXPECT_FALSE(node.pOut()->cacheId()->isValid()) << "the identity chain is dropped";
    ASSERT_EQ(curve->getCVs().getCount(), 2u);
    EXPECT_EQ(curve->getCVs()[0]->key, 11) << "the node's own plugs are retimed too";
    EXPECT_EQ(curve->getCVs()[1]->key, 34);
    EXPECT_EQ(node.getStroke(0)->getKey(0)->time, 13);
    EXPECT_EQ(node.getStroke(1)->getKey(0)->time, 17);
    EXPECT_TRUE(node.getStroke(1)->getHashName().isNull()) << "the saved text is stale";
    EXPECT_EQ(node.paintBuffer.getData(), nullptr);
    EXPECT_EQ(node.identityCount, 0);
}

} // namespace
