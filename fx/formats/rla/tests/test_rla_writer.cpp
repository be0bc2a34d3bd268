// The RLA writer and its coder: the coder's packets, every header field, the RPF form, the
// block order, files read back by the reader and by oiiotool, and the refusals that leave
// the target untouched.
#include "ZuiSys.h"
#include "ZuxRlaCodec.h"
#include "capture.h"
#include "rla_kit.h"
#include "tool_pixels.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

// The coder's packets for the rows that show each rule, and each decodes back to its row.
TEST(RlaCodec, PacketsAndRoundTrips) {
    const int A = 0x41, B = 0x42;
    struct Case {
        Bytes row, packets;
    };
    std::vector<Case> cases = {
        {{A, A, A, B}, {2, A, 0xFF, B}},
        {{A, B}, {0xFE, A, B}},
        {{A, B, B, B}, {0xFF, A, 2, B}},
        {Bytes(130, 7), {127, 7, 0xFE, 7, 7}},
        {{A}, {0xFF, A}},
        {{A, A}, {0xFE, A, A}},
    };
    Bytes mixed;
    for (int i = 0; i < 300; i++) mixed.push_back(uint8_t(i % 7 < 3 ? 5 : i * 31));
    cases.push_back({mixed, {}});
    Bytes literal;
    for (int i = 0; i < 300; i++) literal.push_back(uint8_t(i));
    cases.push_back({literal, {}});
    for (const Case& c : cases) {
        Bytes out(c.row.size() * 2 + 8);
        out.resize(ZuxRlaCodec::pack(c.row.data(), int(c.row.size()), out.data()));
        if (!c.packets.empty()) { EXPECT_EQ(out, c.packets) << c.row.size(); }
        EXPECT_LE(out.size(), c.row.size() + (c.row.size() + 127) / 128);
        Bytes back(c.row.size());
        size_t pos = 0;
        EXPECT_EQ(ZuxRlaCodec::unpack(out.data(), out.size(), pos, back.data(), int(back.size())),
                  int(c.row.size()));
        EXPECT_EQ(pos, out.size());
        EXPECT_EQ(back, c.row);
    }
}

class RlaWriting : public RlaTest {
protected:
    TestGen* source(int w, int h, int bytes, int active) {
        GenParams g;
        g.width = w;
        g.height = h;
        g.bytes = bytes;
        g.active = active;
        g.dod = ZuiIRect(0, 0, w, h);
        g.bg = ZuiBPixel();
        return makeGen(g);
    }
};

// Every header field, texts to the character, for an 8-bit RGBA image; the float and RPF
// variants of the fields that change.
TEST_F(RlaWriting, HeaderFields) {
    struct Case {
        int bytes, active;
        const char* name;
        int type, aux, auxType, auxBits;
        const char* program;
        const char* auxName;
    } cases[] = {
        {1, 15, "h.rla", 0, 0, 4, 31, "orvik", "depth"},
        {4, 31, "h.rla", 4, 1, 4, 31, "orvik", "depth"},
        {2, 31, "h.rpf", 0, 0, 0, 8, "3DStudioMAX : ( Z )", ""},
        {2, 15, "h.rpf", 0, 0, 4, 31, "orvik", "depth"},
        {1, 31, "h.RPF", 0, 1, 4, 31, "orvik", "depth"},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        ZuxRlaWriter* w = writer(source(5, 3, c.bytes, c.active)->getOut(), path);
        ASSERT_TRUE(render(w, 2)) << c.name;
        const Bytes f = readBytes(path);
        ASSERT_GE(f.size(), 740u + 12);
        const std::string what = std::string(c.name) + " " + std::to_string(c.bytes);
        const int expect16[][2] = {{0, 0}, {2, 4}, {4, 0}, {6, 2}, {8, 0}, {10, 4}, {12, 0},
                                   {14, 2}, {16, 1}, {18, c.type}, {20, 3}, {22, 1}, {24, c.aux},
                                   {26, -2}, {612, 0}, {658, 8 * c.bytes}, {660, c.type},
                                   {662, 8 * c.bytes}, {664, c.auxType}, {666, c.auxBits}};
        for (auto& e : expect16) EXPECT_EQ(get16(f, size_t(e[0])), e[1]) << what << " offset " << e[0];
        EXPECT_EQ(get32(f, 140), 1u);
        EXPECT_EQ(get32(f, 736), 0u);
        EXPECT_EQ(text(f, 28, 16), " 1.0");
        EXPECT_EQ(text(f, 44, 24), " 0.6700  0.6700  0.3300");
        EXPECT_EQ(text(f, 68, 24), " 0.2100  0.2100  0.7100");
        EXPECT_EQ(text(f, 92, 24), " 0.1400  0.1400  0.0800");
        EXPECT_EQ(text(f, 116, 24), " 0.3100  0.3100  0.3160");
        EXPECT_EQ(text(f, 144, 128), path);
        EXPECT_EQ(text(f, 272, 128), "");
        EXPECT_EQ(text(f, 400, 64), c.program) << what;
        EXPECT_EQ(text(f, 464, 32), std::string(ZuiSys::machineName().text()).substr(0, 31));
        EXPECT_EQ(text(f, 496, 32), std::string(ZuiSys::userName().text()).substr(0, 31));
        EXPECT_EQ(text(f, 528, 20), "");
        EXPECT_EQ(text(f, 548, 24), "unknown");
        EXPECT_EQ(text(f, 572, 8), "1.00000");
        EXPECT_EQ(text(f, 580, 32), "rgb");
        EXPECT_EQ(text(f, 668, 32), c.auxName) << what;
        EXPECT_EQ(Bytes(f.begin() + 700, f.begin() + 736), Bytes(36, 0));
        // The offset table: the first scanline right after it, each one after the one below.
        EXPECT_EQ(get32(f, 740), 752u);
        EXPECT_LT(get32(f, 744), get32(f, 748));
        // Blocks per row: red, green, blue, alpha, then depth (four planes in RPF form).
        const bool depth = c.active & 16, rpf = c.auxBits == 8;
        size_t at = get32(f, 740);
        int blocks = 0;
        while (at < get32(f, 744)) {
            const size_t n = size_t(get16(f, at)) & 0xFFFF;
            if (c.bytes == 4 || (depth && !rpf && blocks == 4)) { EXPECT_EQ(n, 20u) << what; }
            at += 2 + n;
            blocks++;
        }
        EXPECT_EQ(blocks, 4 + (depth ? (rpf ? 4 : 1) : 0)) << what;
    }
}

// Grey, grey and alpha, RGB and RGBA, with and without depth, at each depth, in RLA and RPF
// form, read back with the same channels, depth and pixels; other colour sets are written as
// RGB with the missing channels from the background.
TEST_F(RlaWriting, FilesReadBack) {
    int count = 0;
    for (int bytes : {1, 2, 4})
        for (int colour : {4, 5, 14, 15, 8, 9})
            for (int depth : {0, 16})
                for (const char* suffix : {"rla", "rpf"}) {
                    if (!depth && std::string(suffix) == "rpf") continue;
                    const int active = colour | depth;
                    const int w = 7 + count % 3, h = 5;
                    const std::string what = std::to_string(bytes) + " bytes, channels " +
                                             std::to_string(active) + ", " + suffix;
                    const std::string path = dir / ("rb." + std::string(suffix));
                    TestGen* gen = source(w, h, bytes, active);
                    ZuxRlaWriter* wr = writer(gen->getOut(), path);
                    MessageCapture messages;
                    ASSERT_TRUE(render(wr, 1 + count % 4)) << what;
                    EXPECT_EQ(messages.text(), "") << what;
                    count++;

                    ZuxRlaReader* r = reader(path);
                    const int want = (colour & 14) == 4 ? colour : (14 | (colour & 1));
                    ASSERT_EQ(r->getOut()->getActive(), want | depth) << what;
                    ASSERT_EQ(r->getOut()->getBytes(), bytes) << what;
                    EXPECT_EQ(r->getOut()->getDod(), ZuiIRect(0, 0, w, h)) << what;
                    Puller got(r->getOut()), src(gen->getOut());
                    got.begin(ZuiIRect(0, 0, w, h), want | depth);
                    src.begin(ZuiIRect(0, 0, w, h), want | depth);
                    ASSERT_TRUE(got.pullAll(2));
                    ASSERT_TRUE(src.pullAll(h));
                    // Channels outside the generator's set are its background: zero. Only
                    // the channels asked for are compared: the others are each side's own.
                    for (size_t i = 0; i < got.color.size(); i++)
                        if (!(want & (1 << (i / size_t(bytes) % 4))))
                            got.color[i] = src.color[i] = 0;
                    EXPECT_EQ(got.color, src.color) << what;
                    if (depth) { EXPECT_EQ(got.depth, src.depth) << what; }
                }
}

// Files without depth read in oiiotool as the pixels written; oiiotool lists them all in one
// run.
TEST_F(RlaWriting, OiiotoolReadsTheFiles) {
    const int w = 6, h = 4;
    struct Case {
        int bytes, active;
        std::vector<double> want; // (y * w + x) * samples + s, rows as oiiotool lists them
    };
    std::vector<Case> cases;
    std::vector<std::string> paths;
    for (int bytes : {1, 2})
        for (int active : {14, 15}) {
            const std::string path = dir / ("o" + std::to_string(paths.size()) + ".rla");
            TestGen* gen = source(w, h, bytes, active);
            ASSERT_TRUE(render(writer(gen->getOut(), path), 3));
            Puller src(gen->getOut());
            src.begin(ZuiIRect(0, 0, w, h), active);
            ASSERT_TRUE(src.pullAll(h));
            const int samples = active == 15 ? 4 : 3;
            Case c{bytes, active, {}};
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    for (int s = 0; s < samples; s++) {
                        const int imageRow = h - 1 - y;
                        c.want.push_back(bytes == 1 ? double(src.at<uint8_t>(x, imageRow, 3 - s))
                                                    : double(src.at<uint16_t>(x, imageRow, 3 - s)));
                    }
            cases.push_back(c);
            paths.push_back(path);
        }
    const std::vector<ToolPixels> listed = oiioPixelsOf(paths, dir / "dump.txt");
    for (size_t i = 0; i < cases.size(); i++) {
        const Case& c = cases[i];
        const ToolPixels& d = listed[i];
        const int samples = c.active == 15 ? 4 : 3;
        ASSERT_TRUE(d.ok) << c.bytes << " " << c.active;
        ASSERT_EQ(d.width, w);
        ASSERT_EQ(d.height, h);
        ASSERT_GE(d.channels, samples);
        int wrong = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int s = 0; s < samples; s++) {
                    const double v = d.at(x, y, s),
                                 want = c.want[size_t((y * w + x) * samples + s)];
                    if (v != want && wrong++ < 3)
                        ADD_FAILURE()
                            << c.bytes << " " << c.active << ": oiiotool reads (" << x << ", " << y
                            << ") " << s << " as " << v << " instead of " << want;
                }
    }
}

// Sizes the header or a block cannot hold are refused before anything is written.
TEST_F(RlaWriting, RefusalsLeaveTheTargetUntouched) {
    struct Case {
        int w, h, bytes, active;
    } cases[] = {{40000, 1, 1, 14}, {1, 40000, 1, 4}, {16384, 1, 4, 14}, {16384, 1, 1, 30}};
    for (const Case& c : cases) {
        const std::string path = dir / "big.rla";
        writeBytes(path, Bytes{1, 2, 3});
        MessageCapture messages;
        EXPECT_FALSE(render(writer(source(c.w, c.h, c.bytes, c.active)->getOut(), path), 64));
        EXPECT_EQ(messages.text(), "error: " + path + ": Image too large for rla encoding\n")
            << c.w << "x" << c.h;
        EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
    }
}

// A frame whose source fails, or which is interrupted between strips, leaves the previous
// file under the name and no other file; a pass that starts again writes the same file as a
// single whole pass.
TEST_F(RlaWriting, FailedAndInterruptedFramesLeaveThePreviousFile) {
    const int w = 8, h = 600;
    const std::string path = dir / "keep.rla";
    auto names = [this] {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            v.push_back(e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    };
    const std::vector<std::string> onlyTarget = {"keep.rla"};
    writeBytes(path, Bytes{'o', 'l', 'd'});
    // A pattern of its own, so that no cache holds its strips.
    TestGen* gen = source(w, h, 2, 31);
    gen->seed->set(5);
    ZuxRlaWriter* wr = writer(gen->getOut(), path);
    gen->failFrom = 0;
    render(wr, 8);
    EXPECT_EQ(gen->strips, 1);
    EXPECT_NE(ZuiNode::getInterruptState(), 0);
    ZuiNode::clearInterrupt();
    EXPECT_EQ(readBytes(path), (Bytes{'o', 'l', 'd'})) << "the source failed";
    EXPECT_EQ(names(), onlyTarget);
    gen->failFrom = -1;

    // Interrupted after the first strip, which went to the unfinished file.
    wr->bgnExec();
    {
        Puller p(wr->getOut());
        p.begin(ZuiIRect(0, 0, w, h));
        ASSERT_NE(p.pull(0, 8), nullptr);
        EXPECT_EQ(names().size(), 2u) << "the unfinished file beside the target";
        ZuiNode::setInterrupt();
        wr->endExec();
        ZuiNode::clearInterrupt();
    }
    EXPECT_EQ(readBytes(path), (Bytes{'o', 'l', 'd'})) << "interrupted";
    EXPECT_EQ(names(), onlyTarget);

    // A pass that stops after its first strip, then a whole pass.
    wr->bgnExec();
    {
        Puller p(wr->getOut());
        p.begin(ZuiIRect(0, 0, w, h));
        ASSERT_NE(p.pull(0, 16), nullptr);
    }
    wr->bgnExec();
    ASSERT_TRUE(render(wr, 8));
    EXPECT_EQ(names(), onlyTarget);
    const Bytes restarted = readBytes(path);
    ASSERT_TRUE(render(writer(gen->getOut(), path), 8));
    EXPECT_EQ(restarted, readBytes(path));
}

} // namespace
