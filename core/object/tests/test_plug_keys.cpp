// Keys set on plugs: a plain plug takes the value, an animated one (or one asked to make a
// curve) gets a key at the frame on its logical updater, a literal number plug always takes
// the plain value, and a plug of any other type is refused with a message.
#include "ZuiCmplr.h"
#include "ZuiCurve.h"
#include "ZuiCurveManager.h"
#include "ZuiNode.h"
#include "ZuiSys.h"
#include "capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef ZuiPlug P;

class PlugKeys : public ::testing::Test {
protected:
    PlugKeys() {
        ZuiCmplr::initialize();
        m_node = new ZuiNode;
        m_node->setName(ZuiName("Keyed"), 1);
        m_node->addPlug(ZuiName("time"), P::FloatType, P::Input)->set(1.0f);
    }
    ~PlugKeys() override { delete m_node; }
    ZuiPlug* plug(const char* name, ZuiId type) {
        return m_node->addPlug(ZuiName(name), type, P::Input);
    }
    static int keysOf(ZuiPlug* p) {
        ZuiCurve* c = ZuiCurveManager::getCurve(p, 0);
        return c && c->isCurve() ? c->getNbCVs() : 0;
    }
    ZuiNode* m_node;
};

TEST_F(PlugKeys, APlainPlugTakesTheValueAndAnAnimatedOneAKey) {
    ZuiPlug* plain = plug("plain", P::FloatType);
    plain->set(1.0f);
    EXPECT_EQ(plain->setKey(5.0f, 2.5), 0);
    EXPECT_FLOAT_EQ(plain->asFloat(), 2.5f);
    EXPECT_FALSE(plain->isExpression()) << "no curve for a plain plug";
    EXPECT_EQ(keysOf(plain), 0);

    ZuiPlug* animated = plug("animated", P::FloatType);
    animated->set(ZuiName("Linear(0,0@0,1@1)"));
    EXPECT_EQ(animated->setKey(5.0f, 7.0), 0);
    EXPECT_EQ(keysOf(animated), 3);
    EXPECT_FLOAT_EQ(animated->asFloat(5.0f), 7.0f);
    EXPECT_FLOAT_EQ(animated->asFloat(1.0f), 1.0f) << "the other keys stay";
    EXPECT_NE(std::string(animated->asExpr().text()).find("7@5"), std::string::npos)
        << animated->asExpr().text();

    // A value the plug already has at the frame adds nothing, unless mode 8 insists.
    EXPECT_EQ(animated->setKey(0.5f, 0.5), 0);
    EXPECT_EQ(keysOf(animated), 3);
    EXPECT_EQ(animated->setKey(0.5f, 0.5, 8), 0);
    EXPECT_EQ(keysOf(animated), 4);

    // Mode 2 makes a curve of a plain plug.
    EXPECT_EQ(plain->setKey(3.0f, 4.0, 2), 0);
    EXPECT_EQ(keysOf(plain), 1);
    EXPECT_TRUE(plain->isExpression());
    EXPECT_FLOAT_EQ(plain->asFloat(3.0f), 4.0f);
}

TEST_F(PlugKeys, TheKeyGoesToTheLogicalUpdater) {
    ZuiPlug* source = plug("source", P::FloatType);
    ZuiPlug* reader = plug("reader", P::FloatType);
    source->set(ZuiName("Linear(0,0@0,1@1)"));
    reader->connect(source);
    EXPECT_EQ(reader->setKey(4.0f, 9.0), 0);
    EXPECT_EQ(keysOf(source), 3);
    EXPECT_FLOAT_EQ(source->asFloat(4.0f), 9.0f);
}

TEST_F(PlugKeys, LiteralNumberPlugsTakeThePlainValue) {
    const struct {
        const char* name;
        ZuiId type;
    } cases[] = {{"i", P::IntType}, {"f", P::FloatType}, {"d", P::DoubleType}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZuiPlug* p = plug(c.name, c.type);
        p->set(ZuiName("Linear(0,0@0,1@1)"));
        p->setFlag(P::Literal, 1);
        EXPECT_EQ(p->setKey(6.0f, 3.0), 0);
        EXPECT_FALSE(p->isExpression()) << "the curve gave way to the value";
        EXPECT_DOUBLE_EQ(p->asDouble(), 3.0);
        EXPECT_EQ(keysOf(p), 0);
    }
}

TEST_F(PlugKeys, AStringPlugCannotBeKeyed) {
    ZuiPlug* s = plug("label", P::StringType);
    s->set(ZuiName("text"));
    MessageCapture cap;
    const int errors = ZuiSys::errorCount();
    EXPECT_EQ(s->setKey(2.0f, 1.0), -1);
    EXPECT_EQ(cap.text(), "internal error: " + std::string(s->getFullPathName().text()) +
                              " can not be keyframed\n");
    EXPECT_EQ(ZuiSys::errorCount(), errors + 1);
    EXPECT_EQ(std::string(s->asString().text()), "text");
}

} // namespace
