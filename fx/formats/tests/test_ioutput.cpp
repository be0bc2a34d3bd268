// The output node base: which rows its secondary output delivers, in which strips and when,
// with an output node that records its calls and keeps the delivered pixels; and the reader
// and writer bases of the translators.
#include "ZuiIOutput.h"
#include "ZuiReInterlace.h"
#include "ZuxImageReader.h"
#include "ZuxImageWriter.h"

#include "ZuiCrop.h"
#include "ZuiFanOut.h"
#include "ZuiGlobals.h"
#include "ZuiScript.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<int, int>> Strips;

// Records bgnOutput and endOutput and, when `ownMemory` is set, gives every strip memory of
// its own in which the delivered pixels stay: a frame of the secondary output's region.
template <class Base> class RecordingT : public Base {
public:
    RecordingT() {
        ZuiIPlug* s = this->m_secOut;
        s->roi()->addDependencies({s->width(), s->height()});
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* s = this->m_secOut;
        if (p == s->cacheId()) {
            // Writers name their file in the identity.
            ZuiPlug* file = this->getPlug("imageName");
            p->set(ZuiFx::makeIdentity("Recording(%s,%s)", this->m_secIn->getCacheId().text(),
                                       file ? file->asString().text() : ""));
        } else if (p == s->roi()) {
            if (answerRoi) {
                rect = ZuiIRect(0, 0, s->getWidth(), s->getHeight());
                p->set(static_cast<void*>(&rect));
            }
        } else if (p == s->mask()) {
            p->set(15);
        }
        return Base::eval(p);
    }

    void bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                   int n) override {
        EXPECT_EQ(colour, nullptr);
        EXPECT_EQ(depth, nullptr);
        EXPECT_EQ(colourSkip, 0);
        EXPECT_EQ(depthSkip, 0);
        begun.emplace_back(y, n);
        if (ownMemory) {
            const size_t row = size_t(rect.width()) * 4 * size_t(this->m_secOut->getBytes());
            frame.resize(row * size_t(rect.height()));
            colour = frame.data() + row * size_t(y - rect.y1);
        }
    }
    void endOutput(int failed) override {
        ended.push_back(failed);
        times.push_back(this->m_secOut->getTime());
        if (!failed) {
            // The rows are described by the descriptor the secondary output answered.
            const ZuiIBuf* b = this->m_secOut->getOBuf();
            EXPECT_NE(b, nullptr);
            if (b && ownMemory) {
                EXPECT_EQ(b->firstRow, begun.back().first);
                EXPECT_EQ(b->rowCount, begun.back().second);
            }
        }
    }

    // Channel c of a delivered pixel, at 8 bits.
    unsigned char at(int x, int y, int c) const {
        return frame[(size_t(y - rect.y1) * size_t(rect.width()) + size_t(x)) * 4 + size_t(c)];
    }
    void clear() {
        begun.clear();
        ended.clear();
        times.clear();
    }

    ZuiIRect rect;
    bool answerRoi = true, ownMemory = true;
    Strips begun;
    std::vector<int> ended;
    std::vector<float> times; // the frame of each strip delivered
    std::vector<unsigned char> frame;
};
typedef RecordingT<ZuiIOutput> Recording;
typedef RecordingT<ZuxImageWriter> RecordingWriter;

// The strips of rows y1 .. y2 of at most h rows.
Strips stripsOf(int y1, int y2, int h) {
    Strips s;
    for (int y = y1; y < y2; y += h) s.emplace_back(y, std::min(h, y2 - y));
    return s;
}

struct OutputBase : FxTest {
    // 1024 pixels of one byte a channel: 16 rows in a strip of the memory manager's size.
    GenParams g;
    TestGen* gen = nullptr;
    Recording* out = nullptr;
    Puller* puller = nullptr;
    ZuiPlug* field = nullptr;

    void SetUp() override {
        FxTest::SetUp();
        g.width = 1024;
        g.height = 100;
        g.dod = ZuiIRect(0, 0, 1024, 100);
        gen = makeGen(g);
        out = make<Recording>();
        out->getIn()->connect(gen->getOut());
        out->getSettings()->render()->set(1);
        puller = make<Puller>(out->getOut());
        field = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
        field->set(0);
    }
    void TearDown() override {
        field->set(0);
        FxTest::TearDown();
    }
    // A render pass's start, with Out's region the whole frame.
    void begin() {
        top->bgnExec();
        puller->begin(ZuiIRect(0, 0, g.width, g.height));
    }
    ::testing::AssertionResult deliveredMatchesGen() {
        for (int y = 0; y < g.height; y += 7)
            for (int x = 0; x < g.width; x += 13)
                for (int c = 0; c < 4; c++)
                    if (out->at(x, y, c) != unitValue<uint8_t>(genValue(g, x, y, c)))
                        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        return ::testing::AssertionSuccess();
    }
};

} // namespace

TEST_F(OutputBase, WiringAndClass) {
    EXPECT_EQ(out->getSecondaryOutput()->getFlag(ZuiPlug::Hidden), ZuiPlug::Hidden);
    EXPECT_EQ(out->getSecondaryInput()->getFlag(ZuiPlug::Hidden), ZuiPlug::Hidden);
    EXPECT_EQ(out->getEnableReInterlacing()->asInt(), 0);
    EXPECT_EQ(out->getReInterlace()->getParent(), out);
    EXPECT_EQ(out->getReInterlace()->getEnableReInterlacing()->asInt(), 0);
    EXPECT_STREQ(ZuiClassName::findParent(ZuiIOutput::thisClassName()).text(), "ZuiMonadic");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiReInterlace::thisClassName()).text(), "ZuiMonadic");
    // The public plugs are those of a one-input operator: the output node is transparent.
    ZuiPArray<ZuiPlug> pub;
    out->getPublicPlugs(pub);
    for (ZuiPlug* p : pub) EXPECT_NE(p->getName().text()[0], '_') << p->getName().text();
    // For caching the output node is its input.
    EXPECT_EQ(out->getOut()->getCacheId(), gen->getOut()->getCacheId());
    EXPECT_NE(out->getSecondaryOutput()->getCacheId(), gen->getOut()->getCacheId());
}

TEST_F(OutputBase, StripsFollowThePullsAndNothingTwice) {
    begin();
    // Rows 0 to 4 asked: rows 0 to 7 delivered first; the input's rows come on Out.
    ASSERT_EQ(puller->pull(0, 5), &puller->req);
    EXPECT_EQ(out->begun, Strips({{0, 8}}));
    EXPECT_EQ(out->ended, std::vector<int>({0}));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < g.width; x += 31)
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(puller->at<uint8_t>(x, y, c), unitValue<uint8_t>(genValue(g, x, y, c)));
    // The same rows again, and rows inside what was delivered: nothing more.
    ASSERT_EQ(puller->pull(0, 5), &puller->req);
    ASSERT_EQ(puller->pull(5, 3), &puller->req);
    EXPECT_EQ(out->begun.size(), 1u);
    // Rows 8 to 29: to 32, in strips of at most the best tile height (16 rows here).
    ASSERT_EQ(puller->pull(8, 22), &puller->req);
    EXPECT_EQ(out->begun, Strips({{0, 8}, {8, 16}, {24, 8}}));
    // The rest at the end of the pass.
    out->endExec();
    Strips all = {{0, 8}, {8, 16}, {24, 8}};
    for (const auto& s : stripsOf(32, 100, 16)) all.push_back(s);
    EXPECT_EQ(out->begun, all);
    EXPECT_EQ(out->ended, std::vector<int>(all.size(), 0));
    EXPECT_EQ(out->getWaterline(), 100);
    EXPECT_TRUE(deliveredMatchesGen());
    // Ending again delivers nothing; a new pass delivers the frame again.
    out->endExec();
    EXPECT_EQ(out->begun.size(), all.size());
    out->clear();
    begin();
    out->endExec();
    EXPECT_EQ(out->begun, stripsOf(0, 100, 16));
}

TEST_F(OutputBase, APullReachingTheEndOfOutsRegionDeliversTheWholeRegion) {
    begin();
    ASSERT_EQ(puller->pull(96, 4), &puller->req);
    EXPECT_EQ(out->begun, stripsOf(0, 100, 16));
    out->clear();
    out->endExec();
    EXPECT_TRUE(out->begun.empty());
}

TEST_F(OutputBase, UpstreamMemoryWhenTheSubclassGivesNone) {
    out->ownMemory = false;
    begin();
    out->endExec();
    EXPECT_EQ(out->begun, stripsOf(0, 100, 16));
    EXPECT_EQ(out->ended, std::vector<int>(7, 0));
}

TEST_F(OutputBase, ANewIdentityRestartsAtTheTop) {
    begin();
    ASSERT_EQ(puller->pull(0, 5), &puller->req);
    gen->seed->set(3);
    g.seed = 3;
    // The change interrupts the render; the same pass goes on once that is cleared.
    ZuiNode::clearInterrupt();
    ASSERT_EQ(puller->pull(0, 5), &puller->req);
    EXPECT_EQ(out->begun, Strips({{0, 8}, {0, 8}}));
    out->endExec();
    EXPECT_TRUE(deliveredMatchesGen());
}

// The cases in which nothing is delivered, while Out still passes its input through.
TEST_F(OutputBase, NothingDeliveredWhenOffDisabledOrInTheFirstField) {
    struct Row {
        const char* what;
        int render, enable, field;
        bool answerRoi;
        int height;
    } rows[] = {
        {"render off", 0, 1, 0, true, 100},
        {"Out not enabled", 1, 0, 0, true, 100},
        {"first field pass", 1, 1, 1, true, 100},
        {"empty region", 1, 1, 0, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        out->clear();
        out->getSettings()->render()->set(r.render);
        out->answerRoi = r.answerRoi;
        field->set(r.field);
        gen->height->set(r.height);
        g.height = r.height;
        begin();
        puller->in->enable()->set(r.enable);
        if (r.height > 0) {
            const ZuiIBuf* answer = puller->pull(0, 40);
            // A consumer that wants nothing gets nothing; the others get the input's rows.
            if (r.enable) {
                ASSERT_EQ(answer, &puller->req);
                for (int y = 0; y < 40; y += 9)
                    for (int x = 0; x < g.width; x += 101)
                        ASSERT_EQ(puller->at<uint8_t>(x, y, 2),
                                  unitValue<uint8_t>(genValue(g, x, y, 2)));
            }
        }
        out->endExec();
        EXPECT_TRUE(out->begun.empty());
        EXPECT_TRUE(out->ended.empty());
    }
    // Back on, the second field pass delivers the whole frame.
    out->clear();
    out->getSettings()->render()->set(1);
    out->answerRoi = true;
    field->set(0);
    gen->height->set(100);
    g.height = 100;
    begin();
    out->endExec();
    EXPECT_EQ(out->begun, stripsOf(0, 100, 16));
}

TEST_F(OutputBase, NothingDeliveredWithoutARegion) {
    Recording* silent = make<Recording>();
    silent->answerRoi = false;
    silent->getIn()->connect(gen->getOut());
    silent->getSettings()->render()->set(1);
    Puller* p = make<Puller>(silent->getOut());
    top->bgnExec();
    p->begin(ZuiIRect(0, 0, g.width, g.height));
    ASSERT_EQ(p->pull(0, 40), &p->req);
    silent->endExec();
    EXPECT_TRUE(silent->begun.empty());
    EXPECT_TRUE(silent->ended.empty());
}

TEST_F(OutputBase, NeverPulledOutStillDeliversAtTheEnd) {
    begin();
    out->endExec();
    EXPECT_EQ(out->begun, stripsOf(0, 100, 16));
    EXPECT_TRUE(deliveredMatchesGen());
    EXPECT_EQ(gen->strips, 7);
}

TEST_F(OutputBase, AFailedPullEndsTheOutputAndInterrupts) {
    begin();
    gen->failFrom = 2;
    out->endExec();
    EXPECT_EQ(out->begun, Strips({{0, 16}, {16, 16}, {32, 16}}));
    EXPECT_EQ(out->ended, std::vector<int>({0, 0, 1}));
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    EXPECT_EQ(out->getWaterline(), 32);
    // While the interrupt stands nothing more is delivered.
    gen->failFrom = -1;
    out->endExec();
    EXPECT_EQ(out->begun.size(), 3u);
    ZuiNode::clearInterrupt();
}

// A script document under the render loop with one worker: a 1024x100 generator feeding a
// recording output that renders. `firstField` starts the field count at the first field and
// turns field rendering off.
struct RenderDoc {
    explicit RenderDoc(bool firstField = false) {
        renderDefaults();
        if (firstField)
            ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
        doc = new ZuiScript;
        doc->buildBody();
        if (firstField) doc->setPlug(ZuiName("fieldRendering"), 0);
        gen = new TestGen;
        g.width = 1024;
        g.height = 100;
        g.dod = ZuiIRect(0, 0, 1024, 100);
        gen->configure(g);
        gen->setParent(doc);
        out = new Recording;
        out->setParent(doc);
        out->getIn()->connect(gen->getOut());
        out->getSettings()->render()->set(1);
    }
    ZuiScript* doc;
    TestGen* gen;
    GenParams g;
    Recording* out;
};

// Under a script's render loop: each frame delivered once, whole, at the frame's time; with
// field rendering only in the second pass.
TEST(OutputBaseRender, EachFrameOnceAndTheSecondFieldOnly) {
    RenderDoc r;
    ZuiScript* doc = r.doc;
    Recording* out = r.out;

    for (int fields : {0, 1}) {
        SCOPED_TRACE(fields);
        doc->setPlug(ZuiName("fieldRendering"), fields);
        out->clear();
        for (int frame = 3; frame <= 4; frame++) ASSERT_EQ(doc->execute(float(frame)), 0);
        Strips want = stripsOf(0, 100, 16), both = want;
        both.insert(both.end(), want.begin(), want.end());
        EXPECT_EQ(out->begun, both);
        EXPECT_EQ(std::count(out->ended.begin(), out->ended.end(), 0), int(both.size()));
        std::vector<float> times(want.size(), 3.0f);
        times.insert(times.end(), want.size(), 4.0f);
        EXPECT_EQ(out->times, times);
    }
    delete doc;
}

// Under the render loop an output node's Out feeds nothing and is asked for no channels, so
// its rows go from the producer to the writer straight: the fan-out between the input and
// the two outputs keeps no line cache, and the producer makes each row once. A consumer that
// reads Out's rows makes the fan-out serve both from its cache, still making each row once.
TEST(OutputBaseRender, RowsReachTheWriterWithoutTheFanOutsCopy) {
    RenderDoc r(true);
    ZuiScript* doc = r.doc;
    TestGen* gen = r.gen;
    const GenParams& g = r.g;
    Recording* out = r.out;

    ASSERT_EQ(doc->execute(1.0f), 0);
    ZuiFanOut* f = ZuiFanOut::of(out->getOut()->getInput());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->getNbActive(), 1);
    EXPECT_FALSE(f->isSetUp());
    EXPECT_EQ(out->begun, stripsOf(0, 100, 16));
    EXPECT_EQ(gen->strips, 7);
    EXPECT_EQ(gen->requests, stripsOf(0, 100, 16));

    // With a reader of Out's rows the cache serves both; each row is still made once.
    out->clear();
    gen->strips = 0;
    gen->requests.clear();
    Puller* reader = new Puller(out->getOut());
    reader->begin(ZuiIRect(0, 0, g.width, g.height));
    out->bgnExec();
    for (int y = 0; y < g.height; y += 10)
        ASSERT_NE(reader->pull(y, std::min(10, g.height - y)), nullptr);
    out->endExec();
    EXPECT_EQ(f->getNbActive(), 2);
    EXPECT_TRUE(f->isSetUp());
    int delivered = 0, made = 0;
    for (const auto& r : out->begun) {
        EXPECT_EQ(r.first, delivered);
        delivered += r.second;
    }
    for (const auto& r : gen->requests) made += r.second;
    EXPECT_EQ(delivered, g.height);
    EXPECT_EQ(made, g.height);
    delete reader;
    delete doc;
}

// -----------------------------------------------------------------------------------------
// The translator node bases

TEST_F(FxTest, AReaderThatAnswersNothingIsAnEmptyImage) {
    ZuxImageReader* r = make<ZuxImageReader>();
    ZuiIPlug* o = r->getOut();
    EXPECT_EQ(o->getWidth(), 0);
    EXPECT_EQ(o->getHeight(), 0);
    EXPECT_EQ(o->getBytes(), 1);
    EXPECT_EQ(o->getActive(), 0);
    EXPECT_TRUE(o->getDod().isEmpty());
    EXPECT_NE(o->getBData(), nullptr);
    EXPECT_EQ(o->getBPixel().a, 0.0f);
    EXPECT_STREQ(ZuiClassName::findParent(ZuxImageReader::thisClassName()).text(), "ZuiFx");
    // imageName is its one public input, and the image's identity follows it.
    ZuiPArray<ZuiPlug> pub;
    r->getPublicPlugs(pub);
    ASSERT_GE(pub.getCount(), 1u);
    EXPECT_TRUE(r->getImageName()->getDependents().getCount() > 0);
}

TEST_F(FxTest, WriterPixelFormatIsAMaskOrAsIs) {
    ZuxImageWriter* w = make<ZuxImageWriter>();
    EXPECT_STREQ(ZuiClassName::findParent(ZuxImageWriter::thisClassName()).text(), "ZuiIOutput");
    EXPECT_EQ(w->getInternalPixelFormat(), -1);
    struct Row {
        const char* text;
        int mask;
    } rows[] = {{"rgb", 14},    {"As-Is", -1}, {"rgba", 15}, {"AS-IS", -1}, {"g", 4},
                {"RxGyB!", 14}, {"z", 16},     {"as is", 1}, {"", 0},       {"as-is", -1}};
    for (const Row& r : rows) {
        w->getPixelFormat()->set(r.text);
        EXPECT_EQ(w->getInternalPixelFormat(), r.mask) << r.text;
    }
    // Hidden, so never a control of FileOut nor saved.
    EXPECT_TRUE(w->getPixelFormat()->getFlag(ZuiPlug::Hidden));
    EXPECT_FALSE(w->getImageName()->getFlag(ZuiPlug::Hidden));
}

TEST_F(OutputBase, WriterDeliversTheFrameThroughItsCrop) {
    RecordingWriter* w = make<RecordingWriter>();
    w->getIn()->connect(gen->getOut());
    w->getSettings()->render()->set(1);
    // The secondary chain: input, re-interlacing node, crop, secondary input.
    EXPECT_EQ(w->getEnableReInterlacing()->asInt(), 1);
    EXPECT_EQ(w->getReInterlace()->getEnableReInterlacing()->asInt(), 1);
    ZuiNCrop* crop = w->getCrop();
    ASSERT_EQ(crop->getParent(), w);
    EXPECT_EQ(crop->getPlug("_trueCrop")->asInt(), 1);
    EXPECT_EQ(w->getSecondaryInput()->getLogicalInput(), crop->getOut());
    EXPECT_EQ(crop->getIn()->getLogicalInput(), w->getReInterlace()->getOut());

    // A domain smaller than the frame: the crop gives the whole frame with a zero background.
    gen->dod[0]->set(100);
    g.dod.x1 = 100;
    Puller* p2 = make<Puller>(w->getOut());
    top->bgnExec();
    p2->begin(ZuiIRect(0, 0, g.width, g.height));
    w->endExec();
    EXPECT_EQ(w->begun, stripsOf(0, 100, 16));
    for (int y = 0; y < g.height; y += 11)
        for (int x = 0; x < g.width; x += 37)
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(w->at(x, y, c), x < 100 ? 0 : unitValue<uint8_t>(genValue(g, x, y, c)))
                    << x << "," << y << "," << c;
    // A new file name is a new identity: the frame is written again.
    w->clear();
    const ZuiName before = w->getSecondaryOutput()->getCacheId();
    w->getImageName()->set("b.tst");
    EXPECT_NE(w->getSecondaryOutput()->getCacheId(), before);
    // (A changed identity asks the render to stop; the next frame starts afresh.)
    ZuiNode::clearInterrupt();
    w->endExec();
    EXPECT_EQ(w->begun, stripsOf(0, 100, 16));
}
