// The render loop of a script document: the frames of a range rendered by pulling the image
// outputs that nothing reads, in strips sized from the image core's best buffer size; the
// two output orders; field passes; black images behind unconnected inputs; verbose messages,
// progress and interrupts; documents with nothing to render; empty outputs; and a frame
// asked for from inside a frame.
#include "ZuiGlobals.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"
#include "capture.h"
#include "fx_kit.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Requests;

// An output node in the manner of a file writer: its Out is what the render loop pulls; each
// strip asked of it is pulled from its input with every colour channel. It records the
// strips, the frame of each and, through `onStrip`, anything else a test wants to see.
class TestSink : public ZuiMonadic {
public:
    TestSink() {
        lockPlugs({m_in->mask()});
        passThrough({}, {});
        m_in->mask()->set(15);
    }

    int eval(ZuiPlug* p) override {
        ZuiIPlug* r = m_result;
        if (p == r->cacheId()) {
            p->set(m_in->getCacheId());
        } else if (p == r->oBuf()) {
            ZuiIBuf* req = r->getIBuf();
            requests.emplace_back(req ? req->firstRow : -1, req ? req->rowCount : -1);
            times.push_back(r->getTime());
            if (onStrip) onStrip();
            p->set(static_cast<void*>(pullInput()));
        }
        return ZuiMonadic::eval(p);
    }

    ZuiName className() const override { return ZuiName("TestSink"); }

    Requests requests;
    std::vector<float> times;
    std::function<void()> onStrip;
};

// The strips of `rows` rows that cover `height` rows.
Requests evenStrips(int height, int rows) {
    Requests r;
    for (int y = 0; y < height; y += rows) r.emplace_back(y, std::min(rows, height - y));
    return r;
}

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderDefaults();
        doc = new ZuiScript;
        doc->buildBody();
        progress = doc->addProgressCallback(
            [](void* data, float f) { static_cast<std::vector<float>*>(data)->push_back(f); },
            &fractions);
    }
    void TearDown() override {
        delete doc;
        ZuiNode::clearInterrupt();
        ZuiThread::setMaxThread(1);
    }

    TestGen* gen(int width, int height, int bytes = 1) {
        TestGen* g = new TestGen;
        GenParams p;
        p.width = width;
        p.height = height;
        p.bytes = bytes;
        p.dod = ZuiIRect(0, 0, width, height);
        g->configure(p);
        g->setParent(doc);
        return g;
    }
    TestSink* sink(TestGen* source) {
        TestSink* s = new TestSink;
        s->setParent(doc);
        if (source) s->getIn()->connect(source->getOut());
        return s;
    }

    ZuiScript* doc = nullptr;
    void* progress = nullptr;
    std::vector<float> fractions;
};

// ---------------------------------------------------------------------------------------
// Strips

TEST_F(RenderTest, StripsHoldTheBestBufferSizeOfTheWidestDeepestOutput) {
    const struct {
        int threads, width, height, bytes, renderMode, scale;
        int rows; // rows per strip, worked out from 65536 bytes per worker times the scale
    } cases[] = {
        {1, 720, 486, 1, 0, 1, 22},  // 65536 / 2880
        {2, 720, 486, 1, 0, 1, 45},  // 131072 / 2880
        {1, 720, 486, 2, 0, 1, 11},  // 65536 / 5760
        {1, 100, 50, 4, 0, 1, 40},   // 65536 / 1600
        {1, 720, 486, 1, 2, 1, 486}, // one strip
        {1, 720, 486, 1, 1, 1, 22},  // one output after the other
        {1, 720, 486, 1, 3, 1, 486},
        // A costly source's strip scale reaches the render through the output.
        {1, 720, 486, 1, 0, 4, 91}, // 262144 / 2880
        {2, 720, 486, 1, 1, 4, 182},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.threads << " workers, " << c.width << "x" << c.height << "x" << c.bytes
                     << ", mode " << c.renderMode << ", scale " << c.scale);
        ZuiThread::setMaxThread(c.threads);
        doc->setPlug(ZuiName("renderMode"), c.renderMode);
        TestGen* g = gen(c.width, c.height, c.bytes);
        g->getOut()->setStripScale(c.scale);
        TestSink* s = sink(g);
        EXPECT_EQ(doc->execute(1), 0);
        EXPECT_EQ(g->requests, evenStrips(c.height, c.rows));
        EXPECT_EQ(g->strips, int(g->requests.size()));
        EXPECT_EQ(s->requests, g->requests);
        if (c.threads > 1) {
            EXPECT_TRUE(ZuiThread::m_suspended()) << "workers parked after a pass";
        }
        delete s;
        delete g;
        ZuiThread::setMaxThread(1);
    }
}

TEST_F(RenderTest, FramesOfARangeRenderAtTheirTimes) {
    doc->setPlug(ZuiName("timeRange"), ZuiName("3-5"));
    TestSink* s = sink(gen(64, 48));
    ZuiIArray<float> frames;
    ASSERT_EQ(doc->getRange(frames), 3);
    for (unsigned i = 0; i < frames.getCount(); i++) EXPECT_EQ(doc->execute(frames[i]), 0);
    // 64 x 4 bytes a row: one strip holds the whole image.
    EXPECT_EQ(s->times, (std::vector<float>{3, 4, 5}));
    EXPECT_EQ(s->requests, (Requests{{0, 48}, {0, 48}, {0, 48}}));
    EXPECT_EQ(doc->getPlug("time")->asFloat(), 5.0f);
}

TEST_F(RenderTest, ShorterOutputsAdvanceInProportion) {
    TestGen* tall = gen(720, 486);
    TestGen* small = gen(360, 100);
    sink(tall);
    sink(small);
    ASSERT_EQ(doc->execute(1), 0);
    EXPECT_EQ(tall->requests, evenStrips(486, 22));
    // Strip y..y+22 of the tall output is rows ceil(y*100/486) .. ceil((y+22)*100/486) of the
    // short one: 0..5, 5..10, 10..14, ...; the last strip of the tall output (y = 484) has no
    // row of its own in the short one, which ends with 96..100.
    ASSERT_EQ(small->requests.size(), 22u);
    EXPECT_EQ(small->requests[0], std::make_pair(0, 5));
    EXPECT_EQ(small->requests[1], std::make_pair(5, 5));
    EXPECT_EQ(small->requests[2], std::make_pair(10, 4));
    EXPECT_EQ(small->requests.back(), std::make_pair(96, 4));
    int next = 0;
    for (const auto& r : small->requests) {
        EXPECT_EQ(r.first, next) << "strips follow each other";
        next = r.first + r.second;
    }
    EXPECT_EQ(next, 100);
}

TEST_F(RenderTest, DisabledOutputIsNeitherSizedNorPulled) {
    TestGen* shown = gen(720, 486);
    TestGen* hidden = gen(2000, 2000);
    sink(shown);
    TestSink* off = sink(hidden);
    off->getOut()->enable()->set(-1);
    ASSERT_EQ(doc->execute(1), 0);
    EXPECT_EQ(shown->requests, evenStrips(486, 22)) << "the disabled output sets no size";
    EXPECT_TRUE(hidden->requests.empty());
    EXPECT_TRUE(off->requests.empty());
}

TEST_F(RenderTest, OneOutputAfterTheOther) {
    doc->setPlug(ZuiName("renderMode"), 1);
    TestGen* a = gen(720, 100);
    TestGen* b = gen(100, 50, 4);
    TestSink* sa = sink(a);
    TestSink* sb = sink(b);
    std::vector<std::pair<int, int>> enables; // (a, b) seen while each output renders
    auto watch = [&] {
        enables.emplace_back(sa->getOut()->enable()->asInt(), sb->getOut()->enable()->asInt());
    };
    sa->onStrip = watch;
    sb->onStrip = watch;
    ASSERT_EQ(doc->execute(1), 0);
    EXPECT_EQ(a->requests, evenStrips(100, 22));
    EXPECT_EQ(b->requests, evenStrips(50, 40));
    ASSERT_EQ(enables.size(), 5u + 2u);
    EXPECT_EQ(enables.front(), std::make_pair(1, 0));
    EXPECT_EQ(enables.back(), std::make_pair(0, 1));
    EXPECT_EQ(sa->getOut()->enable()->asInt(), 1);
    EXPECT_EQ(sb->getOut()->enable()->asInt(), 1);
}

// ---------------------------------------------------------------------------------------
// Passes

TEST_F(RenderTest, FieldRenderingRendersTwoPassesHalfAFrameApart) {
    const struct {
        int fieldRendering;
        std::vector<float> times; // of the passes
        std::vector<int> fields;  // script.currentField during each
        std::vector<int> modes;   // script.fieldRendering during each
    } cases[] = {
        {0, {7}, {0}, {0}},
        {-4, {7}, {0}, {0}},
        {1, {7.5f, 7}, {1, 0}, {1, 1}},
        {2, {7.5f, 7}, {1, 0}, {2, 2}},
        {5, {7.5f, 7}, {1, 0}, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fieldRendering);
        doc->setPlug(ZuiName("fieldRendering"), c.fieldRendering);
        TestGen* g = gen(64, 48);
        TestSink* s = sink(g);
        std::vector<int> fields, modes;
        std::vector<float> keyTimes;
        s->onStrip = [&] {
            fields.push_back(key("script.currentField", ZuiPlug::IntType)->asInt());
            modes.push_back(key("script.fieldRendering", ZuiPlug::IntType)->asInt());
            keyTimes.push_back(key("script.time", ZuiPlug::FloatType)->asFloat());
        };
        ASSERT_EQ(doc->execute(7), 0);
        EXPECT_EQ(s->times, c.times);
        EXPECT_EQ(fields, c.fields);
        EXPECT_EQ(modes, c.modes);
        EXPECT_EQ(keyTimes, std::vector<float>(c.times.size(), 7.0f))
            << "script.time stays at the frame in the first field";
        EXPECT_EQ(key("script.currentField", ZuiPlug::IntType)->asInt(), 0);
        doc->setPlug(ZuiName("time"), 9.0f);
        EXPECT_EQ(key("script.time", ZuiPlug::FloatType)->asFloat(), 9.0f)
            << "script.time follows the document again";
        delete s;
        delete g;
    }
}

TEST_F(RenderTest, UnconnectedInputsDescribeTheDefaultBlackImage) {
    doc->setPlug(ZuiName("proxyScale"), 0.5f);
    ZuiGlobals::def(ZuiName("script.defaultBytes"), 7);
    TestSink* s = sink(nullptr);
    ASSERT_EQ(doc->execute(1), 0);
    ZuiIPlug* in = s->getIn();
    EXPECT_EQ(in->getWidth(), 360);
    EXPECT_EQ(in->getHeight(), 243);
    EXPECT_EQ(in->getBytes(), 4) << "bytes clamped to 1..4";
    EXPECT_EQ(in->getActive(), 0);
    EXPECT_EQ(in->getCacheId(), ZuiName("Black(360,243,4)").compress());
    EXPECT_TRUE(in->getDod().isEmpty());
    EXPECT_TRUE(in->getTimeRange().isInfinite());
    // The input answers with the very request: 65536 / (360 * 4 * 4) = 11 rows a strip.
    EXPECT_EQ(s->requests, evenStrips(243, 11));
    EXPECT_EQ(ZuiNode::getInterruptState(), 0);
}

// ---------------------------------------------------------------------------------------
// Messages, progress, interrupts

TEST_F(RenderTest, VerboseFramesAndOutputsAreTimed) {
    sink(gen(64, 48));
    doc->setPlug(ZuiName("verbose"), 1);
    {
        MessageCapture cap;
        ASSERT_EQ(doc->execute(3), 0);
        std::string text = cap.text();
        EXPECT_EQ(text.rfind("info: rendering frame 3\ninfo: frame 3 rendered in ", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
        EXPECT_EQ(text.substr(text.size() - 2), "s\n");
    }
    doc->setPlug(ZuiName("renderMode"), 1);
    {
        MessageCapture cap;
        ASSERT_EQ(doc->execute(4), 0);
        std::string text = cap.text();
        const std::string begin = "info: rendering frame 4\ninfo: rendering TestSink1 : ";
        EXPECT_EQ(text.rfind(begin, 0), 0u) << text;
        size_t line = text.find('\n', begin.size());
        ASSERT_NE(line, std::string::npos);
        EXPECT_EQ(text[line - 1], 's');
        EXPECT_EQ(text.substr(line + 1, 26), "info: frame 4 rendered in ") << text;
    }
    doc->setPlug(ZuiName("verbose"), 0);
    MessageCapture cap;
    doc->execute(5);
    EXPECT_EQ(cap.text(), "");
}

TEST_F(RenderTest, ProgressRisesFromZeroToOne) {
    sink(gen(720, 486));
    ASSERT_EQ(doc->execute(1), 0);
    ASSERT_EQ(fractions.size(), 1u + 22u + 1u);
    EXPECT_EQ(fractions.front(), 0.0f);
    EXPECT_FLOAT_EQ(fractions[1], 22.0f / 486);
    EXPECT_FLOAT_EQ(fractions[22], 484.0f / 486);
    EXPECT_EQ(fractions.back(), 1.0f);

    // Two fields: each pass takes half.
    fractions.clear();
    doc->setPlug(ZuiName("fieldRendering"), 1);
    ASSERT_EQ(doc->execute(1), 0);
    ASSERT_EQ(fractions.size(), 1u + 22u + 22u + 1u);
    EXPECT_FLOAT_EQ(fractions[1], 11.0f / 486);
    EXPECT_FLOAT_EQ(fractions[23], 0.5f + 11.0f / 486);
    for (size_t i = 1; i < fractions.size(); i++) EXPECT_LT(fractions[i - 1], fractions[i]);

    // One output after the other reports nothing in between.
    fractions.clear();
    doc->setPlug(ZuiName("fieldRendering"), 0);
    doc->setPlug(ZuiName("renderMode"), 1);
    ASSERT_EQ(doc->execute(1), 0);
    EXPECT_EQ(fractions, (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(RenderTest, EmptyDocumentRendersNothing) {
    EXPECT_EQ(doc->execute(1), 0);
    EXPECT_EQ(fractions, (std::vector<float>{0.0f, 1.0f}));
    // A child without image outputs changes nothing.
    TestNode* plain = new TestNode;
    plain->add("value", ZuiPlug::IntType);
    plain->setParent(doc);
    fractions.clear();
    EXPECT_EQ(doc->execute(2), 0);
    EXPECT_EQ(fractions, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_TRUE(plain->evals.empty());
}

TEST_F(RenderTest, FailedStripEndsOnlyItsOwnOutput) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        doc->setPlug(ZuiName("renderMode"), mode);
        TestGen* a = gen(720, 486);
        TestGen* b = gen(720, 486);
        TestSink* sa = sink(a);
        TestSink* sb = sink(b);
        // The strips of a whole frame, nothing failing.
        EXPECT_EQ(doc->execute(1), 0);
        const int whole = b->strips;
        ASSERT_GT(whole, 4);
        a->strips = b->strips = 0;
        a->failFrom = 3;
        fractions.clear();
        EXPECT_EQ(doc->execute(2), 0);
        EXPECT_EQ(a->strips, 4) << "the fourth strip failed";
        // The other output goes on to the end of its frame, together or one after the other;
        // a failure is no interrupt.
        EXPECT_EQ(b->strips, whole);
        EXPECT_EQ(ZuiNode::getInterruptState(), 0);
        EXPECT_EQ(fractions.back(), 1.0f);
        EXPECT_EQ(sa->getOut()->enable()->asInt(), 1);
        EXPECT_EQ(sb->getOut()->enable()->asInt(), 1);
        delete sa;
        delete sb;
        delete a;
        delete b;
        ZuiNode::clearInterrupt();
    }
}

TEST_F(RenderTest, InterruptInTheFirstFieldLeavesTheSecond) {
    doc->setPlug(ZuiName("fieldRendering"), 1);
    TestGen* g = gen(720, 486);
    TestSink* s = sink(g);
    int calls = 0;
    s->onStrip = [&] {
        if (++calls == 2) ZuiNode::setInterrupt();
    };
    EXPECT_EQ(doc->execute(1), 0);
    // First field: two strips, then the request stops it; the second field renders whole.
    ASSERT_EQ(s->times.size(), 2u + 23u);
    EXPECT_EQ(s->times[1], 1.5f);
    EXPECT_EQ(s->times[2], 1.0f);
    EXPECT_EQ(ZuiNode::getInterruptState(), 0);
}

TEST_F(RenderTest, EmptyOutputsNeverDivideByZero) {
    const struct {
        int width, bytes, renderMode;
        Requests strips;
    } cases[] = {
        {0, 1, 1, {{0, 48}}},  // no columns: a row counts one byte
        {64, 0, 1, {{0, 48}}}, // no bytes: a row counts one byte
        {0, 1, 0, {{0, 48}}},  // together: the starting maxima of 1 hold
        {64, 0, 0, {{0, 48}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << c.bytes << " " << c.renderMode);
        doc->setPlug(ZuiName("renderMode"), c.renderMode);
        TestGen* g = gen(c.width, 48, c.bytes);
        TestSink* s = sink(g);
        EXPECT_EQ(doc->execute(1), 0);
        EXPECT_EQ(s->requests, c.strips);
        delete s;
        delete g;
    }
}

TEST_F(RenderTest, FrameAskedForInsideAFrameIsReported) {
    TestSink* s = sink(gen(64, 48));
    int nested = 1, prepared = 1;
    std::string messages;
    s->onStrip = [&] {
        MessageCapture cap;
        nested = doc->execute(2);
        prepared = doc->initialize(2);
        messages = cap.text();
    };
    EXPECT_EQ(doc->execute(1), 0);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(prepared, -1);
    EXPECT_NE(messages.find("error: "), std::string::npos) << messages;
    EXPECT_EQ(s->times, std::vector<float>{1}) << "the outer frame goes on";
    // Once the frame is over, the document renders again.
    s->onStrip = nullptr;
    EXPECT_EQ(doc->execute(2), 0);
    EXPECT_EQ(s->times, (std::vector<float>{1, 2}));
}

} // namespace
