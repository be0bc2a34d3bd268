// The frame store of the flipbook display: stores, lines, channel views, title and read-out.
#include "ILviewshare.h"

#include "ILimage.h"
#include "XLsymb.h"
#include "ZuCpu.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>
#if defined(__GNUC__) && defined(__x86_64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The vector steps need a compiler with per-function targets, and their shuffles assume the low
// byte of a sample comes first in memory. The macro only makes them available; zuHaveAvx2 still
// decides at run time.
#define IL_AVX2_LINES 1
#include <immintrin.h>
#else
#define IL_AVX2_LINES 0
#endif

namespace {

// The "NAM" header field: three letters and the element width.
const uint32_t kNameField = 0x4E414D01;

// One colour sample as the stored byte, and the low byte kept beside 16-bit samples.
inline uint8_t highByte(uint8_t v) { return v; }
// Cut, not rounded: the remainder is kept in the low store, and readout rebuilds the sample as
// high * 256 + low. Rounding up here would make that sum wrong.
inline uint8_t highByte(uint16_t v) { return uint8_t(v >> 8); }
// Rounds to the nearest byte and clamps, so 0.5 becomes 128. The negated test also sends NaN to 0,
// which a plain f <= 0 would let through to an undefined conversion.
inline uint8_t highByte(float v) {
    float f = v * 255.0f + 0.5f;
    if (!(f > 0.0f)) return 0;
    if (f > 255.0f) return 255;
    return uint8_t(f);
}

// Where byte k of a stored pixel lies in the pixel read as one 32-bit word.
constexpr int byteShift(int k) {
    // On a little-endian machine byte 1 sits at shift 8, on a big-endian one at 16; either way it
    // is second in memory.
    return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 8 * k : 24 - 8 * k;
}

// Four bytes as one stored pixel word, byte 0 first in memory.
inline uint32_t pixelWord(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
    return b0 << byteShift(0) | b1 << byteShift(1) | b2 << byteShift(2) | b3 << byteShift(3);
}

// Where the processor has AVX2, whole lines go 8 pixels at a time: one byte shuffle within
// each 16 bytes puts a pixel's samples in the stored order (for 16 bits, the high bytes of
// two pixels, then their low bytes), and for 16 bits two permutes gather the high bytes of 8
// pixels into one store and the low bytes into another, so that each input byte is read once.
// The pixels done, a multiple of 8.
#if IL_AVX2_LINES
__attribute__((target("avx2"))) int storeAvx2(const uint8_t* in, int width, uint8_t* out) {
    // Reverses each group of four, turning A, B, G, R into R, G, B, A. The shuffle cannot cross
    // the 16-byte halves, so the pattern is given twice.
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    int x = 0;
    // Stops before a partial group, so nothing past the line is read or written. A width of 21
    // returns 16, and storeLine finishes the last 5 pixels.
    for (; x + 8 <= width; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + size_t(x) * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4), _mm256_shuffle_epi8(v, order));
    }
    return x;
}

__attribute__((target("avx2"))) int storeAvx2(const uint16_t* in, int width, uint8_t* out, uint8_t* low) {
    // A 16-bit sample's low byte comes first in memory.
    const __m256i order = _mm256_setr_epi8(7, 5, 3, 1, 15, 13, 11, 9, 6, 4, 2, 0, 14, 12, 10, 8,
                                           7, 5, 3, 1, 15, 13, 11, 9, 6, 4, 2, 0, 14, 12, 10, 8);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i* p = reinterpret_cast<const __m256i*>(in + size_t(x) * 4);
        // Each: the high bytes of pixels 0-1, their low bytes, the high bytes of 2-3, their
        // low bytes; then high 0-1, high 2-3, low 0-1, low 2-3.
        const __m256i a = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(_mm256_loadu_si256(p), order), 0xD8);
        // A register holds four 16-bit pixels, so p + 1 covers pixels 4 to 7 of the group. 0xD8
        // swaps the two middle quarters, which brings the high bytes together in the lower half.
        const __m256i b = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(_mm256_loadu_si256(p + 1), order), 0xD8);
        // 0x20 joins the lower halves of a and b, the high bytes of all 8 pixels; 0x31 below joins
        // the upper halves, their low bytes.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4), _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + size_t(x) * 4), _mm256_permute2x128_si256(a, b, 0x31));
    }
    return x;
}
#endif

// The pixels of a line that the AVX2 steps stored (none without them).
int storeWide(const uint8_t* in, int width, uint8_t* out, uint8_t*) {
#if IL_AVX2_LINES
    if (zuHaveAvx2()) return storeAvx2(in, width, out);
#endif
    (void)in, (void)width, (void)out;
    return 0;
}
int storeWide(const uint16_t* in, int width, uint8_t* out, uint8_t* low) {
#if IL_AVX2_LINES
    // The 16-bit step writes both outputs without testing them, so a line with no low store takes
    // the scalar loop instead.
    if (zuHaveAvx2() && low) return storeAvx2(in, width, out, low);
#endif
    (void)in, (void)width, (void)out, (void)low;
    return 0;
}
int storeWide(const float*, int, uint8_t*, uint8_t*) {
    return 0;
}

// One line from the native order alpha, blue, green, red to R, G, B, A (R, G, B packed);
// the low bytes of 16-bit samples go to low as R, G, B, A, in the same pass. Whole pixels
// are written as words, so the loops carry no per-byte stores.
template <class T>
void storeLine(const T* in, int width, uint8_t* out, uint8_t* low, bool packed) {
    // Three-byte pixels cannot be written as 4-byte words without touching the next pixel, hence
    // the single byte stores. Alpha and the low bytes are not kept in this form.
    if (packed) {
        for (int x = 0; x < width; x++) {
            const T* p = in + size_t(x) * 4;
            uint8_t* o = out + size_t(x) * 3;
            o[0] = highByte(p[3]);
            o[1] = highByte(p[2]);
            o[2] = highByte(p[1]);
        }
        return;
    }
    // Starts where the vector steps ended, at 0 when none ran, so one loop serves both as the
    // remainder and as the full fallback.
    for (int x = storeWide(in, width, out, low); x < width; x++) {
        const T* p = in + size_t(x) * 4;
        const uint32_t v = pixelWord(highByte(p[3]), highByte(p[2]), highByte(p[1]), highByte(p[0]));
        // memcpy because out is a byte pointer with no promised alignment for a 32-bit store.
        std::memcpy(out + size_t(x) * 4, &v, 4);
        if (sizeof(T) == 2 && low) {
            const uint32_t l = pixelWord(uint32_t(p[3]) & 255, uint32_t(p[2]) & 255, uint32_t(p[1]) & 255,
                                         uint32_t(p[0]) & 255);
            std::memcpy(low + size_t(x) * 4, &l, 4);
        }
    }
}

// Calls fn with a null pointer of the sample type of `bytes`.
template <class Fn>
void withSampleType(int bytes, Fn fn) {
    // The pointer only carries its type to the generic fn and must not be dereferenced. Any size
    // other than 1 or 2 is treated as float.
    if (bytes == 1) fn(static_cast<const uint8_t*>(nullptr));
    else if (bytes == 2) fn(static_cast<const uint16_t*>(nullptr));
    else fn(static_cast<const float*>(nullptr));
}

} // namespace

std::string ilImageName(const ILfield* fields) {
    uint32_t size = 0;
    void* data = nullptr;
    if (!fields || fields->get(kNameField, &size, &data) != 0 || !data) return std::string();
    std::string text(static_cast<const char*>(data), size);
    // The field's size may reach past the text, so it is cut at the first zero byte. With no zero
    // byte, find gives npos and the whole text stays.
    text = text.substr(0, text.find('\0'));
    size_t cut = text.rfind('/');
    if (cut == std::string::npos) cut = text.rfind('\\');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// ---------------------------------------------------------------------------------------
// ILstore

void ILstore::init(int w, int h, int b, float t, int, int hascompare, const ILroi* d, int keep) {
    // A null region leaves the one from the previous frame in place.
    if (d) dod = *d;
    time = t;
    alt.clear();
    altmode = 5;
    // With altdone at -1, takeline makes no grey lines until setalt asks for a view again, so grey
    // words of the old frame are not taken for the new one's.
    altdone = -1;
    if (w == width && h == height && b == bytes && !colour.empty()) {
        // With keep set, the old pixels stay visible and the new lines replace them from row 0 on,
        // instead of the image going black first.
        if (!keep) {
            std::fill(colour.begin(), colour.end(), uint8_t(0));
            std::fill(compare.begin(), compare.end(), uint8_t(0));
            std::fill(low.begin(), low.end(), uint8_t(0));
            std::fill(depth.begin(), depth.end(), 0.0f);
        }
        if (hascompare && compare.empty()) compare.assign(size_t(w) * size_t(h) * 4, 0);
    } else {
        width = w;
        height = h;
        bytes = b;
        // Packed rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets
        // 16. Rows must therefore be reached through stride, not through width * 3.
        stride = packed ? ((3 * w + 3) & ~3) : 4 * w;
        colour.assign(size_t(stride) * size_t(h), 0);
        compare.assign(hascompare ? size_t(w) * size_t(h) * 4 : 0, 0);
        low.assign(b == 2 ? size_t(w) * size_t(h) * 4 : 0, 0);
        // Depth memory is made by takeline when the first depth line comes, so frames without
        // depth take none.
        depth.clear();
    }
    // Setting stored back to 0 is what lets takeline accept lines for this store again.
    stored = drawn = 0;
    changed = 1;
}

void ILstore::greyline(int y, int mode) {
    // init drops these words, so they are made on first use; a frame never seen in a channel view
    // costs no memory for one.
    if (alt.size() != size_t(width) * size_t(height)) alt.assign(size_t(width) * size_t(height), 0);
    const uint8_t* in = colour.data() + size_t(y) * size_t(stride);
    uint32_t* out = alt.data() + size_t(y) * size_t(width);
    const int step = packed ? 3 : 4;
    for (int x = 0; x < width; x++, in += step) {
        uint32_t v;
        switch (mode) {
        case 0: v = in[1]; break;
        case 1: v = in[2]; break;
        case 2: v = packed ? 0 : in[3]; break;
        case 3: v = in[0]; break;
        // The weights add up to 256, so the shift by 8 keeps the full range: white gives 255 * 256
        // >> 8 = 255.
        default: v = (77u * in[0] + 151u * in[1] + 28u * in[2]) >> 8; break;
        }
        // 65793 is 0x010101, which copies the value into the three low bytes: 0x80 becomes
        // 0x808080. The top byte stays 0.
        out[x] = v * 65793u;
    }
}

// ---------------------------------------------------------------------------------------
// The clock

int64_t ILviewclock::now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void ILviewclock::sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 0));
}

namespace {
ILviewclock monotonicClock;
}

// A plain pointer to a static object, shared by all displays and not owned by them, so a
// replacement has to outlive its use.
ILviewclock* ILviewshare::clock = &monotonicClock;

// ---------------------------------------------------------------------------------------
// ILviewshare

ILviewshare::ILviewshare() {
    float* l = XLsymb::globalscope()->ptr_f("DisplayLatency", 0, nullptr);
    // Rounds to whole milliseconds. A missing value, or one that rounds to 0 or less, gives the
    // default of 300.
    const int v = l ? int(std::floor(*l + 0.5f)) : 0;
    latency = v > 0 ? v : 300;
}

ILviewshare::~ILviewshare() {
    // The display owns the stores in this list. filling, shown and scrubstore point into it and
    // are not deleted separately.
    for (ILstore* s : stores) delete s;
}

int ILviewshare::settime(float t, int w, int h, int b, int hascompare, const ILroi* dod,
                         const char* name, const char* cname) {
    // Held over the search, the growth of the list and the reset of the store, so that code taking
    // linelock does not meet a store half prepared.
    linelock.lock();
    ILstore* store = nullptr;
    if (monitor && !stores.empty()) {
        store = stores.front();
        store->time = t;
    } else {
        // Times are compared exactly, so rendering a frame again at the same time refills its
        // store rather than adding a second one.
        for (ILstore* s : stores)
            if (s->time == t) {
                store = s;
                break;
            }
    }
    if (!store) {
        store = new ILstore;
        store->name = name ? name : "";
        store->comparename = cname ? cname : "";
        store->time = t;
        // Packing drops alpha and the low bytes, so it is chosen only when alpha is unwanted,
        // samples are 8 bits and there is no compare image.
        store->packed = noalpha && b == 1 && !hascompare ? 1 : 0;
        stores.push_back(store);
    }
    store->init(w, h, b, t, 0, hascompare, dod, monitor);
    filling = store;
    time = t;
    // The first frame is shown at once; later ones leave the shown store alone.
    if (!shown) shown = store;
    linelock.unlock();
    return 0;
}

int ILviewshare::addline(const void* colourline, const void* compareline, const float* depthline) {
    // Under the display lock: a paused display holds it, and so holds the renderer here.
    lock();
    const int rc = takeline(colourline, compareline, depthline);
    unlock();
    return rc;
}

int ILviewshare::takeline(const void* colourline, const void* compareline, const float* depthline) {
    ILstore* s = filling;
    // Besides refusing lines nobody can see, this keeps y below height, on which every row offset
    // below depends.
    if (!window || !s || s->stored >= s->height) return -1;
    const int y = s->stored;
    const size_t w = size_t(s->width);
    if (depthline) {
        // Made on the first depth line and zero filled, so rows that arrive without depth read as
        // 0.
        if (s->depth.size() != w * size_t(s->height)) s->depth.assign(w * size_t(s->height), 0.0f);
        float* out = s->depth.data() + size_t(y) * w;
        for (size_t x = 0; x < w; x++) {
            out[x] = depthline[x];
            s->zmin = std::min(s->zmin, depthline[x]);
            s->zmax = std::max(s->zmax, depthline[x]);
        }
    }
    if (colourline) {
        uint8_t* out = s->colour.data() + size_t(y) * size_t(s->stride);
        uint8_t* low = s->low.empty() ? nullptr : s->low.data() + size_t(y) * w * 4;
        withSampleType(s->bytes, [&](auto type) {
            using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
            storeLine(static_cast<const T*>(colourline), s->width, out, low, s->packed != 0);
        });
    }
    if (compareline && !s->compare.empty())
        storeLine(static_cast<const uint8_t*>(compareline), s->width,
                  s->compare.data() + size_t(y) * w * 4, nullptr, false);
    // Once a channel view has been computed, each new line extends it. This must follow the colour
    // store, because greyline reads the stored bytes.
    if (s->altdone != -1) {
        linelock.lock();
        s->greyline(y, s->altdone);
        linelock.unlock();
    }
    // Counted last, so every row below stored has its data in place. The final line also marks the
    // store as changed.
    if (++s->stored == s->height) s->changed = 1;
    return 0;
}

void ILviewshare::setdisplay(float t) {
    ILstore* found = nullptr;
    for (ILstore* s : stores)
        if (s->time == t) {
            found = s;
            break;
        }
    // When no store has this time, shown becomes null instead of staying on the old frame, so code
    // that uses it has to test it.
    shown = found;
    if (!found || found->colour.empty()) std::fputs("ds = 0\n", stderr);
}

void ILviewshare::setalt(int mode, int lock) {
    // Remembered for the display even when the shown store cannot follow, as when there is none or
    // it is packed.
    altmode = mode;
    ILstore* s = shown;
    if (!s || s->altmode == mode || s->packed) return;
    s->altmode = mode;
    // Mode 5 only switches the view off. The grey words and altdone stay, and takeline keeps them
    // current, so going back to the same channel needs no new pass.
    if (mode != 5 && s->altdone != mode) {
        if (lock) linelock.lock();
        for (int y = 0; y < s->stored; y++) s->greyline(y, mode);
        s->altdone = mode;
        if (lock) linelock.unlock();
    }
}

float ILviewshare::zoomof(int level) {
    // Level 3 gives 3, level 1 gives 1, level 0 gives 1/2 and level -2 gives 1/4, so neighbouring
    // levels meet without a gap at 1.
    return level >= 1 ? float(level) : 1.0f / float(2 - level);
}

void ILviewshare::setzoomlevel(int level) {
    // Only the upper end is limited; lower levels keep shrinking the image.
    zoomlevel = std::min(level, 16);
    zoom = zoomof(zoomlevel);
}

void ILviewshare::makename() {
    char buf[512];
    const ILstore* s = shown;
    if (!s) return;
    // The same rule as zoomof, written as a ratio: level 0 shows as 1:2.
    const int num = zoomlevel >= 1 ? zoomlevel : 1, den = zoomlevel >= 1 ? 1 : 2 - zoomlevel;
    if (s->stored >= s->height) {
        std::snprintf(buf, sizeof buf, "%s  %dx%d - %04d %d:%d", basename.c_str(), s->width,
                      s->height, int(s->time), num, den);
        title = buf;
        if (direction != 0 && !paused) {
            std::snprintf(buf, sizeof buf, "  %.1f:%d%s", double(measured), fps, dropmode ? "T" : "");
            title += buf;
            // The share of due frames that were not shown: 20 shown of 24 due is 83%, so the title
            // says 17%. The test of dueframes keeps the division from a zero.
            if (shownframes != dueframes && dueframes) {
                std::snprintf(buf, sizeof buf, "  Drop %d%%",
                              100 - int(std::lround(double(shownframes) * 100.0 / double(dueframes))));
                title += buf;
            } else if (instep > fps / 2) {
                title += "  Locked";
            }
        }
    } else {
        std::snprintf(buf, sizeof buf, "%s  %dx%d - %04d %d:%d - %s%d%%", basename.c_str(), s->width,
                      s->height, int(s->time), num, den, "", s->height ? s->stored * 100 / s->height : 0);
        title = buf;
    }
    if (paused) title += " - paused";
    if (!s->name.empty()) {
        title += " - " + s->name;
        if (!s->comparename.empty()) title += " <-> " + s->comparename;
    }
}

void ILviewshare::pickpixel(int& x, int& y, int winw, int winh) const {
    const ILstore* s = shown;
    const int w = s ? s->width : 0, h = s ? s->height : 0;
    // Undoes the placement about the window's centre. For a 100 pixel wide image at zoom 2, no pan
    // and a 400 pixel window, position 200 gives (200 - 200 + 100) / 2 = 50.
    x = int(float(x - winw / 2 - int(std::trunc(zoom * float(panx - w / 2)))) / zoom);
    y = int(float(y - winh / 2 - int(std::trunc(zoom * float(pany - h / 2)))) / zoom);
    // Positions outside the image give its nearest edge pixel. With nothing shown the result is 0,
    // 0, which is not a pixel to read.
    x = std::max(0, std::min(x, w - 1));
    y = std::max(0, std::min(y, h - 1));
}

std::string ILviewshare::readout(int x, int y, int winw, int winh) const {
    const ILstore* s = shown;
    if (!s || s->colour.empty()) return std::string();
    // Turns the window position into a pixel inside the image, so the offsets below stay within
    // the stores.
    pickpixel(x, y, winw, winh);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s   %04d:%04d", basename.c_str(), x, y);
    std::string text = buf;
    const uint8_t* p = s->colour.data() + size_t(y) * size_t(s->stride) + size_t(x) * (s->packed ? 3 : 4);
    int v[4] = {p[0], p[1], p[2], s->packed ? 0 : p[3]};
    const bool wide = s->bytes == 2 && !s->low.empty();
    if (wide) {
        const uint8_t* l = s->low.data() + (size_t(y) * size_t(s->width) + size_t(x)) * 4;
        // Joins the two stored halves: 0x12 and 0x34 give 0x1234, the original 16-bit sample.
        for (int c = 0; c < 4; c++) v[c] = v[c] * 256 + l[c];
    }
    switch (infomode) {
    case 2:
        std::snprintf(buf, sizeof buf, wide ? "   R:%04X  G:%04X  B:%04X  A:%04X" : "   R:%02X  G:%02X  B:%02X  A:%02X",
                      v[0], v[1], v[2], v[3]);
        break;
    case 1:
        std::snprintf(buf, sizeof buf, wide ? "   R:%05d  G:%05d  B:%05d  A:%05d" : "   R:%03d  G:%03d  B:%03d  A:%03d",
                      v[0], v[1], v[2], v[3]);
        break;
    default: {
        // Divides by the largest sample value, so full intensity reads 1 at either depth.
        const double d = wide ? 65535.0 : 255.0;
        std::snprintf(buf, sizeof buf, wide ? "   R:%5.4f  G:%5.4f  B:%5.4f  A:%5.4f" : "   R:%4.3f  G:%4.3f  B:%4.3f  A:%4.3f",
                      v[0] / d, v[1] / d, v[2] / d, v[3] / d);
        break;
    }
    }
    text += buf;
    if (!s->depth.empty()) {
        std::snprintf(buf, sizeof buf, "  Z:%g", double(s->depth[size_t(y) * size_t(s->width) + size_t(x)]));
        text += buf;
    }
    return text;
}

// ---------------------------------------------------------------------------------------
// Playback

void ILviewshare::init_sequence_timer() {
    shownframes = dueframes = dropped = instep = 0;
    saveddrops = saveddue = 0;
    // Starts at the nominal rate so that the title has a sensible figure before anything is
    // measured.
    measured = float(fps);
    start = savedstart = clock->now();
}

int ILviewshare::get_sequence_steps() {
    // Also keeps an fps of 0 out of the divisions below.
    if (direction == 0 || paused || fps < 1) return 1;
    shownframes++;
    dueframes++;
    // Counted from the start rather than from the last step, so rounding does not add up: at 24
    // fps the first frame is due after 41 ms and the 24th after 1000.
    const int64_t due = start + int64_t(dueframes) * 1000 / fps;
    int64_t now = clock->now();
    if (now < due) {
        // More than 20 ms early: the counts are taken back and 0 is returned, so the caller stays
        // free for other work and asks again.
        if (due - now > 20) {
            shownframes--;
            dueframes--;
            return 0;
        }
        // Close enough: sleep until it is due, a look at a time.
        while ((now = clock->now()) < due) clock->sleep(int(due - now));
        instep++;
        return 1;
    }
    // Whole frames of lateness: 130 ms at 24 fps is 3, so 4 steps are returned. With dropmode off
    // it is 0 and playback runs late instead of skipping.
    const int skip = dropmode ? int((now - due) * fps / 1000) : 0;
    dropped += skip;
    dueframes += skip;
    if (instep > fps / 2)
        init_sequence_timer();
    else
        instep = 0;
    if (shownframes >= 2 * fps) {
        start = savedstart;
        shownframes -= fps;
        dueframes -= saveddue;
        dropped -= saveddrops;
    } else if (shownframes == fps) {
        savedstart = now;
        saveddue = dueframes;
        saveddrops = dropped;
    }
    // The timer may have been restarted just above in the same millisecond, which would make the
    // elapsed time 0.
    if (now != start) {
        // Due frames over elapsed time: 48 frames in 2000 ms is 24. A rate that differs from fps
        // when rounded to a tenth clears instep.
        measured = float(double(dueframes) * 1000.0 / double(now - start));
        if (std::lround(measured * 10.0f) != int64_t(fps) * 10) instep = 0;
    }
    return skip + 1;
}

bool ILviewshare::nextstore(int n) {
    return move(n, 1);
}

bool ILviewshare::prevstore(int n) {
    return move(n, -1);
}

bool ILviewshare::move(int n, int sense) {
    if (stores.empty()) return false;
    // A paused display already holds the lock, so it is taken and given back only when not paused.
    if (!paused) lock();
    const bool timed = n == -1;
    ILstore* before = shown;
    if (timed)
        n = get_sequence_steps();
    else if (scrubstore)
        shown = scrubstore;
    auto at = std::find(stores.begin(), stores.end(), shown);
    // A shown store that is null or not in the list counts as the first one.
    long i = at == stores.end() ? 0 : long(at - stores.begin());
    const long last = long(stores.size()) - 1;
    for (int k = 0; k < n; k++) {
        if ((sense > 0 && i == last) || (sense < 0 && i == 0)) {
            if (!timed) break;
            if (endmode == 1) {
                direction = 0;
                break;
            }
            // Reverses both this loop and direction, so later timed steps go the same way. The end
            // frame is not repeated: from 2 of 0 to 2 the next is 1. A single store has nowhere to
            // go, hence the break.
            if (endmode == 2) {
                sense = -sense;
                direction = -direction;
                if (last == 0) break;
            } else {
                // One place outside the list, so the step below lands on the other end: going
                // forward from the last, -1 becomes 0.
                i = sense > 0 ? -1 : last + 1; // wraps round
            }
        }
        i += sense;
    }
    // The shown store changes, not `showntime`: that is the time the display last followed
    // the renderer to, and a stopped display follows it again only when a new frame comes.
    shown = stores[size_t(i)];
    if (!paused) unlock();
    return shown != before;
}
