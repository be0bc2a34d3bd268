// The correlation engine of the tracker: finds where a rectangular pattern, cut once from a
// reference frame, lies inside a search window of another frame, to a fraction of a pixel.
//
// It works on 8-bit pixel memory its caller hands it, measures similarity by normalised
// cross-correlation, finds the best whole-pixel position either in the frequency domain with
// summed-area tables (the FFT path) or by direct summation (the spatial path), and refines it
// by a coarse-to-fine search on bilinearly interpolated samples. The engine owns no heap
// memory: every buffer comes out of one block (the arena) that the caller sizes with
// cor::needMem and allocates itself; each correlation call gives back what it took.
//
// The records are plain structs whose first word is a type tag, set when a record is made
// and cleared when its life ends. A failed set-up marks its own engine record (error,
// errorString), never the process: other records, and the same record set up again, work.
//
// fft2.cpp holds the transform, the padded work records and the summed-area tables;
// ihs.cpp the colour conversion of the hue and saturation match spaces; cor.cpp the engine.
#pragma once

#include <cstdint>

struct cor;

// An inclusive pixel rectangle.
struct corBox {
    int tag = 111;
    int x0 = 999999999, x1 = -999999999, y0 = 999999999, y1 = -999999999;

    corBox() = default;
    corBox(int ax0, int ay0, int ax1, int ay1) : x0(ax0), x1(ax1), y0(ay0), y1(ay1) {}
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    void verify() const {}
};

// One result: the matched window's first pixel (smallest x and y) with the sub-pixel offset
// added, and its correlation in -1..1 (0: nothing correlated; -1 at (-1, -1): the engine
// record is in its error state).
struct corMatch {
    int tag = 112;
    float x = 0, y = 0, corr = 0;
    void verify() const {}
};

// A view of one frame's pixels; the engine never owns or frees the memory. depth 1: one grey
// byte; depth 4: byte 0 not read, then blue, green, red. Pixel (x, y) begins at
// pixels + y * rowBytes + x * depth.
struct corImage {
    int tag = 113;
    int width = 0, height = 0, depth = 1;
    long rowBytes = 0;
    const unsigned char* pixels = nullptr;
    void verify() const {}
};

// One padded 2-D complex buffer: xSize x ySize samples (powers of two), row-major.
struct fft2 {
    int tag = 201;
    float* re = nullptr;
    float* im = nullptr;
    int xPo2 = 0, yPo2 = 0;
    int64_t xSize = 1, ySize = 1, xySize = 1;

    // Smallest k >= 0 with 2^k >= n (0 for n <= 1).
    static int po2(int n);
    // b^e by repeated multiplication; 1 when e <= 0.
    static int64_t ipower(int b, int e);
    // The padded sample count of a box.
    static int64_t po2xysize(const corBox* b);
    // Arena bytes of one work record for a box: its header and its two buffers.
    static int64_t needBytes(const corBox* b);
    // Takes a work record sized by `size` from the engine record's arena (the first box is
    // not used); null when the arena has no room left.
    static bool init(fft2** out, cor* c, const corBox* unused, const corBox* size);
    // Hands the header and both buffers to the per-block check; the count of bad blocks.
    int memcheck() const;
    static void clear(fft2* f);
    static void clear(fft2* f, float* buffer);
    // 2-D forward transform of `src` into `dst` (which may be `src`).
    static void xform(const fft2* src, fft2* dst);
    // c = conjugate(a * b), element by element.
    static void crosscor(const fft2* a, const fft2* b, fft2* c);
    static void conjugate(fft2* f);
    // Zero mean and unit length over the box-sized region at the origin of `buf`, whose rows
    // are rec's xSize long.
    static void normalize(float* buf, const corBox* box, const fft2* rec);
    // Whether two records can be combined: equal padded sizes.
    static bool assertCompatible(const fft2* a, const fft2* b);
};

// In-place forward complex DFT of 2^k points, unscaled, kernel e^(-2 pi i m t / n).
void fft(float* re, float* im, int k);

// 8-bit RGB to intensity, hue (a fraction of a turn, 0 red, 1/3 green, 2/3 blue) and
// saturation (length of the chroma vector on the hexagonal plane).
void rgb_ihs(int r, int g, int b, float* i, float* h, float* s);
// Back to 8-bit RGB, reducing the saturation until the colour is in gamut; answers the
// saturation used through `sOut`. A negative saturation means the opposite hue; any hue is
// taken modulo one turn.
void ihs_rgb(float i, float h, float s, float* sOut, int* r, int* g, int* b);

// The engine record of one pattern, with its static operations.
struct cor {
    int tag = 114;
    fft2* pat = nullptr;     // the normalised pattern at the origin, zeros elsewhere
    fft2* patSpec = nullptr; // FFT path: conjugated spectrum of pat
    corBox patBox;           // the pattern rectangle in the reference frame
    int patW = 0, patH = 0, patArea = 0;
    int64_t satStride = 0; // row length of the tables and work records
    int useFft = 0;
    float subStep = 1;  // 1/N: refine to 1/N pixel; 1 or more: whole pixels
    int space = 0;      // 0 luminance, 1 hue, 2 saturation
    unsigned char* mem = nullptr;
    int64_t memUsed = 0, memSize = 0;
    double* satSum = nullptr; // FFT path: summed-area table of the window's samples
    double* satSq = nullptr;  // FFT path: the same of the squared samples
    // The padded size every work record of this record has: that of the set-up search box,
    // and the set-up box's own size, to which a larger search box is cut.
    corBox setupBox;
    int xPo2 = 0, yPo2 = 0;
    // Non-zero after a failed set-up of this record, with the message; a later set-up that
    // succeeds clears both.
    int error = 0;
    const char* errorString = "";

    // Bytes the arena of a search box must have, on either path.
    static int64_t needMem(const corBox* search, int useFft);
    // Set-up: the pattern box of the reference frame in match space `space`, the search box
    // whose padded size every later call shares, sub-pixel step and path, and the arena of
    // needMem bytes. On failure the record is left in its error state.
    static void init(cor* c, const corImage* ref, corBox patBox, corBox searchBox, float subStep,
                     int useFft, void* mem, int space);
    // The best match of the pattern inside `box` of `img`.
    static corMatch correlate(cor* c, const corBox* box, const corImage* img);
    // Up to n separated matches (each suppressing window origins closer than xHalf, yHalf to
    // it), in order of score; stops at the first below minCorr, which is left in its slot.
    static int ncorrelate(cor* c, const corBox* box, const corImage* img, corMatch* out, int n,
                          int xHalf, int yHalf, float minCorr);
    // Centres `box`, keeping its size, on the pattern's centre at `m`.
    static void updateSearch(const cor* c, const corMatch* m, corBox* box);
    // Runs the check walk; the count of damaged arena blocks.
    static int finit(const cor* c);

    // Arena bytes of a request of n bytes: n rounded up to 8, plus guard words.
    static int64_t needBytes(int64_t n);
    // Takes n bytes from the arena; null when it has no room left.
    static void* alloc(cor* c, int64_t n, const char* label);
    // Visits every block the record keeps; the count of damaged blocks.
    int memcheck() const;
    // Checks one block's guard words; 0 when intact.
    static int memcheck(const void* payload);

    // Summed-area tables of a work record into satSum and satSq.
    static void satBuild(cor* c, const fft2* s);
    // Sum over the pattern-sized window with origin (i, j), read from a table.
    double satsum(const double* table, int i, int j) const;
    // Direct sums of the samples and of the squared samples of that window.
    static double winsum(const cor* c, const fft2* s, int i, int j);
    static double windev(const cor* c, const fft2* s, int i, int j);

    // Reads box of img into the real buffer of f at its origin, in the record's match space.
    static void readFrame(const corImage* img, const corBox* box, fft2* f, int space);
    // Bilinear sample of buf (rows `stride` long) at (x, y).
    static float bilerp(const float* buf, int64_t stride, float x, float y);
    // The best window of a prepared call: the correlation surface r and the tables built
    // from the window's samples s, scanned row by row; refined when the step asks for it.
    corMatch fftCorrelateMatch(const corBox* box, const corImage* img, fft2* s, const fft2* r);

private:
    static void grabPattern(cor* c, const corImage* img, const corBox* patBox,
                            const corBox* searchBox);
    // The search box a call works on: cut to the set-up size about its centre when its padded
    // size exceeds the set-up box's.
    corBox fitBox(const corBox* box) const;
    // Prepares the window S (samples, tables) and the correlation surface R of a call.
    bool fftPrepare(const corBox* box, const corImage* img, fft2** s, fft2** r);
    corMatch fftCorrelate(const corBox* box, const corImage* img);
    int fftNCorrelate(const corBox* box, const corImage* img, corMatch* out, int n, int xHalf,
                      int yHalf, float minCorr);
    void zeroSurround(const corBox* box, fft2* r, float x, float y, int xHalf, int yHalf) const;
    corMatch spatialCorrelate(const corBox* box, const corImage* img);
    corMatch subpixelCorrelate(const corImage* img, fft2* s, int x, int y) const;
    static corMatch errorMatch();
};
