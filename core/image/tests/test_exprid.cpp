// The identity parts of expressions: the text, '@' and the value of each plug it reads, of
// any length, compiled by the script language itself.
#include "ZuiExprId.h"
#include "script_kit.h"

#include <string>

namespace {

// A node holding an expression plug and the plugs it may read.
class ExprIdHolder : public TestNode {
public:
    ExprIdHolder() : TestNode("ExprIdHolder") {
        gain = add("gain", ZuiPlug::FloatType);
        count = add("count", ZuiPlug::IntType);
        wide = add("wide", ZuiPlug::DoubleType);
        label = add("label", ZuiPlug::StringType);
        curve = add("curve", ZuiPlug::FloatType);
        curve->setFlag(ZuiPlug::XFunction, 1);
        expr = add("expr", ZuiPlug::FloatType);
        expr->setFlag(ZuiPlug::NoFold, 1);
    }
    ZuiPlug *gain, *count, *wide, *label, *curve, *expr;
};

class ExprIdTest : public ScriptFxTest {
protected:
    ExprIdHolder* holder() {
        ExprIdHolder* h = new ExprIdHolder;
        h->setParent(ZuiNode::getRoot());
        h->gain->set(2.0f);
        h->count->set(7);
        h->wide->set(0.1);
        h->label->set("abc");
        h->curve->set("x*3");
        return h;
    }
    // The part of a text set on the expression plug, once it has run.
    static std::string partOf(ExprIdHolder* h, const std::string& text) {
        h->expr->set(text.c_str());
        h->expr->asVoid();
        return ZuiExprId::of(h->expr).text();
    }
};

TEST_F(ExprIdTest, TextFollowedByTheValueOfEachPlugRead) {
    ExprIdHolder* h = holder();
    h->gain->set(1.0f / 3.0f);
    h->wide->set(1.0 / 3.0);
    struct Case {
        const char* text;
        const char* part;
    } cases[] = {
        {"1-2", "1-2"},
        {"gain*2", "gain*2@0.3333333"},
        {"count+gain", "count+gain@7@0.3333333"},
        {"wide", "wide@0.3333333333333333"},
    };
    for (const Case& c : cases) EXPECT_EQ(partOf(h, c.text), c.part) << c.text;
    // A new value of a plug read, a new part.
    partOf(h, "gain*2");
    h->gain->set(0.25f);
    EXPECT_EQ(std::string(ZuiExprId::of(h->expr).text()), "gain*2@0.25");
    // Another text in front of the same values.
    EXPECT_EQ(std::string(ZuiExprId::of(ZuiName("x*gain"), h->expr).text()), "x*gain@0.25");
}

TEST_F(ExprIdTest, StringAndCurvePlugsGiveTheirTexts) {
    ExprIdHolder* h = holder();
    std::string values;
    ZuiExprId::appendValue(values, h->label);
    ZuiExprId::appendValue(values, h->curve);
    EXPECT_EQ(values, "@abc@x*3");
}

TEST_F(ExprIdTest, OverLongTextsStayDistinctAndBounded) {
    MessageCapture m;
    ExprIdHolder* h = holder();
    // Two expressions of over 256000 characters differing only near their end, in a comment
    // and in the value of the plug they read.
    const std::string comment(300000, 'c');
    const std::string a = "gain*2 /*" + comment + "1*/";
    const std::string b = "gain*2 /*" + comment + "2*/";
    const std::string pa = partOf(h, a);
    const std::string pb = partOf(h, b);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(pa.substr(0, ZuiExprId::MaxKept), a.substr(0, ZuiExprId::MaxKept));
    EXPECT_EQ(pa.size(), ZuiExprId::MaxKept + 49u);
    h->gain->set(3.0f);
    EXPECT_NE(std::string(ZuiExprId::of(h->expr).text()), pb);
    // The shortened part formats into an identity without overflow.
    const ZuiName id = ZuiFx::makeIdentity("T(%s,%s)", pa.c_str(), pb.c_str());
    EXPECT_FALSE(id.isNull());
    EXPECT_EQ(m.text(), "");

    // A kept part is never a shortened one: the longest kept text against its own
    // shortened extension.
    const std::string kept(ZuiExprId::MaxKept, 'k');
    EXPECT_EQ(std::string(ZuiExprId::bound(kept).text()), kept);
    EXPECT_NE(std::string(ZuiExprId::bound(kept + "k").text()).size(), kept.size());
}

} // namespace
