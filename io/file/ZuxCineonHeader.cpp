// The Cineon header record and the packings' bit layouts (ZuxCineonHeader.h); the checks
// are the translator's (fx/formats/cineon/ZuxCineonCheck.cpp).
#include "ZuxCineonHeader.h"

#include <climits>
#include <cstddef>
#include <cstring>

// Turns a Cineon header between file and host byte order and works out where packed 10-bit samples
// lie and how they become 16-bit pixels. The record is laid over the raw bytes of the file, so the
// assertions pin its offsets: a field added, resized or moved stops the build. A reader swaps the
// header once, asks rowSpan for the bytes of a row segment, reads them to the start of the pixel
// buffer and passes the span's first to unpackInPlace. The packing and channel count must be the
// same in both calls.
static_assert(offsetof(ZuxCineonHeader, version) == 24, "layout");
static_assert(offsetof(ZuxCineonHeader, creationDate) == 132, "layout");
static_assert(offsetof(ZuxCineonHeader, orientation) == 192, "layout");
static_assert(offsetof(ZuxCineonHeader, channel) == 196, "layout");
static_assert(offsetof(ZuxCineonHeader, whitePoint) == 420, "layout");
static_assert(offsetof(ZuxCineonHeader, label) == 452, "layout");
static_assert(offsetof(ZuxCineonHeader, interleave) == 680, "layout");
static_assert(offsetof(ZuxCineonHeader, eolPadding) == 684, "layout");
static_assert(offsetof(ZuxCineonHeader, xOffset) == 712, "layout");
static_assert(offsetof(ZuxCineonHeader, originFileName) == 720, "layout");
static_assert(offsetof(ZuxCineonHeader, inputDevice) == 844, "layout");
static_assert(offsetof(ZuxCineonHeader, xDevicePitch) == 972, "layout");
static_assert(offsetof(ZuxCineonHeader, filmHeader) == 1024, "layout");

namespace {

// Big-endian file order against the host's, for 4-byte fields of any type.
template <class T> void swap32(T& field) {
    static_assert(sizeof(T) == 4, "4-byte field");
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The bytes travel through an integer by memcpy because T may be float. Reading a float
    // through an integer pointer breaks the aliasing rules, and a reversed pattern handled as a
    // float value could be altered.
    uint32_t v;
    std::memcpy(&v, &field, 4);
    v = __builtin_bswap32(v);
    std::memcpy(&field, &v, 4);
#else
    (void)field;
#endif
}

inline uint32_t be32(const uint8_t* p) {
    // Each byte is widened before its shift, since a byte of 128 or more shifted left by 24 would
    // not fit a signed int. Reading bytewise also frees p from any alignment.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

void ZuxCineonChannel::swap() {
    swap32(pixelsPerLine);
    swap32(linesPerImage);
    swap32(minData);
    swap32(minQuantity);
    swap32(maxData);
    swap32(maxQuantity);
}

void ZuxCineonHeader::clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

// The swap is its own inverse and the record does not note which order it is in, so it must run
// exactly once after a read and once before a write.
void ZuxCineonHeader::swap() {
    swap32(magic);
    swap32(imageOffset);
    swap32(genericLength);
    swap32(industryLength);
    swap32(userLength);
    swap32(fileSize);
    for (ZuxCineonChannel& c : channel) c.swap();
    for (int i = 0; i < 2; i++) {
        swap32(whitePoint[i]);
        swap32(redPrimary[i]);
        swap32(greenPrimary[i]);
        swap32(bluePrimary[i]);
    }
    swap32(eolPadding);
    swap32(eocPadding);
    swap32(xOffset);
    swap32(yOffset);
    swap32(xDevicePitch);
    swap32(yDevicePitch);
    swap32(imageGamma);
}

uint64_t ZuxCineonHeader::imageDataBytes(uint64_t width, uint64_t height, int channels,
                                         int packing) {
    // 128-bit products: a hostile header may claim 2^32 x 2^32; the answer saturates.
    const unsigned __int128 pixels = (unsigned __int128)width * height;
    unsigned __int128 bytes = 0;
    // Samples are rounded up to whole words before the multiplication by 4. A 5 x 1 grey image has
    // 5 samples: (5 + 2) / 3 = 2 words, 8 bytes.
    if (packing == ThreePerWord)
        bytes = (pixels * unsigned(channels) + 2) / 3 * 4;
    else if (packing == OnePer16Bits && channels == 1)
        bytes = pixels * 2;
    else if (packing == FourPer40Bits && channels == 4)
        bytes = pixels * 5;
    return bytes > UINT64_MAX ? UINT64_MAX : uint64_t(bytes);
}

int ZuxCineonHeader::packingFor(int flavorIndex, int channels) {
    // Flavor 1 with three channels matches neither test and falls through to three samples per
    // word.
    if (flavorIndex == 1 && channels == 1) return OnePer16Bits;
    if (flavorIndex == 1 && channels == 4) return FourPer40Bits;
    return ThreePerWord;
}

ZuxCineonHeader::Span ZuxCineonHeader::rowSpan(int packing, int channels, uint64_t width,
                                               uint64_t line, uint64_t column, uint64_t pixels) {
    Span s{0, 0, 0};
    const uint64_t pixel = line * width + column;
    if (packing == ThreePerWord) {
        const uint64_t s0 = pixel * unsigned(channels);
        s.offset = s0 / 3 * 4;
        s.first = int(s0 % 3);
        // The last sample's word is included whole. An empty segment keeps 0 bytes, as the
        // subtraction of 1 would wrap around at sample 0.
        if (pixels) s.bytes = (s0 + pixels * unsigned(channels) - 1) / 3 * 4 + 4 - s.offset;
    } else if (packing == OnePer16Bits) {
        s.offset = pixel * 2;
        s.bytes = pixels * 2;
    } else if (packing == FourPer40Bits) {
        s.offset = pixel * 5;
        s.bytes = pixels * 5;
    }
    return s;
}

void ZuxCineonHeader::unpackInPlace(uint16_t* dst, int packing, int channels, int first,
                                    int pixels) {
    // A packing that cannot hold this channel count leaves dst as it was.
    if ((packing == OnePer16Bits && channels != 1) || (packing == FourPer40Bits && channels != 4) ||
        (packing == ThreePerWord && channels != 1 && channels != 3 && channels != 4))
        return;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(dst);
    // File channel k (red, green, blue, alpha; grey alone) goes to this position of the
    // alpha, blue, green, red pixel.
    static const int rgba[4] = {3, 2, 1, 0};
    // Grey starts one entry later in the table, so its only sample goes to position 2, green.
    const int* to = channels == 1 ? rgba + 1 : rgba;
    if (packing == ThreePerWord && channels == 3) {
        // The common case: one word per pixel (a span of RGB always starts on a word).
        for (int j = pixels - 1; j >= 0; j--) {
            const uint32_t w = be32(src + size_t(j) * 4);
            uint16_t* px = dst + size_t(j) * 4;
            px[3] = widen(w >> 22 & 0x3FF);
            px[2] = widen(w >> 12 & 0x3FF);
            px[1] = widen(w >> 2 & 0x3FF);
        }
        return;
    }
    uint32_t v[4];
    // With 5-byte pixels, pixel 1 is read from bytes 5 to 9 and written to bytes 8 to 15, clear of
    // pixel 0 in bytes 0 to 4. Going forwards, pixel 0 would overwrite bytes 5 to 7 before they
    // were read.
    for (int j = pixels - 1; j >= 0; j--) {
        if (packing == ThreePerWord) {
            for (int k = 0; k < channels; k++) {
                const uint64_t t = uint64_t(first) + uint64_t(j) * unsigned(channels) + unsigned(k);
                // The position in the word selects a shift of 22, 12 or 2. With first 2 and one
                // channel, pixel 1 has t = 3, the top sample of the second word.
                v[k] = be32(src + t / 3 * 4) >> (22 - 10 * (t % 3)) & 0x3FF;
            }
        } else if (packing == OnePer16Bits) {
            const uint8_t* p = src + size_t(j) * 2;
            v[0] = (uint32_t(p[0]) << 8 | p[1]) >> 6;
        } else {
            const uint8_t* p = src + size_t(j) * 5;
            v[0] = uint32_t(p[0]) << 2 | p[1] >> 6;
            v[1] = uint32_t(p[1] & 0x3F) << 4 | p[2] >> 4;
            v[2] = uint32_t(p[2] & 0x0F) << 6 | p[3] >> 2;
            v[3] = uint32_t(p[3] & 0x03) << 8 | p[4];
        }
        // All samples of the pixel are in v by now, which matters at j = 0, where source and
        // destination start at the same byte.
        uint16_t* px = dst + size_t(j) * 4;
        for (int k = 0; k < channels; k++) px[to[k]] = widen(v[k]);
    }
}
