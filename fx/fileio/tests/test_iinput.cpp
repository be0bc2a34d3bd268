// The image-input base: the retime mapping for every mode (and times that are not numbers or
// lie millions of frames away), the retiming stage as a consumer sees it on "Out" (local
// time, black frames and their identity, the window), the two-way bookkeeping of the window
// plugs, the IRetime statement of saved nodes and the IRetime script function, and the
// cache-owning variant's chain.
#include "TestDir.h"
#include "ZuiFile.h"
#include "ZuiICache.h"
#include "ZuiIInput.h"
#include "capture.h"
#include "fx_kit.h"
#include "input_kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

namespace {

// A clip of frames [start, end) whose identity names the local time it was asked for.
template <class Base> class ClipT : public Base {
public:
    ClipT() {
        ZuiIPlug* r = this->m_result;
        start = this->addPlug(ZuiName("clipStart"), ZuiPlug::FloatType, ZuiPlug::Input, 1);
        end = this->addPlug(ZuiName("clipEnd"), ZuiPlug::FloatType, ZuiPlug::Input, 1);
        start->set(1.0f);
        end->set(51.0f);
        ZuiFx::lockPlugs({r->cacheId(), r->width(), r->height(), r->bytes(), r->active(), r->dod(),
                          r->timeRange(), r->oBuf()});
        r->timeRange()->addDependencies({start, end});
        r->cacheId()->addDependency(this->getLocalTime());
        r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
        // The base pointed it at its holder; this clip computes it.
        r->timeRange()->unset();
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* r = this->m_result;
        if (p == r->timeRange()) {
            this->m_sourceRange = ZuiTimeRange(start->asFloat(), end->asFloat());
            p->set(static_cast<void*>(&this->m_sourceRange));
        } else if (p == r->cacheId()) {
            p->set(ZuiFx::makeIdentity("Clip(%g)", this->getLocalTime()->asFloat()));
        } else if (p == r->width()) {
            p->set(8);
        } else if (p == r->height()) {
            p->set(4);
        } else if (p == r->bytes()) {
            p->set(1);
        } else if (p == r->active()) {
            p->set(15);
        } else if (p == r->dod()) {
            this->m_dod = ZuiIRect(0, 0, 8, 4);
            p->set(static_cast<void*>(&this->m_dod));
        } else if (p == r->oBuf()) {
            // Every pixel's red channel holds the local time.
            ZuiIBuf* b = r->getIBuf();
            if (b) b->fill(8, 1, ZuiBPixel(1, 0, 0, this->getLocalTime()->asFloat() / 255), 15);
            p->set(static_cast<void*>(b));
        }
        return Base::eval(p);
    }
    ZuiPlug* start;
    ZuiPlug* end;
};
typedef ClipT<ZuiIInput> Clip;
typedef ClipT<ZuiCIInput> CClip;

const ZuiRTMode B = ZuiRTBlack, F = ZuiRTFreeze, R = ZuiRTRepeat, M = ZuiRTMirror,
                I = ZuiRTInclusiveMirror;

TEST(RetimeMapping, EveryModeOnEachSide) {
    struct Case {
        float t, in, out, start, end, slide;
        ZuiRTMode inMode, outMode;
        float local;
        int black;
    } cases[] = {
        // Defaults: the source inside, black outside at the clamped frame.
        {7, 1, 51, 1, 51, 0, F, F, 7, 0},
        {0, 1, 51, 1, 51, 0, F, F, 1, 1},
        {51, 1, 51, 1, 51, 0, F, F, 50, 1},
        // A window that starts ten frames early (start 1, end 21).
        {-9, -9, 21, 1, 21, 0, F, F, 1, 0},
        {-9, -9, 21, 1, 21, 0, R, F, 11, 0},
        {0, -9, 21, 1, 21, 0, R, F, 20, 0},
        {0, -9, 21, 1, 21, 0, M, F, 2, 0},
        {-1, -9, 21, 1, 21, 0, M, F, 3, 0},
        {0, -9, 21, 1, 21, 0, B, F, 1, 1},
        // Out mode Mirror over frames 1 to 10.
        {11, 1, 100, 1, 11, 0, F, M, 9, 0},
        {18, 1, 100, 1, 11, 0, F, M, 2, 0},
        {19, 1, 100, 1, 11, 0, F, M, 1, 0},
        {20, 1, 100, 1, 11, 0, F, M, 2, 0},
        {30, 1, 100, 1, 11, 0, F, R, 10, 0},
        {31, 1, 100, 1, 11, 0, F, R, 1, 0},
        {15, 1, 100, 1, 11, 0, F, F, 10, 0},
        {15, 1, 100, 1, 11, 0, F, B, 10, 1},
        // Inclusive mirror shows the turning frame twice.
        {11, 1, 100, 1, 11, 0, F, I, 10, 0},
        {12, 1, 100, 1, 11, 0, F, I, 9, 0},
        {21, 1, 100, 1, 11, 0, F, I, 1, 0},
        // A slide of 5: output 6 shows source 1.
        {6, 6, 56, 1, 51, 5, F, F, 1, 0},
        // An empty source range gives its start whatever the modes.
        {30, 1, 100, 4, 4, 0, M, R, 4, 0},
        // A one-frame clip mirrors into its only frame.
        {30, 1, 100, 4, 5, 0, M, M, 4, 0},
    };
    for (const Case& c : cases) {
        int black = -1;
        const float got =
            ZuiIInput::retime(c.t, c.in, c.out, c.start, c.end, c.slide, c.inMode, c.outMode, black);
        EXPECT_EQ(got, c.local) << "t " << c.t << " modes " << c.inMode << "," << c.outMode;
        EXPECT_EQ(black, c.black) << "t " << c.t << " modes " << c.inMode << "," << c.outMode;
    }
}

TEST(RetimeMapping, NaNAndFarOffTimesEnd) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (ZuiRTMode m : {B, F, R, M, I}) {
        for (float t : {nan, -inf, inf, 1e9f, -1e9f, 3e38f}) {
            int black = 0;
            const float got = ZuiIInput::retime(t, -1e30f, 1e30f, 1, 21, 0, m, m, black);
            EXPECT_TRUE(got >= 1 && got < 21) << "t " << t << " mode " << m << ": " << got;
        }
        int black = 0;
        EXPECT_EQ(ZuiIInput::retime(nan, 1, 21, 1, 21, 0, m, m, black), 1.0f);
        EXPECT_EQ(black, 1);
        // A slide that is not a number, and a range that is not one.
        EXPECT_EQ(ZuiIInput::retime(5, 1, 21, 1, 21, nan, m, m, black), 1.0f);
        EXPECT_FALSE(std::isnan(ZuiIInput::retime(5, 1, 21, nan, 21, 0, m, m, black)));
    }
}

TEST(RetimeMapping, ModeNames) {
    EXPECT_EQ(ZuiIInput::rtModeFromName(ZuiName("Freeze")), F);
    EXPECT_EQ(ZuiIInput::rtModeFromName(ZuiName("InclusiveMirror")), I);
    EXPECT_EQ(ZuiIInput::rtModeFromName(ZuiName("mirror")), B);
    EXPECT_EQ(ZuiIInput::rtModeFromName(ZuiName("")), B);
    EXPECT_EQ(ZuiIInput::rtModeName(ZuiRTRepeat), ZuiName("Repeat"));
    EXPECT_EQ(ZuiIInput::rtModeName(ZuiRTMode(9)), ZuiName("Black"));
    EXPECT_STREQ(xfxGetRTModes(), "Black|Freeze|Repeat|Mirror");
}

class ImageInput : public InputTest {
protected:
    // The local time and blackness a consumer sees at output time t.
    float localAt(ZuiIInput* n, float t) {
        n->getPublicOut()->time()->set(t);
        n->getPublicOut()->cacheId()->asVoid();
        return n->getLocalTime()->asFloat();
    }
};

TEST_F(ImageInput, PlugsAndDefaults) {
    MessageCapture m;
    Clip* c = make<Clip>();
    c->setName("clip");
    EXPECT_EQ(c->className(), ZuiName("ZuiIInput"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiCIInput")), ZuiName("ZuiIInput"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiIInput")), ZuiName("ZuiFx"));
    // The public output is the node's output; the inner one is private.
    EXPECT_EQ(c->getOutput(), c->getPublicOut());
    EXPECT_EQ(c->getOut()->getName(), ZuiName("_Out"));
    EXPECT_TRUE(c->getOut()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(c->getOut()->getFlag(ZuiPlug::ImageInput));
    EXPECT_EQ(c->getAutoInPoint()->asFloat(), 1.0f);
    EXPECT_EQ(c->getAutoOutPoint()->asFloat(), 51.0f);
    EXPECT_EQ(c->getStartFrame()->asFloat(), 1.0f);
    EXPECT_EQ(c->getEndFrame()->asFloat(), 50.0f);
    EXPECT_EQ(c->getInPoint()->asFloat(), 1.0f);
    EXPECT_EQ(c->getOutPoint()->asFloat(), 51.0f);
    EXPECT_EQ(c->getInMode()->asString(), ZuiName("Freeze"));
    EXPECT_EQ(c->getPublicOut()->getTimeRange(), ZuiTimeRange(1, 51));
    // The clip moves: the defaults follow it.
    c->end->set(31.0f);
    EXPECT_EQ(c->getEndFrame()->asFloat(), 30.0f);
    EXPECT_EQ(c->getPublicOut()->getTimeRange(), ZuiTimeRange(1, 31));
    EXPECT_EQ(m.text(), "");
}

TEST_F(ImageInput, BlackFramesOutsideTheWindow) {
    Clip* c = make<Clip>();
    ZuiIPlug* out = c->getPublicOut();
    EXPECT_EQ(localAt(c, 7), 7.0f);
    EXPECT_FALSE(c->isBlack());
    EXPECT_EQ(out->getCacheId().expand(), ZuiName("Clip(7)"));
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_EQ(localAt(c, 60), 50.0f);
    EXPECT_TRUE(c->isBlack());
    const ZuiName black = out->getCacheId();
    EXPECT_EQ(black.expand(), ZuiName("Black(8,4,1)"));
    EXPECT_EQ(out->getActive(), 0);
    EXPECT_EQ(out->getDod(), ZuiIRect::nullIRect);
    EXPECT_EQ(out->getBPixel(), ZuiBPixel::nullBPixel);
    EXPECT_EQ(localAt(c, -3), 1.0f);
    EXPECT_EQ(out->getCacheId(), black) << "one identity for every black frame of a size";

    // Pixels: a black frame leaves the request as it is, others come from the clip.
    Puller pull(out);
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 12);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_EQ(pull.at<uint8_t>(3, 2, 3), 12);
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 70);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_TRUE(pull.untouched(3, 2));
}

TEST_F(ImageInput, WindowPlugsFollowEachOther) {
    Clip* c = make<Clip>();
    c->getEndFrame()->set(20.0f);
    EXPECT_EQ(c->getOutPoint()->asFloat(), 21.0f);
    c->getOutPoint()->set(31.0f);
    EXPECT_EQ(c->getEndFrame()->asFloat(), 30.0f);
    c->getStartFrame()->set(-9.0f);
    EXPECT_EQ(c->getInPoint()->asFloat(), -9.0f);
    c->getInPoint()->set(-4.0f);
    EXPECT_EQ(c->getStartFrame()->asFloat(), -4.0f);
    c->getInMode()->set("Repeat");
    EXPECT_EQ(localAt(c, -4), 46.0f);
    EXPECT_FALSE(c->isBlack());

    // Sliding the clip by 5 moves the window with it.
    Clip* d = make<Clip>();
    d->getTimeShift()->set(5.0f);
    EXPECT_EQ(d->getInPoint()->asFloat(), 6.0f);
    EXPECT_EQ(d->getOutPoint()->asFloat(), 56.0f);
    EXPECT_EQ(d->getStartFrame()->asFloat(), 6.0f);
    EXPECT_EQ(d->getEndFrame()->asFloat(), 55.0f);
    EXPECT_EQ(d->getTimeSlide()->asFloat(), 5.0f);
    EXPECT_EQ(localAt(d, 6), 1.0f);
    // Setting the slide itself (as IRetime and loading do) moves no window.
    d->getTimeSlide()->set(2.0f);
    EXPECT_EQ(d->getTimeShift()->asFloat(), 2.0f);
    EXPECT_EQ(d->getInPoint()->asFloat(), 6.0f);
    EXPECT_EQ(localAt(d, 6), 4.0f);
}

TEST_F(ImageInput, RetimeStatementOnlyWhenNotTheDefault) {
    Clip* c = make<Clip>();
    c->setName("clip");
    const std::string plain = statement(c);
    EXPECT_EQ(plain.find("IRetime"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("startFrame"), std::string::npos) << plain;
    c->getOutMode()->set("Black");
    EXPECT_EQ(statement(c), plain + "IRetime(clip, 0, autoInPoint, autoOutPoint, \"Freeze\", "
                                    "\"Black\");\n");
    // The flags of the retiming plugs are as they were.
    EXPECT_FALSE(c->getStartFrame()->getFlag(ZuiPlug::Hidden));
    EXPECT_TRUE(c->getTimeSlide()->getFlag(ZuiPlug::Hidden));
    c->setFlag(ZuiNode::NotSaved, 1);
    EXPECT_EQ(statement(c), "");
}

TEST_F(ImageInput, IRetimeSetsTheFivePlugsOfAnImageInputOnly) {
    Clip* c = make<Clip>();
    ZuiPlug* r = IRetime(c->getOut(), "3", "-10", "60", "Mirror", "Repeat");
    EXPECT_EQ(r, c->getOut());
    EXPECT_EQ(c->getTimeSlide()->asFloat(), 3.0f);
    EXPECT_EQ(c->getInPoint()->asFloat(), -10.0f);
    EXPECT_EQ(c->getOutPoint()->asFloat(), 60.0f);
    EXPECT_EQ(c->getInMode()->asString(), ZuiName("Mirror"));
    EXPECT_EQ(c->getOutMode()->asString(), ZuiName("Repeat"));
    // Loading brings the editing plugs into line.
    EXPECT_EQ(c->getTimeShift()->asFloat(), 3.0f);
    EXPECT_EQ(c->getStartFrame()->asFloat(), -10.0f);
    EXPECT_EQ(c->getEndFrame()->asFloat(), 59.0f);

    TestGen* g = makeGen(GenParams());
    const ZuiName before = g->getOut()->getCacheId();
    EXPECT_EQ(IRetime(g->getOut(), "3", "-10", "60", "Mirror", "Repeat"), g->getOut());
    EXPECT_EQ(g->getOut()->getCacheId(), before);
    EXPECT_EQ(IRetime(nullptr, "3", "-10", "60", "Mirror", "Repeat"), nullptr);
}

TEST_F(ImageInput, CachedInputChain) {
    CClip* c = make<CClip>();
    EXPECT_EQ(c->className(), ZuiName("ZuiCIInput"));
    ZuiICache* cache = c->getCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->getParent(), c);
    EXPECT_EQ(c->getResult()->getName(), ZuiName("_cacheOut"));
    EXPECT_EQ(cache->getIn()->getInput(), c->getResult());
    EXPECT_EQ(c->getOut()->getInput(), cache->getOut());
    EXPECT_EQ(cache->getRefCacheId()->asString(), ZuiName());
    EXPECT_EQ(c->getEndFrame()->asFloat(), 50.0f);
    EXPECT_EQ(localAt(c, 9), 9.0f);
    EXPECT_EQ(c->getPublicOut()->getCacheId().expand(), ZuiName("Clip(9)"));
    Puller pull(c->getPublicOut());
    pull.begin(ZuiIRect(0, 0, 8, 4), 15, 9);
    ASSERT_TRUE(pull.pullAll());
    EXPECT_EQ(pull.at<uint8_t>(0, 0, 3), 9);
}

} // namespace
