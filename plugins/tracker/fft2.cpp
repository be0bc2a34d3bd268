// The numerical machinery under the correlation engine: the 1-D radix-2 complex FFT, the
// padded 2-D work records (transform, cross-correlation product, conjugation, normalisation)
// and the summed-area tables that give any pattern-sized window's sum and sum of squares in
// four reads. Work records and tables live in the engine record's arena; nothing here takes
// heap memory.
#include "cor.h"

#include <cmath>
#include <cstring>
#include <new>

// -----------------------------------------------------------------------------------------
// The 1-D transform

namespace {

// The transform of n = 2^k points spaced `stride` floats apart.
void fftStrided(float* re, float* im, int k, int64_t stride) {
    const int64_t n = fft2::ipower(2, k);
    // Bit-reversal permutation, with j counting in reversed bit order.
    int64_t j = 0;
    for (int64_t i = 1; i < n; i++) {
        int64_t h = n / 2;
        while (j + h > n - 1) h /= 2;
        j = (j % h) + h;
        if (j > i) {
            std::swap(re[i * stride], re[j * stride]);
            std::swap(im[i * stride], im[j * stride]);
        }
    }
    // Butterflies; the twiddle advances by a two-term recurrence, so sine is evaluated twice
    // per stage and never per butterfly.
    for (int64_t s = 1; s < n; s *= 2) {
        const float theta = 3.1415927f / float(s);
        const float half = std::sin(theta / 2);
        const float K = -4 * half * half;
        float dr = 2 * half * half;
        float di = -std::sin(theta);
        float wr = 1, wi = 0;
        for (int64_t m = 1; m <= s; m++) {
            for (int64_t a = m - 1; a < n; a += 2 * s) {
                float* ar = re + a * stride;
                float* ai = im + a * stride;
                float* br = re + (a + s) * stride;
                float* bi = im + (a + s) * stride;
                const float tr = wr * *br - wi * *bi;
                const float ti = wr * *bi + wi * *br;
                *br = *ar - tr;
                *bi = *ai - ti;
                *ar += tr;
                *ai += ti;
            }
            dr = K * wr + dr;
            di = K * wi + di;
            wr += dr;
            wi += di;
        }
    }
}

// The transform of every column of a buffer of 2^k rows, `width` samples each; the same
// arithmetic as fftStrided on each column.
void fftColumns(float* re, float* im, int k, int64_t width) {
    const int64_t n = fft2::ipower(2, k);
    int64_t j = 0;
    for (int64_t i = 1; i < n; i++) {
        int64_t h = n / 2;
        while (j + h > n - 1) h /= 2;
        j = (j % h) + h;
        if (j > i)
            for (int64_t x = 0; x < width; x++) {
                std::swap(re[i * width + x], re[j * width + x]);
                std::swap(im[i * width + x], im[j * width + x]);
            }
    }
    for (int64_t s = 1; s < n; s *= 2) {
        const float theta = 3.1415927f / float(s);
        const float half = std::sin(theta / 2);
        const float K = -4 * half * half;
        float dr = 2 * half * half;
        float di = -std::sin(theta);
        float wr = 1, wi = 0;
        for (int64_t m = 1; m <= s; m++) {
            for (int64_t a = m - 1; a < n; a += 2 * s) {
                float* __restrict ar = re + a * width;
                float* __restrict ai = im + a * width;
                float* __restrict br = re + (a + s) * width;
                float* __restrict bi = im + (a + s) * width;
                for (int64_t x = 0; x < width; x++) {
                    const float tr = wr * br[x] - wi * bi[x];
                    const float ti = wr * bi[x] + wi * br[x];
                    br[x] = ar[x] - tr;
                    bi[x] = ai[x] - ti;
                    ar[x] += tr;
                    ai[x] += ti;
                }
            }
            dr = K * wr + dr;
            di = K * wi + di;
            wr += dr;
            wi += di;
        }
    }
}

} // namespace

void fft(float* re, float* im, int k) {
    fftStrided(re, im, k, 1);
}

// -----------------------------------------------------------------------------------------
// Sizes

int fft2::po2(int n) {
    int k = 0;
    for (int64_t p = 1; p < n; p *= 2) k++;
    return k;
}

int64_t fft2::ipower(int b, int e) {
    int64_t r = 1;
    for (int i = 0; i < e; i++) r *= b;
    return r;
}

int64_t fft2::po2xysize(const corBox* b) {
    return ipower(2, po2(b->width())) * ipower(2, po2(b->height()));
}

int64_t fft2::needBytes(const corBox* b) {
    const int64_t n = po2xysize(b);
    return cor::needBytes(int64_t(sizeof(fft2))) + 2 * cor::needBytes(4 * n);
}

// -----------------------------------------------------------------------------------------
// Work records

bool fft2::init(fft2** out, cor* c, const corBox*, const corBox* size) {
    const int xp = po2(size->width()), yp = po2(size->height());
    const int64_t n = ipower(2, xp) * ipower(2, yp);
    void* hdr = cor::alloc(c, int64_t(sizeof(fft2)), "fft2hdr");
    void* re = hdr ? cor::alloc(c, 4 * n, "fft2_R") : nullptr;
    void* im = re ? cor::alloc(c, 4 * n, "fft2_I") : nullptr;
    if (!im) {
        *out = nullptr;
        return false;
    }
    fft2* f = new (hdr) fft2;
    f->re = static_cast<float*>(re);
    f->im = static_cast<float*>(im);
    f->xPo2 = xp;
    f->yPo2 = yp;
    f->xSize = ipower(2, xp);
    f->ySize = ipower(2, yp);
    f->xySize = n;
    *out = f;
    return true;
}

int fft2::memcheck() const {
    return cor::memcheck(this) + cor::memcheck(re) + cor::memcheck(im);
}

void fft2::clear(fft2* f) {
    std::memset(f->re, 0, size_t(f->xySize) * sizeof(float));
    std::memset(f->im, 0, size_t(f->xySize) * sizeof(float));
}

void fft2::clear(fft2* f, float* buffer) {
    std::memset(buffer, 0, size_t(f->xySize) * sizeof(float));
}

void fft2::xform(const fft2* src, fft2* dst) {
    const int64_t xs = src->xSize, ys = src->ySize;
    if (src != dst) {
        std::memcpy(dst->re, src->re, size_t(src->xySize) * sizeof(float));
        std::memcpy(dst->im, src->im, size_t(src->xySize) * sizeof(float));
    }
    // Rows, eight at a time: turned into the columns of a small block on the stack, so that
    // each step of the transform runs over eight rows at once. Rows too long for the block are
    // transformed one by one.
    constexpr int64_t lanes = 8, longest = 1024;
    int64_t y = 0;
    if (xs <= longest) {
        float br[lanes * longest], bi[lanes * longest];
        for (; y + lanes <= ys; y += lanes) {
            for (int64_t l = 0; l < lanes; l++)
                for (int64_t x = 0; x < xs; x++) {
                    br[x * lanes + l] = dst->re[(y + l) * xs + x];
                    bi[x * lanes + l] = dst->im[(y + l) * xs + x];
                }
            fftColumns(br, bi, src->xPo2, lanes);
            for (int64_t l = 0; l < lanes; l++)
                for (int64_t x = 0; x < xs; x++) {
                    dst->re[(y + l) * xs + x] = br[x * lanes + l];
                    dst->im[(y + l) * xs + x] = bi[x * lanes + l];
                }
        }
    }
    for (; y < ys; y++) fftStrided(dst->re + y * xs, dst->im + y * xs, src->xPo2, 1);
    // Columns: the same transform run on every column at once, a whole row standing for one
    // point, so each step walks rows of contiguous samples.
    fftColumns(dst->re, dst->im, src->yPo2, xs);
}

void fft2::crosscor(const fft2* a, const fft2* b, fft2* c) {
    const int64_t n = a->xySize;
    for (int64_t k = 0; k < n; k++) {
        const float ar = a->re[k], ai = a->im[k], br = b->re[k], bi = b->im[k];
        c->re[k] = ar * br - ai * bi;
        c->im[k] = -(ar * bi + ai * br);
    }
}

void fft2::conjugate(fft2* f) {
    for (int64_t k = 0; k < f->xySize; k++) f->im[k] = -f->im[k];
}

void fft2::normalize(float* buf, const corBox* box, const fft2* rec) {
    const int w = box->width(), h = box->height();
    if (w <= 0 || h <= 0) return;
    const int64_t xs = rec->xSize;
    double sum = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) sum += buf[y * xs + x];
    const float mean = float(sum / (double(w) * h));
    double sq = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float& v = buf[y * xs + x];
            v -= mean;
            sq += double(v) * v;
        }
    if (sq > 0) {
        const float k = float(1 / std::sqrt(sq));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) buf[y * xs + x] *= k;
    }
}

bool fft2::assertCompatible(const fft2* a, const fft2* b) {
    return a->xSize == b->xSize && a->ySize == b->ySize;
}

// -----------------------------------------------------------------------------------------
// Summed-area tables

void cor::satBuild(cor* c, const fft2* s) {
    const int64_t xs = s->xSize, ys = s->ySize;
    double* t1 = c->satSum;
    double* t2 = c->satSq;
    for (int64_t y = 0; y < ys; y++) {
        // Running sums along the row plus the table's row above.
        double row1 = 0, row2 = 0;
        for (int64_t x = 0; x < xs; x++) {
            const double f = s->re[y * xs + x];
            row1 += f;
            row2 += f * f;
            const int64_t k = y * xs + x;
            t1[k] = row1 + (y > 0 ? t1[k - xs] : 0);
            t2[k] = row2 + (y > 0 ? t2[k - xs] : 0);
        }
    }
}

double cor::satsum(const double* t, int i, int j) const {
    const int64_t s = satStride;
    auto at = [t, s](int x, int y) { return x < 0 || y < 0 ? 0.0 : t[int64_t(y) * s + x]; };
    const int xr = i + patW - 1, yb = j + patH - 1;
    return at(xr, yb) - at(i - 1, yb) - at(xr, j - 1) + at(i - 1, j - 1);
}

double cor::winsum(const cor* c, const fft2* s, int i, int j) {
    double sum = 0;
    for (int y = 0; y < c->patH; y++) {
        const float* row = s->re + (j + y) * c->satStride + i;
        for (int x = 0; x < c->patW; x++) sum += row[x];
    }
    return sum;
}

double cor::windev(const cor* c, const fft2* s, int i, int j) {
    double sum = 0;
    for (int y = 0; y < c->patH; y++) {
        const float* row = s->re + (j + y) * c->satStride + i;
        for (int x = 0; x < c->patW; x++) sum += double(row[x]) * row[x];
    }
    return sum;
}
