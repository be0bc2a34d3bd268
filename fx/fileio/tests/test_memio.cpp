// The memory input and output: their classes and plugs, the description and identity of the
// image in memory, the layouts read and written (checked against hand-written bytes), round
// trips from memory to memory at every depth, channel set and stride, and the bounds of what
// either node touches.
#include "ZuiConform.h"
#include "ZuiCrop.h"
#include "ZuiMemIn.h"
#include "ZuiMemOut.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const unsigned char guard = 0x4D;
const float zGuard = -77.0f;

// Memory of a caller: `size` bytes of the layout, with guard bytes before and after.
struct Memory {
    static constexpr size_t margin = 64;
    std::vector<unsigned char> bytes;
    explicit Memory(size_t size) : bytes(size + 2 * margin, guard) {}
    void* data() { return bytes.data() + margin; }
    bool marginsUntouched() const {
        for (size_t i = 0; i < margin; i++)
            if (bytes[i] != guard || bytes[bytes.size() - 1 - i] != guard) return false;
        return true;
    }
};

// A sample value of depth `size` for a position in memory, never the guard pattern.
void putSample(unsigned char* p, int size, size_t index) {
    if (size == 1) {
        *p = (unsigned char)(index * 7 % 251);
    } else if (size == 2) {
        const uint16_t v = uint16_t(index * 977 % 65521);
        std::memcpy(p, &v, 2);
    } else {
        const float v = float(index % 1000) / 997.0f;
        std::memcpy(p, &v, 4);
    }
}

struct MemIOTest : FxTest {
    ZuiMemIn* in = nullptr;
    ZuiMemOut* out = nullptr;
    void SetUp() override {
        FxTest::SetUp();
        in = make<ZuiMemIn>();
        out = make<ZuiMemOut>();
        out->getSettings()->render()->set(1);
    }
    // A pass in which nothing pulls the output's Out: the end of the pass delivers.
    void render() {
        top->bgnExec();
        ZuiNode::clearInterrupt();
        out->getOut()->enable()->set(1);
        top->endExec();
    }
    void describe(void* c, void* z, int w, int h, int bytes, int active, int cStride,
                  int zStride, int packed) {
        in->getCMemPtr()->set(c);
        in->getZMemPtr()->set(z);
        in->getWidth()->set(w);
        in->getHeight()->set(h);
        in->getBytes()->set(bytes);
        in->getActive()->set(active);
        in->getCStride()->set(cStride);
        in->getZStride()->set(zStride);
        in->getPacked()->set(packed);
    }
    void target(void* c, void* z, int w, int h, int bytes, int mask, int cStride, int zStride) {
        out->getCMemPtr()->set(c);
        out->getZMemPtr()->set(z);
        out->getWidth()->set(w);
        out->getHeight()->set(h);
        out->getBytes()->set(bytes);
        out->getMask()->set(mask);
        out->getCStride()->set(cStride);
        out->getZStride()->set(zStride);
    }
};

std::vector<std::string> plugNames(ZuiNode* n) {
    std::vector<std::string> names;
    for (int i = 0; i < n->getNbPlugs(); i++) names.push_back(n->getNthPlug(i)->getName().text());
    return names;
}

} // namespace

TEST_F(MemIOTest, ClassesPlugsAndInnerNodes) {
    EXPECT_STREQ(in->className().text(), "MemIn");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiMemIn::thisClassName()).text(), "ZuiIInput");
    EXPECT_STREQ(out->className().text(), "MemOut");
    EXPECT_STREQ(ZuiClassName::findParent(ZuiMemOut::thisClassName()).text(), "ZuiIOutput");
    for (ZuiNode* n : {static_cast<ZuiNode*>(in), static_cast<ZuiNode*>(out)}) {
        ZuiNode* copy = n->instantiate();
        EXPECT_EQ(copy->className(), n->className());
        EXPECT_EQ(plugNames(copy), plugNames(n));
        delete copy;
    }
    // The node's own plugs follow those of its base, in order, with their defaults.
    std::vector<std::string> names = plugNames(in);
    const std::vector<std::string> inOwn = {"_vOut",  "cMemPtr",  "zMemPtr",  "width",
                                            "height", "bytes",    "active",   "cStride",
                                            "zStride", "uniqueId", "autoAlpha", "packed"};
    ASSERT_GE(names.size(), inOwn.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - long(inOwn.size()), names.end()), inOwn);
    EXPECT_FALSE(in->getVOut()->getFlag(ZuiPlug::Hidden));
    names = plugNames(out);
    const std::vector<std::string> outOwn = {"cMemPtr", "zMemPtr", "width",   "height",
                                             "bytes",   "mask",    "cStride", "zStride",
                                             "packed",  "_oActive"};
    ASSERT_GE(names.size(), outOwn.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - long(outOwn.size()), names.end()), outOwn);
    for (ZuiPlug* p : {in->getWidth(), in->getHeight(), in->getBytes(), in->getActive(),
                       in->getCStride(), in->getZStride(), in->getAutoAlpha(), in->getPacked(),
                       out->getWidth(), out->getHeight(), out->getBytes(), out->getMask(),
                       out->getCStride(), out->getZStride(), out->getPacked()})
        EXPECT_EQ(p->asInt(), 0) << p->getName().text();
    EXPECT_EQ(in->getCMemPtr()->asPtr(), nullptr);
    EXPECT_EQ(out->getZMemPtr()->asPtr(), nullptr);
    EXPECT_EQ(in->getCrop()->getParent(), in);
    EXPECT_EQ(out->getConform()->getParent(), out);
    // The conform node follows the output's settings.
    out->getWidth()->set(33);
    out->getBytes()->set(2);
    out->getMask()->set(13);
    EXPECT_EQ(out->getConform()->getOutWidth()->asInt(), 33);
    EXPECT_EQ(out->getConform()->getOutBytes()->asInt(), 2);
    EXPECT_STREQ(out->getConform()->getOutActive()->asString().text(), "rga");
    ZuiIPlug* s = out->getSecondaryOutput();
    for (ZuiPlug* p : {s->cacheId(), s->roi(), s->mask()})
        EXPECT_TRUE(p->getFlag(ZuiPlug::NotConnectable)) << p->getName().text();
}

TEST_F(MemIOTest, DescriptionOfTheImageInMemory) {
    float z = 0;
    unsigned char c = 0;
    struct Case {
        void *c, *z;
        int w, h, bytes, active, autoAlpha;
        int rw, rh, rbytes, ractive;
    } cases[] = {
        {&c, &z, 10, 5, 0, 15, 0, 10, 5, 1, 15},
        {&c, &z, 10, 5, 3, 31, 0, 10, 5, 2, 31},
        {&c, &z, 10, 5, 8, 63, 0, 10, 5, 4, 31},
        {&c, &z, -4, 5, 2, 14, 0, 0, 5, 2, 14},
        {&c, &z, 4, -5, 4, 14, 1, 4, 0, 4, 15},  // auto-alpha adds an opaque alpha
        {&c, &z, 4, 5, 1, 15, 1, 4, 5, 1, 15},   // ... only when there is none
        {nullptr, &z, 4, 5, 1, 30, 1, 4, 5, 1, 16}, // no colour pointer: only depth
        {&c, nullptr, 4, 5, 1, 30, 0, 4, 5, 1, 14}, // no depth pointer: no depth
        {nullptr, nullptr, 4, 5, 1, 31, 1, 4, 5, 1, 0},
    };
    for (const Case& k : cases) {
        describe(k.c, k.z, k.w, k.h, k.bytes, k.active, 0, 0, 0);
        in->getAutoAlpha()->set(k.autoAlpha);
        ZuiIPlug* v = in->getVOut();
        EXPECT_EQ(v->getWidth(), k.rw);
        EXPECT_EQ(v->getHeight(), k.rh);
        EXPECT_EQ(v->getBytes(), k.rbytes);
        EXPECT_EQ(v->getActive(), k.ractive) << "active " << k.active;
        EXPECT_EQ(v->getDod(), ZuiIRect(0, 0, k.rw, k.rh));
        // The public output shows the same image.
        EXPECT_EQ(in->getOut()->getActive(), k.ractive);
        EXPECT_EQ(in->getOut()->getWidth(), k.rw);
    }
}

TEST_F(MemIOTest, Identity) {
    ZuiMemIn* other = make<ZuiMemIn>();
    std::vector<unsigned char> a(64), b(64);
    auto set = [&](ZuiMemIn* n, uintptr_t c, const char* id) {
        n->getCMemPtr()->set(reinterpret_cast<void*>(c));
        n->getWidth()->set(4);
        n->getHeight()->set(4);
        n->getActive()->set(15);
        n->getUniqueId()->set(id);
    };
    const uintptr_t pa = reinterpret_cast<uintptr_t>(a.data());
    set(in, pa, "x");
    set(other, pa, "x");
    EXPECT_EQ(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    EXPECT_EQ(in->getOut()->getCacheId(), other->getOut()->getCacheId());
    const std::string text = in->getVOut()->getCacheId().expand().text();
    EXPECT_NE(text.find("MemIn(0x"), std::string::npos) << text;
    EXPECT_NE(text.find(",\"x\",0)"), std::string::npos) << text;
    // Changing the pixels keeps it; the unique id, the layout or a pointer change it.
    a[0] = 9;
    EXPECT_EQ(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    other->getUniqueId()->set("y");
    EXPECT_NE(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    set(other, pa, "x");
    other->getPacked()->set(1);
    other->getActive()->set(14);
    in->getActive()->set(14);
    EXPECT_NE(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    other->getPacked()->set(0);
    EXPECT_EQ(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    set(other, reinterpret_cast<uintptr_t>(b.data()), "x");
    EXPECT_NE(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    // Pointers differing only above bit 31.
    set(in, uintptr_t(0x100001000ull), "x");
    set(other, uintptr_t(0x200001000ull), "x");
    EXPECT_NE(in->getVOut()->getCacheId(), other->getVOut()->getCacheId());
    // The output's identity names what it delivers into.
    ZuiMemOut* out2 = make<ZuiMemOut>();
    out->getCMemPtr()->set(a.data());
    out2->getCMemPtr()->set(a.data());
    EXPECT_EQ(out->getSecondaryOutput()->getCacheId(), out2->getSecondaryOutput()->getCacheId());
    out2->getCMemPtr()->set(reinterpret_cast<void*>(pa + (uintptr_t(1) << 32)));
    EXPECT_NE(out->getSecondaryOutput()->getCacheId(), out2->getSecondaryOutput()->getCacheId());
    out2->getCMemPtr()->set(a.data());
    out2->getPacked()->set(1);
    EXPECT_EQ(out->getSecondaryOutput()->getCacheId(), out2->getSecondaryOutput()->getCacheId());
}

namespace {

int colourCount(int mask) {
    return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1);
}

// One memory-to-memory case: sample size, channel set (with 16 for depth), extra samples at
// the end of each colour and depth row, and whether the source is packed.
struct Trip {
    int size, set, cStride, zStride, packed;
};

// The source memory of a case: every described sample a distinct value, the strides and the
// absent channels of an unpacked layout the guard.
struct Source {
    std::vector<unsigned char> colour;
    std::vector<float> depth;
    int c;
    Source(const Trip& t, int w, int h) {
        c = t.packed ? colourCount(t.set) : 4;
        const size_t row = size_t(w * c + t.cStride);
        colour.assign(row * size_t(h) * size_t(t.size), guard);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int s = 0; s < c; s++) {
                    const size_t i = row * size_t(y) + size_t(x * c + s);
                    putSample(colour.data() + i * size_t(t.size), t.size, i + 1);
                }
        if (t.set & 16) {
            depth.assign(size_t(w + t.zStride) * size_t(h), zGuard);
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) depth[size_t(y * (w + t.zStride) + x)] = 0.25f * x - y;
        }
    }
};

} // namespace

// Memory to memory at every depth, for the channel sets the layouts name, with and without
// strides: the samples come back, nothing outside the described rows and strides is written,
// and eight workers write the same bytes as one.
TEST_F(MemIOTest, RoundTripsGiveBackTheSourceBytes) {
    const Trip trips[] = {
        {1, 15, 0, 0, 0}, {1, 15, 3, 0, 0}, {2, 15, 5, 0, 0}, {4, 15, 2, 0, 1},
        {1, 14, 0, 0, 1}, {2, 14, 4, 0, 1}, {4, 14, 1, 0, 1}, {1, 5, 2, 0, 1},
        {2, 5, 0, 0, 1},  {4, 5, 3, 0, 1},  {1, 4, 1, 0, 1},  {2, 4, 0, 0, 1},
        {4, 4, 5, 0, 1},  {1, 1, 0, 0, 1},  {2, 1, 3, 0, 1},  {4, 1, 1, 0, 1},
        {1, 31, 2, 3, 0}, {2, 31, 0, 0, 0}, {4, 31, 1, 2, 0}, {4, 30, 2, 1, 1},
        {2, 21, 1, 4, 1},
    };
    const int w = 37, h = 29;
    for (const Trip& t : trips) {
        SCOPED_TRACE(::testing::Message() << "size " << t.size << " set " << t.set << " strides "
                                          << t.cStride << "," << t.zStride << " packed "
                                          << t.packed);
        Source src(t, w, h);
        describe(src.colour.data(), src.depth.empty() ? nullptr : src.depth.data(), w, h, t.size,
                 t.set, t.cStride, t.zStride, t.packed);
        out->getIn()->connect(in->getOut());
        std::vector<unsigned char> results[2];
        for (int workers : {1, 8}) {
            ZuiThread::setMaxThread(workers);
            Memory colour(src.colour.size());
            Memory depth(src.depth.size() * sizeof(float));
            target(colour.data(), (t.set & 16) ? depth.data() : nullptr, w, h, t.size, t.set,
                   t.cStride, t.zStride);
            render();
            EXPECT_TRUE(colour.marginsUntouched());
            EXPECT_TRUE(depth.marginsUntouched());
            const unsigned char* got = static_cast<unsigned char*>(colour.data());
            const size_t row = size_t(w * src.c + t.cStride) * size_t(t.size);
            for (int y = 0; y < h; y++) {
                const size_t at = row * size_t(y);
                const size_t pixels = size_t(w * src.c) * size_t(t.size);
                ASSERT_EQ(std::memcmp(got + at, src.colour.data() + at, pixels), 0) << "row " << y;
                for (size_t i = pixels; i < row; i++) ASSERT_EQ(got[at + i], guard) << "row " << y;
            }
            if (t.set & 16) {
                const float* z = static_cast<const float*>(depth.data());
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w + t.zStride; x++) {
                        const size_t i = size_t(y * (w + t.zStride) + x);
                        if (x < w) {
                            ASSERT_EQ(z[i], src.depth[i]) << x << "," << y;
                        } else {
                            unsigned char b[4];
                            std::memcpy(b, &z[i], 4);
                            ASSERT_EQ(b[0], guard);
                        }
                    }
            }
            results[workers == 8].assign(colour.bytes.begin(), colour.bytes.end());
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

// The layouts against hand-written bytes: two pixels of four 8-bit samples in memory, read
// packed or not, written with each channel set.
TEST_F(MemIOTest, LayoutsReadAndWritten) {
    struct Case {
        int active, packed, mask;
        std::vector<unsigned char> source, written;
    } cases[] = {
        {15, 0, 15, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {15, 0, 14, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 6, 7, 8}},
        {15, 0, 5, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 3, 5, 7}},
        {15, 0, 4, {1, 2, 3, 4, 5, 6, 7, 8}, {3, 7}},
        {15, 0, 1, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 5}},
        // Unpacked with fewer channels: four samples per pixel all the same.
        {14, 0, 14, {1, 2, 3, 4, 5, 6, 7, 8}, {2, 3, 4, 6, 7, 8}},
        // Packed: (alpha, green), (blue, green, red), green alone, alpha alone. Written with
        // all four channels, a grey image gets its red and blue from green.
        {5, 1, 15, {9, 10, 11, 12}, {9, 10, 10, 10, 11, 12, 12, 12}},
        {14, 1, 15, {2, 3, 4, 6, 7, 8}, {0, 2, 3, 4, 0, 6, 7, 8}},
        {4, 1, 15, {3, 7}, {0, 3, 3, 3, 0, 7, 7, 7}},
        {1, 1, 15, {1, 5}, {1, 0, 0, 0, 5, 0, 0, 0}},
    };
    out->getIn()->connect(in->getOut());
    for (Case& k : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "active " << k.active << " packed " << k.packed << " mask " << k.mask);
        describe(k.source.data(), nullptr, 2, 1, 1, k.active, 0, 0, k.packed);
        Memory colour(k.written.size());
        target(colour.data(), nullptr, 2, 1, 1, k.mask, 0, 0);
        render();
        const unsigned char* got = static_cast<unsigned char*>(colour.data());
        EXPECT_EQ(std::vector<unsigned char>(got, got + k.written.size()), k.written);
        EXPECT_TRUE(colour.marginsUntouched());
    }
}

// What the input reads: only the memory its plugs describe, whatever is asked of it.
TEST_F(MemIOTest, InputReadsOnlyTheDescribedMemory) {
    const int w = 5, h = 4;
    // Exactly the bytes of the layout, so that a read outside it is caught by the sanitizer.
    std::vector<uint16_t> colour(size_t(w * 4 + 2) * h);
    for (size_t i = 0; i < colour.size(); i++) colour[i] = uint16_t(1000 + i);
    std::vector<float> depth(size_t(w + 1) * h);
    for (size_t i = 0; i < depth.size(); i++) depth[i] = float(i);
    describe(colour.data(), depth.data(), w, h, 2, 31, 2, 1, 0);
    Puller* p = make<Puller>(in->getOut());
    p->begin(ZuiIRect(-3, -2, w + 4, h + 3), 31);
    ASSERT_TRUE(p->pullAll(3));
    for (int y = -2; y < h + 3; y++)
        for (int x = -3; x < w + 4; x++) {
            const bool inside = x >= 0 && y >= 0 && x < w && y < h;
            for (int c = 0; c < 4; c++)
                ASSERT_EQ(p->at<uint16_t>(x, y, c),
                          inside ? colour[size_t(y * (w * 4 + 2) + x * 4 + c)] : 0)
                    << x << "," << y;
            ASSERT_EQ(p->z(x, y), inside ? depth[size_t(y * (w + 1) + x)] : 0.0f) << x << "," << y;
        }

    // Packed without a colour channel: no colour sample is read, the announced alpha is opaque.
    void* none = std::malloc(0);
    describe(none, nullptr, w, h, 1, 0, 0, 0, 1);
    in->getAutoAlpha()->set(1);
    EXPECT_EQ(in->getOut()->getActive(), ZuiIBuf::Alpha);
    p->begin(ZuiIRect(0, 0, w, h), 15);
    ASSERT_TRUE(p->pullAll());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) EXPECT_EQ(p->at<uint8_t>(x, y, 0), 255);
    std::free(none);

    // Auto-alpha on rgb: the stored samples and an opaque alpha.
    std::vector<float> rgb(size_t(w * 3) * h, 0.5f);
    describe(rgb.data(), nullptr, w, h, 4, 14, 0, 0, 1);
    p->begin(ZuiIRect(0, 0, w, h), 15);
    ASSERT_TRUE(p->pullAll());
    EXPECT_TRUE(pixelsMatch<float>(*p, 15, [](int, int, int c) { return c == 0 ? 1.0 : 0.5; }));
    // A negative width: an empty image.
    in->getWidth()->set(-5);
    EXPECT_EQ(in->getOut()->getDod().isEmpty(), true);
}

// The retime plugs of the image-input base work on the memory image.
TEST_F(MemIOTest, InputIsRetimed) {
    std::vector<unsigned char> colour(4 * 4, 200);
    describe(colour.data(), nullptr, 2, 2, 1, 15, 0, 0, 0);
    in->getEndFrame()->set(10.0f);
    Puller* p = make<Puller>(in->getOut());
    for (float t : {5.0f, 10.0f, 11.0f, 30.0f}) {
        p->begin(ZuiIRect(0, 0, 2, 2), 15, t);
        ASSERT_TRUE(p->pullAll());
        // A black frame leaves the request as it was.
        EXPECT_EQ(in->isBlack(), t > 10 ? 1 : 0) << "frame " << t;
        if (t <= 10) {
            EXPECT_EQ(p->at<uint8_t>(1, 1, 3), 200) << "frame " << t;
        }
        else EXPECT_TRUE(p->untouched(1, 1)) << "frame " << t;
    }
    // Shifted by five frames, frame 15 shows the image again.
    in->getTimeShift()->set(5.0f);
    p->begin(ZuiIRect(0, 0, 2, 2), 15, 15.0f);
    ASSERT_TRUE(p->pullAll());
    EXPECT_EQ(p->at<uint8_t>(1, 1, 3), 200);
    EXPECT_EQ(in->isBlack(), 0);
}

// What the output writes: only rows 0 .. height-1 and columns 0 .. width-1 of its layout,
// whatever the input's size; nothing for a negative size; the same rows again each pass.
TEST_F(MemIOTest, OutputWritesOnlyItsLayout) {
    GenParams g;
    g.width = 90;
    g.height = 70;
    g.dod = ZuiIRect(-5, -5, 95, 75);
    TestGen* gen = makeGen(g);
    out->getIn()->connect(gen->getOut());
    struct Case {
        int w, h, mask, cStride, zStride;
        bool depth;
    } cases[] = {
        {10, 6, 15, 3, 0, false}, {10, 6, 14, 1, 0, false}, {7, 5, 31, 2, 3, true},
        {7, 5, 31, 0, 0, false}, {-4, 6, 15, 0, 0, false},  {10, -1, 5, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.w << "x" << k.h << " mask " << k.mask);
        const int c = colourCount(k.mask) == 4 ? 4 : colourCount(k.mask);
        const int w = std::max(k.w, 0), h = std::max(k.h, 0);
        const size_t row = size_t(w * c + k.cStride);
        Memory colour(row * size_t(h)), depth(size_t(w + k.zStride) * size_t(h) * 4);
        target(colour.data(), k.depth ? depth.data() : nullptr, k.w, k.h, 1, k.mask, k.cStride,
               k.zStride);
        if (!k.depth) {
            EXPECT_EQ(out->getSecondaryOutput()->getMask() & 16, 0);
        }
        for (int pass = 0; pass < 2; pass++) {
            render();
            EXPECT_TRUE(colour.marginsUntouched());
            EXPECT_TRUE(depth.marginsUntouched());
            const unsigned char* got = static_cast<unsigned char*>(colour.data());
            for (int y = 0; y < h; y++)
                for (size_t i = 0; i < row; i++) {
                    if (i >= size_t(w * c)) {
                        ASSERT_EQ(got[row * size_t(y) + i], guard);
                        continue;
                    }
                    const int x = int(i) / c, s = int(i) % c;
                    // The channel of sample s in the order alpha, blue, green, red.
                    int ch = 0;
                    for (int b = 0, n = 0; b < 4; b++)
                        if ((k.mask & (1 << b)) && n++ == s) ch = b;
                    ASSERT_EQ(got[row * size_t(y) + i], unitValue<uint8_t>(genValue(g, x, y, ch)))
                        << x << "," << y << " sample " << s;
                }
            if (k.depth) {
                const float* z = static_cast<const float*>(depth.data());
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++)
                        ASSERT_EQ(z[size_t(y * (w + k.zStride) + x)], float(genValue(g, x, y, 4)));
            }
            // A second pass writes the same rows again.
            std::memset(colour.data(), guard, row * size_t(h));
            if (pass == 0 && h > 0 && w > 0) {
                render();
                EXPECT_NE(static_cast<unsigned char*>(colour.data())[0], guard);
            }
        }
    }
}

// Pulling Out delivers behind the pull, through the same conform node, and passes the input on.
TEST_F(MemIOTest, PullingOutDeliversAndPassesTheInputOn) {
    GenParams g;
    g.width = 16;
    g.height = 40;
    g.dod = ZuiIRect(0, 0, 16, 40);
    TestGen* gen = makeGen(g);
    out->getIn()->connect(gen->getOut());
    Memory colour(size_t(16 * 40 * 4));
    target(colour.data(), nullptr, 16, 40, 1, 15, 0, 0);
    Puller* p = make<Puller>(out->getOut());
    top->bgnExec();
    p->begin(ZuiIRect(0, 0, 16, 40));
    ASSERT_EQ(p->pull(0, 5), &p->req);
    const unsigned char* got = static_cast<unsigned char*>(colour.data());
    EXPECT_EQ(got[0], unitValue<uint8_t>(genValue(g, 0, 0, 0)));
    EXPECT_EQ(got[size_t(7 * 16 * 4 + 3)], unitValue<uint8_t>(genValue(g, 0, 7, 3)));
    EXPECT_EQ(got[size_t(8 * 16 * 4)], guard);
    EXPECT_EQ(p->at<uint8_t>(3, 4, 2), unitValue<uint8_t>(genValue(g, 3, 4, 2)));
    top->endExec();
    EXPECT_EQ(got[size_t(39 * 16 * 4 + 63)], unitValue<uint8_t>(genValue(g, 15, 39, 3)));
    EXPECT_TRUE(colour.marginsUntouched());
}
