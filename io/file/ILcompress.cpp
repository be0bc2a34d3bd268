// The tile compressors (see ILcompress.h) and their registry.
//
// QRL and QR4 share one row coder for runs of whole pixels of P bytes; QRL uses it for the
// colour part and for alpha, QR4 for whole pixels. Fallbacks are paired on both sides: a case
// that QRL cannot take (samples wider than a byte, fewer than three selected channels, other
// than three or four channels) goes to RLE in the coder and in the decoder alike, and a tile
// whose coded form would reach the plain length is stored plain, which every decoder hands
// to Pack.
#include "ILcompress.h"

#include "FLreorder.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Recursive: find copies a prototype under the lock, and the copy's constructor looks at the
// registry too.
std::recursive_mutex& registryLock() {
    static std::recursive_mutex m;
    return m;
}
ILcompressor*& registryHead() {
    static ILcompressor* head = nullptr;
    return head;
}

int stridePixels(int stride, int w) { return stride > 0 ? stride : w; }

// Reverses the bytes of every sample of `count` samples of `bytes` bytes.
void swapSamples(uint8_t* p, long count, int bytes) {
    if (bytes == 2)
        FLa2a16(p, int(count));
    else if (bytes == 4)
        FLa2a32(p, int(count));
}

} // namespace

ILcompressor::ILcompressor(int id)
    : m_id(id), m_channels(1), m_mask(1), m_bytes(1), m_selected(1), m_next(nullptr), m_registered(false) {
    std::lock_guard<std::recursive_mutex> g(registryLock());
    ILcompressor** p = &registryHead();
    for (; *p; p = &(*p)->m_next)
        if ((*p)->m_id == id) return;
    *p = this;
    m_registered = true;
}

ILcompressor::~ILcompressor() {
    if (!m_registered) return;
    std::lock_guard<std::recursive_mutex> g(registryLock());
    for (ILcompressor** p = &registryHead(); *p; p = &(*p)->m_next)
        if (*p == this) {
            *p = m_next;
            break;
        }
}

ILcompressor* ILcompressor::find(int id) {
    std::lock_guard<std::recursive_mutex> g(registryLock());
    for (ILcompressor* c = registryHead(); c; c = c->m_next)
        if (c->m_id == id) return c->dup();
    return nullptr;
}

void ILcompressor::init(int channels, unsigned mask, int bytes) {
    m_channels = channels;
    m_mask = mask;
    m_bytes = bytes;
    m_selected = 0;
    for (int i = 0; i < channels; i++)
        if (selects(i)) m_selected++;
}

ILcompressor* ILcompressor::fallback(ILcompressor*& slot, int id) {
    if (slot && slot->m_id != id) {
        delete slot;
        slot = nullptr;
    }
    if (!slot) slot = find(id);
    if (slot) slot->init(m_channels, m_mask, m_bytes);
    return slot;
}

namespace {

bool validBytes(int b) { return b == 1 || b == 2 || b == 4; }

// ---------------------------------------------------------------- Pack

class ilpack : public ILcompressor {
public:
    ilpack() : ILcompressor(0) {}
    const char* name() const override { return "Pack"; }
    ILcompressor* dup() const override { return new ilpack(); }

    int deflate(void* out, const void* in, int w, int h, int stride, int) override {
        if (!validBytes(m_bytes)) return -1;
        const long pixel = long(m_channels) * m_bytes;
        const long rowIn = stridePixels(stride, w) * pixel;
        uint8_t* o = static_cast<uint8_t*>(out);
        const uint8_t* src = static_cast<const uint8_t*>(in);
        bool all = m_selected == m_channels;
        for (int y = 0; y < h; y++, src += rowIn) {
            if (all) {
                std::memcpy(o, src, size_t(w * pixel));
                o += w * pixel;
                continue;
            }
            for (int x = 0; x < w; x++)
                for (int c = 0; c < m_channels; c++)
                    if (selects(c)) {
                        std::memcpy(o, src + x * pixel + c * m_bytes, size_t(m_bytes));
                        o += m_bytes;
                    }
        }
        long n = plainSize(w, h);
        swapSamples(static_cast<uint8_t*>(out), n / m_bytes, m_bytes);
        return int(n);
    }

    int inflate(void* out, const void* in, int insize, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes) || insize != plainSize(w, h)) return -1;
        const long pixel = long(m_channels) * m_bytes;
        const long rowOut = stridePixels(stride, w) * pixel;
        uint8_t* dst = static_cast<uint8_t*>(out);
        const uint8_t* i = static_cast<const uint8_t*>(in);
        bool all = m_selected == m_channels;
        for (int y = 0; y < h; y++, dst += rowOut) {
            if (all) {
                std::memcpy(dst, i, size_t(w * pixel));
                i += w * pixel;
                if (!flag) swapSamples(dst, long(w) * m_channels, m_bytes);
                continue;
            }
            for (int x = 0; x < w; x++)
                for (int c = 0; c < m_channels; c++)
                    if (selects(c)) {
                        uint8_t* s = dst + x * pixel + c * m_bytes;
                        std::memcpy(s, i, size_t(m_bytes));
                        if (!flag) swapSamples(s, 1, m_bytes);
                        i += m_bytes;
                    }
        }
        return int(long(w) * h * pixel);
    }
};

// ---------------------------------------------------------------- RLE

// Run-length coder of one plane of bytes, with a countdown budget: false once a packet would
// bring the budget below 1.
class PlaneCoder {
public:
    PlaneCoder(uint8_t* out, long budget) : m_out(out), m_budget(budget) {}

    void begin(uint8_t first) {
        m_count = 0;
        m_repeat = false;
        m_runStart = 0;
        m_prev = uint8_t(~first);
    }

    bool put(uint8_t x) {
        if (!m_repeat) {
            if (m_count == 128) {
                if (!literal(m_count)) return false;
                start(x);
            } else if (x == m_prev) {
                if (m_runStart == 0) {
                    m_repeat = true;
                    m_packet[m_count++] = x;
                } else if (m_count - m_runStart == 2) {
                    if (!literal(m_runStart)) return false;
                    m_repeat = true;
                    m_count = 3;
                } else {
                    m_packet[m_count++] = x;
                }
            } else {
                m_runStart = m_count;
                m_packet[m_count++] = x;
            }
        } else if (x == m_prev && m_count < 128) {
            m_count++;
        } else {
            if (!repeat()) return false;
            start(x);
        }
        m_prev = x;
        return true;
    }

    // n samples of x: the packets that n calls of put(x) would give, a repeat packet's
    // samples counted at once.
    bool putRun(uint8_t x, long n) {
        while (n > 0) {
            if (m_repeat && x == m_prev && m_count < 128) {
                const long take = n < 128 - m_count ? n : 128 - m_count;
                m_count += int(take);
                n -= take;
                continue;
            }
            if (!put(x)) return false;
            n--;
        }
        return true;
    }

    bool end() {
        if (m_count == 0) return true;
        return m_repeat ? repeat() : literal(m_count);
    }

    long written() const { return long(m_out - m_base); }
    void setBase(uint8_t* b) { m_base = b; }

private:
    void start(uint8_t x) {
        m_packet[0] = x;
        m_count = 1;
        m_runStart = 0;
        m_repeat = false;
    }
    bool spend(long n) {
        m_budget -= n;
        return m_budget >= 1;
    }
    bool literal(int n) {
        if (!spend(1 + n)) return false;
        *m_out++ = uint8_t(n - 1);
        std::memcpy(m_out, m_packet, size_t(n));
        m_out += n;
        return true;
    }
    bool repeat() {
        if (!spend(2)) return false;
        *m_out++ = uint8_t(m_count + 127);
        *m_out++ = m_prev;
        return true;
    }

    uint8_t* m_out;
    uint8_t* m_base = nullptr;
    long m_budget;
    uint8_t m_packet[128];
    int m_count = 0;
    bool m_repeat = false;
    int m_runStart = 0;
    uint8_t m_prev = 0;
};

// Writes the samples of one byte plane in order: every `pixel`-th byte along a row of w,
// rows `row` bytes apart. A packet's samples go out a row's span at a time.
class PlaneWriter {
public:
    PlaneWriter(uint8_t* base, long pixel, long row, int w) : m_base(base), m_p(base), m_pixel(pixel), m_row(row), m_w(w) {}

    // n samples: from `in` in order, or `*in` n times when Repeat.
    template <bool Repeat>
    void put(const uint8_t* in, long n) {
        while (n > 0) {
            const long k = n < m_w - m_x ? n : m_w - m_x;
            uint8_t* p = m_p;
            if (Repeat) {
                const uint8_t v = *in;
                for (long j = 0; j < k; j++, p += m_pixel) *p = v;
            } else {
                for (long j = 0; j < k; j++, p += m_pixel) *p = in[j];
                in += k;
            }
            n -= k;
            m_x += k;
            if (m_x == m_w) {
                m_x = 0;
                m_base += m_row;
                m_p = m_base;
            } else {
                m_p = p;
            }
        }
    }

private:
    uint8_t* m_base;
    uint8_t* m_p;
    long m_pixel, m_row, m_w, m_x = 0;
};

// Whole pixels of 4 or 8 bytes from as many byte planes (plane k holds byte k of every
// pixel, `count` apart): row y of w pixels goes to dst + y x row. With SSE2, 16 pixels a
// step by byte, word and double-word unpacks.
template <int P>
void interleavePlanes(uint8_t* dst, const uint8_t* planes, long count, int w, int h, long row) {
    for (int y = 0; y < h; y++) {
        const uint8_t* in = planes + long(y) * w;
        uint8_t* out = dst + y * row;
        int x = 0;
#ifdef __SSE2__
        auto at = [&](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k * count + x)); };
        auto put = [&](int k, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out + long(x) * P + 16 * k), v); };
        for (; x + 16 <= w; x += 16) {
            const __m128i p0 = at(0), p1 = at(1), p2 = at(2), p3 = at(3);
            const __m128i a0 = _mm_unpacklo_epi8(p0, p1), a1 = _mm_unpackhi_epi8(p0, p1);
            const __m128i b0 = _mm_unpacklo_epi8(p2, p3), b1 = _mm_unpackhi_epi8(p2, p3);
            // Bytes 0-3 of pixels 0-3, 4-7, 8-11 and 12-15.
            const __m128i q[4] = {_mm_unpacklo_epi16(a0, b0), _mm_unpackhi_epi16(a0, b0),
                                  _mm_unpacklo_epi16(a1, b1), _mm_unpackhi_epi16(a1, b1)};
            if (P == 4) {
                for (int k = 0; k < 4; k++) put(k, q[k]);
                continue;
            }
            const __m128i p4 = at(4), p5 = at(5), p6 = at(6), p7 = at(7);
            const __m128i c0 = _mm_unpacklo_epi8(p4, p5), c1 = _mm_unpackhi_epi8(p4, p5);
            const __m128i d0 = _mm_unpacklo_epi8(p6, p7), d1 = _mm_unpackhi_epi8(p6, p7);
            const __m128i r[4] = {_mm_unpacklo_epi16(c0, d0), _mm_unpackhi_epi16(c0, d0),
                                  _mm_unpacklo_epi16(c1, d1), _mm_unpackhi_epi16(c1, d1)};
            for (int k = 0; k < 4; k++) {
                put(2 * k, _mm_unpacklo_epi32(q[k], r[k]));
                put(2 * k + 1, _mm_unpackhi_epi32(q[k], r[k]));
            }
        }
#endif
        for (; x < w; x++)
            for (int k = 0; k < P; k++) out[long(x) * P + k] = in[k * count + x];
    }
}

class ilrle : public ILcompressor {
public:
    ilrle() : ILcompressor(1) {}
    ~ilrle() override { delete m_pack; }
    const char* name() const override { return "RLE"; }
    ILcompressor* dup() const override { return new ilrle(); }

    int deflate(void* out, const void* in, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes)) return -1;
        const long pixel = long(m_channels) * m_bytes;
        const long row = stridePixels(stride, w) * pixel;
        const uint8_t* src = static_cast<const uint8_t*>(in);
        PlaneCoder coder(static_cast<uint8_t*>(out), plainSize(w, h));
        coder.setBase(static_cast<uint8_t*>(out));
        bool ok = w > 0 && h > 0;
        // Rows of one pixel repeated (flat areas, the black rows of a short file) are found
        // once for every plane and coded as runs, not sample by sample.
        m_flatRows.assign(size_t(ok ? h : 0), 0);
        for (int y = 0; y < int(m_flatRows.size()); y++) {
            const uint8_t* r = src + y * row;
            m_flatRows[size_t(y)] = std::memcmp(r, r + pixel, size_t((w - 1) * pixel)) == 0;
        }
        for (int b = m_bytes - 1; ok && b >= 0; b--)
            for (int c = 0; ok && c < m_channels; c++) {
                if (!selects(c)) continue;
                const uint8_t* base = src + c * m_bytes + b;
                coder.begin(base[0]);
                for (int y = 0; ok && y < h; y++) {
                    const uint8_t* p = base + y * row;
                    if (m_flatRows[size_t(y)]) {
                        ok = coder.putRun(*p, w);
                        continue;
                    }
                    for (int x = 0; x < w; x++, p += pixel)
                        if (!coder.put(*p)) {
                            ok = false;
                            break;
                        }
                }
                ok = ok && coder.end();
            }
        if (ok) return int(coder.written());
        ILcompressor* pack = fallback(m_pack, 0);
        return pack ? pack->deflate(out, in, w, h, stride, flag) : -1;
    }

    int inflate(void* out, const void* in, int insize, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes)) return -1;
        if (insize == plainSize(w, h)) {
            ILcompressor* pack = fallback(m_pack, 0);
            return pack ? pack->inflate(out, in, insize, w, h, stride, flag) : -1;
        }
        if (insize < 0 || w <= 0 || h <= 0) return -1;
        const long pixel = long(m_channels) * m_bytes;
        const long row = stridePixels(stride, w) * pixel;
        const uint8_t* i = static_cast<const uint8_t*>(in);
        const uint8_t* end = i + insize;
        uint8_t* dst = static_cast<uint8_t*>(out);
        if ((pixel == 4 || pixel == 8) && m_selected == m_channels)
            return inflatePlanes(dst, i, end, w, h, row, pixel);
        for (int b = m_bytes - 1; b >= 0; b--)
            for (int c = 0; c < m_channels; c++) {
                if (!selects(c)) continue;
                PlaneWriter plane(dst + c * m_bytes + b, pixel, row, w);
                long missing = long(w) * h;
                while (missing > 0) {
                    if (i >= end) return -1;
                    int ctl = *i++;
                    if (ctl < 128) {
                        long n = ctl + 1;
                        if (end - i < n) return -1;
                        long take = n < missing ? n : missing;
                        plane.put<false>(i, take);
                        i += n;
                        missing -= take;
                    } else {
                        if (i >= end) return -1;
                        const uint8_t* v = i++;
                        long n = ctl - 127;
                        long take = n < missing ? n : missing;
                        plane.put<true>(v, take);
                        missing -= take;
                    }
                }
            }
        return int(long(w) * h * pixel);
    }

private:
    // Whole pixels of 4 or 8 bytes, every channel stored (8-bit and 16-bit colour with
    // alpha): each byte plane is decoded into contiguous bytes first (runs and literals as
    // single fills and copies), then the planes are interleaved into the pixels at once. A
    // payload that ends early or runs past its plane leaves what the plane-by-plane writer
    // would: the planes decoded before, and the samples of the broken one up to the break.
    int inflatePlanes(uint8_t* dst, const uint8_t* i, const uint8_t* end, int w, int h, long row, long pixel) {
        const long count = long(w) * h;
        m_planes.resize(size_t(count * pixel));
        uint8_t* planes = m_planes.data();
        int done = 0; // planes decoded, in the stream's order
        long x = 0;   // samples of the plane being decoded
        for (; done < pixel; done++) {
            uint8_t* plane = planes + planeOffset(done) * count;
            for (x = 0; x < count;) {
                if (i >= end) return brokenPlanes(dst, done, x, count, w, row, pixel);
                const int ctl = *i++;
                const long n = ctl < 128 ? ctl + 1 : ctl - 127;
                if (ctl < 128 ? end - i < n : i >= end) return brokenPlanes(dst, done, x, count, w, row, pixel);
                const long take = n < count - x ? n : count - x;
                if (ctl < 128) {
                    std::memcpy(plane + x, i, size_t(take));
                    i += n;
                } else {
                    std::memset(plane + x, *i++, size_t(take));
                }
                x += take;
            }
        }
        if (pixel == 4)
            interleavePlanes<4>(dst, planes, count, w, h, row);
        else
            interleavePlanes<8>(dst, planes, count, w, h, row);
        return int(count * pixel);
    }

    // Where the stream's plane k lies in a pixel: the planes run from the high byte of every
    // channel down to the low byte, channel by channel.
    long planeOffset(int k) const { return (k % m_channels) * m_bytes + m_bytes - 1 - k / m_channels; }

    // The planes decoded before a break, and `samples` of the broken one, written into their
    // pixels; -1.
    int brokenPlanes(uint8_t* dst, int done, long samples, long count, int w, long row, long pixel) {
        for (int k = 0; k <= done && k < pixel; k++) {
            const long off = planeOffset(k);
            const uint8_t* plane = m_planes.data() + off * count;
            const long n = k < done ? count : samples;
            for (long s = 0; s < n; s++) dst[(s / w) * row + (s % w) * pixel + off] = plane[s];
        }
        return -1;
    }

    ILcompressor* m_pack = nullptr;
    std::vector<uint8_t> m_planes;   // the byte planes of the tile being decoded
    std::vector<uint8_t> m_flatRows; // per row of the tile being coded: one pixel repeated
};

// ---------------------------------------------------------------- QRL and QR4

// Codes rows of whole pixels of P bytes found at `offset` within pixels of `pixel` bytes:
// repeat packets (count - 1 + 128, one pixel) and literal packets (count - 1, the pixels),
// at most 128 pixels each. Returns false when the budget runs out.
template <int P>
bool codeRows(uint8_t*& o, long& budget, const uint8_t* src, int w, int h, long rowBytes, int pixel, int offset) {
    auto at = [&](const uint8_t* row, int x) { return row + long(x) * pixel + offset; };
    auto same = [&](const uint8_t* row, int a, int b) { return std::memcmp(at(row, a), at(row, b), P) == 0; };
    auto spend = [&](long n) {
        budget -= n;
        return budget >= 1;
    };
    for (int y = 0; y < h; y++) {
        const uint8_t* row = src + y * rowBytes;
        int i = 0;
        while (i < w) {
            int j = i + 1;
            while (j < w && same(row, j, i)) j++;
            int run = j - i;
            while (run >= 2) {
                int n = run < 128 ? run : 128;
                if (!spend(1 + P)) return false;
                *o++ = uint8_t(n - 1 + 128);
                std::memcpy(o, at(row, i), P);
                o += P;
                i += n;
                run -= n;
            }
            if (i >= w) break;
            j = i + 1;
            while (j < w && !same(row, j, j - 1)) j++;
            int count = j < w ? j - 1 - i : j - i;
            while (count > 0) {
                int n = count < 128 ? count : 128;
                if (!spend(1 + long(n) * P)) return false;
                *o++ = uint8_t(n - 1);
                for (int k = 0; k < n; k++, o += P) std::memcpy(o, at(row, i + k), P);
                i += n;
                count -= n;
            }
        }
    }
    return true;
}

// Decodes rows coded by codeRows into pixels; with clearFirst, byte 0 of each pixel is set
// to 0 (a colour pixel stored whole with its alpha byte 0). -1 on a malformed payload.
template <int P>
int decodeRows(const uint8_t*& i, const uint8_t* end, uint8_t* dst, int w, int h, long rowBytes, int pixel,
               int offset, bool clearFirst) {
    for (int y = 0; y < h; y++) {
        uint8_t* row = dst + y * rowBytes;
        int x = 0;
        while (x < w) {
            if (i >= end) return -1;
            int ctl = *i++;
            int n = ctl >= 128 ? ctl - 127 : ctl + 1;
            if (n > w - x) return -1;
            long need = ctl >= 128 ? P : long(n) * P;
            if (end - i < need) return -1;
            for (int k = 0; k < n; k++, x++) {
                uint8_t* p = row + long(x) * pixel;
                if (clearFirst) p[0] = 0;
                std::memcpy(p + offset, ctl >= 128 ? i : i + long(k) * P, P);
            }
            i += need;
        }
    }
    return 0;
}

class ilqrl : public ILcompressor {
public:
    ilqrl() : ILcompressor(2) {}
    ~ilqrl() override { delete m_other; }
    const char* name() const override { return "QRL"; }
    ILcompressor* dup() const override { return new ilqrl(); }

    int deflate(void* out, const void* in, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes)) return -1;
        if (!takes()) {
            ILcompressor* rle = fallback(m_other, 1);
            return rle ? rle->deflate(out, in, w, h, stride, flag) : -1;
        }
        const long rowBytes = long(stridePixels(stride, w)) * m_channels;
        const uint8_t* src = static_cast<const uint8_t*>(in);
        uint8_t* o = static_cast<uint8_t*>(out);
        long budget = plainSize(w, h);
        bool ok = w > 0 && h > 0;
        if (ok && m_channels == 3) {
            ok = codeRows<3>(o, budget, src, w, h, rowBytes, 3, 0);
        } else if (ok) {
            ok = codeRows<3>(o, budget, src, w, h, rowBytes, 4, 1);
            if (ok && (m_mask & 1)) ok = codeRows<1>(o, budget, src, w, h, rowBytes, 4, 0);
        }
        if (ok) return int(o - static_cast<uint8_t*>(out));
        ILcompressor* pack = fallback(m_other, 0);
        return pack ? pack->deflate(out, in, w, h, stride, flag) : -1;
    }

    int inflate(void* out, const void* in, int insize, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes)) return -1;
        if (!takes()) {
            ILcompressor* rle = fallback(m_other, 1);
            return rle ? rle->inflate(out, in, insize, w, h, stride, flag) : -1;
        }
        if (insize == plainSize(w, h)) {
            ILcompressor* pack = fallback(m_other, 0);
            return pack ? pack->inflate(out, in, insize, w, h, stride, flag) : -1;
        }
        if (insize < 0 || w <= 0 || h <= 0) return -1;
        const long rowBytes = long(stridePixels(stride, w)) * m_channels;
        const uint8_t* i = static_cast<const uint8_t*>(in);
        const uint8_t* end = i + insize;
        uint8_t* dst = static_cast<uint8_t*>(out);
        if (m_channels == 3) {
            if (decodeRows<3>(i, end, dst, w, h, rowBytes, 3, 0, false) != 0) return -1;
        } else {
            if (decodeRows<3>(i, end, dst, w, h, rowBytes, 4, 1, true) != 0) return -1;
            if ((m_mask & 1) && decodeRows<1>(i, end, dst, w, h, rowBytes, 4, 0, false) != 0) return -1;
        }
        return int(long(w) * h * m_channels);
    }

private:
    // The cases the pixel coder takes: 1-byte samples, three or four channels, at least
    // three selected.
    bool takes() const { return m_bytes == 1 && m_selected >= 3 && (m_channels == 3 || m_channels == 4); }

    ILcompressor* m_other = nullptr; // RLE or Pack
};

class ilqr4 : public ILcompressor {
public:
    ilqr4() : ILcompressor(3) {}
    ~ilqr4() override {
        delete m_pack;
        delete m_qrl;
    }
    const char* name() const override { return "QR4"; }
    ILcompressor* dup() const override { return new ilqr4(); }

    int deflate(void* out, const void* in, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes)) return -1;
        if (!takes()) {
            ILcompressor* qrl = fallback(m_qrl, 2);
            return qrl ? qrl->deflate(out, in, w, h, stride, flag) : -1;
        }
        const long rowBytes = long(stridePixels(stride, w)) * 4;
        uint8_t* o = static_cast<uint8_t*>(out);
        long budget = plainSize(w, h);
        if (w > 0 && h > 0 && codeRows<4>(o, budget, static_cast<const uint8_t*>(in), w, h, rowBytes, 4, 0))
            return int(o - static_cast<uint8_t*>(out));
        ILcompressor* pack = fallback(m_pack, 0);
        return pack ? pack->deflate(out, in, w, h, stride, flag) : -1;
    }

    int inflate(void* out, const void* in, int insize, int w, int h, int stride, int flag) override {
        if (!validBytes(m_bytes)) return -1;
        if (insize == plainSize(w, h)) {
            ILcompressor* pack = fallback(m_pack, 0);
            return pack ? pack->inflate(out, in, insize, w, h, stride, flag) : -1;
        }
        if (!takes()) {
            ILcompressor* qrl = fallback(m_qrl, 2);
            return qrl ? qrl->inflate(out, in, insize, w, h, stride, flag) : -1;
        }
        if (insize < 0 || w <= 0 || h <= 0) return -1;
        const uint8_t* i = static_cast<const uint8_t*>(in);
        if (decodeRows<4>(i, i + insize, static_cast<uint8_t*>(out), w, h, long(stridePixels(stride, w)) * 4, 4,
                          0, false) != 0)
            return -1;
        return int(long(w) * h * 4);
    }

private:
    bool takes() const { return m_bytes == 1 && m_channels == 4 && m_selected == 4; }

    ILcompressor* m_pack = nullptr;
    ILcompressor* m_qrl = nullptr;
};

// The built-in prototypes, registered when the library is loaded.
ilpack packPrototype;
ilrle rlePrototype;
ilqrl qrlPrototype;
ilqr4 qr4Prototype;

} // namespace
