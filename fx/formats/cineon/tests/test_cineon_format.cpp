// The Cineon file format without nodes: header layout and byte order, the checks made on a
// header that was read, the flavor table, data sizes, and the unpacking of every packing and
// channel count over row segments of tiny images built in the test.
#include "ZuxCineonHeader.h"
#include "capture.h"
#include "cineon_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace cinfiles;

namespace {

// Copies a header's worth of bytes over the object and converts it to host order, the form that
// check and the field comparisons need. The string must hold at least sizeof h bytes, since the
// copy does not test its length. The cast to void* tells the compiler that writing raw bytes over
// a class object is intended.
ZuxCineonHeader readHeader(const std::string& bytes) {
    ZuxCineonHeader h;
    std::memcpy(static_cast<void*>(&h), bytes.data(), sizeof h);
    h.swap();
    return h;
}

}  // namespace

// The size is chosen so that a missed byte swap shows: 2048 is 0x00000800 and 1556 is 0x00000614,
// and neither reads the same backwards. Looking at channel records 0, 2 and 7 shows that the
// conversion reaches the last of the eight.
TEST(CineonFormat, HeaderFieldsInHostOrderAndBack) {
    CineonLayout s;
    s.width = 2048;
    s.height = 1556;
    s.orientation = 1;
    const std::string bytes = cineonHeader(s);
    ZuxCineonHeader h = readHeader(bytes);
    EXPECT_EQ(h.magic, 0x802A5FD7u);
    EXPECT_EQ(h.imageOffset, 2048u);
    EXPECT_EQ(h.genericLength, 1024u);
    EXPECT_EQ(h.orientation, 1);
    EXPECT_EQ(h.channels, 3);
    EXPECT_EQ(h.channel[2].pixelsPerLine, 2048u);
    EXPECT_EQ(h.channel[2].linesPerImage, 1556u);
    EXPECT_FLOAT_EQ(h.channel[0].maxData, 1023.0f);
    EXPECT_FLOAT_EQ(h.channel[7].maxQuantity, 2.048f);
    EXPECT_EQ(std::string(h.version), "V4.5");
    // The film header is never converted; converting back gives the very bytes.
    EXPECT_EQ(0, std::memcmp(h.filmHeader, bytes.data() + 1024, 1024));
    // swap is its own inverse, so a second call must restore the file's byte order in every field.
    h.swap();
    EXPECT_EQ(0, std::memcmp(&h, bytes.data(), 2048));
}

TEST(CineonFormat, FlavorTableAndDataSizes) {
    // The standard column is the answer for flavor index 0, the matador column for index 1.
    // Channel counts that no file may have, 0 and 2, still get packing 5; refusing them is left to
    // check.
    const struct {
        int channels, standard, matador;
    } flavors[] = {{1, 5, 3}, {3, 5, 5}, {4, 5, 0}, {2, 5, 5}, {0, 5, 5}};
    for (const auto& f : flavors) {
        EXPECT_EQ(ZuxCineonHeader::packingFor(0, f.channels), f.standard) << f.channels;
        EXPECT_EQ(ZuxCineonHeader::packingFor(1, f.channels), f.matador) << f.channels;
    }
    // Packing 5 rounds the whole image up to full words, not each row: 5 x 1 grey is 5 samples, so
    // 2 words or 8 bytes. Packing 0 takes 5 bytes per pixel, so 3 x 2 gives 30. A size of 0 marks
    // a packing that does not go with the channel count. The last row has 2^64 samples, which must
    // give the largest value rather than wrap round to a small one.
    const struct {
        uint64_t w, h;
        int channels, packing;
        uint64_t bytes;
    } sizes[] = {{3, 2, 3, 5, 24},          {3, 2, 1, 5, 8},         {3, 2, 4, 5, 32},
                 {2, 1, 1, 5, 4},           {5, 1, 1, 5, 8},         {2048, 1556, 3, 5, 12746752},
                 {2048, 1556, 1, 3, 6373376}, {3, 2, 4, 0, 30},      {3, 2, 3, 0, 0},
                 {3, 2, 3, 3, 0},           {1u << 31, 1u << 31, 4, 5, UINT64_MAX}};
    for (const auto& z : sizes)
        EXPECT_EQ(ZuxCineonHeader::imageDataBytes(z.w, z.h, z.channels, z.packing), z.bytes)
            << z.w << "x" << z.h << " channels " << z.channels << " packing " << z.packing;
    // Widening repeats the top bits at the bottom so that full scale stays full scale: 512 becomes
    // 512 << 6 | 512 >> 4, which is 32768 + 32.
    EXPECT_EQ(ZuxCineonHeader::widen(1023), 65535);
    EXPECT_EQ(ZuxCineonHeader::widen(512), 32800);
    EXPECT_EQ(ZuxCineonHeader::widen(0), 0);
}

// Every packing and channel count: each row segment (every start column and length) of
// every line unpacks to the samples that were packed, in the right channels.
TEST(CineonFormat, RowSegmentsUnpackInPlace) {
    const struct {
        int w, h, channels, packing;
    } cases[] = {{5, 3, 1, 5}, {4, 2, 3, 5}, {5, 3, 4, 5}, {3, 2, 1, 3},
                 {3, 2, 4, 0}, {1, 4, 1, 5}, {7, 2, 4, 5}, {2, 1, 1, 5}};
    static const int pos[4] = {3, 2, 1, 0};  // red, green, blue, alpha in the pixel
    for (const auto& c : cases) {
        const std::string data = packCineon(c.w, c.h, c.channels, c.packing);
        // The test's own packer and the header's size formula must agree before any offset into
        // the data means anything.
        ASSERT_EQ(data.size(), ZuxCineonHeader::imageDataBytes(uint64_t(c.w), uint64_t(c.h),
                                                               c.channels, c.packing));
        for (int line = 0; line < c.h; line++)
            for (int col = 0; col < c.w; col++)
                for (int n = 1; col + n <= c.w; n++) {
                    // The span covers whole units of the packing, so it may begin before the
                    // wanted sample; first tells the unpacking how many samples of the first word
                    // to skip.
                    const ZuxCineonHeader::Span sp = ZuxCineonHeader::rowSpan(
                        c.packing, c.channels, uint64_t(c.w), uint64_t(line), uint64_t(col),
                        uint64_t(n));
                    ASSERT_LE(sp.offset + sp.bytes, data.size());
                    // The packed bytes are read into the pixel buffer itself, so they must fit in
                    // its 8 bytes per pixel. One pixel of four channels with packing 5 always
                    // touches two words and uses exactly those 8 bytes.
                    ASSERT_LE(sp.bytes, uint64_t(8 * n));
                    std::vector<uint16_t> px(size_t(4 * n), 0xBEEF);
                    std::memcpy(px.data(), data.data() + sp.offset, sp.bytes);
                    ZuxCineonHeader::unpackInPlace(px.data(), c.packing, c.channels, sp.first, n);
                    for (int j = 0; j < n; j++)
                        for (int k = 0; k < c.channels; k++) {
                            // Grey is looked for in the green place only; what the other three
                            // places hold is not checked.
                            const int at = c.channels == 1 ? 2 : pos[k];
                            ASSERT_EQ(px[size_t(4 * j + at)], widened(sample(line, col + j, k)))
                                << c.w << "x" << c.h << " ch " << c.channels << " packing "
                                << c.packing << " line " << line << " col " << col + j << " k "
                                << k;
                        }
                }
    }
}

TEST(CineonFormat, OneChannelRowStartsInsideAWord) {
    // Width 5, one channel: line 1 starts at sample 5, position 2 of word 1, and its five
    // samples span words 1 to 3.
    const ZuxCineonHeader::Span sp = ZuxCineonHeader::rowSpan(5, 1, 5, 1, 0, 5);
    // Sample 5 lies in word 5 / 3 = 1, hence byte 4, with remainder 2 as its position. The last
    // sample, 9, opens word 3, so three words are needed.
    EXPECT_EQ(sp.offset, 4u);
    EXPECT_EQ(sp.first, 2);
    EXPECT_EQ(sp.bytes, 12u);
    // 2 x 1: one word, the second sample in bits 21 to 12, bits 11 to 0 zero.
    const std::string data = packCineon(2, 1, 1, 5);
    ASSERT_EQ(data.size(), 4u);
    // Each char goes through uint8_t first, because a signed char above 127 would set all the
    // higher bits of the word.
    const uint32_t word = uint32_t(uint8_t(data[0])) << 24 | uint32_t(uint8_t(data[1])) << 16 |
                          uint32_t(uint8_t(data[2])) << 8 | uint8_t(data[3]);
    EXPECT_EQ(word >> 12 & 0x3FF, sample(0, 1, 0));
    EXPECT_EQ(word & 0xFFF, 0u);
}

// The header checks in their order, each row one header fault; the answer is the first rule
// that fails, and the flavor's packing always replaces a different header packing.
TEST(CineonFormat, HeaderChecksInOrder) {
    // The packing in layout is what the header claims; flavorPacking is what the caller asks for,
    // and packingAfter is what must stand in the header once check returns, even when it refuses
    // the file.
    struct Case {
        const char* what;
        CineonLayout layout;
        int flavorPacking;
        const char* reason;  // null: accepted
        const char* messages;
        int packingAfter;
    };
    auto layout = [](int channels, int packing) {
        CineonLayout s;
        s.channels = channels;
        s.packing = packing;
        return s;
    };
    std::vector<Case> cases;
    cases.push_back({"valid rgb", layout(3, 5), 5, nullptr, "", 5});
    {
        CineonLayout s = layout(3, 5);
        s.magic = 0xD75F2A80u;  // the magic read little-endian
        cases.push_back({"byte-swapped magic", s, 5, "not a Cineon file", "", 5});
    }
    cases.push_back({"two channels", layout(2, 5), 5, "unsupported number of channels", "", 5});
    // The refusal rests on the header's own packing: four channels with packing 3 fail although
    // the flavor's 0, which replaces it, would suit them. The mismatch is warned about as well.
    cases.push_back({"four channels packing 3", layout(4, 3), 0, "unsupported packing",
                     "warning: file size doesn't match resolution and packing information.\n", 0});
    cases.push_back({"three channels packing 0", layout(3, 0), 5, "unsupported packing",
                     "warning: file size doesn't match resolution and packing information.\n", 5});
    cases.push_back({"four channels packing 0, matador", layout(4, 0), 0, nullptr, "", 0});
    // Both packings suit four channels here, so the disagreement only brings a warning and the
    // flavor's packing wins.
    cases.push_back({"four channels packing 0, standard", layout(4, 0), 5, nullptr,
                     "warning: file size doesn't match resolution and packing information.\n", 5});
    cases.push_back({"grey packing 3, standard", layout(1, 3), 5, nullptr,
                     "warning: file size doesn't match resolution and packing information.\n", 5});
    cases.push_back({"grey packing 3, matador", layout(1, 3), 3, nullptr, "", 3});
    {
        CineonLayout s = layout(3, 5);
        s.interleave = 1;
        cases.push_back({"interleave", s, 5, "unsupported interleave", "", 5});
    }
    {
        // A wrong depth in the alpha record is tolerated with a warning, while the same 8 bits in
        // the green record below refuse the file.
        CineonLayout s = layout(4, 5);
        s.bits[3] = 8;
        cases.push_back({"8-bit alpha record", s, 5, nullptr,
                         "warning: f.cin: alpha channel bit depth is set to 0 in header.  "
                         "assuming 10 bpp.\n",
                         5});
    }
    {
        CineonLayout s = layout(4, 5);
        s.bits[1] = 8;
        cases.push_back({"8-bit green record", s, 5, "unsupported bit depth", "", 5});
    }
    {
        CineonLayout s = layout(3, 5);
        s.bits[0] = 16;
        cases.push_back({"16-bit", s, 5, "unsupported bit depth", "", 5});
    }
    {
        CineonLayout s = layout(3, 5);
        s.width = 0;
        cases.push_back({"zero width", s, 5, "invalid image size", "", 5});
    }
    {
        CineonLayout s = layout(3, 5);
        s.height = -1;  // 0xFFFFFFFF lines
        cases.push_back({"huge height", s, 5, "invalid image size", "", 5});
    }
    for (const Case& c : cases) {
        ZuxCineonHeader h = readHeader(cineonHeader(c.layout));
        // Made anew for each case and before check runs, so that it catches that case's warnings
        // and no others.
        MessageCapture m;
        const char* reason = h.check("f.cin", c.flavorPacking);
        // EXPECT_STREQ takes two null pointers as equal, so accepted headers need no separate
        // branch.
        EXPECT_STREQ(reason, c.reason) << c.what;
        EXPECT_EQ(m.text(), c.messages) << c.what;
        EXPECT_EQ(h.packing, c.packingAfter) << c.what;
    }
}

TEST(CineonFormat, RecordsThatDisagreeTakeTheFirstRecordsSize) {
    std::string bytes = cineonHeader(CineonLayout{200, 100, 3});
    // Channel records start at byte 196 and are 28 bytes long, so record 2 begins at 252, with its
    // width at 256 and its height at 260.
    put32(bytes, 196 + 2 * 28 + 4, 100);
    put32(bytes, 196 + 2 * 28 + 8, 50);
    ZuxCineonHeader h = readHeader(bytes);
    MessageCapture m;
    // The disagreement is settled silently: the file is accepted without a message, and record 2
    // is overwritten with the 200 x 100 of record 0.
    EXPECT_EQ(h.check("f.cin", 5), nullptr);
    EXPECT_EQ(m.text(), "");
    EXPECT_EQ(h.channel[2].pixelsPerLine, 200u);
    EXPECT_EQ(h.channel[2].linesPerImage, 100u);
}
