// The numerical machinery under the correlation engine: the 1-D transform (the system's one
// complex FFT, common/ZuFourier.h), the padded 2-D work records (transform, cross-correlation
// product, conjugation, normalisation) and the summed-area tables that give any pattern-sized window's sum and sum of squares in
// four reads. Work records and tables live in the engine record's arena; nothing here takes
// heap memory.
#include "cor.h"

#include "ZuFourier.h"

#include <cmath>
#include <cstring>
#include <new>

// -----------------------------------------------------------------------------------------
// The 1-D transform

void fft(float* re, float* im, int k) {
    zuFft(re, im, fft2::ipower(2, k));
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
            zuFftColumns(br, bi, xs, lanes);
            for (int64_t l = 0; l < lanes; l++)
                for (int64_t x = 0; x < xs; x++) {
                    dst->re[(y + l) * xs + x] = br[x * lanes + l];
                    dst->im[(y + l) * xs + x] = bi[x * lanes + l];
                }
        }
    }
    for (; y < ys; y++) zuFft(dst->re + y * xs, dst->im + y * xs, xs);
    // Columns: the same transform run on every column at once, a whole row standing for one
    // point, so each step walks rows of contiguous samples.
    zuFftColumns(dst->re, dst->im, ys, xs);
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
