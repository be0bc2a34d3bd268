// Range matching: the reference's histogram, the ends of each channel's range, the curves,
// the identity and the script function.
#include "ZuiRangeMatch.h"

#include "ZuiFanOut.h"
#include "ZuiLumWeights.h"
#include "ZuiPixels.h"
#include "ZuiSys.h"

#include <cmath>
#include <cstring>
#include <vector>

ZUI_DEFINE_NODE_CLASS(ZuiRangeMatch, "RangeMatch", ZuiLookup);

namespace {

// The bin of a value at a depth: an 8-bit level, the high byte of a 16-bit level, a float
// value times 256 held to the bins (1 and above in the last, below 0 in the first); -1 for
// NaN, which counts nowhere.
inline int binOf(uint8_t v) {
    return v;
}
inline int binOf(uint16_t v) {
    return v >> 8;
}
inline int binOf(float v) {
    if (std::isnan(v)) return -1;
    const float t = v * 256.0f;
    return t >= 255.0f ? 255 : t <= 0.0f ? 0 : int(t);
}
// The bin of a luminance computed on levels (truncated) or on float values.
template <class T> inline int lumBinOf(float l) {
    if constexpr (std::is_same_v<T, float>) {
        return binOf(l);
    } else {
        if (std::isnan(l)) return -1;
        const float top = ZuiChannel<T>::full;
        return binOf(T(l <= 0.0f ? 0.0f : l >= top ? top : l));
    }
}

} // namespace

ZuiRangeMatch::ZuiRangeMatch() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* bg = getBackground();
    m_in->setName(ZuiName("Foreground"));
    std::memset(m_bins, 0, sizeof m_bins);
    // The reference is always read at the reference frame; the node asks it for its strips,
    // whenever it needs them.
    lockPlugs({bg->iBuf(), bg->mask(), bg->roi(), bg->enable()});
    bg->time()->connect(getReferenceFrame());
    bg->cacheLevel()->connect(out->cacheLevel());
    ZuiPlug* refVals = getComputeRefVals();
    refVals->addDependencies({bg->cacheId(), bg->active(), bg->dod()});
    for (int k = 0; k < 6; k++) {
        refVals->addDependency(parameter(k));
        out->cacheId()->addDependency(parameter(k));
    }
    for (int c = 0; c < 4; c++) defId(c)->addDependency(refVals);
    out->bPixel()->addDependency(refVals);
    out->oBuf()->addDependency(bg->cacheId());
    out->cacheId()->addDependency(bg->cacheId());
    setDefId(4, ZuiName());
}

int ZuiRangeMatch::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    if (p == getComputeRefVals()) {
        // The reference is read while the output is being described, when what the
        // Foreground's consumers will ask of it is not known yet: the Foreground is held back
        // meanwhile, so that the nodes above it (a fan-out it shares with the reference, the
        // image caches that decide before the reference's own) do not ask.
        m_reading = true;
        inputHoldChanged();
        const int done = computeRanges();
        m_reading = false;
        inputHoldChanged();
        p->set(done);
    } else if (defIdChannel(p) >= 0 && defIdChannel(p) < 4) {
        out->cacheId()->asVoid();
        getComputeRefVals()->asVoid();
        for (int c = 0; c < 4; c++) {
            const Range& r = m_range[c];
            setDefId(c, r.kind == Unchanged ? ZuiName()
                                            : ZuiName::sprintf("%s(%g,%g)", thisClassName().text(),
                                                               double(r.lo), double(r.hi)));
        }
    } else if (p == out->bPixel() || p == out->oBuf()) {
        getComputeRefVals()->asVoid();
    } else if (p == out->cacheId()) {
        // The settings and both images name the result; the ranges need not be known yet. The
        // image is the effective input (the folded lookups resolved), not always In's.
        const ZuiName fg = getEffectiveInput()->getCacheId();
        p->set(makeIdentity("%s(%s,%s,%d,%d,%g,%g,%g,%d)", thisClassName().text(), fg.text(),
                            getBackground()->getCacheId().text(), getMatchHi()->asInt(),
                            getMatchLo()->asInt(), double(getThresholdHi()->asFloat()),
                            double(getThresholdLo()->asFloat()),
                            double(getReferenceFrame()->asFloat()), getTransformSource()->asInt()));
        return ZuiShortcut::eval(p);
    }
    return ZuiLookup::eval(p);
}

int ZuiRangeMatch::computeRanges() {
    ZuiIPlug* bg = getBackground();
    // The reference is read alone: the fan-outs it goes through do not ask their other
    // consumers (this node's own users among them, which wait for its description) what they
    // will want.
    struct Alone {
        Alone() { ZuiFanOut::beginSoloReads(); }
        ~Alone() { ZuiFanOut::endSoloReads(); }
    } alone;
    bg->cacheId()->asVoid();
    m_refDod = bg->getDod();
    // The histogram is worked out once per reference: asked again for the same reference
    // (joined anew through a fan-out, as when a viewer reads it), the ranges stand. Reading it
    // again then would come in the middle of that very read, which cannot be served.
    const ZuiName of = ZuiName::sprintf(
        "%s|%d,%d,%d,%d|%d,%d,%g,%g,%g,%d", bg->getCacheId().text(), m_refDod.x1, m_refDod.y1,
        m_refDod.x2, m_refDod.y2, getMatchHi()->asInt(), getMatchLo()->asInt(),
        double(getThresholdHi()->asFloat()), double(getThresholdLo()->asFloat()),
        double(getReferenceFrame()->asFloat()), getTransformSource()->asInt());
    if (!m_rangesOf.isNull() && of == m_rangesOf) return 1;
    m_rangesOf = ZuiName();
    bg->roi()->set(static_cast<void*>(&m_refDod));
    bg->mask()->set(bg->getActive());
    bg->enable()->set(1);
    // A change made before the reading (a render's new frame or field, whose request it
    // clears once its outputs are described) does not stop it: it reads the images as they
    // are now, and the request is raised again for whoever made it. A change made while it
    // reads, or the user's interrupt, does stop it.
    const bool pending = ZuiNode::getInterruptState() == 1;
    if (pending) ZuiNode::clearInterrupt();
    const bool read = histogram();
    if (pending && ZuiNode::getInterruptState() == 0) ZuiNode::setInterrupt();
    if (!read) {
        // Counted, so that a batch render fails rather than ending with success.
        ZuiSys::error("%ECan't read input file\n");
        for (Range& r : m_range) r = Range{Compress, 0.0f, 1.0f};
        return 0;
    }
    if (getTransformSource()->asInt())
        for (int c = 0; c < 4; c++) {
            m_range[c].lo = m_range[2].lo;
            m_range[c].hi = m_range[2].hi;
        }
    const bool matchLo = getMatchLo()->asInt() != 0, matchHi = getMatchHi()->asInt() != 0;
    for (Range& r : m_range) {
        if (!matchLo) r.lo = 0.0f;
        if (!matchHi) r.hi = 1.0f;
        r.kind = r.lo == 0.0f && r.hi == 1.0f ? Unchanged : r.lo == r.hi ? Constant : Compress;
    }
    m_rangesOf = of;
    const Range* r = m_range;
    ZuiSys::error("Mins %g %g %g %g\n", double(r[3].lo), double(r[2].lo), double(r[1].lo),
                  double(r[0].lo));
    ZuiSys::error("Maxs %g %g %g %g\n", double(r[3].hi), double(r[2].hi), double(r[1].hi),
                  double(r[0].hi));
    return 1;
}

bool ZuiRangeMatch::histogram() {
    ZuiIPlug* bg = getBackground();
    const ZuiIRect dod = m_refDod;
    const int w = dod.width(), rows = dod.height();
    // An empty reference (no columns or no rows) counts nothing and keeps the ranges.
    if (w <= 0 || rows <= 0) return true;
    const int h = std::max(1, bg->getBestTileHeight()), bytes = bg->getBytes();
    const int have = bg->getActive();
    const bool luminance = getTransformSource()->asInt() != 0;
    std::vector<unsigned char> strip(size_t(zuiChannelSize(bytes)) * 4 * size_t(w) * size_t(h));
    for (Range& r : m_range) {
        r.lo = 1.0f;
        r.hi = 0.0f;
    }
    std::memset(m_bins, 0, sizeof m_bins);
    // The strip goes when the reading ends: the reference is then asked for nothing, so that
    // no later pull upstream (another reader's, through a fan-out) is answered into it.
    struct Done {
        ZuiIPlug* bg;
        ZuiIBuf& desc;
        ~Done() {
            desc = ZuiIBuf();
            bg->iBuf()->set(static_cast<void*>(nullptr));
        }
    } done{bg, m_desc};
    for (int y = dod.y1; y < dod.y2; y += h) {
        m_desc = ZuiIBuf();
        m_desc.colorPtr = strip.data();
        m_desc.firstRow = y;
        m_desc.rowCount = std::min(h, dod.y2 - y);
        bg->iBuf()->set(static_cast<void*>(&m_desc));
        ZuiIBuf* got = bg->getOBuf();
        if (!got) {
            setInterrupt();
            return false;
        }
        got->expand(w, bytes, bg->getBPixel(), have, ZuiIBuf::RGBA);
        (void)zuiWithChannel(bytes, [&](auto t) { addStrip<decltype(t)>(*got, w, luminance); });
    }
    const float n = float(w) * float(rows);
    if (luminance) {
        findEnds(2, n, true);
    } else {
        for (int c = 0; c < 4; c++) findEnds(c, n, false);
    }
    return true;
}

template <class T> void ZuiRangeMatch::addStrip(const ZuiIBuf& strip, int width, bool luminance) {
    const ZuiStripView<T> v(strip,
                            ZuiIRect(0, strip.firstRow, width, strip.firstRow + strip.rowCount));
    for (int y = v.y1(); y < v.y2(); y++) {
        const T* px = v.row(y);
        for (int x = 0; x < width; x++, px += 4) {
            if (luminance) {
                const float l = ZuiLumWeights::red * float(px[3]) +
                                ZuiLumWeights::green * float(px[2]) +
                                ZuiLumWeights::blue * float(px[1]);
                const int a = binOf(px[0]), b = lumBinOf<T>(l);
                if (a >= 0) m_bins[0][a] += 1.0f;
                if (b >= 0) m_bins[2][b] += 1.0f;
                continue;
            }
            for (int c = 0; c < 4; c++) {
                const int b = binOf(px[c]);
                if (b >= 0) m_bins[c][b] += 1.0f;
            }
        }
    }
}

void ZuiRangeMatch::findEnds(int slot, float n, bool luminance) {
    const float* bins = m_bins[slot];
    const float thresholdHi = getThresholdHi()->asFloat(),
                thresholdLo = getThresholdLo()->asFloat();
    float above = 1.0f;
    int i = 255;
    while (above >= thresholdHi && i >= 0) above -= bins[i--] / n;
    const float hi = float(i) / (luminance ? 256.0f : 255.0f);
    float below = 0.0f;
    int k = 0;
    while (below <= thresholdLo && k <= 255) below += bins[k++] / n;
    const float lo = float(k) / 255.0f;
    m_range[slot].lo = lo;
    m_range[slot].hi = hi;
    if (luminance) {
        m_range[1].lo = m_range[3].lo = lo;
        m_range[1].hi = m_range[3].hi = hi;
    }
}

float ZuiRangeMatch::fofx(float x, int c) const {
    if (c < 0 || c > 3) return x;
    const Range& r = m_range[c];
    switch (r.kind) {
    case Constant:
        return r.lo;
    case Compress:
        return r.lo + (r.hi - r.lo) * x;
    default:
        return x;
    }
}

// Its hidden ranges are set too, which its statement leaves out.
ZUI_CREATOR_OF_ARGS_BODY(RangeMatch, Node, ZUI_RANGEMATCH_IMAGES, ZUI_RANGEMATCH_ARGS) {
    ZuiIPlug* out = ZuiFx::create<ZuiRangeMatch>(ZUI_CREATOR_IMAGES(ZUI_RANGEMATCH_IMAGES));
    ZuiRangeMatch* n = static_cast<ZuiRangeMatch*>(out->getOwner());
#define ZUI_RANGEMATCH_PLUG_(id) n->get##id(),
    ZuiFx::setFromTexts({ZUI_RANGEMATCH_ARGS(ZUI_RANGEMATCH_PLUG_)},
                        ZUI_ARG_TEXTS(ZUI_RANGEMATCH_ARGS));
#undef ZUI_RANGEMATCH_PLUG_
    return out;
}
