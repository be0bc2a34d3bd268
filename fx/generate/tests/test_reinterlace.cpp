// The re-interlacing node over the two field passes of a frame: which rows each field
// supplies in both modes, the field-1 pass's empty image, the merged frame's size, depth and
// identity, requests for nothing, failures, and the pass-through when fields are off.
#include "ZuiFileIn.h"
#include "ZuiFileOut.h"
#include "ZuiGlobals.h"
#include "ZuiIOutput.h"
#include "ZuiReInterlace.h"

#include "script_kit.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace {

// A frame whose every value follows the time: channel c of pixel (x, y) at time t is a
// sixteenth, (2t * 5 + 3y + x + 7c) mod 17 over 16, exact at every depth. Its identity
// names the time.
class TimedSource : public ZuiFx {
public:
    TimedSource(int w, int h, int bytes) : m_w(w), m_h(h), m_bytes(bytes) {
        ZuiIPlug* o = m_out;
        lockPlugs({o->width(), o->height(), o->bytes(), o->active(), o->dod(), o->cacheId(),
                   o->oBuf(), o->bPixel()});
        o->cacheId()->addDependency(o->time());
        o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    }
    static double value(float t, int x, int y, int c) {
        const int k = int(std::lround(2 * t)) * 5 + 3 * y + x + 7 * c;
        return double(k % 17) / 16.0;
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) p->set(m_w);
        else if (p == o->height()) p->set(m_h);
        else if (p == o->bytes()) p->set(m_bytes);
        else if (p == o->active()) p->set(15);
        else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, m_w, m_h);
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->bPixel()) {
            p->set(static_cast<void*>(&m_bg));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("TimedSource(%d,%d,%d,%g)", m_w, m_h, m_bytes, double(o->getTime())));
        } else if (p == o->oBuf()) {
            ZuiIBuf* b = o->getIBuf();
            if (b && failing) {
                p->set(static_cast<void*>(nullptr));
                return ZuiFx::eval(p);
            }
            Strip s;
            if (b && getStrip(o, 0, s) == 0) {
                const float t = o->getTime();
                rows += s.rect.height();
                (void)s.withView([&](auto v) {
                    typedef typename decltype(v)::Channel T;
                    for (int y = v.y1(); y < v.y2(); y++)
                        for (int x = v.x1(); x < v.x2(); x++)
                            for (int c = 0; c < 4; c++)
                                v.pixel(x, y)[c] = ZuiChannel<T>::fromUnit(float(value(t, x, y, c)));
                });
            }
            p->set(static_cast<void*>(b));
        }
        return ZuiFx::eval(p);
    }
    ZuiName className() const override { return ZuiName("TimedSource"); }
    int rows = 0;
    bool failing = false;

private:
    int m_w, m_h, m_bytes;
    ZuiIRect m_dod;
    ZuiBPixel m_bg;
};

// An output on the output-node base keeping the 8-bit frames it is delivered.
class FrameKeeper : public ZuiIOutput {
public:
    int eval(ZuiPlug* p) override {
        ZuiIPlug* s = m_secOut;
        if (p == s->cacheId()) {
            p->set(makeIdentity("FrameKeeper(%s)", m_secIn->getCacheId().text()));
        } else if (p == s->roi()) {
            m_rect = ZuiIRect(0, 0, s->getWidth(), s->getHeight());
            p->set(static_cast<void*>(&m_rect));
        } else if (p == s->mask()) {
            p->set(15);
        }
        return ZuiIOutput::eval(p);
    }
    void bgnOutput(void*& colour, float*&, int&, int&, int y, int) override {
        const size_t row = size_t(m_secOut->getWidth()) * 4;
        frame.resize(row * size_t(m_secOut->getHeight()));
        colour = frame.data() + size_t(y) * row;
    }
    ZuiName className() const override { return ZuiName("FrameKeeper"); }
    std::vector<unsigned char> frame;

private:
    ZuiIRect m_rect;
};

class ReInterlaceTest : public ScriptFxTest {
protected:
    void TearDown() override {
        setFields(0, 0);
        ScriptFxTest::TearDown();
    }
    static void setFields(int mode, int current) {
        ZuiGlobals::ref(ZuiName("script.fieldRendering"), ZuiPlug::IntType, 1)->set(mode);
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(current);
    }
    ZuiReInterlace* reInterlace(ZuiPlug* in) {
        ZuiReInterlace* r = new ZuiReInterlace;
        r->setParent(ZuiNode::getRoot());
        r->getIn()->connect(in);
        return r;
    }
    // The field-1 pass of frame t (at t + 0.5), which the writer does not pull, then the
    // field-0 pass (at t), pulled whole in strips of 5 rows by the puller answered (null when
    // a pull failed); ids receives the inner images' identities of the passes of field 0 and
    // field 1. The consumer of each pass is the node's only one, as a writer's is.
    static Puller* renderFields(ZuiReInterlace* r, int mode, float t, ZuiName* ids = nullptr) {
        setFields(mode, 1);
        {
            Puller first(r->getOut());
            first.begin(ZuiIRect(0, 0, 1, 1), 15, t + 0.5f);
            EXPECT_EQ(r->getOut()->getActive(), 0);
            EXPECT_EQ(r->getOut()->getDod(), ZuiIRect::nullIRect);
            if (ids) ids[1] = r->getIcIn()->getCacheId();
            r->endExec();
        }
        setFields(mode, 0);
        Puller* frame = new Puller(r->getOut());
        frame->begin(ZuiIRect(0, 0, r->getOut()->getWidth(), r->getOut()->getHeight()), 15, t, 2);
        if (ids) ids[0] = r->getIcIn()->getCacheId();
        const bool done = frame->pullAll(5);
        r->endExec();
        return done ? frame : nullptr;
    }
};

TEST_F(ReInterlaceTest, EachFieldSuppliesItsLines) {
    for (int bytes : {1, 2, 4})
        for (int mode : {1, 2, 3}) {
            SCOPED_TRACE(std::to_string(bytes) + " bytes, mode " + std::to_string(mode));
            TimedSource* src = new TimedSource(3, 486, bytes);
            src->setParent(ZuiNode::getRoot());
            ZuiReInterlace* r = reInterlace(src->getOut());
            ZuiName ids[2];
            Puller* pulled = renderFields(r, mode, 10, ids);
            ASSERT_NE(pulled, nullptr);
            const Puller& frame = *pulled;
            EXPECT_TRUE(frame.sparesUntouched());
            // Mode 1 (and any but 2): field 0 (at t) has the top line, rows 485, 483, ... 1.
            const int field0Parity = mode == 2 ? 0 : 1;
            const bool ok = zuiWithChannel(bytes, [&](auto tag) {
                typedef decltype(tag) T;
                EXPECT_TRUE(pixelsMatch<T>(frame, 15, [&](int x, int y, int c) {
                    return TimedSource::value(y % 2 == field0Parity ? 10.0f : 10.5f, x, y, c);
                }));
            });
            EXPECT_TRUE(ok);
            // Identity: both fields' inner images (field 0's first, or field 1's in mode 2)
            // and the current field.
            const int s = mode == 2 ? 1 : 0;
            EXPECT_NE(ids[0], ids[1]);
            EXPECT_EQ(r->getOut()->getCacheId(),
                      ZuiFx::makeIdentity("%s%s%d", ids[s].text(), ids[1 - s].text(), 0));
        }
}

TEST_F(ReInterlaceTest, OffOrNotWantedPassesTheInnerImage) {
    TimedSource* src = new TimedSource(4, 6, 2);
    src->setParent(ZuiNode::getRoot());
    ZuiReInterlace* r = reInterlace(src->getOut());
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        setFields(k == 0 ? 0 : 1, 0);
        r->getEnableReInterlacing()->set(k == 0 ? 1 : 0);
        Puller p(r->getOut());
        p.begin(ZuiIRect(0, 0, 4, 6), 15, 7);
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint16_t>(p, 15, [](int x, int y, int c) {
            return TimedSource::value(7, x, y, c);
        }));
        EXPECT_EQ(r->getOut()->getCacheId(), r->getIcIn()->getCacheId());
        EXPECT_EQ(r->getOut()->getWidth(), 4);
        EXPECT_EQ(r->getOut()->getBytes(), 2);
    }
}

// With no consumer wanting the output (its enable 0) the field-1 pass does not collect: the
// output is the inner image, channels, domain and identity.
TEST_F(ReInterlaceTest, AnOutputNotWantedDoesNotCollect) {
    TimedSource* src = new TimedSource(4, 6, 2);
    src->setParent(ZuiNode::getRoot());
    ZuiReInterlace* r = reInterlace(src->getOut());
    setFields(1, 1);
    ZuiIPlug* out = r->getOut();
    out->time()->set(7.5f);
    ASSERT_EQ(out->getEnable(), 0);
    EXPECT_EQ(out->getCacheId(), r->getIcIn()->getCacheId());
    EXPECT_EQ(out->getActive(), 15);
    EXPECT_EQ(out->getDod(), ZuiIRect(0, 0, 4, 6));
}

// A merged request larger than the frame reads nothing beyond the frame buffer: the
// background is outside.
TEST_F(ReInterlaceTest, ARegionBeyondTheMergedFrameGetsTheBackground) {
    TimedSource* src = new TimedSource(3, 6, 2);
    src->setParent(ZuiNode::getRoot());
    ZuiReInterlace* r = reInterlace(src->getOut());
    setFields(1, 1);
    {
        Puller first(r->getOut());
        first.begin(ZuiIRect(0, 0, 1, 1), 15, 3.5f);
        r->endExec();
    }
    setFields(1, 0);
    Puller p(r->getOut());
    p.begin(ZuiIRect(-2, -1, 6, 9), 15, 3);
    ASSERT_TRUE(p.pullAll(4));
    EXPECT_TRUE(pixelsMatch<uint16_t>(p, 15, [](int x, int y, int c) {
        return x < 0 || x >= 3 || y < 0 || y >= 6 ? 0.0 : TimedSource::value(y % 2 ? 3.0f : 3.5f, x, y, c);
    }));
}

TEST_F(ReInterlaceTest, FieldZeroTakesFieldOnesSizeAndDepth) {
    // The input changes size and depth between the passes: field 0 is rendered at field 1's.
    TimedSource* small = new TimedSource(3, 8, 4);
    small->setParent(ZuiNode::getRoot());
    TimedSource* large = new TimedSource(5, 10, 1);
    large->setParent(ZuiNode::getRoot());
    ZuiReInterlace* r = reInterlace(small->getOut());
    setFields(1, 1);
    {
        Puller first(r->getOut());
        first.begin(ZuiIRect(0, 0, 1, 1), 15, 2.5f);
        r->endExec();
    }
    r->getIn()->connect(large->getOut());
    setFields(1, 0);
    ZuiIPlug* out = r->getOut();
    EXPECT_EQ(out->getWidth(), 3);
    EXPECT_EQ(out->getHeight(), 8);
    EXPECT_EQ(out->getBytes(), 4);
    // A request for no channels gets its buffer back unfilled, the field rows fetched.
    Puller none(out);
    none.begin(ZuiIRect(0, 0, 3, 8), 0, 2);
    const int rows = large->rows;
    EXPECT_TRUE(none.pullAll());
    EXPECT_GT(large->rows, rows);
    EXPECT_TRUE(none.untouched(0, 0));
}

TEST_F(ReInterlaceTest, AMissingInnerRowAnswersNullAndKeepsTheRowsFetched) {
    TimedSource* src = new TimedSource(2, 8, 1);
    src->setParent(ZuiNode::getRoot());
    ZuiReInterlace* r = reInterlace(src->getOut());
    setFields(1, 1);
    {
        Puller first(r->getOut());
        first.begin(ZuiIRect(0, 0, 1, 1), 15, 0.5f);
        r->endExec();
    }
    setFields(1, 0);
    Puller p(r->getOut());
    p.begin(ZuiIRect(0, 0, 2, 8), 15, 0);
    ASSERT_NE(p.pull(0, 4), nullptr);
    src->failing = true;
    EXPECT_EQ(p.pull(4, 4), nullptr);
    src->failing = false;
    // The failure stopped the render (the inner crop raised the interrupt); the next one
    // goes on from the rows fetched.
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    ZuiNode::clearInterrupt();
    const int rows = src->rows;
    ASSERT_NE(p.pull(4, 4), nullptr);
    // Only the rows not fetched before: 5 and 7.
    EXPECT_EQ(src->rows - rows, 2);
}

TEST_F(ReInterlaceTest, AFieldZeroPassWithoutFieldOneDataPassesItsField) {
    TimedSource* src = new TimedSource(3, 6, 1);
    src->setParent(ZuiNode::getRoot());
    ZuiReInterlace* r = reInterlace(src->getOut());
    setFields(1, 0);
    Puller p(r->getOut());
    p.begin(ZuiIRect(-1, -2, 5, 8), 15, 4);
    ASSERT_TRUE(p.pullAll());
    EXPECT_EQ(r->getOut()->getWidth(), 3);
    EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [](int x, int y, int c) {
        return x < 0 || x >= 3 || y < 0 || y >= 6 ? 0.0 : TimedSource::value(4, x, y, c);
    }));
}

// A script rendered in fields: the native stream (re-interlaced by FileOut's own node) and a
// TIFF (re-interlaced by the translator writer's output base) both hold frames whose rows
// alternate between the image at the frame's time and half a frame later, the top line from
// the frame's time.
TEST_F(ReInterlaceTest, FileOutputsOfAFieldRenderHoldBothFields) {
    renderDefaults();
    ZuiScript* d = new ZuiScript;
    d->buildBody();
    d->setPlug(ZuiName("fieldRendering"), 1);
    TimedSource* src = new TimedSource(5, 6, 1);
    src->setParent(d);
    const char* suffixes[] = {"iff", "tif"};
    for (const char* suffix : suffixes) {
        ZuiFileOut* w = new ZuiFileOut;
        w->setParent(d);
        w->getIn()->connect(src->getOut());
        w->getImageName()->set((tmp / (std::string("f.#.") + suffix)).c_str());
        w->getSettings()->render()->set(1);
    }
    ASSERT_EQ(d->execute(10), 0);
    delete d;
    setFields(0, 0);
    ZuiNode::clearInterrupt();

    for (const char* suffix : suffixes) {
        SCOPED_TRACE(suffix);
        std::string file;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            if (e.path().extension() == std::string(".") + suffix) file = e.path().string();
        ASSERT_FALSE(file.empty());
        ZuiScript* r = new ZuiScript;
        load(r, "F = FileIn(\"" + file + "\");\n");
        Puller p(outOf(r, "F"));
        p.begin(ZuiIRect(0, 0, 5, 6));
        ASSERT_TRUE(p.pullAll());
        EXPECT_TRUE(pixelsMatch<uint8_t>(p, 15, [](int x, int y, int c) {
            // Rows 5, 3, 1 from the bottom: lines 1, 3, 5 from the top, field 0, at 10.
            return TimedSource::value(y % 2 == 1 ? 10.0f : 10.5f, x, y, c);
        }));
        delete r;
        ZuiNode::clearInterrupt();
    }
}

// An output on the output-node base re-interlaces only once its enableReInterlacing is set.
TEST_F(ReInterlaceTest, TheOutputBaseReInterlacesWhenAsked) {
    renderDefaults();
    ZuiScript* d = new ZuiScript;
    d->buildBody();
    d->setPlug(ZuiName("fieldRendering"), 1);
    TimedSource* src = new TimedSource(3, 4, 1);
    src->setParent(d);
    FrameKeeper* keepers[2];
    for (int k = 0; k < 2; k++) {
        keepers[k] = new FrameKeeper;
        keepers[k]->setParent(d);
        keepers[k]->getIn()->connect(src->getOut());
        keepers[k]->getSettings()->render()->set(1);
    }
    EXPECT_EQ(keepers[0]->getEnableReInterlacing()->asInt(), 0);
    keepers[1]->getEnableReInterlacing()->set(1);
    ASSERT_EQ(d->execute(10), 0);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        ASSERT_EQ(keepers[k]->frame.size(), size_t(3 * 4 * 4));
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 3; x++)
                for (int c = 0; c < 4; c++) {
                    const float t = k == 0 || y % 2 == 1 ? 10.0f : 10.5f;
                    EXPECT_EQ(keepers[k]->frame[size_t((y * 3 + x) * 4 + c)],
                              unitValue<uint8_t>(TimedSource::value(t, x, y, c)))
                        << x << "," << y << "," << c;
                }
    }
    delete d;
    ZuiNode::clearInterrupt();
}

} // namespace
