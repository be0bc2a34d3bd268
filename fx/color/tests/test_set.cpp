// Set and SetBGColor: their script functions, identities, channels and background pixels
// for each kind of setting, the pixels at the three depths inside and outside the domain, the
// channels asked of the input and failures.
#include "ZuiClassName.h"
#include "ZuiSet.h"
#include "ZuiSetBGColor.h"
#include "fx_kit.h"

#include <string>

namespace {

std::string setText(ZuiIPlug* p) {
    return ZuiName::fromAtom(p->getCacheId()).text();
}

template <class T> class SetDepthTest : public FxDepthTest<T> {
protected:
    GenParams params(int active) {
        GenParams g;
        g.width = 31;
        g.height = 13;
        g.bytes = Depth<T>::bytes;
        g.active = active;
        g.dod = ZuiIRect(2, 1, 27, 11);
        g.bg = ZuiBPixel(0.25f, 0.5f, 0.75f, 0.125f, 3.0f);
        return g;
    }
};
TYPED_TEST_SUITE(SetDepthTest, AllDepths);

TYPED_TEST(SetDepthTest, ChannelsValuesAndPixels) {
    typedef TypeParam T;
    const struct {
        int active;
        const char* channels;
        const char* value;
        const char* letters; // null: the input's identity
        int outActive;
        int asked; // channels asked of the input for a request of all five
    } table[] = {
        {31, "", "0.5", nullptr, 31, 31},
        {14, "a", "1", "a", 14, 14},       // alpha from the background
        {15, "rgb", "0.5", "rgb", 1, 1},   // no colour: the background's
        {15, "r", "1", "r", 15, 7},
        {15, "R", "1.5", "r", 15, 7},     // held to the depth where it has a top
        {15, "bx", "-1", "b", 15, 13},
        {4 | 1, "r", "0.25", "r", 15, 5},  // grey made colour: blue is green
        {4 | 1, "rgb", "0.5", "rgb", 1, 1},
        {31, "z", "2", "z", 15, 15},
        {31, "ga", "0.75", "ga", 30, 26},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.channels) + " " + row.value + " on channels " +
                     std::to_string(row.active));
        const GenParams g = this->params(row.active);
        TestGen* gen = this->makeGen(g);
        ZuiSet* s = dynamic_cast<ZuiSet*>(
            ZuiIPlug::cast(Set(gen->getOut(), row.channels, row.value))->getOwner());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getParent(), ZuiNode::getRoot());
        EXPECT_EQ(ZuiClassName::findParent(ZuiName("Set")), ZuiName("ZuiMonadic"));
        const float value = float(std::atof(row.value));
        if (row.letters) {
            char v[32];
            std::snprintf(v, sizeof v, "%.10g", double(value));
            EXPECT_EQ(setText(s->getOut()), "Set(" + std::string(gen->getOut()->getCacheId().text()) +
                                                ",\"" + row.letters + "\"," + v + ")");
        } else {
            EXPECT_EQ(s->getOut()->getCacheId(), gen->getOut()->getCacheId());
        }
        EXPECT_EQ(s->getOut()->getActive(), row.outActive);
        // The background: the set values, held to the depth.
        const int set = ZuiIBuf::strToMask(row.channels);
        ZuiBPixel bg = g.bg;
        float* v[5] = {&bg.a, &bg.b, &bg.g, &bg.r, &bg.z};
        for (int i = 0; i < 5; i++)
            if (set & (1 << i)) *v[i] = value;
        bg.quantize(Depth<T>::bytes);
        EXPECT_EQ(s->getOut()->getBPixel(), bg);
        const bool grey = (row.active & 14) == 4;
        for (int strip : {1, 5}) {
            Puller p(s->getOut());
            p.begin(ZuiIRect(0, 0, 31, 13), 31, 1, 2, 3);
            ASSERT_TRUE(p.pullAll(strip));
            EXPECT_EQ(gen->masks.back(), row.asked);
            EXPECT_TRUE(p.sparesUntouched());
            EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
                if (set & (1 << c)) return c == 0 || c == 4 ? double(v[c][0]) : double(value);
                return genValue(g, x, y, grey && (c == 1 || c == 3) ? 2 : c);
            })) << "strips of " << strip;
        }
    }
}

TYPED_TEST(SetDepthTest, TheBackgroundColourOfEachSetting) {
    typedef TypeParam T;
    const float half = float(unitValue<T>(0.5) / Depth<T>::full);
    const struct {
        int active;
        const char *mask, *r, *g, *b, *a, *z;
        ZuiBPixel bg;
        int outActive;
    } table[] = {
        {14, "a", "0", "0", "0", "1", "0", ZuiBPixel(1, 0.5f, 0.75f, 0.125f, 3), 14},
        {4 | 1, "rgb", "1", "0", "0", "0", "0", ZuiBPixel(0.25f, 0, 0, 1, 3), 15},
        {4 | 1, "RGB", "0.5", "0.5", "0.5", "0", "0", ZuiBPixel(0.25f, half, half, half, 3), 5},
        {15, "z?", "0", "0", "0", "0", "5", ZuiBPixel(0.25f, 0.5f, 0.75f, 0.125f, 5), 15},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.mask) + " on channels " + std::to_string(row.active));
        const GenParams g = this->params(row.active);
        TestGen* gen = this->makeGen(g);
        ZuiSetBGColor* s = dynamic_cast<ZuiSetBGColor*>(
            ZuiIPlug::cast(SetBGColor(gen->getOut(), row.mask, row.r, row.g, row.b, row.a, row.z))
                ->getOwner());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(ZuiClassName::findParent(ZuiName("SetBGColor")), ZuiName("ZuiMonadic"));
        // Every value held to the depth, the unchanged ones too.
        ZuiBPixel bg = row.bg;
        bg.quantize(Depth<T>::bytes);
        char text[128];
        std::snprintf(text, sizeof text, "SetBGColor(%s,%.10g,%.10g,%.10g,%.10g,%.10g)",
                      gen->getOut()->getCacheId().text(), double(bg.r), double(bg.g),
                      double(bg.b), double(bg.a), double(bg.z));
        EXPECT_EQ(setText(s->getOut()), text);
        EXPECT_EQ(s->getOut()->getBPixel(), bg);
        EXPECT_EQ(s->getOut()->getActive(), row.outActive);
        // Inside the domain the input's pixels (a grey one's green in red and blue), outside
        // it and in the channels it lacks the new background.
        const bool grey = (row.active & 14) == 4;
        Puller p(s->getOut());
        p.begin(ZuiIRect(0, 0, 31, 13), 31, 1, 2, 3);
        ASSERT_TRUE(p.pullAll(4));
        EXPECT_TRUE(p.sparesUntouched());
        EXPECT_TRUE(pixelsMatch<T>(p, 31, [&](int x, int y, int c) {
            const bool in = x >= g.dod.x1 && x < g.dod.x2 && y >= g.dod.y1 && y < g.dod.y2;
            if (in && (row.active & (1 << c))) return genValue(g, x, y, c);
            if (in && grey && (c == 1 || c == 3)) return genValue(g, x, y, 2);
            return c == 4 ? double(bg.z) : double(bg.channel(c));
        }));
    }
}

// An empty mask holds the background to the depth: a background between two 8-bit levels
// changes, one on a level does not.
class SetOpsTest : public FxTest {};

TEST_F(SetOpsTest, AnEmptyBackgroundMaskHoldsTheBackgroundToTheDepth) {
    for (int bytes : {1, 4}) {
        GenParams g;
        g.bytes = bytes;
        g.bg = ZuiBPixel(0, 0, 0, 0.5f, 0);
        TestGen* gen = makeGen(g);
        ZuiIPlug* out = SetBGColor(gen->getOut(), "", "0", "0", "0", "0", "0");
        EXPECT_EQ(out->getCacheId() == gen->getOut()->getCacheId(), bytes == 4);
        EXPECT_EQ(out->getBPixel().r, bytes == 4 ? 0.5f : 128.0f / 255.0f);
    }
}

TEST_F(SetOpsTest, AFailedInputAnswersNull) {
    for (int k = 0; k < 2; k++) {
        TestGen* gen = makeGen(GenParams());
        gen->failFrom = 1;
        ZuiIPlug* out = k ? SetBGColor(gen->getOut(), "r", "1", "0", "0", "0", "0")
                          : Set(gen->getOut(), "r", "1");
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 64, 48), 15);
        EXPECT_NE(p.pull(0, 4), nullptr);
        EXPECT_EQ(p.pull(4, 4), nullptr);
    }
}

} // namespace
