// The RotoShape panel: the ordinary panel of the node's parent class, which keeps the node's
// shapeKeys plug in script.currentCurves while it is open.
#include "ZuiCurveManager.h"
#include "ZuiGlobals.h"
#include "ZuiRotoTweek.h"
#include "ZuitpRotoShape.h"
#include "zuui_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RotoPanel : public ZuiTest::PanelFixture {
protected:
    static ZuiPlug* setting() {
        return ZuiGlobals::ref(ZuiName("script.currentCurves"), ZuiPlug::PointerType, 0);
    }
    static ZuiPArray<ZuiPlug>& curves() {
        return *static_cast<ZuiPArray<ZuiPlug>*>(setting()->asPtr());
    }
    static std::vector<ZuiPlug*> listed() {
        return std::vector<ZuiPlug*>(curves().begin(), curves().end());
    }
    void SetUp() override {
        PanelFixture::SetUp();
        ASSERT_NE(setting(), nullptr);
        ASSERT_EQ(curves().getCount(), 0u);
        m_watch = new Listener(this);
        m_watch->plug->connect(setting());
        m_sets = 0;
    }
    void TearDown() override {
        delete m_watch;
        PanelFixture::TearDown();
        // Whatever a test left, the next starts with an empty list.
        while (curves().getCount()) curves().qremove(curves()[curves().getCount() - 1]);
    }
    // Counts the changes of the setting that its dependents hear.
    class Listener : public ZuiNode {
    public:
        explicit Listener(RotoPanel* t) : test(t) {
            plug = addPlug(ZuiName("list"), ZuiPlug::PointerType, ZuiPlug::Input);
            plug->setNotify(1);
        }
        int notify(ZuiPlug* p) override {
            if (p == plug) test->m_sets++;
            return ZuiNode::notify(p);
        }
        RotoPanel* test;
        ZuiPlug* plug;
    };
    int m_sets = 0;
    Listener* m_watch = nullptr;
};

// Opening the panel enters shapeKeys once, with a curve made for it; closing takes it out,
// the list's last entry moving into its place. The panel holds the parent class's rows.
TEST_F(RotoPanel, OpenAndCloseKeepShapeKeysListed) {
    ZuitpRotoShape* roto = node<ZuitpRotoShape>("Roto1");
    ZuiNode* other = node<ZuitpRotoShape>("Roto2");
    ZuiPlug* before = other->getPlug("xPan");
    ZuiPlug* after = other->getPlug("yPan");
    curves().append(before);
    EXPECT_EQ(ZuiCurveManager::getCurve(roto->getShapeKeys(), 0), nullptr);

    ZuiRotoTweek* panel = dynamic_cast<ZuiRotoTweek*>(show(roto));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->rotoNode(), roto);
    ASSERT_NE(panel->shapeKeysCurve(), nullptr);
    EXPECT_EQ(panel->shapeKeysCurve(), ZuiCurveManager::getCurve(roto->getShapeKeys(), 0));
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{before, roto->getShapeKeys()}));
    EXPECT_EQ(m_sets, 1);
    // The rows of the node's public plugs, as the generic builder makes them.
    ZuiTweek* plain = ZuiTweekReg::genericTweek(roto, ZuiName("plain"), nullptr, 0);
    std::vector<std::string> rows, plainRows;
    for (ZuiTweek* p : {static_cast<ZuiTweek*>(panel), plain})
        for (int i = 0; ZuiWidget* w = p->widgetAt(i); i++)
            if (dynamic_cast<ZuiPCtrlBase*>(w)) (p == plain ? plainRows : rows).push_back(w->getWidgetName().text());
    delete plain;
    EXPECT_EQ(rows, plainRows);
    EXPECT_FALSE(rows.empty());

    curves().append(after);
    show(nullptr);
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{before, after}));
    EXPECT_EQ(m_sets, 2);
}

// Two panels of one node add it twice, each removes one; a panel passed in is filled and
// adds nothing; a node of another class gets its parent class's panel and adds nothing.
TEST_F(RotoPanel, PanelsCountTheirOwnEntries) {
    ZuitpRotoShape* roto = node<ZuitpRotoShape>("Roto1");
    ZuiTweek* a = ZuiRotoTweek::makeTweek(roto, ZuiName("A"), nullptr, 0);
    ZuiTweek* b = ZuiRotoTweek::makeTweek(roto, ZuiName("B"), nullptr, 0);
    ZuiPlug* keys = roto->getShapeKeys();
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{keys, keys}));
    delete a;
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{keys}));

    ZuiTweek* given = new ZuiTweek(roto, ZuiName("given"));
    EXPECT_EQ(ZuiRotoTweek::makeTweek(roto, ZuiName("given"), given, 0), given);
    EXPECT_GT(given->widgetCount(), 2);
    delete given;
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{keys}));
    delete b;
    EXPECT_EQ(curves().getCount(), 0u);

    ZuiNode* plainNode = node<ZuiNode>("Plain1");
    plainNode->addPlug(ZuiName("value"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiTweek* p = ZuiRotoTweek::makeTweek(plainNode, ZuiName("P"), nullptr, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<ZuiRotoTweek*>(p)->rotoNode(), nullptr);
    EXPECT_EQ(curves().getCount(), 0u);
    EXPECT_STREQ(p->widgetAt(1)->getWidgetName().text(), "value");
    delete p;
    EXPECT_EQ(curves().getCount(), 0u);
    EXPECT_EQ(ZuiRotoTweek::makeTweek(nullptr, ZuiName("none"), nullptr, 0), nullptr);
}

// A node deleted while its panel is open leaves the list at once: the list never holds a
// plug of a deleted node, and closing the panel afterwards removes nothing more.
TEST_F(RotoPanel, DeletedNodeLeavesTheListAtOnce) {
    ZuitpRotoShape* roto = node<ZuitpRotoShape>("Roto1");
    ZuitpRotoShape* kept = node<ZuitpRotoShape>("Roto2");
    ZuiRotoTweek* panel = dynamic_cast<ZuiRotoTweek*>(show(roto));
    ASSERT_NE(panel, nullptr);
    ZuiTweek* second = ZuiRotoTweek::makeTweek(kept, ZuiName("second"), nullptr, 0);
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{roto->getShapeKeys(), kept->getShapeKeys()}));
    dropNode(roto);
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{kept->getShapeKeys()}));
    EXPECT_EQ(panel->shapeKeysCurve(), nullptr);
    src()->update(); // the window lets the panel of the deleted node go
    EXPECT_EQ(listed(), (std::vector<ZuiPlug*>{kept->getShapeKeys()}));
    delete second;
    EXPECT_EQ(curves().getCount(), 0u);
}

} // namespace
