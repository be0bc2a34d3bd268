// The resampling line operator: changes an image's size, or shifts, stretches and crops it
// by fractions of a pixel, in two separable passes. Each input line is resampled
// horizontally once and kept in a ring of rows; each output line is a weighted sum of the
// rows it needs. Weights are areas under a named kernel (ILfkern) over each source pixel,
// built once per change of the parameters: 14-bit fixed point summing to exactly 16384 for
// 8- and 16-bit images, floats with a per-pixel normalisation for float images. Depth and
// aux channels are never blended: they come from the nearest source pixel.
//
// Properties: "XSize", "YSize" (output size, default "w" and "h"), "XFilter", "YFilter"
// (kernel names; "auto" picks Sinc to reduce and Mitchell to enlarge, "impulse" and
// "dirac" the nearest pixel), "XScale", "YScale" (kernel width factors), "XCenter",
// "YCenter" (sample position in an output pixel), "LMargin", "RMargin", "BMargin",
// "TMargin" (input pixels left out; negative adds), "Force", "XBlackOutside",
// "YBlackOutside".
#pragma once

#include "FLmpool.h"
#include "ILfx.h"

#include <cstdint>

class ILfkern;

// The taps of one output column or line. For columns `first` is a sample index (pixel x 4).
struct ILrsweight {
    int first;
    int count;
    float norm;    // float images: the sum of the weights and outside areas
    void* weights; // count floats (float images) or int32 in 1/16384 (8/16-bit); null for 1
};

extern const char* const ilrs_names[8];
extern const char* const ilrs_auto;
extern const char* const ilrs_dirac;

class ILresampler : public ILfx {
public:
    ILresampler();
    ~ILresampler() override;

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    ILfx* instanciate() override { return new ILresampler; }

    int lastrow, outrow;
    int maxytaps, maxxtaps;
    int inwidth, inheight;
    int outwidth, outheight;
    int inx, outw;
    int xneeded, yneeded;
    int dirty;
    char* xfilter;
    char* yfilter;
    float xscale, yscale, xcenter, ycenter, lmargin, rmargin, bmargin, tmargin;
    ILrsweight* xweights;
    ILrsweight* yweights;
    int* xindex;
    int* yindex;
    void** ringcolor;
    float** ringz;
    void** ringaux;
    char* ringstore[3];
    char* tmpcolor;
    float* tmpz;
    char* tmpaux;
    FLmpool pool;

private:
    // What the tables were built for besides sizes, parameters and filter names.
    struct Built {
        int bytes = -1, zbuffer = -1, auxcount = -1, auxbytes = -1;
        int force = -1, xblack = -1, yblack = -1;
    };
    // A margin property this operator wrote for a fractional size, and the text it replaced.
    struct Written {
        char* value = nullptr;    // what was written
        char* replaced = nullptr; // the text before
    };

    void freetables();
    int rebuild(int xblack, int yblack);
    // The weight records of one direction; the largest tap count, 0 when every record is a
    // single tap (the table is then dropped).
    int weights(ILrsweight*& table, ILfkern* kernel, int in, int out, float scale,
                float center, float lo, float hi, int black, bool columns);
    // The fractional-size margin of one direction: writes or takes back the property.
    void fractionmargin(const char* name, Written& w, float dx);
    // Depth and aux of the caller's line from the nearest pixels of a source line of inw
    // pixels.
    void nearest(const float* srcz, const void* srcaux, ILline* line, int inw) const;
    // Colour of a source line of inw pixels into outw output pixels.
    void horizontal(const void* src, void* dst, int inw) const;
    // Reads the next input line into the newest ring slot: 0 or -1.
    int readrow(int inw);
    void clearline(ILline* line) const;

    Built m_built;
    Written m_rmargin, m_tmargin;
    ILroi m_in; // the region asked of the input
    int m_kept; // input line whose output line the temporary line holds; -1 for none
};
