// Plug types: the registry that names plug kinds in the script language, the script type of
// plugs of every kind, and plug types registered after the first look-up.
#include "ZuiNode.h"
#include "ZuiPlug.h"
#include "ZuiPlugType.h"
#include "ZuiScope.h"
#include "ZuiSymbol.h"
#include "ZuiType.h"

#include <gtest/gtest.h>

#include <string>

namespace {

typedef ZuiToken K;

ZuiName N(const char* s) {
    return ZuiName(s);
}
ZuiType T(ZuiId id) {
    return ZuiType::getType(id);
}

// A pointer plug of a class of its own, as rectangle and vertex plugs are.
class KindPlug : public ZuiPlug {
public:
    KindPlug(const ZuiName& name, const char* cls)
        : ZuiPlug(name, PointerType, Input), m_class(cls) {}
    ZuiName className() const override { return m_class; }

private:
    ZuiName m_class;
};

// The plug type of KindPlug plugs of one class: a plug of pointer to the aggregate "__<name>".
class KindPlugType : public ZuiPlugType {
public:
    KindPlugType(const char* name, const char* cls) : ZuiPlugType(N(name)), m_class(cls) {}
    ZuiNode* createNode() override { return new ZuiNode; }
    ZuiPlug* createPlug(const ZuiName& name) override { return new KindPlug(name, m_class); }
    ZuiType getType() override {
        if (m_built == ZuiType::null) {
            std::string tag = std::string("__") + getName().text();
            ZuiType agg = ZuiScope::getGlobal()->defAggregate(N(tag.c_str()), K::Struct);
            agg.addField(ZuiToken(K::Identifier, ZuiSrc(), N("x1")), T(K::Int));
            agg.addField(ZuiToken(K::Identifier, ZuiSrc(), N("y1")), T(K::Int));
            m_built = agg.ptrTo().plugOf();
        }
        return m_built;
    }
    ZuiName plugClassName() override { return N(m_class); }

private:
    const char* m_class;
    ZuiType m_built;
};

// Registered when the program loads, as a library's static object is.
KindPlugType rectType("rect", "ZuiTestRectPlug");

TEST(PlugTypes, ScriptTypesOfPlugsOfEveryKind) {
    ZuiPlug intPlug(N("i"), ZuiPlug::IntType, ZuiPlug::Input);
    ZuiPlug floatPlug(N("f"), ZuiPlug::FloatType, ZuiPlug::Input);
    ZuiPlug doublePlug(N("d"), ZuiPlug::DoubleType, ZuiPlug::Output);
    ZuiPlug stringPlug(N("s"), ZuiPlug::StringType, ZuiPlug::Input);
    ZuiPlug pointerPlug(N("p"), ZuiPlug::PointerType, ZuiPlug::Input);
    ZuiPlug globalFloat(N("gf"), ZuiPlug::FloatType, ZuiPlug::Input);
    globalFloat.setFlag(ZuiPlug::Global, 1);
    pointerPlug.setFlag(ZuiPlug::Global, 1);
    KindPlug rect(N("r"), "ZuiTestRectPlug");
    KindPlug globalRect(N("gr"), "ZuiTestRectPlug");
    globalRect.setFlag(ZuiPlug::Global, 1);
    KindPlug stranger(N("u"), "ZuiTestUnknownPlug");

    ZuiType rectKind = rectType.getType();
    struct Case {
        const ZuiPlug* plug;
        ZuiType type;
        const char* name;
    };
    const Case cases[] = {
        {&intPlug, T(K::Int).plugOf().qualify(K::Const), "const int curve"},
        {&floatPlug, T(K::Float).plugOf().qualify(K::Const), "const float curve"},
        {&doublePlug, T(K::Double).plugOf().qualify(K::Const), "const double curve"},
        {&stringPlug, T(K::String).plugOf().qualify(K::Const), "const pointer to const char curve"},
        {&globalFloat, T(K::Float).plugOf(), "float curve"},
        {&pointerPlug, T(K::Void).ptrTo().plugOf(), "pointer to void curve"},
        {&rect, rectKind.qualify(K::Const), "const rect"},
        {&globalRect, rectKind, "rect"},
        // A plug class without a plug type is known by its value type.
        {&stranger, T(K::Void).ptrTo().plugOf().qualify(K::Const), "const pointer to void curve"},
    };
    for (const Case& c : cases) {
        ZuiType t = ZuiPlugType::findType(c.plug);
        EXPECT_EQ(t, c.type) << c.plug->getName().text();
        EXPECT_STREQ(t.getName().text(), c.name);
        EXPECT_EQ(t.isPlug(), 1);
    }
    EXPECT_EQ(ZuiPlugType::findType(static_cast<const ZuiPlug*>(nullptr)), ZuiType::null);
}

TEST(PlugTypes, LookUpByClassName) {
    ZuiType t = ZuiPlugType::findType(N("ZuiTestRectPlug"));
    EXPECT_EQ(t, rectType.getScriptType());
    EXPECT_EQ(t, rectType.getType());
    EXPECT_STREQ(t.getName().text(), "rect");
    ZuiType unknown = ZuiPlugType::findType(N("ZuiNoSuchPlug"));
    EXPECT_EQ(unknown, ZuiType::null);
    EXPECT_EQ(unknown.getId(), 0);
    EXPECT_EQ(ZuiPlugType::findType(N("ZuiPlug")), ZuiType::null) << "plain plugs have no kind";
}

TEST(PlugTypes, InitialisingNamesTheKindAndMarksItsAggregate) {
    ZuiPlugType::initTypes();
    const ZuiType* named = ZuiScope::getGlobal()->findType(N("rect"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(*named, rectType.getScriptType());
    ZuiType agg = rectType.getScriptType().deref().deref();
    ASSERT_EQ(agg.isStruct(), 1);
    ZuiToken field(K::Identifier, ZuiSrc(), N("plugType"));
    ZuiSymbol* f = agg.findField(field, ZuiType::Silent, nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, T(K::Int));
    EXPECT_EQ(f->value.ptr, &rectType);
    EXPECT_EQ(f->offset, 8u) << "after the two ints";
    EXPECT_EQ(agg.getSize(), 12u);
}

TEST(PlugTypes, PlugTypesMadeAfterTheFirstLookUpAreFoundByTheNext) {
    ZuiPlugType::findType(N("ZuiTestRectPlug"));
    // As when a plug-in library is loaded later.
    static KindPlugType late("vertex", "ZuiTestVertexPlug");
    EXPECT_EQ(late.getScriptType(), ZuiType::null) << "waiting for a look-up";
    EXPECT_EQ(ZuiScope::getGlobal()->findType(N("vertex")), nullptr);

    ZuiType t = ZuiPlugType::findType(N("ZuiTestVertexPlug"));
    EXPECT_NE(t, ZuiType::null);
    EXPECT_EQ(t, late.getScriptType());
    EXPECT_STREQ(t.getName().text(), "vertex");
    ASSERT_NE(ZuiScope::getGlobal()->findType(N("vertex")), nullptr);

    // Plugs the kind makes are known by it.
    ZuiPlug* p = late.createPlug(N("v"));
    EXPECT_EQ(ZuiPlugType::findType(p), t.qualify(K::Const));
    delete p;

    // Of two kinds with one plug class, the one initialised last wins.
    static KindPlugType shadow("vertex2", "ZuiTestVertexPlug");
    EXPECT_EQ(ZuiPlugType::findType(N("ZuiTestVertexPlug")), shadow.getScriptType());
    EXPECT_NE(shadow.getScriptType(), late.getScriptType());
}

} // namespace
