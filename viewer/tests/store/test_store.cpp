// The flipbook display's frame store: lines of each sample type kept as 8-bit R, G, B, A
// with the low bytes of 16-bit samples, packed frames, stores shared by time and reused in
// monitor mode, refused lines, depth, channel views, titles and the pixel read-out.
#include "ILviewshare.h"

#include "ILimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A native line (alpha, blue, green, red per pixel) of one sample type from R, G, B, A
// values given per pixel.
template <class T>
std::vector<T> nativeLine(const std::vector<std::vector<T>>& rgba) {
    std::vector<T> line;
    for (const auto& p : rgba) {
        // Each pixel goes in back to front: {255, 128, 0, 200} given as R, G, B, A is stored as
        // 200, 0, 128, 255. Tests can then write their inputs in the same channel order as the
        // bytes they expect from the store.
        line.push_back(p[3]);
        line.push_back(p[2]);
        line.push_back(p[1]);
        line.push_back(p[0]);
    }
    return line;
}

// A display with a window, ready for a frame.
struct StoreDisplay {
    ILviewshare share;
    explicit StoreDisplay(int monitor = 0, int noalpha = 0) {
        // Any non-zero window number lets addline accept lines, and no real window is opened. The
        // flags have to be set before frame(), because settime picks the store and its layout from
        // them.
        share.window = 1;
        share.monitor = monitor;
        share.noalpha = noalpha;
    }
    void frame(float t, int w, int h, int bytes, int hascompare = 0, const char* name = "",
               const char* cname = "") {
        // The region covers the whole image, so no test in this file depends on a smaller data
        // window.
        const ILroi dod = {0, 0, w, h};
        share.settime(t, w, h, bytes, hascompare, &dod, name, cname);
    }
};

// The values a store's pixel memory holds.
template <class M> auto values(const M& m) {
    // Dereferencing a const container's iterator gives a const reference, so both qualifiers are
    // stripped to get a valid vector element type. The copy lets frame memory be compared with a
    // plain vector and printed on failure.
    return std::vector<std::remove_cv_t<std::remove_reference_t<decltype(*m.begin())>>>(m.begin(),
                                                                                      m.end());
}

TEST(ViewerStore, EachSampleTypeIsKeptAsBytes) {
    // 8-bit: as given.
    {
        StoreDisplay d;
        d.frame(1, 2, 1, 1);
        // T has to be spelled out, because a nested braced list gives the compiler nothing to
        // deduce it from.
        const auto line = nativeLine<uint8_t>({{255, 128, 0, 255}, {1, 2, 3, 4}});
        ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
        EXPECT_EQ(values(d.share.filling->colour), (std::vector<uint8_t>{255, 128, 0, 255, 1, 2, 3, 4}));
        EXPECT_TRUE(d.share.filling->low.empty());
    }
    // 16-bit: the high bytes as colour, the low bytes beside them.
    {
        StoreDisplay d;
        d.frame(1, 1, 1, 2);
        const auto line = nativeLine<uint16_t>({{0x1234, 0xABCD, 0x00FF, 0xFF00}});
        ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
        // The third sample, 0x00FF, shows that the high byte is cut and not rounded: colour gets
        // 0x00 and low keeps 0xFF. Together the two arrays still hold the full 16 bits.
        EXPECT_EQ(values(d.share.filling->colour), (std::vector<uint8_t>{0x12, 0xAB, 0x00, 0xFF}));
        EXPECT_EQ(values(d.share.filling->low), (std::vector<uint8_t>{0x34, 0xCD, 0xFF, 0x00}));
    }
    // Floats: times 255 plus 0.5, truncated and clamped.
    {
        StoreDisplay d;
        d.frame(1, 2, 1, 4);
        // Worked values: 1.2 gives 306.5 and is clamped to 255, 0.5 gives exactly 128, 0.998 gives
        // 254.99 and is cut to 254, 0.2 gives 51.5 and becomes 51. Negative samples end at 0.
        const auto line = nativeLine<float>({{1.2f, -0.1f, 0.5f, 1.0f}, {0.0f, 0.998f, 0.2f, -3.0f}});
        ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
        EXPECT_EQ(values(d.share.filling->colour), (std::vector<uint8_t>{255, 0, 128, 255, 0, 254, 51, 0}));
    }
}

// Lines of every width up to a few times the processor's widest step, with the pixels
// before and after a step's end different: every pixel keeps its own bytes, and nothing is
// written past the line.
TEST(ViewerStore, LinesOfEveryWidthKeepEachPixelsBytes) {
    for (int w = 1; w <= 70; w++) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        std::vector<std::vector<uint16_t>> wide;
        std::vector<std::vector<uint8_t>> narrow;
        for (int x = 0; x < w; x++) {
            std::vector<uint16_t> p;
            // Neighbouring samples differ by 0x0301, so both the high and the low byte change from
            // one to the next, and the width shifts the whole pattern. At width 1 the pixel is
            // 0x1111, 0x1412, 0x1713, 0x1A14. Larger sums wrap to 16 bits, which does no harm as
            // the expected bytes come from the same values.
            for (int c = 0; c < 4; c++) p.push_back(uint16_t((x * 4 + c) * 0x0301 + w * 0x1111));
            wide.push_back(p);
            // A different shift for each channel keeps the four bytes of a pixel from following
            // one simple step, so exchanged channels show up. The 0x1111, 0x1412, 0x1713, 0x1A14
            // of width 1 become 0x11, 0x82, 0x17, 0xD0.
            narrow.push_back({uint8_t(p[0]), uint8_t(p[1] >> 3), uint8_t(p[2] >> 8), uint8_t(p[3] >> 5)});
        }
        // Two lines of the frame: the second shows that the first ended where it should.
        StoreDisplay d16;
        d16.frame(1, w, 2, 2);
        const auto line16 = nativeLine<uint16_t>(wide);
        ASSERT_EQ(d16.share.addline(line16.data(), nullptr, nullptr), 0);
        std::vector<uint8_t> high, low;
        for (const auto& p : wide)
            for (uint16_t v : p) {
                high.push_back(uint8_t(v >> 8));
                low.push_back(uint8_t(v & 255));
            }
        // The frame is two lines of w x 4 bytes but only one line was added, so the expected
        // second half is zero. A conversion that ran past the end of its line would leave bytes
        // there.
        high.resize(size_t(w) * 8, 0);
        low.resize(size_t(w) * 8, 0);
        EXPECT_EQ(values(d16.share.filling->colour), high);
        EXPECT_EQ(values(d16.share.filling->low), low);

        StoreDisplay d8;
        d8.frame(1, w, 2, 1);
        const auto line8 = nativeLine<uint8_t>(narrow);
        ASSERT_EQ(d8.share.addline(line8.data(), nullptr, nullptr), 0);
        std::vector<uint8_t> bytes;
        for (const auto& p : narrow) bytes.insert(bytes.end(), p.begin(), p.end());
        bytes.resize(size_t(w) * 8, 0);
        EXPECT_EQ(values(d8.share.filling->colour), bytes);
    }
}

TEST(ViewerStore, PackedOnlyFor8BitFramesWithoutCompare) {
    const struct {
        // Five pixels make the row padding visible: packed they need 15 bytes and get a stride of
        // 16, unpacked they need exactly 20. The display has noalpha set in every case, so only
        // the sample size or the compare image prevents packing.
        int bytes, hascompare, packed, stride;
    } cases[] = {{1, 0, 1, 16}, {1, 1, 0, 20}, {2, 0, 0, 20}, {4, 0, 0, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << c.bytes << " compare " << c.hascompare);
        StoreDisplay d(0, 1);
        d.frame(1, 5, 2, c.bytes, c.hascompare);
        EXPECT_EQ(d.share.filling->packed, c.packed);
        EXPECT_EQ(d.share.filling->stride, c.stride);
    }
    StoreDisplay d(0, 1);
    d.frame(1, 2, 1, 1);
    const auto line = nativeLine<uint8_t>({{10, 20, 30, 40}, {50, 60, 70, 80}});
    ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
    // Only the six bytes of the two pixels are compared, which leaves out any padding at the end
    // of the row. The alpha values 40 and 80 are gone and the second pixel follows at byte 3.
    EXPECT_EQ(std::vector<uint8_t>(d.share.filling->colour.begin(), d.share.filling->colour.begin() + 6),
              (std::vector<uint8_t>{10, 20, 30, 50, 60, 70}));
    // A packed store reads alpha 0.
    d.share.infomode = 1;
    EXPECT_EQ(d.share.readout(0, 0, 2, 1), "   0000:0000   R:010  G:020  B:030  A:000");
}

TEST(ViewerStore, FramesOfOneTimeShareAStoreAndMonitorModeReusesTheFirst) {
    const auto a = nativeLine<uint8_t>({{1, 1, 1, 1}});
    const auto b = nativeLine<uint8_t>({{2, 2, 2, 2}});
    StoreDisplay d;
    d.frame(1, 1, 2, 1);
    ASSERT_EQ(d.share.addline(a.data(), nullptr, nullptr), 0);
    d.frame(2, 1, 2, 1);
    d.frame(1, 1, 2, 1);
    EXPECT_EQ(d.share.stores.size(), 2u);
    // Asking for time 1 again finds the first store instead of adding a third, and makes it the
    // one being filled.
    EXPECT_EQ(d.share.filling, d.share.stores[0]);
    EXPECT_EQ(d.share.filling->colour[0], 0) << "prepared again: cleared";
    // Nothing has called setdisplay yet, so the calls above set the shown store themselves.
    // Filling and shown are separate: setdisplay(2) below moves only the view to another time.
    EXPECT_EQ(d.share.shown, d.share.stores[0]);
    d.share.setdisplay(2);
    EXPECT_EQ(d.share.shown, d.share.stores[1]);
    testing::internal::CaptureStderr();
    // No store has time 5, which is reported on stderr. The capture has to start before this call
    // and ends when the text is fetched.
    d.share.setdisplay(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ds = 0\n");

    StoreDisplay m(1);
    m.frame(1, 1, 2, 1);
    ASSERT_EQ(m.share.addline(a.data(), nullptr, nullptr), 0);
    // Both lines are filled with ones, so that pixels left from the old frame can be told from
    // cleared memory after the store is reused.
    ASSERT_EQ(m.share.addline(a.data(), nullptr, nullptr), 0);
    m.frame(7, 1, 2, 1);
    ASSERT_EQ(m.share.stores.size(), 1u);
    // The single store takes over the new time instead of a second one being added, and its pixels
    // are not cleared as they are outside monitor mode.
    EXPECT_EQ(m.share.filling->time, 7.0f);
    ASSERT_EQ(m.share.addline(b.data(), nullptr, nullptr), 0);
    // The first line is new, the second keeps the old frame's pixels.
    EXPECT_EQ(values(m.share.filling->colour), (std::vector<uint8_t>{2, 2, 2, 2, 1, 1, 1, 1}));
}

TEST(ViewerStore, LinesAreRefusedWithoutWindowOrPastTheLastLine) {
    const auto line = nativeLine<uint8_t>({{1, 2, 3, 4}});
    StoreDisplay d;
    d.frame(1, 1, 1, 1);
    EXPECT_EQ(d.share.filling->changed, 1);
    // Preparing the frame has already set the flag, so it is reset by hand. Otherwise the check
    // after addline would pass without the last line having set it.
    d.share.filling->changed = 0;
    EXPECT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
    EXPECT_EQ(d.share.filling->changed, 1) << "the last line arrived";
    EXPECT_EQ(d.share.addline(line.data(), nullptr, nullptr), -1);
    d.frame(2, 1, 1, 1);
    d.share.window = 0;
    EXPECT_EQ(d.share.addline(line.data(), nullptr, nullptr), -1);
    // A refused line must not count as stored, or the frame would seem further along than its
    // pixels are.
    EXPECT_EQ(d.share.filling->stored, 0);
}

TEST(ViewerStore, DepthAndCompareLinesAreKept) {
    StoreDisplay d;
    d.frame(3, 2, 2, 1, 1, "a.tif", "b.tif");
    const auto line = nativeLine<uint8_t>({{255, 128, 0, 255}, {0, 0, 0, 0}});
    const auto other = nativeLine<uint8_t>({{9, 8, 7, 6}, {5, 4, 3, 2}});
    const float z1[] = {2.5f, -1.0f}, z2[] = {7.0f, 0.0f};
    ASSERT_EQ(d.share.addline(line.data(), other.data(), z1), 0);
    // A line without compare pixels is accepted even in a frame that has a compare image, so only
    // the first compare row is checked below.
    ASSERT_EQ(d.share.addline(line.data(), nullptr, z2), 0);
    const ILstore* s = d.share.filling;
    EXPECT_EQ(std::vector<uint8_t>(s->compare.begin(), s->compare.begin() + 8),
              (std::vector<uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}));
    // The depth range runs over both lines: the minimum comes from the second pixel of the first
    // line, the maximum from the first pixel of the second.
    EXPECT_EQ(s->zmin, -1.0f);
    EXPECT_EQ(s->zmax, 7.0f);
    d.share.infomode = 2;
    EXPECT_EQ(d.share.readout(0, 0, 2, 2), "   0000:0000   R:FF  G:80  B:00  A:FF  Z:2.5");
}

TEST(ViewerStore, ChannelViewsAreGreyWords) {
    const struct {
        int mode;
        // Multiplying by 65793, which is 0x010101, copies a byte into the three low bytes of the
        // word, so 128 becomes 0x808080. Modes 0 to 3 pick green, blue, alpha and red of the test
        // pixel. Mode 4 weighs them: (77 x 255 + 151 x 128) >> 8 is 152, and blue adds nothing
        // because it is 0.
        uint32_t grey;
    } cases[] = {{0, 128u * 65793u}, {1, 0u}, {2, 200u * 65793u}, {3, 255u * 65793u},
                 {4, ((77u * 255u + 151u * 128u) >> 8) * 65793u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        StoreDisplay d;
        d.frame(1, 1, 2, 1);
        const auto line = nativeLine<uint8_t>({{255, 128, 0, 200}});
        ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
        d.share.setalt(c.mode, 1);
        EXPECT_EQ(d.share.shown->altdone, c.mode);
        EXPECT_EQ(d.share.shown->alt[0], c.grey);
        // Lines arriving after the view was chosen get their grey words at once.
        ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
        // The image is one pixel wide, so word 1 is the pixel of the second row.
        EXPECT_EQ(d.share.shown->alt[1], c.grey);
    }
}

TEST(ViewerStore, TitlesAsTheDisplayShowsThem) {
    const struct {
        // The rows pin the limits of each part: 243 of 486 lines give 50%, 45 frames shown of 50
        // due give a 10% drop, and 13 frames in step show "Locked" while 12 do not. A compare name
        // without an image name shows neither.
        int stored, level, playing, paused, dropmode, shownframes, due, instep;
        const char *name, *cname, *title;
    } cases[] = {
        {486, 1, 0, 0, 0, 0, 0, 0, "", "", "  720x486 - 0012 1:1"},
        {243, 1, 0, 0, 0, 0, 0, 0, "", "", "  720x486 - 0012 1:1 - 50%"},
        {243, 1, 0, 1, 0, 0, 0, 0, "", "", "  720x486 - 0012 1:1 - 50% - paused"},
        {486, 0, 0, 0, 0, 0, 0, 0, "", "", "  720x486 - 0012 1:2"},
        {486, -1, 0, 1, 0, 0, 0, 0, "", "", "  720x486 - 0012 1:3 - paused"},
        {486, 3, 1, 0, 1, 45, 50, 0, "", "", "  720x486 - 0012 3:1  24.0:24T  Drop 10%"},
        {486, 1, 1, 0, 0, 50, 50, 13, "", "", "  720x486 - 0012 1:1  24.0:24  Locked"},
        {486, 1, 1, 0, 0, 50, 50, 12, "", "", "  720x486 - 0012 1:1  24.0:24"},
        {486, 1, 0, 0, 0, 0, 0, 0, "a.tif", "b.tif", "  720x486 - 0012 1:1 - a.tif <-> b.tif"},
        {486, 1, 0, 0, 0, 0, 0, 0, "", "b.tif", "  720x486 - 0012 1:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        StoreDisplay d;
        // Time 12.75 appears as 0012, so the fraction is cut off and not rounded up to 13.
        d.frame(12.75f, 720, 486, 1, 0, c.name, c.cname);
        // The line count is set directly, which gives any share of the frame without adding
        // hundreds of lines.
        d.share.filling->stored = c.stored;
        d.share.setzoomlevel(c.level);
        d.share.direction = c.playing;
        d.share.paused = c.paused;
        d.share.dropmode = c.dropmode;
        d.share.shownframes = c.shownframes;
        d.share.dueframes = c.due;
        d.share.instep = c.instep;
        d.share.makename();
        EXPECT_EQ(d.share.title, c.title);
    }
}

TEST(ViewerStore, ZoomLevelsStopAtSixteen) {
    EXPECT_EQ(ILviewshare::zoomof(16), 16.0f);
    EXPECT_EQ(ILviewshare::zoomof(1), 1.0f);
    // Levels above 0 are the factor itself; from 0 down the zoom is 1 / (2 - level), so 0 is a
    // half and -1 a third.
    EXPECT_EQ(ILviewshare::zoomof(0), 0.5f);
    EXPECT_FLOAT_EQ(ILviewshare::zoomof(-1), 1.0f / 3.0f);
    ILviewshare share;
    share.setzoomlevel(17);
    EXPECT_EQ(share.zoomlevel, 16);
}

TEST(ViewerStore, ReadOutFormsAndPicking) {
    // 8-bit in the three forms, then 16-bit in the three forms.
    StoreDisplay d;
    d.frame(1, 4, 2, 1);
    const auto line = nativeLine<uint8_t>({{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 128, 0, 255}, {0, 0, 0, 0}});
    ASSERT_EQ(d.share.addline(line.data(), nullptr, nullptr), 0);
    // A 40x20 window at zoom 2: window x 21 is image column (21 - 20 - trunc(2 x -2)) / 2.
    d.share.setzoomlevel(2);
    // The column works out as (1 + 4) / 2 = 2 in whole numbers. Window y 0 lies below the image,
    // (0 - 10 + 2) / 2 = -4, and is held at row 0. In the first form 128 / 255 is shown as 0.502.
    const char* eight[] = {"   0002:0000   R:1.000  G:0.502  B:0.000  A:1.000",
                           "   0002:0000   R:255  G:128  B:000  A:255",
                           "   0002:0000   R:FF  G:80  B:00  A:FF"};
    for (int mode = 0; mode < 3; mode++) {
        d.share.infomode = mode;
        EXPECT_EQ(d.share.readout(21, 0, 40, 20), eight[mode]);
    }
    // Both variables go in as window coordinates and come back as image pixels. Positions far
    // outside are limited to the last column and the first row.
    int x = 1000, y = -50;
    d.share.pickpixel(x, y, 40, 20);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 0);

    StoreDisplay w;
    w.frame(1, 1, 1, 2);
    const auto wide = nativeLine<uint16_t>({{0xFFFF, 0x8000, 0x0001, 0x1234}});
    ASSERT_EQ(w.share.addline(wide.data(), nullptr, nullptr), 0);
    // Wide samples get more digits in each form. The values need both stored bytes: 0x1234 is
    // 4660, and 4660 / 65535 is 0.0711, while 1 / 65535 is too small for four decimals.
    const char* sixteen[] = {"   0000:0000   R:1.0000  G:0.5000  B:0.0000  A:0.0711",
                             "   0000:0000   R:65535  G:32768  B:00001  A:04660",
                             "   0000:0000   R:FFFF  G:8000  B:0001  A:1234"};
    for (int mode = 0; mode < 3; mode++) {
        w.share.infomode = mode;
        EXPECT_EQ(w.share.readout(0, 0, 1, 1), sixteen[mode]);
    }
}

TEST(ViewerStore, ImageNamesAreCutAfterTheLastSlash) {
    const struct {
        // A forward slash takes precedence: with both kinds present, the backslash stays part of
        // the name. Backslashes separate directories only when there is no forward slash.
        const char *field, *name;
    } cases[] = {{"/shots/a/plate.0001.tif", "plate.0001.tif"},
                 {"C:\\shots\\b.cin", "b.cin"},
                 {"dir/with\\both", "with\\both"},
                 {"plain", "plain"}};
    for (const auto& c : cases) {
        ILfield fields;
        // The size handed over includes the closing zero byte, hence the 1 added to the length.
        fields.set(0x4E414D01, uint32_t(std::strlen(c.field) + 1), c.field);
        EXPECT_EQ(ilImageName(&fields), c.name);
    }
    ILfield none;
    EXPECT_EQ(ilImageName(&none), "");
    EXPECT_EQ(ilImageName(nullptr), "");
}

} // namespace

// Frame memory comes zeroed, small or large; a large block given back serves the next frame
// of its size again, cleared, and one of another size gets memory of its own.
TEST(ViewerStore, FrameMemoryIsZeroAndReusedBySize) {
    // About 12.7 million bytes, against 64 for the small case, so the loop below checks both sizes
    // for the same behaviour.
    const size_t large = size_t(2048) * 1556 * 4;
    for (size_t n : {size_t(64), large}) {
        ILframeMemory<uint8_t> a;
        a.assign(n, 0);
        ASSERT_EQ(a.size(), n);
        EXPECT_EQ(std::count(a.begin(), a.end(), 0), ptrdiff_t(n));
        // Filling with a non-zero value first makes the second assign prove that it clears, since
        // untouched memory would still read 7.
        std::fill(a.begin(), a.end(), uint8_t(7));
        a.assign(n, 0); // the same size: cleared in place
        EXPECT_EQ(std::count(a.begin(), a.end(), 0), ptrdiff_t(n));
    }
    const uint8_t* first;
    {
        ILframeMemory<uint8_t> a;
        a.assign(large, 0);
        std::fill(a.begin(), a.end(), uint8_t(9));
        // The address outlives its block and is only compared later, never read through.
        first = a.data();
    }
    ILframeMemory<uint8_t> other, again;
    // The half-size request comes while the large block is free, so it has the chance to take it
    // and must not. The fill value 3 shows that assign also honours values other than zero.
    other.assign(large / 2, 3);
    EXPECT_NE(other.data(), first);
    EXPECT_EQ(std::count(other.begin(), other.end(), 3), ptrdiff_t(large / 2));
    again.assign(large, 0);
    // The same address proves the block was handed out again. It was full of nines when given
    // back, so the zeros counted next can only come from clearing it.
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(std::count(again.begin(), again.end(), 0), ptrdiff_t(large));
}
