// The resampler: parameters and weight tables (initFX), the input region (initROI), and the
// two passes (readline). The pixel loops are templates over the sample type, chosen once per
// line by ILbydepth.
#include "ILresampler.h"

#include "ILdepth.h"
#include "ILfkern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <type_traits>
#include <vector>

// Scales an image to a new size while reading its input strictly forwards. initFX evaluates the
// properties and, when something changed, has rebuild make nearest-pixel indexes and, for real
// kernels, weight records. initROI turns the wanted output region into an input region and resets
// the line counters. readline then filters input lines horizontally into a ring of rows and sums
// those rows vertically; a direction without a kernel copies nearest pixels, and one that needs no
// change is bypassed. The calls must come in that order, because readline relies on the tables,
// m_in and lastrow.
const char* const ilrs_names[8] = {"XScale",  "YScale",  "XCenter", "YCenter",
                                   "LMargin", "RMargin", "BMargin", "TMargin"};
const char* const ilrs_auto = "auto";
const char* const ilrs_dirac = "dirac";

namespace {

// Weights and accumulators per sample type: 14-bit fixed point for integers (64 bits wide
// for 16-bit samples, so that kernels with negative lobes cannot overflow), floats for float.
template <class T> struct Taps {
    using W = std::conditional_t<std::is_same_v<T, float>, float, int32_t>;
    using Acc = std::conditional_t<std::is_same_v<T, float>, float,
                                   std::conditional_t<sizeof(T) == 1, int32_t, int64_t>>;
    // 8192 is half of 16384, so the shift by 14 in finish rounds to nearest: 100.5 is 1646592 in
    // fixed point, plus 8192 is 1654784, and the shift gives 101.
    static constexpr Acc start() { return std::is_same_v<T, float> ? Acc(0) : Acc(8192); }
    static T finish(Acc a, float norm) {
        if constexpr (std::is_same_v<T, float>) {
            return a / norm;
        } else {
            // Integer weights add up to 16384, so norm is not needed. Negative lobes can push a
            // sum below 0 or above the top value; 260 at 8 bits becomes 255.
            Acc v = a >> 14;
            const Acc top = sizeof(T) == 1 ? 255 : 65535;
            return T(v < 0 ? 0 : v > top ? top : v);
        }
    }
};

// v truncated toward zero and clamped to 0 .. n - 1 (0 for not a number).
int clampidx(float v, int n) {
    // The negated test catches not-a-number too. The range is settled in float, because converting
    // an out-of-range float to int is undefined.
    if (!(v >= 1.0f)) return 0;
    if (v >= float(n - 1)) return n - 1;
    return int(v);
}

int clampint(int v, int n) {
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}

// One line through the horizontal weights: output columns x0 .. x0 + outw - 1 from a source
// line of inw pixels starting at input column inx. Taps outside the delivered line take its
// nearest edge pixel.
template <class T>
void hpass(const T* src, T* dst, const ILrsweight* recs, int x0, int outw, int inx, int inw) {
    using W = typename Taps<T>::W;
    using Acc = typename Taps<T>::Acc;
    for (int i = 0; i < outw; i++, dst += 4) {
        const ILrsweight& R = recs[x0 + i];
        // first counts samples, four per pixel, from the start of the whole input line; inx makes
        // it relative to the delivered line. A first of 40 with inx 6 is pixel 4.
        int p0 = R.first / 4 - inx;
        // A single tap has no weight table, so it must be copied before weights is used.
        if (R.count == 1) {
            std::memcpy(dst, src + clampint(p0, inw) * 4, 4 * sizeof(T));
            continue;
        }
        const W* w = static_cast<const W*>(R.weights);
        Acc a0 = Taps<T>::start(), a1 = a0, a2 = a0, a3 = a0;
        if (p0 >= 0 && p0 + R.count <= inw) {
            const T* s = src + p0 * 4;
            for (int k = 0; k < R.count; k++, s += 4) {
                a0 += Acc(s[0]) * w[k];
                a1 += Acc(s[1]) * w[k];
                a2 += Acc(s[2]) * w[k];
                a3 += Acc(s[3]) * w[k];
            }
        } else {
            for (int k = 0; k < R.count; k++) {
                const T* s = src + clampint(p0 + k, inw) * 4;
                a0 += Acc(s[0]) * w[k];
                a1 += Acc(s[1]) * w[k];
                a2 += Acc(s[2]) * w[k];
                a3 += Acc(s[3]) * w[k];
            }
        }
        dst[0] = Taps<T>::finish(a0, R.norm);
        dst[1] = Taps<T>::finish(a1, R.norm);
        dst[2] = Taps<T>::finish(a2, R.norm);
        dst[3] = Taps<T>::finish(a3, R.norm);
    }
}

// Nearest pixels: output column x0 + i takes source pixel index[x0 + i] - inx.
void nearestcopy(const char* src, char* dst, int pixbytes, const int* index, int x0, int outw,
                 int inx, int inw) {
    for (int i = 0; i < outw; i++)
        std::memcpy(dst + size_t(i) * pixbytes,
                    src + size_t(clampint(index[x0 + i] - inx, inw)) * pixbytes, size_t(pixbytes));
}

// The weighted sum of the ring rows of one output line, row by row into the accumulators.
template <class T>
void vpass(void* const* rows, const ILrsweight& R, T* dst, int samples, void* accbuf) {
    using W = typename Taps<T>::W;
    using Acc = typename Taps<T>::Acc;
    const W* w = static_cast<const W*>(R.weights);
    Acc* acc = static_cast<Acc*>(accbuf);
    const T* r0 = static_cast<const T*>(rows[0]);
    // The first row sets the accumulators, so leftovers in the buffer do no harm.
    for (int j = 0; j < samples; j++) acc[j] = Taps<T>::start() + Acc(r0[j]) * w[0];
    for (int k = 1; k < R.count; k++) {
        const T* r = static_cast<const T*>(rows[k]);
        const W wk = w[k];
        for (int j = 0; j < samples; j++) acc[j] += Acc(r[j]) * wk;
    }
    for (int j = 0; j < samples; j++) dst[j] = Taps<T>::finish(acc[j], R.norm);
}

char* duptext(const char* s) {
    size_t n = std::strlen(s) + 1;
    char* d = static_cast<char*>(std::malloc(n));
    std::memcpy(d, s, n);
    return d;
}

} // namespace

ILresampler::ILresampler()
    : lastrow(-1), outrow(0), maxytaps(0), maxxtaps(0), inwidth(-1), inheight(-1),
      outwidth(-1), outheight(-1), inx(0), outw(0), xneeded(0), yneeded(0), dirty(1),
      xfilter(duptext(ilrs_auto)), yfilter(duptext(ilrs_auto)), xscale(1), yscale(1),
      xcenter(0.5f), ycenter(0.5f), lmargin(0), rmargin(0), bmargin(0), tmargin(0),
      xweights(nullptr), yweights(nullptr), xindex(nullptr), yindex(nullptr),
      ringcolor(nullptr), ringz(nullptr), ringaux(nullptr), ringstore{nullptr, nullptr, nullptr},
      tmpcolor(nullptr), tmpz(nullptr), tmpaux(nullptr), pool(10240), m_in{0, 0, 0, 0}, m_kept(-1) {
    fxtype = IL_RESAMPLER;
    def("XSize", "w");
    def("YSize", "h");
    def("XFilter", ilrs_auto);
    def("YFilter", ilrs_auto);
    def("XScale", 1);
    def("YScale", 1);
    def("XCenter", 0.5f);
    def("YCenter", 0.5f);
    def("LMargin", 0);
    def("RMargin", 0);
    def("BMargin", 0);
    def("TMargin", 0);
    def("Force", 0);
    def("XBlackOutside", 0);
    def("YBlackOutside", 0);
}

ILresampler::~ILresampler() {
    freetables();
    std::free(xfilter);
    std::free(yfilter);
    for (Written* w : {&m_rmargin, &m_tmargin}) {
        std::free(w->value);
        std::free(w->replaced);
    }
}

// Nulls each pointer it frees, so it may run repeatedly. The index tables and the taps of the
// weight records lie in pool and go with pool.reset, not here.
void ILresampler::freetables() {
    delete[] xweights;
    delete[] yweights;
    xweights = yweights = nullptr;
    delete[] ringcolor;
    delete[] ringz;
    delete[] ringaux;
    ringcolor = nullptr;
    ringz = nullptr;
    ringaux = nullptr;
    for (char*& s : ringstore) {
        std::free(s);
        s = nullptr;
    }
    std::free(tmpcolor);
    std::free(tmpz);
    std::free(tmpaux);
    tmpcolor = nullptr;
    tmpz = nullptr;
    tmpaux = nullptr;
}

// A fractional output size leaves part of the last output pixel outside the input: the
// margin property says so for this frame. The text it replaced comes back in the first frame
// without a fraction, unless somebody changed the property meanwhile.
void ILresampler::fractionmargin(const char* name, Written& w, float dx) {
    const char* now = get(name);
    if (dx >= 0.01f) {
        // The current text is saved only when it is not the one written here in an earlier frame;
        // otherwise two fractional frames in a row would lose the original margin. It is copied
        // before set, which frees the old text.
        if (!w.value || !now || std::strcmp(now, w.value) != 0) {
            std::free(w.replaced);
            w.replaced = duptext(now ? now : "0");
        }
        set(name, -dx);
        std::free(w.value);
        // Read back as formatted text, so that the next comparison is text against text.
        w.value = duptext(get(name));
        return;
    }
    if (!w.value) return;
    if (now && std::strcmp(now, w.value) == 0) set(name, w.replaced);
    std::free(w.value);
    std::free(w.replaced);
    w.value = w.replaced = nullptr;
}

int ILresampler::initFX(float) {
    // On entry desc holds the input's size; further down it is changed to the output size, so the
    // input's must be taken first.
    if (desc.width != inwidth) {
        inwidth = desc.width;
        dirty = 1;
    }
    if (desc.height != inheight) {
        inheight = desc.height;
        dirty = 1;
    }
    if (inwidth < 1 || inheight < 1) {
        seterror(IL_ENOTINIT);
        return -1;
    }
    float xs, ys;
    int force, xblack, yblack;
    if (evalX("XSize", &xs) != 0 || evalY("YSize", &ys) != 0 || eval("Force", &force) != 0 ||
        eval("XBlackOutside", &xblack) != 0 || eval("YBlackOutside", &yblack) != 0)
        return -1;

    // Sizes are rounded up; a size out of range (or not finite) keeps the input's size and
    // has no fraction.
    auto whole = [](float v, int& o) {
        double c = std::ceil(double(v));
        if (!(c >= 1 && c <= 32767)) return false;
        o = int(c);
        return true;
    };
    // whole() sets each size it accepts; the zeros keep GCC from warning, when it inlines
    // whole() otherwise, that an unaccepted one is read (it is not).
    int ox = 0, oy = 0;
    bool xok = whole(xs, ox), yok = whole(ys, oy);
    // The missing part of the last pixel, measured in input pixels: XSize 99.5 from a width of 200
    // gives ox 100 and dx 0.5 * 200 / 100 = 1.
    float dx = xok ? (float(ox) - xs) * float(inwidth) / float(ox) : 0.0f;
    float dy = yok ? (float(oy) - ys) * float(inheight) / float(oy) : 0.0f;
    // Must come before the loop below, which evaluates the margins: a dx of 1 has then become an
    // RMargin of -1, and without a left margin the input span grows from 200 to 201.
    fractionmargin("RMargin", m_rmargin, dx);
    fractionmargin("TMargin", m_tmargin, dy);
    if (dx >= 0.01f) xblack = 1;
    if (dy >= 0.01f) yblack = 1;

    // Paired with ilrs_names by position, so both orders must match.
    float* params[8] = {&xscale, &yscale, &xcenter, &ycenter, &lmargin, &rmargin, &bmargin, &tmargin};
    for (int i = 0; i < 8; i++) {
        float v;
        if (eval(ilrs_names[i], &v) != 0) return -1;
        if (v != *params[i]) {
            *params[i] = v;
            dirty = 1;
        }
    }
    if (!xok) ox = inwidth;
    if (!yok) oy = inheight;
    if (ox != outwidth || oy != outheight) {
        outwidth = ox;
        outheight = oy;
        dirty = 1;
    }
    desc.width = ox;
    desc.height = oy;

    // The number form of the weights, the ring rows and the directions filtered follow the
    // depth, the extra channels and the switches too.
    Built now{desc.bytes, desc.zbuffer, desc.auxcount, desc.auxbytes, force != 0, xblack != 0,
              yblack != 0};
    if (std::memcmp(&now, &m_built, sizeof now) != 0) {
        m_built = now;
        dirty = 1;
    }

    if (force) {
        xneeded = yneeded = 1;
    } else {
        // Scale, centre and filter do not switch a direction on by themselves; a size change, a
        // margin or Force does.
        xneeded = inwidth != outwidth || lmargin != 0 || rmargin != 0;
        yneeded = inheight != outheight || bmargin != 0 || tmargin != 0;
    }
    if (!xneeded && !yneeded) {
        // No tables are touched and dirty stays as it is, so a change noted now still causes a
        // rebuild in a later frame that filters.
        maxxtaps = maxytaps = 0;
    } else {
        const bool degrade = degraded() != 0;
        struct {
            char*& stored;
            const char* prop;
        } filters[2] = {{xfilter, "XFilter"}, {yfilter, "YFilter"}};
        for (auto& f : filters) {
            const char* want = degrade ? ilrs_dirac : get(f.prop);
            if (!want) want = ilrs_auto;
            if (strcasecmp(want, "impulse") == 0) want = ilrs_dirac;
            if (strcasecmp(want, f.stored) != 0) {
                std::free(f.stored);
                f.stored = duptext(want);
                dirty = 1;
            }
        }
        if (dirty) {
            if (rebuild(xblack, yblack) != 0) return -1;
            dirty = 0;
        }
    }

    lastrow = -1;
    outrow = 0;
    m_kept = -1;
    float fx = float(outwidth) / float(inwidth), fy = float(outheight) / float(inheight);
    ILroi& d = desc.dod;
    // The defined area grows by the widest kernel and is then scaled. With fx 2, maxxtaps 4, x 10
    // and w 20, w becomes (4 + 20) * 2 = 48 and x becomes (10 - 2) * 2 = 16.
    d.w = int(std::ceil((float(maxxtaps) + float(d.w)) * fx));
    d.h = int(std::ceil((float(maxytaps) + float(d.h)) * fy));
    d.x = int(std::floor((float(d.x) - float(maxxtaps) * 0.5f) * fx));
    d.y = int(std::floor((float(d.y) - float(maxytaps) * 0.5f) * fy));
    return 0;
}

// Makes all tables anew, since resetting the pool invalidates the old indexes and taps together.
// It returns -1 only when the index tables cannot be allocated; a kernel that is unknown or gets
// no memory falls back to nearest pixels.
int ILresampler::rebuild(int xblack, int yblack) {
    pool.reset();
    xindex = static_cast<int*>(pool.alloc(size_t(outwidth) * sizeof(int)));
    yindex = static_cast<int*>(pool.alloc(size_t(outheight) * sizeof(int)));
    if (!xindex || !yindex) {
        seterror(IL_ESYSTEM);
        return -1;
    }
    // Nearest input column of each output column, without margin or scale. At centre 0.5, width 8
    // to 4 gives 1, 3, 5, 7, and width 4 to 8 gives 0, 0, 1, 1, 2, 2, 3, 3.
    for (int i = 0; i < outwidth; i++)
        xindex[i] = clampidx(float(inwidth) * ((float(i) + xcenter) / float(outwidth)), inwidth);
    for (int j = 0; j < outheight; j++)
        yindex[j] = clampidx(float(inheight) * ((float(j) + ycenter) / float(outheight)), inheight);

    freetables();
    // The line buffers hold an input line before the horizontal pass and an output line kept for
    // repeats, so the wider of the two counts.
    size_t m = size_t(std::max(outwidth, inwidth));
    size_t auxpix = size_t(desc.auxcount) * size_t(desc.auxbytes);
    // Four samples per pixel; for 16-bit images the vertical accumulators are 64 bits wide.
    tmpcolor = static_cast<char*>(std::calloc(m, desc.bytes == 2 ? 32 : 16));
    if (desc.zbuffer) tmpz = static_cast<float*>(std::calloc(m, 4));
    if (desc.auxcount) tmpaux = static_cast<char*>(std::calloc(m, auxpix));

    // Each direction: its kernel, or nearest pixels for "dirac" and unknown names.
    auto direction = [&](ILrsweight*& table, const char* name, int in, int out, float scale,
                         float center, float lo, float hi, int black, bool columns,
                         int& needed) {
        int taps = 0;
        if (needed && strcasecmp(name, ilrs_dirac) != 0) {
            const char* kname = name;
            if (std::strcmp(name, ilrs_auto) == 0) kname = out > in ? "mitchell" : "sinc";
            if (ILfkern* k = ILfkern::find(kname)) {
                taps = weights(table, k, in, out, scale, center, lo, hi, black, columns);
            } else {
                // An unknown name is reported but does not stop the frame: taps stays 0.
                seterror(IL_ENOFILTER);
                perror(name);
            }
        }
        if (taps == 0) {
            delete[] table;
            table = nullptr;
            // Without a kernel an equal size needs no work, so the direction is switched off;
            // otherwise the index table serves it.
            if (in == out) needed = 0;
        }
        return taps;
    };
    maxxtaps = direction(xweights, xfilter, inwidth, outwidth, xscale, xcenter, lmargin,
                         rmargin, xblack, true, xneeded);
    maxytaps = direction(yweights, yfilter, inheight, outheight, yscale, ycenter, bmargin,
                         tmargin, yblack, false, yneeded);

    if (maxytaps) {
        // Colour rows are stored after the horizontal pass, at output width. Depth and extra
        // channels stay at input width, since their columns are picked only on delivery.
        size_t colour = size_t(desc.bytes) * size_t(outwidth) * 4;
        ringcolor = new void*[maxytaps];
        ringstore[0] = static_cast<char*>(std::calloc(size_t(maxytaps), colour));
        for (int k = 0; k < maxytaps; k++) ringcolor[k] = ringstore[0] + colour * size_t(k);
        if (desc.zbuffer) {
            ringz = new float*[maxytaps];
            ringstore[1] = static_cast<char*>(std::calloc(size_t(maxytaps), size_t(inwidth) * 4));
            for (int k = 0; k < maxytaps; k++)
                ringz[k] = reinterpret_cast<float*>(ringstore[1]) + size_t(inwidth) * size_t(k);
        }
        if (desc.auxcount) {
            ringaux = new void*[maxytaps];
            ringstore[2] = static_cast<char*>(std::calloc(size_t(maxytaps), size_t(inwidth) * auxpix));
            for (int k = 0; k < maxytaps; k++)
                ringaux[k] = ringstore[2] + size_t(inwidth) * auxpix * size_t(k);
        }
    }
    return 0;
}

// Fills one record per output position, where a pixel's weight is the kernel's integral over that
// pixel's extent. Returns the largest tap count, which for lines sizes the ring, or 0 when taps
// cannot be allocated.
int ILresampler::weights(ILrsweight*& table, ILfkern* k, int W, int N, float scale,
                         float center, float lo, float hi, int black, bool columns) {
    const float step = (float(W) - lo - hi) / float(N);
    float s = scale;
    // When shrinking, the kernel is stretched over the input pixels that fall into one output
    // pixel: step 2 and support 2 give a radius of 4 at scale 1.
    if (N < W) s *= step;
    const float radius = s * k->support, inv = 1.0f / s;
    table = new ILrsweight[size_t(N)];
    std::vector<float> w;
    int most = 0;
    for (int i = 0; i < N; i++) {
        ILrsweight& R = table[i];
        const float c = (float(i) + center) * step + lo;
        // Both ends are pulled in by a hair to keep out a pixel that the window merely touches;
        // zero weights left at the ends are trimmed below.
        const float a = c - radius + 0.000001f;
        int first = clampidx(a, W);
        // The kernel's share left of the input, when outside counts as black. It enters total but
        // has no tap.
        float left = black && a < 0 ? k->integral((a - c) * inv, (0 - c) * inv) : 0.0f;
        const float b = c + radius - 0.000001f;
        int last = clampidx(b, W);
        float right = black && (float(W) < b || (columns && i == N - 1))
                          ? k->integral((float(W) - c) * inv, (b - c) * inv)
                          : 0.0f;
        // The default is the one pixel at the centre, copied unweighted. It stays when the window
        // lies within one pixel or all weights are zero.
        R = ILrsweight{clampidx(c, W), 1, 1.0f, nullptr};
        if (first != last) {
            w.clear();
            for (int p = first; p <= last; p++) {
                // The pixel's left edge in kernel units: with c 3 and inv 0.5, pixel 4 covers 0.5
                // to 1.
                float x = (float(p) - c) * inv;
                w.push_back(k->integral(x, x + inv));
            }
            size_t b0 = 0, b1 = w.size();
            while (b0 < b1 && w[b0] == 0.0f) b0++;
            while (b1 > b0 && w[b1 - 1] == 0.0f) b1--;
            int n = int(b1 - b0);
            if (n > 0) most = std::max(most, n);
            if (n > 1) {
                R.first = first + int(b0);
                R.count = n;
                long double total = (long double)right + w[b0] + left;
                for (int j = 1; j < n; j++) total += w[b0 + size_t(j)];
                if (desc.bytes == 4) {
                    float* fw = static_cast<float*>(pool.alloc(size_t(n) * sizeof(float)));
                    if (!fw) return seterror(IL_ESYSTEM), 0;
                    std::memcpy(fw, &w[b0], size_t(n) * sizeof(float));
                    R.norm = float(total);
                    R.weights = fw;
                } else {
                    int32_t* iw = static_cast<int32_t*>(pool.alloc(size_t(n) * sizeof(int32_t)));
                    if (!iw) return seterror(IL_ESYSTEM), 0;
                    int32_t sum = 0;
                    for (int j = 0; j < n; j++) {
                        iw[j] = int32_t(double(w[b0 + size_t(j)]) * 16384.0 / double(total) + 0.5);
                        sum += iw[j];
                    }
                    // The remainder goes to the middle tap, so that the sum is exactly 16384 and
                    // an even area keeps its value. Three equal taps are 5461 each, 16383
                    // together, and the middle one becomes 5462.
                    iw[n / 2] += 16384 - sum;
                    R.weights = iw;
                }
            } else if (n == 1) {
                R.first = first + int(b0);
            }
        }
        // Column records count samples: input column 5 is stored as 20, and hpass and initROI
        // divide by 4 again. Line records stay in lines.
        if (columns) R.first *= 4;
    }
    return most;
}

// Replaces the wanted output region in r by the input region it needs. It reads the tables, so
// initFX must have run, and desc.roi must already hold the output region, because outrow starts
// from it.
int ILresampler::initROI(ILroi* r) {
    const float rx = float(inwidth) / float(outwidth), ry = float(inheight) / float(outheight);
    const ILroi o = *r;
    ILroi n;
    // A first estimate from the size ratio and the widest kernel: 200 to 100 with maxxtaps 8, x 10
    // and w 20 gives x 20 - 4 = 16 and w 8 + 40 = 48.
    n.x = int(std::floor(rx * float(o.x) - float(maxxtaps) * 0.5f));
    n.y = int(std::floor(ry * float(o.y) - float(maxytaps) * 0.5f));
    n.w = int(std::ceil(float(maxxtaps) + float(o.w) * rx));
    n.h = int(std::ceil(float(o.h) * ry + float(maxytaps)));
    // Every tap of the requested columns and lines lies in the region asked of the input,
    // whatever the margins, centres and scales.
    auto cover = [](int& start, int& size, int lo, int hi) {
        if (lo >= hi) return;
        // The region can only grow: start 16 and size 48 with taps from 14 up to but not including
        // 70 become start 14 and size 56.
        int end = std::max(start + size, hi);
        start = std::min(start, lo);
        size = end - start;
    };
    if (xneeded && o.w > 0) {
        int lo = 1 << 30, hi = -1;
        for (int i = o.x; i < o.x + o.w; i++) {
            int a = xweights ? xweights[i].first / 4 : xindex[i];
            int b = xweights ? a + xweights[i].count : a + 1;
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        cover(n.x, n.w, lo, hi);
    }
    if (yneeded && o.h > 0) {
        int lo = 1 << 30, hi = -1;
        for (int j = o.y; j < o.y + o.h; j++) {
            int a = yweights ? yweights[j].first : yindex[j];
            int b = yweights ? a + yweights[j].count : a + 1;
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
        cover(n.y, n.h, lo, hi);
    }
    if (input) input->validROI(&n);
    *r = n;
    // Kept after validROI, which gets n by pointer and may change it; readline places its taps by
    // this region.
    m_in = n;
    lastrow = n.y - 1;
    outrow = desc.roi.y;
    m_kept = -1;
    // Lines of a ring row not read in this frame are black, not left over from another.
    if (maxytaps) {
        std::memset(ringstore[0], 0, size_t(maxytaps) * size_t(desc.bytes) * size_t(outwidth) * 4);
        if (ringstore[1]) std::memset(ringstore[1], 0, size_t(maxytaps) * size_t(inwidth) * 4);
        if (ringstore[2])
            std::memset(ringstore[2], 0,
                        size_t(maxytaps) * size_t(inwidth) * size_t(desc.auxcount) *
                            size_t(desc.auxbytes));
    }
    return 0;
}

void ILresampler::clearline(ILline* line) const {
    if (line->color) std::memset(line->color, 0, size_t(desc.linebytes));
    if (line->z) std::memset(line->z, 0, size_t(desc.zlinebytes));
    if (line->aux) std::memset(line->aux, 0, size_t(desc.auxlinebytes));
}

void ILresampler::horizontal(const void* src, void* dst, int inw) const {
    const int x0 = desc.roi.x;
    if (!xweights) {
        nearestcopy(static_cast<const char*>(src), static_cast<char*>(dst), 4 * desc.bytes,
                    xindex, x0, outw, inx, inw);
        return;
    }
    ILbydepth(desc.bytes, [&](auto sample) {
        using T = decltype(sample);
        hpass(static_cast<const T*>(src), static_cast<T*>(dst), xweights, x0, outw, inx, inw);
    });
}

// Depth and extra channels are picked by index, never averaged, even when the colour is filtered.
void ILresampler::nearest(const float* srcz, const void* srcaux, ILline* line, int inw) const {
    if (line->z && srcz)
        nearestcopy(reinterpret_cast<const char*>(srcz), reinterpret_cast<char*>(line->z), 4,
                    xindex, desc.roi.x, outw, inx, inw);
    if (line->aux && srcaux)
        nearestcopy(static_cast<const char*>(srcaux), static_cast<char*>(line->aux),
                    desc.auxcount * desc.auxbytes, xindex, desc.roi.x, outw, inx, inw);
}

// Moves the ring on by one line and reads the next input line into its newest slot, maxytaps - 1.
// The caller raises lastrow by one for each call, and slot numbers are counted back from it.
int ILresampler::readrow(int inw) {
    // The oldest row becomes the newest.
    auto rotate = [this](auto** ring) {
        if (!ring) return;
        auto* oldest = ring[0];
        std::memmove(ring, ring + 1, sizeof(*ring) * size_t(maxytaps - 1));
        ring[maxytaps - 1] = oldest;
    };
    rotate(ringcolor);
    rotate(ringz);
    rotate(ringaux);
    const int k = maxytaps - 1;
    // Without a horizontal pass the input writes straight into the ring row.
    ILline in{xneeded ? tmpcolor : ringcolor[k], ringz ? ringz[k] : nullptr,
              ringaux ? ringaux[k] : nullptr};
    if (input->readline(&in) != 0) return -1;
    if (xneeded) horizontal(tmpcolor, ringcolor[k], inw);
    return 0;
}

int ILresampler::readline(ILline* line) {
    if (!xneeded && !yneeded) return ILfx::readline(line);
    const int r = outrow;
    // Outside the defined area the input is not touched; lines passed over this way are skipped by
    // a later call.
    if (r < desc.dod.y || r >= desc.dod.y + desc.dod.h) {
        outrow++;
        clearline(line);
        return 0;
    }
    if (!input) return -1;
    // The input delivers the region asked of it.
    inx = m_in.x;
    const int inw = m_in.w;
    outw = desc.roi.w;
    const size_t colourbytes = size_t(outw) * 4 * size_t(desc.bytes);
    const int yr = yindex[r];
    outrow++;

    if (yneeded && yweights) {
        const ILrsweight& R = yweights[r];
        // Lines that no kernel needs are skipped: lastrow 9 and first 15 skip 5 lines, 10 to 14.
        if (lastrow < R.first - 1) {
            if (input->skipline(R.first - 1 - lastrow) != 0) return -1;
            lastrow = R.first - 1;
        }
        while (lastrow < R.first + R.count - 1) {
            lastrow++;
            if (readrow(inw) != 0) return -1;
        }
        // Slot of the nearest line: with maxytaps 4, lastrow 12 and yr 11 it is 3 - 1 = 2.
        const int k = maxytaps - 1 - (lastrow - yr);
        if (k >= 0 && k < maxytaps)
            nearest(ringz ? ringz[k] : nullptr, ringaux ? ringaux[k] : nullptr, line, inw);
        // Checked only now, because the ring has to advance even when no colour is wanted.
        if (!line->color) return 0;
        // Ring slot of line R.first; lines that already left the ring count as the oldest.
        const int s0 = maxytaps - 1 - (lastrow - R.first);
        if (R.count == 1) {
            std::memcpy(line->color, ringcolor[std::max(s0, 0)], colourbytes);
            return 0;
        }
        void* rows[64];
        std::vector<void*> many;
        void** rp = rows;
        if (R.count > 64) {
            many.resize(size_t(R.count));
            rp = many.data();
        }
        for (int j = 0; j < R.count; j++) rp[j] = ringcolor[std::max(s0 + j, 0)];
        ILbydepth(desc.bytes, [&](auto sample) {
            using T = decltype(sample);
            // tmpcolor is free again, as readrow has already filtered its line into the ring, and
            // serves as the accumulators.
            vpass(rp, R, static_cast<T*>(line->color), outw * 4, tmpcolor);
        });
        return 0;
    }

    // Nearest lines.
    if (yr == lastrow && m_kept == yr) {
        // The same input line again, as happens when enlarging: the finished output line is
        // repeated from its copy.
        if (line->color) std::memcpy(line->color, tmpcolor, colourbytes);
        if (line->z && tmpz) std::memcpy(line->z, tmpz, size_t(outw) * 4);
        if (line->aux && tmpaux) std::memcpy(line->aux, tmpaux, size_t(desc.auxlinebytes));
        return 0;
    }
    if (yr <= lastrow) { // an input line already passed and not kept
        clearline(line);
        return 0;
    }
    if (yr > lastrow + 1 && input->skipline(yr - lastrow - 1) != 0) return -1;
    lastrow = yr;
    m_kept = -1;
    if (!xneeded) {
        if (input->readline(line) != 0) return -1;
    } else {
        ILline in{tmpcolor, line->z ? tmpz : nullptr, line->aux ? tmpaux : nullptr};
        if (input->readline(&in) != 0) return -1;
        if (line->color) horizontal(tmpcolor, line->color, inw);
        nearest(in.z, in.aux, line, inw);
    }
    // The input cannot go back, so a line that the next output line needs too is copied. The raw
    // line in tmpcolor has been used by now and may be overwritten.
    if (r + 1 < outheight && yindex[r + 1] == yr) {
        if (line->color) std::memcpy(tmpcolor, line->color, colourbytes);
        if (line->z && tmpz) std::memcpy(tmpz, line->z, size_t(outw) * 4);
        if (line->aux && tmpaux) std::memcpy(tmpaux, line->aux, size_t(desc.auxlinebytes));
        m_kept = yr;
    }
    return 0;
}

// When filtering, only the output counter moves, and the next readline works out which input lines
// to skip or read. Without filtering, lines match one to one and the base class skips at once.
int ILresampler::skipline(int n) {
    outrow += n;
    if (!xneeded && !yneeded) return ILfx::skipline(n);
    return 0;
}
