// Hue, saturation and value adjustment: moves a chosen hue, saturation and value by an
// offset, with a soft selection around the chosen colour. A lookup (ZuiLookup.h) working in
// HSV: hue in the red slot, saturation in green, value in blue, each adjusted by its own value
// only. For each component, a value within `range` of the source gets the whole offset; in
// the `falloff` band beyond it the offset fades out, shaped by `sharpness` (ZuiGain: 1 falls
// linearly); beyond the band the value is left alone. Hue distances go round the circle and
// hue results wrap into [0, 1); a hue source and offset act modulo 1, negative ranges,
// falloffs and sharpnesses as their absolute values. A component whose offset is 0 (for hue, a
// whole number of turns) is left unchanged. Alpha and depth pass.
//
// Each component also has a destination plug showing source + offset; setting one sets the
// offset to destination - source instead (a key at the script's time when the offset is
// animated). The destinations are neither arguments nor saved nor listed as public plugs.
#pragma once

#include "ZuiLookup.h"

#define ZUI_ADJUSTHSV_PLUGS(P)                                                                     \
    P(SourceHue, "sourceHue", Float, "0", 0)                                                       \
    P(DestHue, "destHue", Float, "0", 0)                                                           \
    P(HueOffset, "hueOffset", Float, "0", 0)                                                       \
    P(HueRange, "hueRange", Float, "0", 0)                                                         \
    P(HueFalloff, "hueFalloff", Float, "0", 0)                                                     \
    P(HueSharpness, "hueSharpness", Float, "0", 0)                                                 \
    P(SourceSat, "sourceSat", Float, "0", 0)                                                       \
    P(DestSat, "destSat", Float, "0", 0)                                                           \
    P(SatOffset, "satOffset", Float, "0", 0)                                                       \
    P(SatRange, "satRange", Float, "0", 0)                                                         \
    P(SatFalloff, "satFalloff", Float, "0", 0)                                                     \
    P(SatSharpness, "satSharpness", Float, "0", 0)                                                 \
    P(SourceVal, "sourceVal", Float, "0", 0)                                                       \
    P(DestVal, "destVal", Float, "0", 0)                                                           \
    P(ValOffset, "valOffset", Float, "0", 0)                                                       \
    P(ValRange, "valRange", Float, "0", 0)                                                         \
    P(ValFalloff, "valFalloff", Float, "0", 0)                                                     \
    P(ValSharpness, "valSharpness", Float, "0", 0)                                                 \
    P(InVals, "_inVals", Int, nullptr, Output | Hidden)

class ZuiAdjustHSV : public ZuiLookupOp<ZuiAdjustHSV> {
public:
    ZUI_PLUG_TABLE(ZUI_ADJUSTHSV_PLUGS)
    ZuiAdjustHSV();
    int eval(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    void getPublicPlugs(ZuiPArray<ZuiPlug>& out) override;
    // The fifteen parameters: every public input but the destinations.
    ZuiPArray<ZuiPlug> getArguments() const override;
    ZUI_NODE_CLASS();
    float fofx(float x, int c) const override;

    // The values a component's curve uses: source, offset, range, falloff, sharpness.
    struct Component {
        float source = 0, offset = 0, range = 0, falloff = 0, sharpness = 0;
    };
    // The component of channel c: 3 hue (red slot), 2 saturation (green), 1 value (blue).
    const Component& component(int c) const { return m_comp[c]; }
    // The plug of component c (as above) at position k of its block: 0 source, 1 destination,
    // 2 offset, 3 range, 4 falloff, 5 sharpness.
    ZuiPlug* componentPlug(int c, int k) const { return m_table[(3 - c) * 6 + k]; }

private:
    // The component of a destination plug (3, 2 or 1), or 0.
    int destinationOf(const ZuiPlug* p) const;
    void computeValues();
    void hideDestinations(int on);

    Component m_comp[4];
    // Set while the node writes a destination or an offset itself.
    bool m_busy = false;
};

// Its arguments: the table's rows less the destinations, which follow from source and offset
// and are saved apart (getArguments).
#define ZUI_ADJUSTHSV_ARGS(A)                                                                      \
    A(SourceHue) A(HueOffset) A(HueRange) A(HueFalloff) A(HueSharpness) A(SourceSat) A(SatOffset)  \
        A(SatRange) A(SatFalloff) A(SatSharpness) A(SourceVal) A(ValOffset) A(ValRange)            \
            A(ValFalloff) A(ValSharpness)
ZUI_CREATOR_OF_ARGS_DECL(AdjustHSV, ZUI_MONADIC_PLUGS, ZUI_ADJUSTHSV_ARGS);
