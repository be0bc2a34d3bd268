// Range matching: remaps each channel of the Foreground linearly onto the value range that
// the Background (the reference) shows at a fixed frame. A lookup (ZuiLookup.h): 0 goes to
// lo and 1 to hi of the channel, lo = hi makes the channel constant, and lo 0 with hi 1
// leaves it alone. The ends come from the reference's histogram of 256 bins per channel:
// walking down from the top until the cumulative fraction from above passes thresholdHi
// gives hi, one bin below the highest occupied bin for thresholdHi 1; walking up until the
// fraction from below passes thresholdLo gives lo, one bin above the lowest occupied bin for
// thresholdLo 0. matchHi and matchLo choose the ends matched (hi 1 and lo 0 otherwise);
// transformSource takes the reference's luminance range for every channel, alpha too.
//
// The reference is read at referenceFrame, whatever frame the Foreground is asked for, and
// its histogram is made again only when the reference, its domain or a parameter changes. It
// is read while the output is described: the Foreground is held back meanwhile (the lookup
// base's holdsInput), and a change pending from before (a render's new frame or field) does
// not stop the reading.
// Each computation prints the ranges ("Mins" and "Maxs" of red, green, blue, alpha); an
// unreadable reference is an error, and leaves the image as it is. The six parameters are
// hidden: the saved statement holds the two images only.
#pragma once

#include "ZuiLookup.h"

#define ZUI_RANGEMATCH_PLUGS(P)                                                                    \
    P(Background, "Background", Image, nullptr, 0)                                                 \
    P(MatchHi, "matchHi", Int, "1", Hidden)                                                        \
    P(MatchLo, "matchLo", Int, "1", Hidden)                                                        \
    P(ThresholdHi, "thresholdHi", Float, "1", Hidden)                                              \
    P(ThresholdLo, "thresholdLo", Float, "0", Hidden)                                              \
    P(ReferenceFrame, "referenceFrame", Float, "1", Hidden)                                        \
    P(TransformSource, "transformSource", Int, "0", Hidden)                                        \
    P(ComputeRefVals, "computeRefVals", Int, nullptr, Output | Hidden)

class ZuiRangeMatch : public ZuiLookupOp<ZuiRangeMatch> {
public:
    ZUI_PLUG_TABLE(ZUI_RANGEMATCH_PLUGS)
    ZuiRangeMatch();
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    enum Kind { Unchanged, Constant, Compress };
    // The curve of channel c (0 alpha .. 3 red): its kind and its two ends.
    struct Range {
        Kind kind = Unchanged;
        float lo = 0, hi = 1;
    };
    const Range& range(int c) const { return m_range[c]; }
    // The Foreground is held back while the reference is read.
    bool holdsInput() const override { return m_reading; }
    // The six parameters, in the creator's order.
    ZuiPlug* parameter(int k) const { return m_table[MatchHi + k]; }

private:
    int computeRanges();
    // One pass over the reference into the bins, then the ends of each channel; false when
    // the reference gave no strip.
    bool histogram();
    template <class T> void addStrip(const ZuiIBuf& strip, int width, bool luminance);
    void findEnds(int slot, float n, bool luminance);

    Range m_range[4];
    // Set while the reference is read.
    bool m_reading = false;
    float m_bins[4][256];
    ZuiIBuf m_desc;
    ZuiIRect m_refDod;
    // What the ranges were last worked out from (the reference's identity and domain and the
    // parameters); null until they were, or when that reading failed.
    ZuiName m_rangesOf;
};

// The script function takes the two images, then the six parameters, which are hidden rows:
// its statement holds the images only, and the creator sets the parameters itself.
#define ZUI_RANGEMATCH_ARGS(A)                                                                     \
    A(MatchHi) A(MatchLo) A(ThresholdHi) A(ThresholdLo) A(ReferenceFrame) A(TransformSource)
#define ZUI_RANGEMATCH_IMAGES(P) ZUI_MONADIC_PLUGS(P) ZUI_RANGEMATCH_PLUGS(P)
ZUI_CREATOR_OF_ARGS_DECL(RangeMatch, ZUI_RANGEMATCH_IMAGES, ZUI_RANGEMATCH_ARGS);
