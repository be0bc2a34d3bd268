// Hue, saturation and value adjustment: the derived values and definition ids, the
// destinations that set the offsets, the curves and the script function.
#include "ZuiAdjustHSV.h"

#include "ZuiGlobals.h"
#include "ZuiMath.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiAdjustHSV, "AdjustHSV", ZuiLookup);

ZuiAdjustHSV::ZuiAdjustHSV() {
    addPlugs();
    m_colorSpace = HSV;
    ZuiPlug* values = getInVals();
    for (int c = 1; c < 4; c++) {
        // Every position of the block except the destination feeds the shared values plug, because
        // a destination only restates source + offset and must not drive the curves.
        for (int k = 0; k < 6; k++)
            if (k != 1) values->addDependency(componentPlug(c, k));
        defId(c)->addDependency(values);
        ZuiPlug* dest = componentPlug(c, 1);
        dest->addDependencies({componentPlug(c, 0), componentPlug(c, 2)});
        // A destination is never animated: a key set on it sets its value.
        dest->setFlag(ZuiPlug::Notify | ZuiPlug::Literal, 1);
    }
    setDefId(0, ZuiName());
    setDefId(4, ZuiName());
}

int ZuiAdjustHSV::destinationOf(const ZuiPlug* p) const {
    for (int c = 1; c < 4; c++)
        if (p == componentPlug(c, 1)) return c;
    return 0;
}

// Stores each component in the form the curve uses. A hue offset of -0.25 becomes 0.75, and one of
// 2 becomes 0, which the later zero tests take as no adjustment.
void ZuiAdjustHSV::computeValues() {
    for (int c = 1; c < 4; c++) {
        Component& k = m_comp[c];
        const float source = componentPlug(c, 0)->asFloat();
        const float offset = componentPlug(c, 2)->asFloat();
        k.source = c == 3 ? source - std::floor(source) : source;
        k.offset = c == 3 ? offset - std::floor(offset) : offset;
        k.range = std::fabs(componentPlug(c, 3)->asFloat());
        k.falloff = std::fabs(componentPlug(c, 4)->asFloat());
        k.sharpness = std::fabs(ZuiRound(componentPlug(c, 5)->asFloat(), 2));
    }
}

int ZuiAdjustHSV::eval(ZuiPlug* p) {
    const int asked = defIdChannel(p);
    if (p == getInVals()) {
        computeValues();
        p->set(1);
    } else if (asked >= 1 && asked <= 3) {
        // Brings m_comp up to date before the ids are built from it; otherwise they could describe
        // earlier values. One request then fills all three ids.
        getInVals()->asVoid();
        for (int c = 3; c >= 1; c--) {
            const Component& k = m_comp[c];
            // The last number marks hue, whose curve wraps, so a hue and a saturation with equal
            // settings still get different ids.
            setDefId(c, k.offset == 0.0f
                            ? ZuiName()
                            : ZuiName::sprintf("%s(%g,%g,%g,%g,%g,%i)", thisClassName().text(),
                                               double(k.source), double(k.offset), double(k.range),
                                               double(k.falloff), double(k.sharpness),
                                               c == 3 ? 1 : 0));
        }
    } else if (const int c = destinationOf(p)) {
        // Keeps notify() from taking this write for an edit and keying the offset from it. The sum
        // is not wrapped: source 0.9 and offset 0.3 show 1.2.
        m_busy = true;
        p->set(componentPlug(c, 0)->asFloat() + componentPlug(c, 2)->asFloat());
        m_busy = false;
    }
    return ZuiLookup::eval(p);
}

int ZuiAdjustHSV::notify(ZuiPlug* p) {
    const int c = destinationOf(p);
    if (!m_busy && c) {
        static ZuiPlug* time = ZuiGlobals::ref(ZuiName("script.time"), ZuiPlug::FloatType, 1);
        m_busy = true;
        // Both values are read before the offset changes, since the destination depends on it.
        // Source 0.2 and destination 0.5 key an offset of 0.3.
        const float d = p->asFloat(), s = componentPlug(c, 0)->asFloat();
        componentPlug(c, 2)->setKey(time->asFloat(), double(d - s));
        p->asVoid(); // recomputed from the new offset
        m_busy = false;
    }
    return ZuiLookup::notify(p);
}

void ZuiAdjustHSV::hideDestinations(int on) {
    for (int c = 1; c < 4; c++) componentPlug(c, 1)->setFlag(ZuiPlug::Hidden, on);
}

int ZuiAdjustHSV::serialize(ZuiFile& f, int mode) {
    hideDestinations(1);
    const int r = ZuiLookup::serialize(f, mode);
    hideDestinations(0);
    return r;
}

void ZuiAdjustHSV::getPublicPlugs(ZuiPArray<ZuiPlug>& out) {
    hideDestinations(1);
    ZuiLookup::getPublicPlugs(out);
    hideDestinations(0);
}

ZuiPArray<ZuiPlug> ZuiAdjustHSV::getArguments() const {
    ZuiPArray<ZuiPlug> args;
    for (ZuiPlug* p : ZuiLookup::getArguments())
        if (!destinationOf(p)) args.append(p);
    return args;
}

// Reads m_comp without evaluating any plug, so the values plug must have been evaluated first.
float ZuiAdjustHSV::fofx(float x, int c) const {
    if (c < 1 || c > 3) return x;
    const Component& k = m_comp[c];
    if (k.offset == 0.0f) return x;
    const bool hue = c == 3;
    float d = std::fabs(k.source - x);
    // For source 0.9 and x 0.1 the direct distance 0.8 becomes 0.2.
    if (hue && d >= 0.5f) d = 1.0f - d; // the distance around the hue circle
    const float e = d - k.range;
    float y;
    // At exactly the range's edge only saturation and value take the whole offset here. The
    // division below needs 0 <= e < falloff, so falloff is never zero there. With range 0.1,
    // falloff 0.2 and distance 0.2, ZuiGain gets 0.5.
    if (hue ? e < 0.0f : e <= 0.0f)
        y = x + k.offset;
    else if (e >= k.falloff)
        y = x;
    else
        y = x + k.offset * ZuiGain(1.0f - e / k.falloff, k.sharpness);
    // Hue 0.9 moved by 0.3 gives 0.2; saturation and value are not clamped and may leave 0 to 1.
    return hue ? y - std::floor(y) : y;
}

ZUI_CREATOR_OF_ARGS(AdjustHSV, ZuiAdjustHSV, ZUI_MONADIC_PLUGS, ZUI_ADJUSTHSV_ARGS)
