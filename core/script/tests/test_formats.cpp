// Image formats and render nodes: the format list and its order, redefinition in place,
// exact matching of values to a format name, and render nodes per slot name with and
// without parallel frames.
#include "ZuiFormat.h"
#include "child_check.h"
#include "ZuiGlobals.h"
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using P = ZuiPlug;

// Before any format is registered (in a child that runs this test alone: child_check.h).
void listBeforeAnyFormat() {
    // With nothing registered the list is still not empty: it holds the single entry "Custom",
    // with no separator around it.
    CHILD_CHECK(std::string(FormatList()) == "Custom", "the list: " << FormatList());
    const ZuiName none = ZuiFormatType::getFormat(720, 486, 1, 1, 24, ZuiName("24 FPS"));
    CHILD_CHECK(none == ZuiName("Custom"), "the format of unregistered values: " << none.text());
    // The exit code is the result the parent test looks at. Returning instead would count as a
    // failed death test, since the statement has to end the process.
    exit(0);
}

TEST(Formats, ListStartsWithCustom) {
    // The threadsafe style starts the test binary afresh for the child instead of only forking, so
    // formats registered by tests that ran earlier in the parent are not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(listBeforeAnyFormat(), ::testing::ExitedWithCode(0), "");
}

TEST(Formats, ListKeepsRegistrationOrder) {
    // Formats stay registered for the whole process, so the list may already hold entries from
    // other tests. Comparing against this snapshot checks only what is added here.
    std::string before = FormatList();
    DefFormatType("ListA", 720, 486, 0.9f, 1.333f, 29.97f, "30 FPS");
    DefFormatType("ListB", 1920, 1080, 1.0f, 1.777f, 24.0f, "24 FPS");
    EXPECT_EQ(std::string(FormatList()), before + "|ListA|ListB");

    // A second definition replaces the values and keeps the place.
    DefFormatType("ListA", 768, 576, 1.0f, 1.333f, 25.0f, "25 FPS");
    EXPECT_EQ(std::string(FormatList()), before + "|ListA|ListB");
    const ZuiFormatType* a = ZuiFormatType::refFormatType(ZuiName("ListA"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 768);
    EXPECT_EQ(a->height, 576);
    EXPECT_EQ(a->aspect, 1.0f);
    EXPECT_EQ(a->framesPerSecond, 25.0f);
    EXPECT_EQ(a->timecodeMode, ZuiName("25 FPS"));
    // Looking up an unknown name gives null, whereas getFormat answers unmatched values with the
    // name "Custom".
    EXPECT_EQ(ZuiFormatType::refFormatType(ZuiName("NoSuch")), nullptr);
}

TEST(Formats, ValuesMatchExactly) {
    DefFormatType("MatchPAL", 720, 576, 1.07f, 1.333f, 25.0f, "25 FPS");
    DefFormatType("MatchPALTwin", 720, 576, 1.07f, 1.333f, 25.0f, "25 FPS");
    const ZuiName tc("25 FPS");
    EXPECT_EQ(ZuiFormatType::getFormat(720, 576, 1.07f, 1.333f, 25.0f, tc), ZuiName("MatchPAL"))
        << "of two formats with the same values the first registered";
    // Each row changes exactly one of MatchPAL's six values. The viewer aspect moves to the very
    // next float above 1.333f, so a comparison with even a small tolerance would match and fail
    // the test.
    const struct {
        int w, h;
        float aspect, viewer, fps;
        const char* tc;
        const char* why;
    } misses[] = {
        {721, 576, 1.07f, 1.333f, 25.0f, "25 FPS", "width"},
        {720, 577, 1.07f, 1.333f, 25.0f, "25 FPS", "height"},
        {720, 576, 1.0f, 1.333f, 25.0f, "25 FPS", "pixel aspect"},
        {720, 576, 1.07f, std::nextafter(1.333f, 2.0f), 25.0f, "25 FPS", "viewer aspect"},
        {720, 576, 1.07f, 1.333f, 24.999f, "25 FPS", "frame rate"},
        {720, 576, 1.07f, 1.333f, 25.0f, "24 FPS", "timecode mode"},
    };
    for (const auto& m : misses)
        EXPECT_EQ(ZuiFormatType::getFormat(m.w, m.h, m.aspect, m.viewer, m.fps, ZuiName(m.tc)),
                  ZuiName("Custom"))
            << m.why;
}

// Every name is followed by a blank, so an expected list can be built by appending to an earlier
// result. The list pointer may still be null before the first definition, which gives an empty
// string.
std::string renderNames() {
    std::string names;
    if (!ZuiRenderNode::RenderNodeList::list) return names;
    for (ZuiRenderNode* n : *ZuiRenderNode::RenderNodeList::list)
        names += std::string(n->getRenderName().text()) + " ";
    return names;
}

// The list pointer is used unchecked here, so call this only after a render node has been defined.
ZuiRenderNode* findRender(const char* name) {
    for (ZuiRenderNode* n : *ZuiRenderNode::RenderNodeList::list)
        if (n->getRenderName() == ZuiName(name)) return n;
    return nullptr;
}

TEST(RenderNodes, ParallelFramesMakeOneNodePerFrame) {
    ZuiPlug* parallel = ZuiGlobals::ref(ZuiName("sys.renderParallelFrames"), P::IntType, 1);
    // Set explicitly, so the outcome does not depend on a value left by another test.
    parallel->set(1);
    std::string before = renderNames();
    DefRenderNode("par", 4);
    EXPECT_EQ(renderNames(), before + "par(0) par(1) par(2) par(3) ");
    ZuiRenderNode* third = findRender("par(2)");
    ASSERT_NE(third, nullptr);
    EXPECT_STREQ(third->getBaseName(), "par");
    EXPECT_EQ(third->getCount(), 4);
    EXPECT_EQ(third->getIndex(), 2);
    EXPECT_EQ(third->getPlug("nodeState")->asInt(), 1);
    EXPECT_EQ(third->getPlug("nodeState")->getIO(), P::Input);
    EXPECT_EQ(third->getPlug("nodeStatusMsg")->asString(), ZuiName());
    EXPECT_EQ(third->getPlug("nodeFrame")->getIO(), P::Output);
    EXPECT_EQ(third->className(), ZuiName("ZuiNode"));
    EXPECT_TRUE(third->getName().isNull()) << "the list knows it by its render name";

    // Defining them again replaces the nodes of the same names.
    bool gone = false;
    // The hook reports the node's destruction through a local flag, which must therefore outlive
    // the node. After the redefinition below, third points to a destroyed node, so the node is
    // looked up by name again.
    RecordingHook* h = new RecordingHook(third);
    h->destroyed = &gone;
    DefRenderNode("par", 4);
    EXPECT_EQ(renderNames(), before + "par(0) par(1) par(2) par(3) ");
    EXPECT_TRUE(gone);
    EXPECT_NE(findRender("par(2)"), nullptr);

    // Without parallel frames (any value but 1) one node under the plain name.
    for (int value : {0, 2}) {
        // The two passes use different names, so each appends a node rather than replacing one:
        // first "zero ", then "two ". The snapshot is retaken in each pass because the first one
        // lengthens the list.
        parallel->set(value);
        std::string names = renderNames();
        DefRenderNode(value ? "two" : "zero", 4);
        EXPECT_EQ(renderNames(), names + (value ? "two " : "zero "));
        ZuiRenderNode* last =
            (*ZuiRenderNode::RenderNodeList::list)[ZuiRenderNode::RenderNodeList::list->getCount() -
                                                   1];
        EXPECT_EQ(last->getIndex(), 0);
        // The count is the number asked for, not the number of nodes made: one node exists here,
        // yet it reports 4.
        EXPECT_EQ(last->getCount(), 4);
    }
    // The setting is global and decides how later definitions are named; at 0 a node gets its
    // plain name, without a "(0)" suffix.
    parallel->set(0);
}

TEST(RenderNodes, LongBaseNamesAreCut) {
    std::string name(40, 'n');
    DefRenderNode(name.c_str(), 1);
    ZuiRenderNode* last =
        (*ZuiRenderNode::RenderNodeList::list)[ZuiRenderNode::RenderNodeList::list->getCount() - 1];
    // Only the base name is shortened: of 40 letters the render name keeps all 40 and the base
    // name the first 31.
    EXPECT_EQ(std::string(last->getRenderName().text()), name);
    EXPECT_EQ(std::string(last->getBaseName()), std::string(31, 'n'));
}

} // namespace
