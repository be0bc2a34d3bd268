// The compound colour corrector: its plugs (the range corrector's names, one value with each
// inner plug, the inner nodes' values after construction, the public listing), a table of
// preMultiplied values against the same chain built by hand, an input without alpha under
// the premultiplying chain, and the version plug.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiColorReplace.h"
#include "ZuiMDiv.h"
#include "ZuiMMult.h"
#include "ZuiReorder.h"
#include "ZuiSelect.h"
#include "ZuiTotalColorCorrect.h"
#include "fx_kit.h"

#include <string>
#include <vector>

namespace {

class TotalCcTest : public FxTest {
protected:
    ZuiTotalColorCorrect* compound(ZuiPlug* in) {
        ZuiTotalColorCorrect* n = make<ZuiTotalColorCorrect>();
        n->getIn()->connect(in);
        return n;
    }
    // The chain the compound stands for, built by hand with the same settings: replacement,
    // range correction (red gain), reordering, and around it, when `premultiplied`, the
    // division by alpha and the multiplication back.
    ZuiIPlug* handChain(ZuiPlug* in, bool premultiplied) {
        ZuiPlug* from = in;
        if (premultiplied) {
            ZuiMatteDiv* d = make<ZuiMatteDiv>();
            d->getIn()->connect(from);
            d->getIgnoreZero()->set(1);
            from = d->getOut();
        }
        ZuiColorReplace* r = make<ZuiColorReplace>();
        r->getIn()->connect(from);
        r->getPlug("rSource")->set(0.5f);
        r->getPlug("gSource")->set(0.5f);
        r->getPlug("bSource")->set(0.5f);
        r->getPlug("rReplace")->set(0.25f);
        r->getPlug("gReplace")->set(0.5f);
        r->getPlug("bReplace")->set(0.5f);
        r->getPlug("valRange")->set(0.2f);
        ZuiColorCorrect* c = make<ZuiColorCorrect>();
        c->getIn()->connect(r->getOut());
        c->getPlug("rGain")->set(1.5f);
        c->getPlug("bhAdd")->set(0.1f);
        ZuiReorder* o = make<ZuiReorder>();
        o->getIn()->connect(c->getOut());
        o->getChannels()->set("grbaz");
        if (!premultiplied) return o->getOut();
        ZuiMatteMult* m = make<ZuiMatteMult>();
        m->getIn()->connect(o->getOut());
        return m->getOut();
    }
    void setLikeHandChain(ZuiTotalColorCorrect* n) {
        n->getRSource()->set(0.5f);
        n->getGSource()->set(0.5f);
        n->getBSource()->set(0.5f);
        n->getRReplace()->set(0.25f);
        n->getGReplace()->set(0.5f);
        n->getBReplace()->set(0.5f);
        n->getValRange()->set(0.2f);
        n->getPlug("rGain")->set(1.5f);
        n->getPlug("bhAdd")->set(0.1f);
        n->getReorderChannels()->set("grbaz");
    }
    static std::vector<unsigned char> pixelsOf(ZuiIPlug* out, const GenParams& g) {
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 2, 1);
        EXPECT_TRUE(p.pullAll(3));
        EXPECT_TRUE(p.sparesUntouched());
        return p.color;
    }
    GenParams params(int bytes, int active = 31, float bgAlpha = 0.5f) {
        GenParams g;
        g.width = 13;
        g.height = 7;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(1, 1, 12, 6);
        g.bg = ZuiBPixel(bgAlpha, 0.25f, 0.5f, 0.75f, 2.0f);
        return g;
    }
};

TEST_F(TotalCcTest, PlugsAreTheInnerNodesPlugs) {
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ColorCorrect")), ZuiName("ZuiMonadic"));
    ZuiTotalColorCorrect* n = compound(makeGen(params(1))->getOut());
    ZuiColorCorrect* c = n->corrector();
    const ZuiPArray<ZuiPlug> args = n->getArguments(), inner = c->getArguments();
    ASSERT_EQ(args.getCount(), 124u);
    EXPECT_EQ(args[0]->getName(), ZuiName("colorCorrectVersion"));
    // Positions 2 to 105: the range corrector's curves, ranges and inverts, by name.
    for (unsigned k = 0; k < 104; k++) EXPECT_EQ(args[1 + k]->getName(), inner[k]->getName()) << k;
    const char* rest[] = {
        "low",      "high",       "transOrder", "affectAlpha", "rSource",         "gSource",
        "bSource",  "rReplace",   "gReplace",   "bReplace",    "hueRange",        "hueFalloff",
        "satRange", "satFalloff", "valRange",   "valFalloff",  "reorderChannels", "preMultiplied",
        "viewRange"};
    for (unsigned k = 0; k < 19; k++) EXPECT_EQ(args[105 + k]->getName(), ZuiName(rest[k])) << k;

    // The inner nodes after construction.
    EXPECT_EQ(c->getPlug("rAdd")->asFloat(), 0.0f) << "a neutral add";
    EXPECT_EQ(c->getPlug("mhContrast")->asFloat(), 1.0f);
    EXPECT_EQ(c->getPlug("glCenter")->asFloat(), 0.5f);
    EXPECT_EQ(std::string(c->curvePlug(3)->asExpr().text()), "x");
    EXPECT_EQ(c->getLowWeight()->asFloat(), 0.5f);
    EXPECT_EQ(c->getHighWeight()->asFloat(), 0.5f);
    EXPECT_EQ(c->getTransOrder()->asString(), ZuiName("GMAC"));
    EXPECT_EQ(c->getViewRange()->asInt(), 0);
    EXPECT_EQ(n->replacer()->getRReplace()->asFloat(), 0.0f);
    EXPECT_EQ(n->replacer()->getAffectAlpha()->asInt(), 0);
    EXPECT_EQ(n->reorderer()->getChannels()->asString(), ZuiName("rgbaz"));
    EXPECT_EQ(n->unpremultiplier()->getIgnoreZero()->asInt(), 1);
    EXPECT_EQ(n->premultiplier()->getIgnoreZero()->asInt(), 0);
    EXPECT_EQ(n->inputSwitch()->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(n->outputSwitch()->getBranchPlug()->asInt(), 2);
    EXPECT_EQ(n->getColorCorrectVersion()->asString(), ZuiName("v1.01"));

    // One value on both sides.
    n->getPlug("rContrast")->set(2.0f);
    EXPECT_EQ(c->getPlug("rContrast")->asFloat(), 2.0f);
    c->getPlug("rContrast")->set(3.0f);
    EXPECT_EQ(n->getPlug("rContrast")->asFloat(), 3.0f);
    n->getLow()->set(0.25f);
    EXPECT_EQ(c->getLowWeight()->asFloat(), 0.25f);
    n->getHueRange()->set(0.1f);
    EXPECT_EQ(n->replacer()->getHueRange()->asFloat(), 0.1f);
    n->getReorderChannels()->set("bgraz");
    EXPECT_EQ(n->reorderer()->getChannels()->asString(), ZuiName("bgraz"));

    // The public plugs list the range corrector's curve plugs in place of the compound's.
    ZuiPArray<ZuiPlug> pub;
    n->getPublicPlugs(pub);
    for (int ch = 0; ch < 4; ch++) {
        EXPECT_GE(pub.index(c->curvePlug(ch)), 0) << ch;
        EXPECT_LT(pub.index(n->getPlug(c->curvePlug(ch)->getName())), 0) << ch;
    }
}

TEST_F(TotalCcTest, PreMultipliedValues) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const GenParams g = params(bytes);
        TestGen* gen = makeGen(g);
        const struct {
            int preMultiplied;
            bool divides;
        } table[] = {{0, false}, {1, false}, {2, true}, {3, true}, {-4, false}};
        for (const auto& row : table) {
            SCOPED_TRACE(row.preMultiplied);
            ZuiTotalColorCorrect* n = compound(gen->getOut());
            setLikeHandChain(n);
            n->getPreMultiplied()->set(row.preMultiplied);
            ZuiIPlug* hand = handChain(gen->getOut(), row.divides);
            EXPECT_EQ(n->getOut()->getCacheId(), hand->getCacheId());
            EXPECT_NE(n->getOut()->getCacheId(), gen->getOut()->getCacheId());
            EXPECT_EQ(pixelsOf(n->getOut(), g), pixelsOf(hand, g));
            if (!row.divides) {
                EXPECT_FALSE(n->unpremultiplier()->getOut()->oBuf()->isValid())
                    << "the un-premultiplier gives no pixels";
            }
            // The version changes neither the image nor its identity.
            const ZuiName id = n->getOut()->getCacheId();
            n->getColorCorrectVersion()->set("v9");
            EXPECT_EQ(n->getOut()->getCacheId(), id);
        }
    }
}

// An RGB image whose background alpha is 0 (as a file without alpha reads): the chain that
// divides and multiplies leaves it corrected, where a stand-alone MMult drops its colour.
TEST_F(TotalCcTest, AnInputWithoutAlphaIsNotMultiplied) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(bytes);
        const GenParams g = params(bytes, 14 | 16, 0.0f);
        TestGen* gen = makeGen(g);
        ZuiTotalColorCorrect* n = compound(gen->getOut());
        setLikeHandChain(n);
        EXPECT_EQ(n->getPreMultiplied()->asInt(), 2);
        ZuiIPlug* corrected = handChain(gen->getOut(), false);
        EXPECT_EQ(n->getOut()->getCacheId(), corrected->getCacheId());
        EXPECT_EQ(n->getOut()->getActive() & 14, 14);
        EXPECT_EQ(pixelsOf(n->getOut(), g), pixelsOf(corrected, g));
        ZuiIPlug* alone = MMult(gen->getOut(), "0");
        EXPECT_EQ(alone->getActive() & 14, 0) << "a stand-alone MMult keeps its rule";
    }
}

} // namespace
