// The script document: the current document and the keys that follow it, the derived
// proxy scales and pixel units (also as the operators inside inherit them), the script's
// frame range from its timeRange text, the public plugs, the format name and the default
// image values following each other, image outputs of the children, progress callbacks and
// the coarse clock.
#include "ZuiClassName.h"
#include "ZuiFormat.h"
#include "ZuiGlobals.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"
#include "capture.h"
#include "graph_fixtures.h"
#include "script_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using P = ZuiPlug;

// Asks for the key on each call instead of keeping a plug, so a result shows the document current
// at that moment. The address comes back untyped, and the tests compare it with a ZuiScript
// pointer or with null.
void* currentScript() {
    return key("script.currentScript", P::PointerType)->asPtr();
}

// Building a document makes it current, and makeCurrent() moves that back to an older one.
// Deleting b while a is current changes nothing; deleting a, the last document, leaves the key
// null.
TEST(Script, NewestDocumentIsCurrent) {
    ZuiScript* a = new ZuiScript;
    EXPECT_EQ(currentScript(), a);
    EXPECT_EQ(a->className(), ZuiName("ZuiScript"));
    EXPECT_EQ(ZuiClassName::findParent(ZuiName("ZuiScript")), ZuiName("ZuiGrpNode"));
    EXPECT_EQ(a->getOutput(), nullptr);
    ZuiScript* b = new ZuiScript;
    EXPECT_EQ(currentScript(), b);
    a->makeCurrent();
    EXPECT_EQ(currentScript(), a);
    delete b;
    EXPECT_EQ(currentScript(), a) << "deleting another document leaves the current one";
    delete a;
    EXPECT_EQ(currentScript(), nullptr);
}

TEST(Script, KeysFollowTheCurrentDocument) {
    // Defined before the document is built, because the constructor takes the plug's first value
    // from the key: a shows 800 without being set.
    ZuiGlobals::def(ZuiName("script.defaultWidth"), 800);
    ZuiScript* a = new ZuiScript;
    EXPECT_EQ(a->getPlug("defaultWidth")->asInt(), 800) << "a new document starts from the keys";
    a->setPlug(ZuiName("defaultWidth"), 640);
    a->setPlug(ZuiName("motionSharpness"), 0.25f);
    EXPECT_EQ(key("script.defaultWidth", P::IntType)->asInt(), 640);

    // b becomes current as it is built and starts from the 640 that a wrote to the key, not from
    // the earlier 800. Its own 1024 then moves the key while a keeps 640.
    ZuiScript* b = new ZuiScript;
    EXPECT_EQ(b->getPlug("defaultWidth")->asInt(), 640);
    b->setPlug(ZuiName("defaultWidth"), 1024);
    b->setPlug(ZuiName("motionSharpness"), 0.75f);
    EXPECT_EQ(key("script.defaultWidth", P::IntType)->asInt(), 1024);
    EXPECT_EQ(a->getPlug("defaultWidth")->asInt(), 640);

    // The two keys part here. The width returns to a's 640, but motionSharpness keeps showing b's
    // 0.75 although a is current and holds 0.25.
    a->makeCurrent();
    EXPECT_EQ(key("script.defaultWidth", P::IntType)->asInt(), 640);
    EXPECT_EQ(key("script.motionSharpness", P::FloatType)->asFloat(), 0.75f)
        << "motion sharpness stays with the document that has it";
    // The call names no document, so the width it gives is the current one's. Starting from zero
    // shows that 640 was written by the call.
    int w = 0, h = 0, bytes = 0;
    ZuiScript::getDefaultDimensions(w, h, bytes);
    EXPECT_EQ(w, 640);

    // Writing a key writes the plug it follows.
    key("script.defaultWidth", P::IntType)->set(320);
    EXPECT_EQ(a->getPlug("defaultWidth")->asInt(), 320);
    EXPECT_EQ(b->getPlug("defaultWidth")->asInt(), 1024);
    // This write lands in b, the document the key still follows, and not in the current document
    // a.
    key("script.motionSharpness", P::FloatType)->set(0.5f);
    EXPECT_EQ(b->getPlug("motionSharpness")->asFloat(), 0.5f);
    EXPECT_EQ(a->getPlug("motionSharpness")->asFloat(), 0.25f);

    // Both documents go before the last check, so 320 has to be held by the key itself.
    delete b;
    delete a;
    // The keys keep the last values they showed.
    EXPECT_EQ(key("script.defaultWidth", P::IntType)->asInt(), 320);
}

TEST(Script, ProxyScalesAreClamped) {
    ZuiScript* doc = new ZuiScript;
    // The scale is held to 0.01..2 and the ratio to 0.25..4, and y is the product of the two held
    // values. Ratio 10 counts as 4, so y is 0.5 x 4 = 2; ratio 0.1 counts as 0.25, so y is 0.5 x
    // 0.25 = 0.125.
    const struct {
        float scale, ratio, x, y;
    } cases[] = {
        {0.001f, 1, 0.01f, 0.01f},
        {0.01f, 1, 0.01f, 0.01f},
        {3, 1, 2, 2},
        {2, 1, 2, 2},
        {0.5f, 10, 0.5f, 2},
        {0.5f, 0.1f, 0.5f, 0.125f},
        {0.5f, 4, 0.5f, 2},
        {1.5f, 0.5f, 1.5f, 0.75f},
    };
    // One document serves every row, so both inputs are set before anything is read; after the
    // first set alone, y would still mix in the previous row's ratio.
    for (const auto& c : cases) {
        doc->setPlug(ZuiName("proxyScale"), c.scale);
        doc->setPlug(ZuiName("proxyRatio"), c.ratio);
        EXPECT_EQ(key("script.xProxyScale", P::FloatType)->asFloat(), c.x) << c.scale;
        EXPECT_EQ(key("script.yProxyScale", P::FloatType)->asFloat(), c.y)
            << c.scale << " " << c.ratio;
        // The document's derived plugs must agree with the keys, since either may be read for the
        // same scale.
        EXPECT_EQ(doc->getPlug("xProxyScale")->asFloat(), c.x);
        EXPECT_EQ(doc->getPlug("yProxyScale")->asFloat(), c.y);
    }
    delete doc;
}

TEST(Script, OperatorsInheritThePixelUnits) {
    ZuiScript* doc = new ZuiScript;
    doc->setPlug(ZuiName("proxyScale"), 0.5f);
    doc->setPlug(ZuiName("proxyRatio"), 4.0f);
    doc->setPlug(ZuiName("pixelScale"), 3.0f);
    doc->setPlug(ZuiName("pixelRatio"), 0.5f);
    TestNode* op = new TestNode("Op");
    op->setParent(doc);
    // Nothing is set on this plug itself. It gets its values through op, the node that holds it,
    // whose parent is the document.
    ZuiSPlug* settings = new ZuiSPlug;
    op->addPlug(settings, 1);
    // x: 0.5 x 3; y: (0.5 x 4) x 3 x 0.5.
    EXPECT_EQ(settings->xPixelUnit()->asFloat(), 1.5f);
    EXPECT_EQ(settings->yPixelUnit()->asFloat(), 3.0f);
    // The units follow without reconnecting anything: x is 1 x 3 and y is (1 x 4) x 3 x 0.5 = 6.
    // The y scale is 4 here, above the limit of 2 for proxyScale, so that limit does not apply to
    // the product.
    doc->setPlug(ZuiName("proxyScale"), 1.0f);
    EXPECT_EQ(settings->xPixelUnit()->asFloat(), 3.0f);
    EXPECT_EQ(settings->yPixelUnit()->asFloat(), 6.0f);
    // The pixel ratio enters y only: 1 x 4 x 3 x 1 = 12.
    doc->setPlug(ZuiName("pixelRatio"), 1.0f);
    EXPECT_EQ(settings->yPixelUnit()->asFloat(), 12.0f);

    // Quality and cache mode are the document's own plugs.
    EXPECT_EQ(settings->quality()->asInt(), 1);
    doc->setPlug(ZuiName("quality"), 0);
    EXPECT_EQ(settings->quality()->asInt(), 0);
    doc->setPlug(ZuiName("cacheMode"), 3);
    EXPECT_EQ(settings->cacheMode()->asInt(), 3);
    EXPECT_EQ(key("script.cacheMode", P::IntType)->asInt(), 3);
    delete doc;
}

TEST(Script, FrameRangeOfTheTimeRangeText) {
    ZuiScript* doc = new ZuiScript;
    // The end is one past the last frame, so "5" gives 5 to 6. "1-10x2,20" holds 1, 3, 5, 7, 9 and
    // 20, six frames, while its range spans the gaps from 1 to 21. "20,3" starts at 3: the range
    // goes by the smallest and largest frame, not by the order in the text.
    const struct {
        const char* text;
        int frames;
        bool empty;
        float start, end;
    } cases[] = {
        // clang-format off
        {"1-10", 10, false, 1, 11},
        {"5", 1, false, 5, 6},
        {"", 0, true, 0, 0},
        {"1-10x2,20", 6, false, 1, 21},
        {"20,3", 2, false, 3, 21},
    }; // clang-format on
    for (const auto& c : cases) {
        doc->setPlug(ZuiName("timeRange"), c.text);
        ZuiIArray<float> frames;
        EXPECT_EQ(doc->getRange(frames), c.frames) << c.text;
        // Argument 0 asks for the range of the script's own text; the test of image outputs uses 1
        // and 2 for the ranges of the children.
        ZuiTimeRange r = doc->getTimeRange(0);
        // An empty text gives a null range, so the zeros in that row are never compared.
        if (c.empty) {
            EXPECT_TRUE(r.isNull()) << c.text;
        } else {
            EXPECT_EQ(r.start, c.start) << c.text;
            EXPECT_EQ(r.end, c.end) << c.text;
        }
    }
    // The key writes the current document's text.
    key("script.timeRange", P::StringType)->set("7");
    EXPECT_EQ(doc->getTimeRange(0), ZuiTimeRange(7, 8));
    // The hidden plug points at the document's own range.
    const ZuiTimeRange* held =
        static_cast<const ZuiTimeRange*>(doc->getPlug("_scriptRange")->asPtr());
    // Stops the test before the pointer is followed. The range belongs to the document, so it has
    // to be read before the delete.
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, ZuiTimeRange(7, 8));
    delete doc;
}

TEST(Script, PublicPlugsInOrder) {
    ZuiScript* doc = new ZuiScript;
    const char* names[] = {
        "timeRange",     "framesPerSecond", "motionBlur",    "shutterTiming",
        "shutterOffset", "proxyScale",      "proxyRatio",    "proxyFilter",
        "pixelScale",    "pixelRatio",      "format",        "defaultWidth",
        "defaultHeight", "defaultBytes",    "defaultAspect", "defaultViewerAspectRatio",
        "timecodeMode",
    };
    ZuiPArray<ZuiPlug> out;
    doc->getPublicPlugs(out);
    // An assertion, not an expectation, because the loop below indexes all 17 entries.
    ASSERT_EQ(out.getCount(), 17u);
    for (unsigned i = 0; i < 17; i++) {
        EXPECT_EQ(out[i]->getName(), ZuiName(names[i])) << i;
        EXPECT_EQ(out[i]->getOwner(), doc);
    }

    // The script's variables follow (not pointers, not compounds), then the children's plugs.
    ZuiPlug* gain = doc->addPlug(ZuiName("gain"), P::FloatType, P::Input);
    gain->setFlag(P::Local, 1);
    ZuiPlug* ptr = doc->addPlug(ZuiName("where"), P::PointerType, P::Input);
    ptr->setFlag(P::Local, 1);
    ZuiPlug* pair = doc->addPlug(ZuiName("pair"), P::IntType, P::Input);
    pair->addChild(ZuiName("x"), P::IntType, P::Input);
    pair->setFlag(P::Local, 1);
    TestNode* child = new TestNode("Blur");
    child->setParent(doc);
    ZuiPlug* size = child->add("size", P::FloatType);
    out.clear();
    doc->getPublicPlugs(out);
    // 17 fixed plugs, then gain, then the child's size make 19. The member x of pair is not listed
    // on its own either.
    ASSERT_EQ(out.getCount(), 19u);
    EXPECT_EQ(out[17], gain);
    EXPECT_EQ(out[18], size);
    for (ZuiPlug* p : {gain, ptr, pair}) delete p;
    delete doc;
}

TEST(Script, FormatAndDefaultValuesFollowEachOther) {
    // Registered first, because setting the format plug looks the name up among the registered
    // formats.
    DefFormatType("ScriptNTSC", 720, 486, 0.9f, 1.333f, 29.97f, "30 FPS");
    ZuiScript* doc = new ZuiScript;
    doc->setPlug(ZuiName("defaultWidth"), 640);
    EXPECT_EQ(doc->getPlug("format")->asString(), ZuiName("Custom"));

    // Setting the name alone writes six values: width, height, both aspects, frame rate and
    // timecode mode. They show in the keys because doc is the current document.
    doc->setPlug(ZuiName("format"), "ScriptNTSC");
    EXPECT_EQ(key("script.defaultWidth", P::IntType)->asInt(), 720);
    EXPECT_EQ(key("script.defaultHeight", P::IntType)->asInt(), 486);
    EXPECT_EQ(key("script.defaultAspect", P::FloatType)->asFloat(), 0.9f);
    EXPECT_EQ(key("script.defaultViewerAspectRatio", P::FloatType)->asFloat(), 1.333f);
    EXPECT_EQ(key("script.framesPerSecond", P::FloatType)->asFloat(), 29.97f);
    EXPECT_EQ(key("script.timecodeMode", P::StringType)->asString(), ZuiName("30 FPS"));
    EXPECT_EQ(doc->getPlug("defaultWidth")->asInt(), 720);
    EXPECT_EQ(doc->getPlug("format")->asString(), ZuiName("ScriptNTSC"));

    // The starting values differ from those of the format, so each match below proves that
    // getFormat() wrote that argument.
    int w = 1, h = 2;
    float aspect = 3, fps = 4;
    ZuiName tc;
    doc->getFormat(w, h, aspect, fps, tc);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 486);
    EXPECT_EQ(aspect, 0.9f);
    EXPECT_EQ(fps, 29.97f);
    EXPECT_EQ(tc, ZuiName("30 FPS"));

    // A default value no format has turns the name into Custom, and back.
    doc->setPlug(ZuiName("defaultWidth"), 721);
    EXPECT_EQ(doc->getPlug("format")->asString(), ZuiName("Custom"));
    EXPECT_EQ(key("script.format", P::StringType)->asString(), ZuiName("Custom"));
    // Restoring the width is enough, because the other values never left those of the format and
    // the whole set matches again.
    doc->setPlug(ZuiName("defaultWidth"), 720);
    EXPECT_EQ(doc->getPlug("format")->asString(), ZuiName("ScriptNTSC"));

    // An unregistered name changes nothing.
    doc->setPlug(ZuiName("format"), "NoSuchFormat");
    EXPECT_EQ(doc->getPlug("defaultWidth")->asInt(), 720);
    // Reset so that a write would show. With an unregistered name in the format plug, getFormat()
    // leaves the width as the caller set it.
    w = 1;
    doc->getFormat(w, h, aspect, fps, tc);
    EXPECT_EQ(w, 1);

    // The format of a document that is not current sets the keys, that is the current
    // document, whose format name then follows its new values.
    ZuiScript* other = new ZuiScript;
    // other became current when it was built. The width of 100 makes the later 720 visible as a
    // change that came through doc's format.
    other->setPlug(ZuiName("defaultWidth"), 100);
    doc->setPlug(ZuiName("format"), "Custom");
    doc->setPlug(ZuiName("format"), "ScriptNTSC");
    EXPECT_EQ(other->getPlug("defaultWidth")->asInt(), 720);
    EXPECT_EQ(other->getPlug("format")->asString(), ZuiName("ScriptNTSC"));
    delete other;
    delete doc;
}

// An image output as the image plug shows itself to the document: its class name and the
// members the document touches.
class FakeImagePlug : public ZuiPlug {
public:
    // The members start with values other than zero and null, 5 and the plug's own address, so a
    // test can tell whether the document cleared them. The timeRange member starts without a
    // range.
    explicit FakeImagePlug(const char* name) : ZuiPlug(ZuiName(name), PointerType, Output) {
        addChild(ZuiName("time"), FloatType, Input);
        for (const char* m : {"mask", "cacheLevel"}) addChild(ZuiName(m), IntType, Input)->set(5);
        for (const char* m : {"rRoi", "iBuf"}) addChild(ZuiName(m), PointerType, Input)->set(this);
        addChild(ZuiName("timeRange"), PointerType, Output);
    }
    // The document has to take this plug for an image output by its class name, as its C++ type is
    // only a plain plug with a pointer value.
    ZuiName className() const override { return ZuiName("ZuiIPlug"); }
    // The result is used unchecked by the tests, so the name must be one that the constructor
    // added.
    ZuiPlug* member(const char* m) { return getChild(ZuiName(m)); }
};

TEST(Script, ImageOutputsOfTheChildren) {
    ZuiScript* doc = new ZuiScript;
    TestNode* reader = new TestNode("Reader");
    FakeImagePlug* image = new FakeImagePlug("Out");
    // The plug is on the node before the node joins the document, as joining is the step that ties
    // time to the document's and clears the other members.
    reader->addPlug(image);
    reader->setParent(doc);
    EXPECT_EQ(image->member("time")->getInput(), doc->getPlug("time"));
    for (const char* m : {"mask", "cacheLevel"}) EXPECT_EQ(image->member(m)->asInt(), 0) << m;
    for (const char* m : {"rRoi", "iBuf"}) EXPECT_EQ(image->member(m)->asPtr(), nullptr) << m;

    // An output that something reads already is left alone.
    TestNode* fed = new TestNode("Fed");
    FakeImagePlug* fedImage = new FakeImagePlug("Out");
    fed->addPlug(fedImage);
    TestNode* reading = new TestNode("Reading");
    // Connected before fed joins the document, so the output already has a reader at that moment.
    // Its time then stays unconnected and its mask keeps the 5.
    reading->addPlug(ZuiName("In"), P::PointerType, P::Input)->connect(fedImage);
    fed->setParent(doc);
    EXPECT_EQ(fedImage->member("time")->getInput(), nullptr);
    EXPECT_EQ(fedImage->member("mask")->asInt(), 5);
    // This node was never given a parent, so the test deletes it itself.
    delete reading;

    // Time ranges of the outputs: united, or combined so that open ends give way.
    ZuiTimeRange clip(1, 11), open(ZuiTimeRange::infiniteStart, 20), skipped(100, 200);
    image->member("timeRange")->set(static_cast<void*>(&clip));
    fedImage->member("timeRange")->set(static_cast<void*>(&open));
    TestNode* aux = new TestNode("Aux");
    FakeImagePlug* auxImage = new FakeImagePlug("Out");
    aux->addPlug(auxImage);
    aux->setParent(doc);
    auxImage->member("timeRange")->set(static_cast<void*>(&skipped));
    // The flag keeps this node's 100 to 200 out of both results; if it counted, the end would be
    // 200.
    aux->setFlag(ZuiNode::NoPublicPlugs, 1);
    TestNode* none = new TestNode("None"); // an image that points at no range
    none->addPlug(new FakeImagePlug("Out"));
    none->setParent(doc);
    // Mode 1 unites 1..11 with the range open at its start, and the open start wins. Mode 2 lets
    // the open start give way to the 1 of clip, while the later end, 20, stays.
    EXPECT_EQ(doc->getTimeRange(1), ZuiTimeRange(ZuiTimeRange::infiniteStart, 20));
    EXPECT_EQ(doc->getTimeRange(2), ZuiTimeRange(1, 20));
    delete doc;
}

TEST(Script, ProgressCallbacksNewestFirst) {
    ZuiScript* doc = new ZuiScript;
    struct Call {
        int who;
        float fraction;
    };
    // Static so that the lambda can use it without a capture, since only a lambda that captures
    // nothing converts to a plain function pointer. It therefore outlives the test body and is
    // cleared before use.
    static std::vector<Call> calls;
    calls.clear();
    auto record = [](void* data, float f) { calls.push_back({*static_cast<int*>(data), f}); };
    int one = 1, two = 2;
    // The same function is registered twice; the data pointer tells the calls apart, and the
    // returned handle is what removal takes.
    void* h1 = doc->addProgressCallback(record, &one);
    void* h2 = doc->addProgressCallback(record, &two);
    doc->callProgressCallbacks(0.5f);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].who, 2);
    EXPECT_EQ(calls[1].who, 1);
    EXPECT_EQ(calls[1].fraction, 0.5f);
    doc->removeProgressCallback(h2);
    // An address that is no handle is ignored: the first callback is still called once afterwards.
    int stranger = 0;
    doc->removeProgressCallback(&stranger);
    calls.clear();
    doc->callProgressCallbacks(1.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].who, 1);
    doc->removeProgressCallback(h1);
    calls.clear();
    doc->callProgressCallbacks(1.0f);
    EXPECT_TRUE(calls.empty());
    doc->addProgressCallback(record, &one); // freed with the document
    delete doc;
}

// A clock with the signature of time(), kept in static members because a plain function has no
// object to hold them. Each read is counted, returns now and then moves it on by step, so a test
// can see which calls really looked at the clock.
struct FakeClock {
    static inline int reads = 0;
    static inline time_t now = 0;
    static inline time_t step = 0;
    static time_t read(time_t*) {
        reads++;
        time_t t = now;
        now += step;
        return t;
    }
};

TEST(Script, CoarseClockReadsAtTheRateOfCalls) {
    // Within one second: the first call reads, the second measures the rate (60 calls a
    // minute at least, so at most every 20th call reads), then the 22nd.
    const struct {
        time_t step;
        std::vector<int> readingCalls;
    } cases[] = {
        {0, {1, 2, 22}},
        {100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, // slower than a call a minute: every call
    };
    for (const auto& c : cases) {
        FakeClock::reads = 0;
        FakeClock::now = 1000;
        FakeClock::step = c.step;
        // Also restarts the measuring of the rate: the first case ends 8 calls after its last
        // read, yet the second expects its calls 1 and 2 to read.
        ZuiScript::setClock(FakeClock::read);
        std::vector<int> reading;
        // 30 calls reach past the read at 22 without coming to another one.
        int n = c.step ? 10 : 30;
        for (int call = 1; call <= n; call++) {
            int before = FakeClock::reads;
            time_t t = ZuiScript::currentTime();
            if (FakeClock::reads != before) reading.push_back(call);
            // now has already moved on by step, so now - step is the time last handed out. This
            // holds for calls that skip the clock too, because now stands still between reads.
            EXPECT_EQ(t, FakeClock::now - c.step) << "the time last read";
        }
        EXPECT_EQ(reading, c.readingCalls) << c.step;
    }
    // Null brings back the system clock, which would otherwise stay replaced for later tests. The
    // two seconds allow for the time being a coarse one.
    ZuiScript::setClock(nullptr);
    time_t t = ZuiScript::currentTime();
    EXPECT_LE(std::abs(double(t - time(nullptr))), 2.0);
}

TEST(Script, NewDocumentRestartsTheAutosaveClock) {
    FakeClock::now = 5000;
    FakeClock::step = 0;
    // Installed before the document is built, because the constructor takes the autosave time from
    // this clock: 5000, with the slot at 1.
    ZuiScript::setClock(FakeClock::read);
    ZuiScript* doc = new ZuiScript;
    EXPECT_EQ(ZuiScript::autoSaveTime(), 5000);
    EXPECT_EQ(ZuiScript::autoSaveSlot(), 1);
    ZuiScript::setClock(nullptr);
    delete doc;
}

} // namespace
