// The film log lookups: linear to code values and back at chosen points, the corrections of
// out-of-range parameters as their ids show them, the soft clip, the top of the 8-bit and
// 16-bit range, the registrations, and the pixels at each depth against the curves.
//
// The pullers are made under the test's group, which deletes them at its end.
#include "ZuiClassName.h"
#include "ZuiFilmLog.h"
#include "fx_kit.h"

#include <cmath>
#include <string>

namespace {

ZuiLookup* lookupOf(ZuiIPlug* out) {
    return dynamic_cast<ZuiLookup*>(out->getOwner());
}
float curveAt(ZuiIPlug* out, float x, int c = 3) {
    return ZuiLookup::evalFofx(lookupOf(out)->getHandle(), x, c);
}

template <class T> class FilmLogTest : public FxDepthTest<T> {
protected:
    GenParams params() {
        GenParams g;
        g.width = 19;
        g.height = 11;
        g.bytes = Depth<T>::bytes;
        g.active = 31;
        g.dod = ZuiIRect(1, 1, 18, 10);
        g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 3.0f);
        return g;
    }
};
TYPED_TEST_SUITE(FilmLogTest, AllDepths);

// The nineteen texts of LogRGB and DelogRGB: offsets 0 and one black, white, negative and
// display gamma and soft clip for all three channels.
#define LOG_ARGS(black, white, ng, dg, soft)                                                       \
    "0", "0", "0", black, black, black, white, white, white, ng, ng, ng, dg, dg, dg, soft, soft, soft

TYPED_TEST(FilmLogTest, CurvesIdsAndPixels) {
    typedef TypeParam T;
    const bool isFloat = Depth<T>::bytes == 4;
    const GenParams g = this->params();
    TestGen* gen = this->makeGen(g);
    ZuiIPlug* s = gen->getOut();
    ZuiIPlug* log = LogRGB(s, LOG_ARGS("90", "685", "0.6", "1", "0"));
    ZuiIPlug* delog = DelogRGB(s, LOG_ARGS("90", "685", "0.6", "1", "0"));
    ZuiIPlug* logC = LogC(s, "0", "0", "0", "90", "685", "0.6", "1", "0");
    ZuiIPlug* delogC = DelogC(s, "0", "0", "0", "90", "685", "0.6", "1", "0");
    ZuiIPlug* crossed = LogRGB(s, LOG_ARGS("700", "685", "0.6", "1", "0"));
    ZuiIPlug* wide = LogRGB(s, LOG_ARGS("90", "685", "0.6", "1", "200"));
    ZuiIPlug* negative = LogRGB(s, LOG_ARGS("90", "685", "0.6", "1", "-5"));
    ZuiIPlug* soft = LogRGB(s, LOG_ARGS("90", "685", "0.6", "1", "40"));
    ZuiIPlug* softBack = DelogRGB(s, LOG_ARGS("90", "685", "0.6", "1", "40"));
    ZuiIPlug* flat = LogRGB(s, LOG_ARGS("90", "685", "0.6", "0", "0"));

    // The ids: the prefix, the offset, black, white (/1023), the gammas and the soft clip
    // (/1023) after the corrections; LogC shares LogRGB's, the inverse curves differ.
    const struct {
        ZuiIPlug* out;
        const char* id;
    } ids[] = {
        {log, "LogRGB(0,90,0.669599,0.6,1,0)"},  {logC, "LogRGB(0,90,0.669599,0.6,1,0)"},
        {delog, "DelogRGB(0,90,0.669599,0.6,1,0)"}, {delogC, "DelogRGB(0,90,0.669599,0.6,1,0)"},
        {crossed, "LogRGB(0,700,0.685239,0.6,1,0)"}, {wide, "LogRGB(0,90,0.669599,0.6,1,0.0826002)"},
        {negative, "LogRGB(0,90,0.669599,0.6,1,0)"}, {flat, "LogRGB(0,90,0.669599,0.6,0.01,0)"},
    };
    for (const auto& k : ids)
        for (int c = 1; c < 4; c++) {
            EXPECT_EQ(lookupOf(k.out)->defId(c)->asString(), ZuiName(k.id)) << k.id;
            EXPECT_EQ(lookupOf(k.out)->defId(0)->asString(), ZuiName()) << k.id;
        }

    // Points of the curves; at 8 and 16 bits the log curve stops below full scale.
    const float eps = 2e-6f;
    EXPECT_NEAR(curveAt(log, 0.0f), 90.0f / 1023, eps);
    EXPECT_NEAR(curveAt(delog, 90.0f / 1023), 0.0f, 1e-5f);
    EXPECT_NEAR(curveAt(delog, 685.0f / 1023), 1.0f, 1e-5f);
    EXPECT_NEAR(curveAt(crossed, 0.0f), 700.0f / 1023, eps);
    EXPECT_NEAR(curveAt(delogC, curveAt(logC, 0.3f, 2), 2), 0.3f, 1e-5f);
    EXPECT_EQ(curveAt(log, 0.7f, 0), 0.7f) << "alpha passes";
    EXPECT_EQ(curveAt(delog, 0.7f, 0), 0.7f) << "alpha passes";
    EXPECT_FALSE(std::isnan(curveAt(flat, 0.5f)));
    EXPECT_EQ(curveAt(softBack, 845.0f / 1023), curveAt(softBack, 0.95f));
    EXPECT_NEAR(curveAt(softBack, 845.0f / 1023), 1.0f, 1e-5f);
    const float top = Depth<T>::bytes == 1 ? 254.0f / 255 : Depth<T>::bytes == 2 ? 65535.0f / 65536 : 1;
    EXPECT_EQ(curveAt(log, 1.0f), curveAt(log, top));
    EXPECT_EQ(curveAt(soft, 2.0f), curveAt(soft, top));
    if (isFloat) {
        EXPECT_NEAR(curveAt(log, 1.0f), 685.0f / 1023, eps);
        EXPECT_NEAR(curveAt(crossed, 1.0f), 701.0f / 1023, eps);
        EXPECT_NEAR(curveAt(soft, 1.0f), 845.0f / 1023, eps);
        EXPECT_NEAR(curveAt(soft, 2.0f), 845.0f / 1023, eps);
    } else {
        EXPECT_NE(curveAt(log, 1.0f), curveAt(log, 0.99f * top));
    }
    // Below w - s the soft clip changes nothing.
    const float low = 0.25f;
    ASSERT_LE(curveAt(log, low), 645.0f / 1023);
    EXPECT_EQ(curveAt(soft, low), curveAt(log, low));
    EXPECT_GT(curveAt(soft, 0.95f), curveAt(log, 0.95f));
    // Halfway through the last s code values below white: w - s + 5 s (1 - 0.5^0.2).
    const float half = curveAt(delog, 665.0f / 1023);
    EXPECT_NEAR(curveAt(soft, half), (645.0 + 200.0 * (1.0 - std::pow(0.5, 0.2))) / 1023, 1e-5);
    EXPECT_NEAR(curveAt(softBack, curveAt(soft, half)), half, 1e-4);
    if (Depth<T>::bytes == 1) {
        const uint8_t* t = static_cast<const uint8_t*>(lookupOf(log)->getEntry(3)->getTable());
        EXPECT_EQ(t[255], t[254]);
    }

    // The pixels at each depth: the node's own curves, clipped at 8 and 16 bits; alpha and
    // depth as they came.
    for (ZuiIPlug* out : {log, delog, logC, soft, softBack}) {
        ZuiLookup* l = lookupOf(out);
        SCOPED_TRACE(l->className().text());
        EXPECT_EQ(out->getBytes(), Depth<T>::bytes);
        Puller& p = *new Puller(out);
        p.begin(ZuiIRect(0, 0, g.width, g.height), 31, 1, 3, 2);
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            const double in = genValue(g, x, y, c);
            if (c == 4 || c == 0) return in;
            const double v = l->fofx(float(in), c);
            return isFloat ? v : std::min(1.0, std::max(0.0, v));
        }));
    }
}

TEST(FilmLogRegistration, ParentsAndArguments) {
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("LogRGB")), ZuiName("ZuiLookup"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("DelogRGB")), ZuiName("LogRGB"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("LogC")), ZuiName("logRGB"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("DelogC")), ZuiName("DelogRGB"));
    // LogC's green and blue follow its one black, white, gammas and soft clip.
    ZuiLogC n;
    n.paramPlug(1, 3)->set(95.0f);
    n.paramPlug(5, 3)->set(12.0f);
    EXPECT_EQ(n.paramPlug(1, 3)->getName(), ZuiName("black"));
    for (int c = 1; c < 3; c++) {
        EXPECT_EQ(n.paramPlug(1, c)->asFloat(), 95.0f);
        EXPECT_EQ(n.paramPlug(5, c)->asFloat(), 12.0f);
    }
}

} // namespace
