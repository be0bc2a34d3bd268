// The correlation engine: pattern capture at set-up, the frequency-domain and spatial
// searches for the best whole-pixel match, the coarse-to-fine sub-pixel refinement, several
// separated matches, and the arena every buffer comes from.
//
// Every work record of one engine record has the padded size of its set-up search box, so the
// stored pattern spectrum, the tables and each call's records always line up, and a call
// never takes more of the arena than cor::needMem counted.
#include "cor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Held back at the end of the arena: alloc stops short of these bytes, and init puts its two
// marker bytes there.
const int64_t trailerBytes = 4;

// Rounds up to a multiple of 8 by adding 7 and dropping the low three bits: 13 becomes 20, then
// 16, while 16 stays 16.
int64_t align(int64_t n) {
    return (n + 7) & ~int64_t(7);
}

// Padded sample counts above this are refused: no search window comes near it, and sizes
// computed from it stay far inside 64 bits.
const int maxPo2Sum = 40;

const char* const tooSmall = "search window must be larger than pattern";

} // namespace

// -----------------------------------------------------------------------------------------
// The arena

int64_t cor::needBytes(int64_t n) {
    // The 16 bytes are the 8 in front of the payload and the 8 behind it. This sum must equal what
    // alloc takes, or needMem would count wrongly.
    return align(n) + 16;
}

// A bump allocator: a block is the word 1, the payload size, the payload, the word 2 and a zero
// word. A request for 13 bytes takes 32 and answers the address 8 bytes in. There is no single
// free; callers save memUsed and put it back, which drops everything taken since.
void* cor::alloc(cor* c, int64_t n, const char*) {
    const int64_t a = align(n);
    const int64_t need = a + 16;
    // A refused request leaves memUsed as it was, so a caller that gets null has nothing of that
    // block to undo.
    if (!c->mem || c->memUsed + need > c->memSize - trailerBytes) return nullptr;
    unsigned char* block = c->mem + c->memUsed;
    const int32_t head = 1, tail = 2;
    const uint32_t size = a > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(a);
    std::memcpy(block, &head, 4);
    std::memcpy(block + 4, &size, 4);
    std::memcpy(block + 8 + a, &tail, 4);
    std::memset(block + 12 + a, 0, 4);
    c->memUsed += need;
    return block + 8;
}

// Finds the front guard just before the payload and uses the stored size to reach the one behind.
// A null payload counts as intact, so records that were never made can be passed.
int cor::memcheck(const void* payload) {
    if (!payload) return 0;
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    int32_t head, tail;
    uint32_t size;
    std::memcpy(&head, p - 8, 4);
    std::memcpy(&size, p - 4, 4);
    // With a damaged front word the size beside it cannot be relied on either, so the tail is not
    // looked up.
    if (head != 1) return 1;
    std::memcpy(&tail, p + size, 4);
    return tail == 2 ? 0 : 1;
}

// Covers only the blocks that live as long as the record. The work records of a single call have
// been given back by the time correlate and ncorrelate run this.
int cor::memcheck() const {
    int bad = 0;
    if (pat) bad += pat->memcheck();
    if (useFft) {
        if (patSpec) bad += patSpec->memcheck();
        bad += memcheck(satSum) + memcheck(satSq);
    }
    return bad;
}

// The FFT path holds two tables of doubles and four work records: pat, patSpec and the two of a
// call. The spatial path holds pat and one call record. A 100 x 60 box is padded to 128 x 64, so n
// is 8192. Any new buffer taken from the arena must be added here.
int64_t cor::needMem(const corBox* search, int useFft) {
    if (fft2::po2(search->width()) + fft2::po2(search->height()) > maxPo2Sum) return -1;
    const int64_t n = fft2::po2xysize(search);
    const int64_t F = fft2::needBytes(search);
    const int64_t T = needBytes(8 * n);
    return useFft ? 2 * (T + 2 * F) + trailerBytes : 2 * F + trailerBytes;
}

// -----------------------------------------------------------------------------------------
// Set-up

void cor::init(cor* c, const corImage* ref, corBox patBox, corBox searchBox, float subStep,
               int useFft, void* mem, int space) {
    // Every field is set again before the first check, so a record whose earlier set-up failed can
    // be used for a new one.
    c->tag = 114;
    c->error = 0;
    c->errorString = "";
    c->pat = c->patSpec = nullptr;
    c->satSum = c->satSq = nullptr;
    c->useFft = useFft;
    c->subStep = subStep;
    c->space = space;
    c->mem = static_cast<unsigned char*>(mem);
    c->memUsed = 0;
    // The arena's size is computed here and not passed in, so the caller's block must have been
    // sized by needMem with the same search box and path.
    c->memSize = needMem(&searchBox, useFft);
    c->patBox = patBox;
    c->patW = patBox.width();
    c->patH = patBox.height();
    // The area is an int: a pattern too large for it is refused below, before any use.
    const bool areaFits = int64_t(c->patW) * c->patH <= INT32_MAX;
    // The int product is formed only once the 64-bit one is known to fit.
    c->patArea = areaFits ? c->patW * c->patH : 0;
    c->setupBox = searchBox;
    c->xPo2 = fft2::po2(searchBox.width());
    c->yPo2 = fft2::po2(searchBox.height());
    // Dropping the pointers as well as setting the error makes memcheck, and so finit, answer 0
    // for a failed record.
    auto fail = [c](const char* why) {
        c->error = 1;
        c->errorString = why;
        c->pat = c->patSpec = nullptr;
        c->satSum = c->satSq = nullptr;
    };
    // This must come before the marker bytes are written: a refused box has memSize -1, which
    // gives no valid offset into the arena.
    if (c->memSize < 0) return fail("search window too large");
    if (!areaFits) return fail("search window too large");
    if (!c->mem) return fail("no memory for the search window");
    c->mem[c->memSize - trailerBytes] = 'r';
    c->mem[c->memSize - trailerBytes + 1] = 's';
    if (c->patW < 1 || c->patH < 1) return fail("pattern box is empty");
    // The 3 extra pixels are the width of the region subpixelCorrelate reads, from x - 1 to x +
    // patW + 1. A 32-pixel pattern therefore needs a box of at least 35, and its padded record
    // then holds that region.
    if (searchBox.width() < c->patW + 3 || searchBox.height() < c->patH + 3)
        return fail(tooSmall);
    grabPattern(c, ref, &patBox, &searchBox);
    // All work records are made from setupBox, so this one row length serves the pattern, the
    // window samples and the tables.
    c->satStride = c->pat ? c->pat->xSize : 0;
    if (c->pat && useFft) {
        const int64_t n = c->pat->xySize;
        c->satSum = static_cast<double*>(alloc(c, 8 * n, "satsum"));
        c->satSq = static_cast<double*>(alloc(c, 8 * n, "satdev"));
    }
    // Testing satSq alone is enough: had satSum been refused, the equal request after it would
    // have been refused too.
    if (!c->pat || (useFft && (!c->patSpec || !c->satSq)))
        return fail("no memory for the search window");
}

// Makes the blocks that stay for the record's life. An early return leaves pat or patSpec null,
// which is how init learns that the arena ran out.
void cor::grabPattern(cor* c, const corImage* img, const corBox* patBox,
                      const corBox* searchBox) {
    if (!fft2::init(&c->pat, c, patBox, searchBox)) return;
    // Arena memory holds whatever was there before. The samples around the pattern and the
    // imaginary part must be zero, or they would enter the spectrum.
    fft2::clear(c->pat);
    readFrame(img, patBox, c->pat, c->space);
    // Zero mean lets the searches ignore the window's mean in the cross term, and unit length
    // leaves only the window's own spread to divide by.
    fft2::normalize(c->pat->re, patBox, c->pat);
    if (!c->useFft) return;
    if (!fft2::init(&c->patSpec, c, patBox, searchBox)) return;
    // The transform goes to a second record because the refinement still needs the pattern's
    // samples in pat.
    fft2::xform(c->pat, c->patSpec);
    fft2::conjugate(c->patSpec);
}

// -----------------------------------------------------------------------------------------
// Reading frames

void cor::readFrame(const corImage* img, const corBox* box, fft2* f, int space) {
    // Clips the box to the record so that no row runs past its end. Samples of f outside the box
    // keep their old values, so callers clear f first unless they read only the box.
    const int w = int(std::min<int64_t>(box->width(), f->xSize));
    const int h = int(std::min<int64_t>(box->height(), f->ySize));
    const int depth = img->depth;
    for (int j = 0; j < h; j++) {
        const int y = box->y0 + j;
        float* out = f->re + j * f->xSize;
        const bool rowIn = y >= 0 && y < img->height;
        const unsigned char* row = rowIn ? img->pixels + long(y) * img->rowBytes : nullptr;
        for (int i = 0; i < w; i++) {
            const int x = box->x0 + i;
            if (!rowIn || x < 0 || x >= img->width) {
                // Zero is the middle of the luminance range after the shift below, so the area
                // outside the frame acts as mid-grey, not black.
                out[i] = 0;
                continue;
            }
            const unsigned char* p = row + long(x) * depth;
            if (space == 0) {
                // Centres the range on zero: a grey byte gives -127.5 to 127.5, a sum of three
                // colour bytes -382.5 to 382.5. The threefold scale does not matter because scores
                // are normalised.
                out[i] = depth == 1 ? float(p[0]) - 127.5f
                                    : float(p[1] + p[2] + p[3]) - 382.5f;
                continue;
            }
            // A one-byte pixel is grey: no hue, no saturation.
            float I = 0, H = 0, S = 0;
            if (depth != 1) rgb_ihs(p[3], p[2], p[1], &I, &H, &S);
            // Hue means little in a nearly grey pixel, so a saturation of 0.15 or less gives the
            // neutral value 0.
            if (space == 1)
                out[i] = S > 0.15f ? H - 0.5f : 0;
            else
                out[i] = S - 0.5f;
        }
    }
}

// Truncation serves as floor, so x and y must not be negative. The sample to the right and the row
// below are read even when the fractions are 0, so both must lie in the buffer. With 10, 20 above
// 30, 40 and fractions 0.25 and 0.5, the rows give 12.5 and 32.5 and the result is 22.5.
float cor::bilerp(const float* buf, int64_t stride, float x, float y) {
    const int ix = int(x), iy = int(y);
    const float fx = x - float(ix), fy = y - float(iy);
    const float* r0 = buf + int64_t(iy) * stride + ix;
    const float* r1 = r0 + stride;
    const float top = r0[0] + fx * (r0[1] - r0[0]);
    const float bottom = r1[0] + fx * (r1[1] - r1[0]);
    return top + fy * (bottom - top);
}

// -----------------------------------------------------------------------------------------
// Correlation

corMatch cor::errorMatch() {
    corMatch m;
    m.x = m.y = m.corr = -1;
    return m;
}

// Compares padded sizes, not widths. With a set-up width of 100, padded to 128, a box 120 wide
// passes unchanged, while one 130 wide needs 256 and is cut to 100, its x0 moving right by 15.
corBox cor::fitBox(const corBox* box) const {
    corBox b = *box;
    if (fft2::po2(b.width()) > xPo2) {
        const int w = setupBox.width();
        b.x0 += (b.width() - w) / 2;
        b.x1 = b.x0 + w - 1;
    }
    if (fft2::po2(b.height()) > yPo2) {
        const int h = setupBox.height();
        b.y0 += (b.height() - h) / 2;
        b.y1 = b.y0 + h - 1;
    }
    return b;
}

// On failure one record may already have been taken; both callers restore memUsed either way. The
// tables are built from the normalised samples, the same ones that are transformed, so the surface
// and the spreads share one scale.
bool cor::fftPrepare(const corBox* box, const corImage* img, fft2** s, fft2** r) {
    if (!fft2::init(s, this, box, &setupBox) || !fft2::init(r, this, box, &setupBox))
        return false;
    fft2* S = *s;
    fft2* R = *r;
    fft2::clear(S);
    readFrame(img, box, S, space);
    fft2::normalize(S->re, box, S);
    satBuild(this, S);
    fft2::xform(S, R);
    fft2::crosscor(patSpec, R, R);
    // crosscor leaves the conjugate of the product, so a second forward transform does the work of
    // an inverse one. The real part is then the correlation times the sample count, which
    // fftCorrelateMatch divides out.
    fft2::xform(R, R);
    return true;
}

corMatch cor::fftCorrelateMatch(const corBox* box, const corImage* img, fft2* s,
                                const fft2* r) {
    const int sw = box->width(), sh = box->height();
    const float invN = 1.0f / float(r->xySize);
    float best = 0;
    int bi = -1, bj = -1;
    // Only windows lying wholly inside the box are scored, which also keeps the circular
    // correlation from wrapping round.
    for (int j = 0; j <= sh - patH; j++) {
        const float* surface = r->re + j * r->xSize;
        for (int i = 0; i <= sw - patW; i++) {
            const double s1 = satsum(satSum, i, j);
            const double s2 = satsum(satSq, i, j);
            const double m = s1 / patArea;
            // The sum of squared deviations from the window's mean. For samples 1, 2, 3 it is 14 -
            // 24 + 12 = 2.
            const double v = s2 - 2 * m * s1 + patArea * m * m;
            // The whole search window has unit energy, so this skips windows with under a
            // hundred-thousandth of it. Their spread is mostly rounding error, can even be
            // negative, and would give wild scores.
            if (!(v > 0.00001)) continue;
            const float score = (surface[i] * invN) / float(std::sqrt(v));
            // Starting from 0 with a strict comparison means that negative correlations are never
            // reported and the first of equal scores in row order wins.
            if (score > best) {
                best = score;
                bi = i;
                bj = j;
            }
        }
    }
    corMatch match;
    match.x = float(bi + box->x0);
    match.y = float(bj + box->y0);
    match.corr = best;
    // The refinement overwrites the samples in s but not the tables or r, so fftNCorrelate can
    // scan the same surface again.
    if (subStep < 1 && best > 0) match = subpixelCorrelate(img, s, bi + box->x0, bj + box->y0);
    if (best == 0) match.x = match.y = 0;
    return match;
}

corMatch cor::fftCorrelate(const corBox* box, const corImage* img) {
    const int64_t saved = memUsed;
    fft2 *s, *r;
    corMatch m;
    if (fftPrepare(box, img, &s, &r))
        m = fftCorrelateMatch(box, img, s, r);
    else
        m = errorMatch();
    memUsed = saved;
    return m;
}

corMatch cor::spatialCorrelate(const corBox* box, const corImage* img) {
    const int64_t saved = memUsed;
    fft2* s;
    if (!fft2::init(&s, this, box, &setupBox)) {
        memUsed = saved;
        return errorMatch();
    }
    fft2::clear(s);
    readFrame(img, box, s, space);
    const int sw = box->width(), sh = box->height();
    const int64_t stride = satStride;
    float best = 0;
    int bi = -999, bj = -999;
    for (int j = 0; j <= sh - patH; j++)
        for (int i = 0; i <= sw - patW; i++) {
            // The window is read without normalising, so its mean is taken here for each position.
            // The pattern needs no such step, as its mean was removed at set-up.
            const double m = winsum(this, s, i, j) / patArea;
            double ww = 0, wp = 0, pp = 0;
            for (int jj = 0; jj < patH; jj++) {
                const float* win = s->re + (j + jj) * stride + i;
                const float* p = pat->re + jj * stride;
                for (int ii = 0; ii < patW; ii++) {
                    const double w = win[ii] - m;
                    ww += w * w;
                    wp += w * p[ii];
                    pp += double(p[ii]) * p[ii];
                }
            }
            // Skips windows or patterns without contrast, which would otherwise divide by zero.
            if (!(ww > 0 && pp > 0)) continue;
            const float score = float(wp / std::sqrt(ww * pp));
            if (score > best) {
                best = score;
                bi = i;
                bj = j;
            }
        }
    corMatch match;
    match.x = float(bi + box->x0);
    match.y = float(bj + box->y0);
    match.corr = best;
    if (subStep < 1 && best > 0) match = subpixelCorrelate(img, s, bi + box->x0, bj + box->y0);
    memUsed = saved;
    return match;
}

// Tries nine offsets around the best one so far, then halves the step and repeats. The offsets add
// up to less than one pixel either way, so the one-pixel margin, with one more sample for
// interpolation, covers every read.
corMatch cor::subpixelCorrelate(const corImage* img, fft2* s, int x, int y) const {
    // The window and a one-pixel margin, normalised as one region.
    const corBox region(x - 1, y - 1, x + patW + 1, y + patH + 1);
    readFrame(img, &region, s, space);
    fft2::normalize(s->re, &region, s);
    int levels = 0;
    // A subStep of 0.25 gives two levels, with steps of 1/2 and 1/4. A value between powers of two
    // goes to the finer one: 0.3 also gives two levels.
    for (float f = 1 / subStep; f > 1; f /= 2) levels++;
    const int64_t stride = s->xSize;
    double sp = 0;
    for (int j = 0; j < patH; j++)
        for (int i = 0; i < patW; i++) sp += pat->re[j * satStride + i];
    float best = 0;
    float bx = float(x), by = float(y), uc = 0, vc = 0;
    for (int l = 1; l <= levels; l++) {
        const float d = std::ldexp(1.0f, -l);
        // The centre is fixed for the whole level, since uc and vc can change while its nine
        // candidates are being tried.
        const float u0 = uc, v0 = vc;
        for (int dv = -1; dv <= 1; dv++)
            for (int du = -1; du <= 1; du++) {
                const float u = u0 + float(du) * d, v = v0 + float(dv) * d;
                // Sample (i, j) of the window is the bilinear sample at (i + u + 1, j + v + 1);
                // u + 1 and v + 1 are positive, so every sample of the candidate shares the
                // same whole part offset and the same fractions.
                const float xo = u + 1, yo = v + 1;
                // For u = -0.5, xo is 0.5, so ix is 0 and fx 0.5: the first sample lies halfway
                // between region columns 0 and 1, which are frame columns x - 1 and x.
                const int ix = int(xo), iy = int(yo);
                const float fx = xo - float(ix), fy = yo - float(iy);
                double sw = 0, sww = 0, swp = 0;
                for (int j = 0; j < patH; j++) {
                    const float* r0 = s->re + (j + iy) * stride + ix;
                    const float* r1 = r0 + stride;
                    const float* p = pat->re + j * satStride;
                    // Single-precision sums run over one row only and are then added to doubles,
                    // which limits rounding error on large patterns.
                    float rw = 0, rww = 0, rwp = 0;
                    for (int i = 0; i < patW; i++) {
                        const float top = r0[i] + fx * (r0[i + 1] - r0[i]);
                        const float bottom = r1[i] + fx * (r1[i + 1] - r1[i]);
                        const float w = top + fy * (bottom - top);
                        rw += w;
                        rww += w * w;
                        rwp += w * p[i];
                    }
                    sw += rw;
                    sww += rww;
                    swp += rwp;
                }
                // Sums about the window's mean: cross = sum (w - m) p, sq = sum (w - m)^2.
                const double m = sw / patArea;
                const double cross = swp - m * sp;
                const double sq = sww - m * sw;
                if (!(sq > 0)) continue;
                const float score = float(cross / std::sqrt(sq));
                // The best score carries over between levels, so a finer step moves the match only
                // when it improves on it.
                if (score > best) {
                    best = score;
                    bx = float(x) + u;
                    by = float(y) + v;
                    uc = u;
                    vc = v;
                }
            }
    }
    corMatch match;
    match.x = bx;
    match.y = by;
    match.corr = best;
    return match;
}

corMatch cor::correlate(cor* c, const corBox* box, const corImage* img) {
    if (c->error || !c->pat) return errorMatch();
    const corBox b = c->fitBox(box);
    const corMatch m = c->useFft ? c->fftCorrelate(&b, img) : c->spatialCorrelate(&b, img);
    c->memcheck();
    return m;
}

// -----------------------------------------------------------------------------------------
// Several matches

void cor::zeroSurround(const corBox* box, fft2* r, float x, float y, int xHalf,
                       int yHalf) const {
    // Turns the match back into a window index in the box, rounding a refined position to the
    // nearest pixel. A surface value of -1 can never beat the starting score of 0, so the origin
    // is out of later scans. An xHalf of 3 blocks five columns, mx - 2 to mx + 2.
    const int mx = int(x + 0.5f) - box->x0, my = int(y + 0.5f) - box->y0;
    const int sw = box->width(), sh = box->height();
    for (int j = 0; j <= sh - patH; j++)
        for (int i = 0; i <= sw - patW; i++)
            if (std::abs(i - mx) < xHalf && std::abs(j - my) < yHalf) r->re[j * r->xSize + i] = -1;
}

// The transforms and tables are made once, and each round only rescans the surface. If the records
// cannot be taken, the answer is 0 and out is not written.
int cor::fftNCorrelate(const corBox* box, const corImage* img, corMatch* out, int n, int xHalf,
                       int yHalf, float minCorr) {
    const int64_t saved = memUsed;
    fft2 *s, *r;
    int accepted = 0;
    if (fftPrepare(box, img, &s, &r)) {
        for (int k = 0; k < n; k++) {
            out[k] = fftCorrelateMatch(box, img, s, r);
            // The result is stored before this test, and a score equal to minCorr is accepted.
            if (minCorr > out[k].corr) break;
            accepted = k + 1;
            if (k < n - 1) zeroSurround(box, r, out[k].x, out[k].y, xHalf, yHalf);
        }
    }
    memUsed = saved;
    return accepted;
}

int cor::ncorrelate(cor* c, const corBox* box, const corImage* img, corMatch* out, int n,
                    int xHalf, int yHalf, float minCorr) {
    if (c->error || !c->pat || n < 1) return 0;
    const corBox b = c->fitBox(box);
    int accepted;
    if (c->useFft) {
        accepted = c->fftNCorrelate(&b, img, out, n, xHalf, yHalf, minCorr);
    } else {
        out[0] = c->spatialCorrelate(&b, img);
        accepted = 1;
    }
    c->memcheck();
    return accepted;
}

// The match is the window's first pixel, so half the pattern is added to reach its centre. With
// m->x 100.25, a pattern 32 wide and a box 100 wide, cx is 116 and the box runs from 66 to 165. It
// may reach outside the frame, where readFrame supplies zeros.
void cor::updateSearch(const cor* c, const corMatch* m, corBox* box) {
    if (c->error) return;
    const int cx = int(m->x + 0.5f * float(c->patW));
    const int cy = int(m->y + 0.5f * float(c->patH));
    const int w = box->width(), h = box->height();
    box->tag = 111;
    box->x0 = cx - w / 2;
    box->x1 = box->x0 + w - 1;
    box->y0 = cy - h / 2;
    box->y1 = box->y0 + h - 1;
}

// Releases nothing: the arena remains the caller's to free.
int cor::finit(const cor* c) {
    return c->memcheck();
}
