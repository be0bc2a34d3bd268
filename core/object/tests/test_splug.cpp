// The settings plug of image operators: its members, and their inheritance from the nearest
// enclosing node that has a settings plug.
#include "ZuiClassName.h"
#include "ZuiSPlug.h"
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using P = ZuiPlug;
const ZuiId I = ZuiPlug::IntType, F = ZuiPlug::FloatType;

// A node with a settings plug: an operator, or a group whose settings its operators take.
struct WithSettings : TestNode {
    explicit WithSettings(const char* cls) : TestNode(cls) { addPlug(settings = new ZuiSPlug, 1); }
    ZuiSPlug* settings;
};

TEST(SettingsPlug, MembersInOrderWithTheirValuesAndFlags) {
    unsigned before = ZuiPlug::nAlloc();
    ZuiSPlug* s = new ZuiSPlug;
    EXPECT_EQ(ZuiPlug::nAlloc(), before + 1); // the members wait until they are asked for
    EXPECT_EQ(s->getMadeChildren().getCount(), 0u);
    ZuiPlug* first = s->quality();
    EXPECT_EQ(ZuiPlug::nAlloc(), before + 6); // the plug and its members, from the plug pool
    EXPECT_EQ(s->getNthChild(0), first);
    EXPECT_EQ(s->getName(), ZuiName("settings"));
    EXPECT_EQ(s->getType(), I);
    EXPECT_EQ(s->getIO(), ZuiPlug::Input);
    EXPECT_TRUE(s->getFlag(ZuiPlug::Hidden));
    EXPECT_EQ(s->className(), ZuiName("ZuiSPlug"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiSPlug")), ZuiName("ZuiPlug"));

    struct Member {
        ZuiPlug* plug;
        const char* name;
        ZuiId type;
        double value;
    } members[] = {
        // clang-format off
        {s->quality(), "quality", I, 1},
        {s->xPixelUnit(), "xPixelUnit", F, 1},
        {s->yPixelUnit(), "yPixelUnit", F, 1},
        {s->render(), "render", I, 0},
        {s->cacheMode(), "cacheMode", I, 2},
    }; // clang-format on
    ASSERT_EQ(s->getNbChildren(), 5);
    for (int i = 0; i < 5; i++) {
        const Member& m = members[i];
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.plug, s->getNthChild(i));
        EXPECT_EQ(m.plug->getName(), ZuiName(m.name));
        EXPECT_EQ(m.plug->getType(), m.type);
        EXPECT_EQ(m.plug->getIO(), ZuiPlug::Input);
        EXPECT_TRUE(m.plug->getFlag(ZuiPlug::Inherit));
        EXPECT_TRUE(m.plug->getFlag(ZuiPlug::Reference));
        EXPECT_FALSE(m.plug->getFlag(ZuiPlug::Hidden));
        EXPECT_EQ(m.plug->asDouble(), m.value);
    }
    delete s;
    EXPECT_EQ(ZuiPlug::nAlloc(), before);
}

TEST(SettingsPlug, AConnectionPairsMembersNotYetMade) {
    ZuiSPlug* from = new ZuiSPlug;
    ZuiSPlug* to = new ZuiSPlug;
    from->quality()->set(6);
    // `to` has not made its members: connecting makes them, pairing each with its namesake.
    ASSERT_EQ(to->getMadeChildren().getCount(), 0u);
    ASSERT_EQ(to->connect(from), 0);
    ASSERT_EQ(to->getMadeChildren().getCount(), 5u);
    for (int i = 0; i < 5; i++) EXPECT_EQ(to->getNthChild(i)->getInput(), from->getNthChild(i));
    EXPECT_EQ(to->quality()->asInt(), 6);
    delete to;
    delete from;
}

class Inheritance : public ::testing::Test {
protected:
    void SetUp() override {
        group = new WithSettings("Group");
        group->setName("inhGroup");
    }
    void TearDown() override { delete group; }

    // An operator made under `parent`, as a creator function makes one.
    WithSettings* op(ZuiNode* parent) {
        WithSettings* n = new WithSettings("Blur");
        n->setParent(parent);
        return n;
    }

    WithSettings* group = nullptr;
    MessageCapture capture;
};

TEST_F(Inheritance, AnOperatorReadsTheSettingsOfItsGroup) {
    group->settings->quality()->set(0);
    group->settings->xPixelUnit()->set(0.5f);
    WithSettings* blur = op(group);
    EXPECT_EQ(blur->settings->quality()->asInt(), 0);
    EXPECT_EQ(blur->settings->xPixelUnit()->asFloat(), 0.5f);
    EXPECT_EQ(blur->settings->yPixelUnit()->asFloat(), 1.0f);
    EXPECT_EQ(blur->settings->cacheMode()->asInt(), 2);

    // A change on the group reaches the operator.
    group->settings->quality()->set(3);
    EXPECT_EQ(blur->settings->quality()->asInt(), 3);

    // An operator with no such ancestor keeps its own values.
    WithSettings* loose = op(ZuiNode::getGlobalRoot());
    EXPECT_EQ(loose->settings->quality()->asInt(), 1);
    EXPECT_EQ(loose->settings->quality()->getInput(), nullptr);
    delete loose;
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Inheritance, TheNearestAncestorWithSettingsWins) {
    group->settings->quality()->set(0);
    // A node without settings in between is passed over.
    TestNode* plain = new TestNode("Plain");
    plain->setParent(group);
    WithSettings* deep = op(plain);
    EXPECT_EQ(deep->settings->quality()->asInt(), 0);

    // An inner group with settings of its own stands between.
    WithSettings* inner = new WithSettings("Group");
    inner->setParent(group);
    inner->settings->quality()->set(4);
    WithSettings* blur = op(inner);
    EXPECT_EQ(blur->settings->quality()->asInt(), 4);
    EXPECT_EQ(inner->settings->render()->asInt(), 0);
    group->settings->render()->set(1);
    EXPECT_EQ(blur->settings->render()->asInt(), 1); // inherited through the inner group
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Inheritance, AWrittenValueCutsTheMemberFromItsGroup) {
    WithSettings* blur = op(group);
    group->settings->quality()->set(0);
    ASSERT_EQ(blur->settings->quality()->asInt(), 0);
    blur->settings->quality()->set(2);
    EXPECT_EQ(blur->settings->quality()->asInt(), 2);
    EXPECT_EQ(group->settings->quality()->asInt(), 0); // the group keeps its own
    group->settings->quality()->set(5);
    EXPECT_EQ(blur->settings->quality()->asInt(), 2);
    EXPECT_FALSE(blur->settings->quality()->getFlag(ZuiPlug::Inherit));
    // The other members still follow the group.
    group->settings->cacheMode()->set(0);
    EXPECT_EQ(blur->settings->cacheMode()->asInt(), 0);
}

TEST_F(Inheritance, AnOperatorMovedUnderTheGroupTakesItsSettings) {
    WithSettings* blur = op(ZuiNode::getGlobalRoot());
    group->settings->quality()->set(0);
    EXPECT_EQ(blur->settings->quality()->asInt(), 1);
    blur->setParent(group);
    EXPECT_EQ(blur->settings->quality()->asInt(), 0);
    EXPECT_EQ(blur->settings->quality()->getInput(), group->settings->quality());
}

// Every way of reaching the members makes all five of them, which then hold what they would
// have held had they been made with the plug: the values of the nearest group at the time
// they are asked for, and the group's later changes.
TEST_F(Inheritance, TheMembersAreMadeOnFirstAskWhateverTheAsking) {
    struct Ask {
        const char* how;
        std::function<void(WithSettings*)> ask;
    } asks[] = {
        {"an accessor", [](WithSettings* n) { n->settings->render(); }},
        {"the count", [](WithSettings* n) { n->settings->getNbChildren(); }},
        {"the list", [](WithSettings* n) { n->settings->getChildren(); }},
        {"a child by name", [](WithSettings* n) { n->settings->getChild(ZuiName("render")); }},
        {"the node's path", [](WithSettings* n) { n->getPlug("settings.render"); }},
        {"a dependency on them",
         [](WithSettings* n) { n->add("watch", I)->addDependency(n->settings); }},
        {"a flag set through them",
         [](WithSettings* n) { n->settings->setFlag(P::NoCheck, 1, 1); }},
    };
    group->settings->quality()->set(0);
    for (const Ask& a : asks) {
        SCOPED_TRACE(a.how);
        unsigned before = ZuiPlug::nAlloc();
        WithSettings* blur = op(group);
        EXPECT_EQ(ZuiPlug::nAlloc(), before + 1);
        group->settings->render()->set(1); // written after the operator was made
        a.ask(blur);
        ASSERT_EQ(blur->settings->getMadeChildren().getCount(), 5u);
        EXPECT_EQ(blur->settings->quality()->getInput(), group->settings->quality());
        EXPECT_EQ(blur->settings->quality()->asInt(), 0);
        EXPECT_EQ(blur->settings->render()->asInt(), 1);
        EXPECT_EQ(blur->settings->cacheMode()->asInt(), 2);
        group->settings->render()->set(0); // and a change after they were made
        EXPECT_EQ(blur->settings->render()->asInt(), 0);
        delete blur;
        EXPECT_EQ(ZuiPlug::nAlloc(), before);
    }
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Inheritance, MembersMadeAfterAMoveFollowTheNewGroup) {
    WithSettings* other = new WithSettings("Group");
    other->setName("inhOther");
    other->settings->quality()->set(7);
    group->settings->quality()->set(3);
    WithSettings* blur = op(group);
    blur->setParent(other);
    EXPECT_EQ(blur->settings->quality()->asInt(), 7);
    EXPECT_EQ(blur->settings->quality()->getInput(), other->settings->quality());
    delete other; // and the operator with it
    EXPECT_EQ(capture.text(), "");
}

TEST_F(Inheritance, AnOperatorGoesWithItsMembersNeverMade) {
    unsigned before = ZuiPlug::nAlloc();
    const int dying = ZuiPlug::getNbDying();
    WithSettings* blur = op(group);
    const int plugs = blur->getNbOwnedPlugs();
    EXPECT_EQ(plugs, 1);
    delete blur;
    EXPECT_EQ(ZuiPlug::nAlloc(), before);
    EXPECT_EQ(ZuiPlug::getNbDying(), dying);
    EXPECT_EQ(group->settings->quality()->getOutput(), nullptr);
    EXPECT_EQ(capture.text(), "");
}

} // namespace
