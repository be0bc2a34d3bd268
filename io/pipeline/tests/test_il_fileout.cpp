// Tests of the file sink: lines written to a native image file and handed on at every depth
// with depth and aux, the channel flags, the whole image written whatever the consumer
// pulls, pass-through, and failures reported as failures.
#include "FLsystem.h"
#include "ILfileout.h"
#include "ILimage.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A temporary file name, removed at the end.
struct OutName {
    // TMPNAME_MAX sizes the buffer that tmpname() fills. The destructor unlinks the name even when
    // no file exists under it; that call just fails, and its result is ignored.
    char name[FLsystem::TMPNAME_MAX];
    OutName() { FLsystem::tmpname(name, "ilfo"); }
    ~OutName() { unlink(name); }
};

// A known-pixel source with a chosen channel mask.
class MaskSource : public ILtestsource {
public:
    // A non-zero aux count gets two bytes per channel, and a count of 0 gets 0 bytes.
    MaskSource(int w, int h, int bytes, int channels, int z = 0, int aux = 0)
        : ILtestsource(w, h, bytes, z, aux, aux ? 2 : 0), m_channels(channels) {}
    int initFX(float t) override {
        int rc = ILtestsource::initFX(t);
        // The mask goes in after the base step, so nothing that step writes to desc.channels can
        // replace it.
        desc.channels = m_channels;
        return rc;
    }

private:
    int m_channels;
};

// Owns a chain of source, file sink and consumer. All three must come from new, because the
// destructor deletes them.
struct OutChain {
    ILtestsource* src;
    ILfileout* out;
    ILtestsink* sink;
    OutChain(ILtestsource* s, const char* name) : src(s), out(new ILfileout), sink(new ILtestsink) {
        out->set("FileName", name);
        out->connect(src);
        sink->connect(out);
    }
    // Deletes from the consumer up to the source, so each operator goes before the input it is
    // connected to.
    ~OutChain() {
        delete sink;
        delete out;
        delete src;
    }
};

} // namespace

TEST(ILfileout, WritesAndHandsOnEveryLine) {
    for (int bytes : {1, 2, 4}) {
        OutName tmp;
        OutChain ch(new ILtestsource(23, 9, bytes, 1, 2, 2), tmp.name);
        ch.sink->region = ILroi{4, 2, 10, 5};
        ASSERT_EQ(ILtestframe({ch.sink}, 1), 0);
        // The input was asked for the whole image; the consumer got its region.
        EXPECT_EQ(ch.src->regions.back().w, 23);
        EXPECT_EQ(ch.src->regions.back().h, 9);
        ASSERT_EQ(ch.sink->lines.size(), 5u);
        for (int y = 0; y < 5; y++) EXPECT_EQ(ch.sink->lines[size_t(y)], ch.sink->expected(y, 1));
        // The file holds all nine lines of all 23 columns, line 0 first.
        ILimage in;
        ASSERT_EQ(in.open(tmp.name, "r"), 0);
        int w = 0, h = 0, b = 0, ac = 0, ab = 0;
        unsigned flags = 0;
        ASSERT_EQ(in.get(ILimage::K_SIZE, &w, &h), 0);
        in.get(ILimage::K_BYTES, &b);
        in.get(ILimage::K_CHANNELS, &flags);
        in.get(ILimage::K_AUX, &ac, &ab);
        EXPECT_EQ(w, 23);
        EXPECT_EQ(h, 9);
        EXPECT_EQ(b, bytes);
        EXPECT_EQ(flags & 0xff, 7u);
        EXPECT_EQ(ac, 2);
        EXPECT_EQ(ab, 2);
        // Four colour samples per pixel at the file's depth, and two aux channels of two bytes
        // each, which also makes four bytes per pixel.
        std::vector<uint8_t> colour(size_t(23) * 4 * bytes), aux(size_t(23) * 4);
        std::vector<float> z(23);
        for (int y = 0; y < 9; y++) {
            ASSERT_EQ(in.getline(colour.data(), z.data(), aux.data()), 0) << y;
            for (int x = 0; x < 23; x++) {
                for (int c = 0; c < 4; c++) {
                    uint8_t want[4];
                    ILtestpixels::colour(bytes, x, y, c, 1, want);
                    // Comparing raw bytes lets one check serve all three depths. Sample c of pixel
                    // x starts at byte (x * 4 + c) * bytes: for x = 2, c = 1 and two bytes that is
                    // 18.
                    ASSERT_EQ(0, std::memcmp(want, &colour[size_t(x * 4 + c) * bytes], size_t(bytes)));
                }
                ASSERT_EQ(z[size_t(x)], ILtestpixels::depth(x, y, 1));
                uint8_t a[2];
                ILtestpixels::aux(2, x, y, 1, a);
                // Only the second aux channel is compared. For x = 3 it starts at byte (3 * 2 + 1)
                // * 2 = 14.
                ASSERT_EQ(0, std::memcmp(a, &aux[size_t(x * 2 + 1) * 2], 2));
            }
        }
    }
}

TEST(ILfileout, ChannelFlags) {
    // Bit 0 of the mask adds 2 to the flags, the three bits of 14 together add 1, and depth adds
    // 4. Mask 4 alone adds nothing, while a mask without 4 or the other colour bits gives 16, so
    // mask 1 yields 16 + 2 = 18. Masks 2 and 6 hold only part of 14 in ways the file sink refuses.
    struct {
        int channels, z;
        int flags; // -1: refused
    } cases[] = {{0, 0, 16}, {1, 0, 18}, {4, 0, 0}, {5, 0, 2}, {14, 0, 1}, {15, 0, 3},
                 {15, 1, 7}, {4, 1, 4},  {2, 0, -1}, {6, 0, -1}};
    for (auto& cs : cases) {
        OutName tmp;
        OutChain ch(new MaskSource(6, 3, 1, cs.channels, cs.z), tmp.name);
        // A refused mask has to fail in the initialisation, before any line is pulled.
        int rc = ILtestinit({ch.sink}, 1);
        if (cs.flags < 0) {
            EXPECT_NE(rc, 0) << cs.channels;
            continue;
        }
        ASSERT_EQ(rc, 0);
        // No line was pulled, so the flush alone has to leave a file that opens and has its flags.
        ASSERT_EQ(ch.sink->flush(), 0);
        ILimage in;
        ASSERT_EQ(in.open(tmp.name, "r"), 0);
        unsigned flags = 0;
        in.get(ILimage::K_CHANNELS, &flags);
        EXPECT_EQ(int(flags & 0xff), cs.flags) << cs.channels;
    }
}

TEST(ILfileout, WholeImageWrittenWhateverIsPulled) {
    OutName tmp;
    OutChain ch(new ILtestsource(16, 480, 2), tmp.name);
    ASSERT_EQ(ILtestinit({ch.sink}, 1), 0);
    // Only 10 of the 480 lines are pulled; the other 470 must be read and written by the time
    // flush() returns.
    for (int i = 0; i < 10; i++) ASSERT_EQ(ch.sink->pull(), 0);
    ASSERT_EQ(ch.sink->flush(), 0);
    EXPECT_EQ(ch.src->read.size(), 480u);
    EXPECT_EQ(ch.out->lineswritten, 480);
    ILimage in;
    ASSERT_EQ(in.open(tmp.name, "r"), 0);
    std::vector<uint16_t> line(16 * 4);
    for (int y = 0; y < 480; y++) ASSERT_EQ(in.getline(line.data(), nullptr, nullptr), 0) << y;
    uint16_t want;
    ILtestpixels::colour(2, 15, 479, 3, 1, &want);
    EXPECT_EQ(line[15 * 4 + 3], want);
}

TEST(ILfileout, PassthroughOpensNoFile) {
    OutName tmp;
    // Clears the name first, so that the access() check below can only find a file made by the
    // frame.
    unlink(tmp.name);
    OutChain ch(new ILtestsource(12, 8, 4, 1), tmp.name);
    ch.out->def("Passthrough", 1);
    ch.sink->region = ILroi{2, 3, 5, 4};
    ASSERT_EQ(ILtestframe({ch.sink}, 1), 0);
    EXPECT_EQ(ch.out->image, nullptr);
    EXPECT_NE(access(tmp.name, F_OK), 0);
    // The consumer's region reaches the source unchanged here, whereas a writing file sink asks
    // for the whole image.
    EXPECT_EQ(ch.src->regions.back().x, 2);
    EXPECT_EQ(ch.src->regions.back().w, 5);
    for (int y = 0; y < 4; y++) EXPECT_EQ(ch.sink->lines[size_t(y)], ch.sink->expected(y + 3, 1));
}

TEST(ILfileout, FailuresAreReported) {
    {
        // A full disk: the frame fails and the file is named.
        OutChain ch(new ILtestsource(2048, 64, 4), "/dev/full");
        StderrCapture err;
        // /dev/full opens normally and fails on writing, so the error arises after the open. The
        // image holds 2048 * 4 * 4 * 64 bytes, or 2 MiB of pixels.
        EXPECT_NE(ILtestframe({ch.sink}, 1), 0);
        EXPECT_NE(err.text().find("/dev/full"), std::string::npos) << err.text();
    }
    {
        OutChain ch(new ILtestsource(4, 4, 1), "/nonexistent-dir/x.iff");
        StderrCapture err;
        EXPECT_NE(ILtestframe({ch.sink}, 1), 0);
        // rfind() with position 0 matches only at the start, so the message must begin with the
        // file name.
        EXPECT_EQ(err.text().rfind("/nonexistent-dir/x.iff: ", 0), 0u) << err.text();
    }
    {
        OutChain ch(new ILtestsource(4, 4, 1), "x");
        // Replaces the name given by the chain with a null one. The frame must then fail without
        // printing anything.
        ch.out->set("FileName", static_cast<const char*>(nullptr));
        StderrCapture err;
        EXPECT_NE(ILtestframe({ch.sink}, 1), 0);
        EXPECT_EQ(err.text(), "");
    }
}
