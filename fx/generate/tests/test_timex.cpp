// TimeX and TimeScale: the time the input is asked at, the output's range, identities at
// every depth, and the saved statements.
#include "ZuiTimeX.h"

#include "script_kit.h"

#include <cmath>
#include <string>

namespace {

// A clip: every channel of every pixel is the time it was asked at over 64 (at the depth's
// precision), its identity names that time, and its frame range is given.
class ClipSource : public ZuiFx {
public:
    // The identity names the frame, so it has to depend on the time, and the pixels depend on the
    // identity in turn. Without this chain a new time would leave the old identity and pixels in
    // place, and a test could read a stale frame.
    ClipSource(int bytes, float in, float out) : m_bytes(bytes), m_range(in, out) {
        ZuiIPlug* o = m_out;
        lockPlugs({o->width(), o->height(), o->bytes(), o->active(), o->dod(), o->cacheId(),
                   o->oBuf(), o->timeRange()});
        o->cacheId()->addDependency(o->time());
        o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    }
    // Dividing by 64 keeps the frames used here, such as 21, between 0 and 1, so integer depths
    // can hold them without clipping.
    static double value(float t) { return double(t) / 64.0; }
    // Each branch sets one plug, then the base class eval finishes the work for all of them. The
    // domain and the range are passed by address, so they are members, which live as long as the
    // node, and not locals.
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width() || p == o->height()) p->set(4);
        else if (p == o->bytes()) p->set(m_bytes);
        else if (p == o->active()) p->set(15);
        else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, 4, 4);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->timeRange()) {
            p->set(static_cast<void*>(&m_range));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("Clip(%d,%g)", m_bytes, double(o->getTime())));
        } else if (p == o->oBuf()) {
            ZuiIBuf* b = o->getIBuf();
            Strip s;
            // Pixels are written only when there is a buffer and the strip was obtained; the plug
            // is set to the buffer either way, null included.
            if (b && getStrip(o, 0, s) == 0) {
                const float v = float(value(o->getTime()));
                (void)s.withView([&](auto view) {
                    typedef typename decltype(view)::Channel T;
                    for (int y = view.y1(); y < view.y2(); y++)
                        for (int x = view.x1(); x < view.x2(); x++)
                            for (int c = 0; c < 4; c++) view.pixel(x, y)[c] = ZuiChannel<T>::fromUnit(v);
                });
            }
            p->set(static_cast<void*>(b));
        }
        return ZuiFx::eval(p);
    }
    ZuiName className() const override { return ZuiName("ClipSource"); }

private:
    int m_bytes;
    ZuiTimeRange m_range;
    ZuiIRect m_dod;
};

class TimeXTest : public ScriptFxTest {
protected:
    ClipSource* clip(int bytes, float in, float out) {
        ClipSource* c = new ClipSource(bytes, in, out);
        c->setParent(ZuiNode::getRoot());
        return c;
    }
    // The script is at frame t; the output is pulled at t. Answers the value every channel of
    // the output's first pixel holds (-1 when the pull failed) and the identity it has.
    double showAt(ZuiIPlug* out, float t, ZuiName* id = nullptr) {
        // The script's time and the time of the pull are set alike, so an expression using time
        // sees the same frame whichever of the two it follows.
        doc->getPlug("time")->set(t);
        Puller p(out);
        p.begin(ZuiIRect(0, 0, 4, 4), 15, t);
        // The frames shown in these tests give values above zero, so -1 cannot be mistaken for a
        // result.
        if (!p.pullAll()) return -1;
        // Read after the pull, when the output stands at frame t.
        if (id) *id = out->getCacheId();
        double v = 0;
        (void)zuiWithChannel(out->getBytes(), [&](auto tag) {
            typedef decltype(tag) T;
            // Integer channels are divided by their full value to bring them to the 0 to 1 scale;
            // floats are there already. One pixel is enough, as the clip is uniform.
            v = double(p.at<T>(1, 2, 3)) / (ZuiChannel<T>::isFloat ? 1.0 : ZuiChannel<T>::full);
        });
        return v;
    }
};

TEST_F(TimeXTest, DefaultsPassTheInputThrough) {
    for (int bytes : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bytes) + " bytes");
        ClipSource* c = clip(bytes, 1, 51);
        ZuiIPlug* out = ZuiFx::create<ZuiTimeX>({c->getOut()}, {"time", "inPoint", "outPoint"});
        for (float t : {3.0f, 7.5f, 20.0f}) {
            ZuiName id;
            // The expected value goes through the same depth: 3/64 is not a multiple of 1/255, so
            // the exact quotient would miss the tolerance at 1 byte.
            EXPECT_NEAR(showAt(out, t, &id), storedAt(bytes, ClipSource::value(t)), 1e-9) << t;
            // The identity is the clip's own, with nothing added by TimeX, so equal frames keep
            // equal names.
            EXPECT_EQ(id, ZuiFx::makeIdentity("Clip(%d,%g)", bytes, double(t)));
        }
        EXPECT_EQ(out->getTimeRange(), ZuiTimeRange(1, 51));
    }
}

TEST_F(TimeXTest, ANewTimeAndRange) {
    ClipSource* c = clip(2, 1, 51);
    // The time is the constant 10, so frames 1 and 33 show the same image. The in and out points
    // are given in reverse, 50 then 10, and the range must come out ordered as 10 to 50.
    ZuiIPlug* out = ZuiFx::create<ZuiTimeX>({c->getOut()}, {"10", "50", "10"});
    for (float t : {1.0f, 33.0f}) {
        ZuiName id;
        EXPECT_NEAR(showAt(out, t, &id), storedAt(2, ClipSource::value(10)), 1e-9);
        EXPECT_EQ(id, ZuiFx::makeIdentity("Clip(2,10)"));
    }
    EXPECT_EQ(out->getTimeRange(), ZuiTimeRange(10, 50));
    EXPECT_EQ(out->getTimeRange().start, 10.0f);
}

TEST_F(TimeXTest, TimeScaleFollowsItsFactor) {
    struct Case {
        const char* factor;
        float at, shows;
        ZuiTimeRange range;
    };
    // The frame shown is (time-1)*factor+1: at 11 with factor 2 that is 21. The new out point is
    // 50/factor+1, giving 26 for 2 and 101 for 0.5. For -1 it is -49, which lies before the in
    // point, so the ends change places. For 0 the division is avoided and the out point stays 51,
    // while each frame shows 1.
    const Case cases[] = {
        {"2", 11, 21, ZuiTimeRange(1, 26)},
        {"2", 1, 1, ZuiTimeRange(1, 26)},
        {"0.5", 9, 5, ZuiTimeRange(1, 101)},
        // Reversed: the range before the in point.
        {"-1", -9, 11, ZuiTimeRange(-49, 1)},
        // Frozen: the input's range.
        {"0", 30, 1, ZuiTimeRange(1, 51)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.factor) + " at " + std::to_string(k.at));
        ClipSource* c = clip(4, 1, 51);
        ZuiIPlug* out = ZuiFx::create<ZuiTimeScale>({c->getOut()}, {k.factor});
        EXPECT_NEAR(showAt(out, k.at), storedAt(4, ClipSource::value(k.shows)), 1e-9);
        EXPECT_EQ(out->getTimeRange(), k.range);
    }
}

TEST_F(TimeXTest, SavedStatements) {
    load(doc, "P = KitGen(\"4\", \"3\", \"1\", \"15\");\n"
              "X = TimeX(P, 10, inPoint+1, outPoint);\n"
              "S = TimeScale(P, 2);\n");
    ZuiTimeScale* s = nodeOf<ZuiTimeScale>(doc, "S");
    ASSERT_NE(s, nullptr);
    // The time is kept as an expression, not a number, so it follows the factor and the input's in
    // point.
    EXPECT_STREQ(s->getNewTime()->asExpr().text(), "(time-inPoint)*factor+inPoint");
    const std::string saved = save(doc);
    // inPoint+1 is saved as written. Saving its value instead would cut the link to the input's
    // range.
    EXPECT_NE(squeezed(saved).find("X=TimeX(P,10,inPoint+1,outPoint);"), std::string::npos) << saved;
    // The expressions for time and out point are left out, since they are the node's defaults and
    // return on loading.
    EXPECT_NE(squeezed(saved).find("S=TimeScale(P,2);"), std::string::npos) << saved;
    // A separate script, so that nothing of the first one can stand in for what the saved text
    // failed to carry.
    ZuiScript* again = new ZuiScript;
    load(again, saved);
    ZuiTimeScale* t = nodeOf<ZuiTimeScale>(again, "S");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getFactor()->asFloat(), 2.0f);
    EXPECT_STREQ(t->getNewOutPoint()->asExpr().text(),
                 "factor!=0 ? (outPoint-inPoint)/factor+inPoint : outPoint");
    // Saving the reloaded script must give the same text, so repeated saving cannot drift.
    EXPECT_EQ(save(again), saved);
    delete again;
}

} // namespace
