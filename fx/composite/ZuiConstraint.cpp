// Constraint: the inner switches and domain setter, the snapshot of the settings with the
// decision between the two inputs and the kernel, the identity's arguments, the domain of
// definition, the pixels the kernel runs on, the background pixel and the script function.
#include "ZuiConstraint.h"

#include "ZuiClassName.h"
#include "ZuiConform.h"
#include "ZuiMath.h"
#include "ZuiSelect.h"
#include "ZuiSetDOD.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

ZUI_DEFINE_NODE_CLASS(ZuiConstraint, "Constraint", ZuiDiadic);

namespace {

// What the tolerances alone decide at integer depths: the first input, the second, or the
// kernel.
enum ToleranceRule { FirstInput, SecondInput, UseKernel };

ToleranceRule toleranceRule(const float (&tol)[4], int thresholdType) {
    bool full = true, positive = false;
    for (float t : tol) {
        full = full && t >= 1.0f;
        positive = positive || t > 0.0f;
    }
    if (full) return thresholdType == 0 ? SecondInput : FirstInput;
    if (positive) return UseKernel;
    return thresholdType == 0 ? FirstInput : SecondInput;
}

} // namespace

ZuiConstraint::ZuiConstraint() {
    addPlugs();
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* bg = getBackground();

    // The first input is the Foreground, the second the Background, swapped by `invert`; the
    // second reaches its conform node through the domain setter.
    getConform(0)->getIn()->disconnect();
    getConform(1)->getIn()->disconnect();
    m_selectA = new ZuiSelect;
    m_selectA->setParent(this);
    m_selectA->getIn()->connect(m_in);
    m_selectA->addBranch(bg);
    m_selectA->getBranchPlug()->set("invert ? 2 : 1");
    m_selectB = new ZuiSelect;
    m_selectB->setParent(this);
    m_selectB->getIn()->connect(bg);
    m_selectB->addBranch(m_in);
    m_selectB->getBranchPlug()->connect(m_selectA->getBranchPlug());
    m_setDod = new ZuiSetDOD;
    m_setDod->setParent(this);
    m_setDod->getIn()->connect(m_selectB->getOut());
    m_setDod->getLeft()->connect(getLeft());
    m_setDod->getRight()->connect(getRight());
    m_setDod->getBottom()->connect(getBottom());
    m_setDod->getTop()->connect(getTop());
    getConform(0)->getIn()->connect(m_selectA->getOut());
    getConform(1)->getIn()->connect(m_setDod->getOut());

    // The kernel places its columns by the region's first column: every share keeps whole rows.
    setDiadicSplit(ZuiIBuf::SplitRows);

    for (int i = Type; i <= Invert; i++) getEffect()->addDependency(m_table[i]);
    getEffect()->addDependencies(
        {getClipModePlug(), m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    out->cacheId()->addDependencies({m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    out->dod()->addDependencies(
        {m_in->active(), bg->width(), bg->height(), bg->active(), getType(), out->cacheId()});
    getIn2()->mask()->addDependency(out->cacheId());
}

ZuiConstraint::~ZuiConstraint() {}

void ZuiConstraint::prepare() {
    Snapshot s;
    s.type = getType()->asInt();
    const int t = s.type;
    const int apply = (t & 1) || t == 0 ? 1 : 0;
    if (m_setDod->getApply()->asInt() != apply) m_setDod->getApply()->set(apply);

    const double sx = m_settings->xPixelUnit()->asFloat(), sy = m_settings->yPixelUnit()->asFloat();
    s.left = std::max(0, zuiFloorToInt(getLeft()->asInt() * sx));
    s.right = std::max(0, zuiCeilToInt(getRight()->asInt() * sx));
    s.bottom = std::max(0, zuiFloorToInt(getBottom()->asInt() * sy));
    s.top = std::max(0, zuiCeilToInt(getTop()->asInt() * sy));
    s.tol[0] = getATol()->asFloat();
    s.tol[1] = getBTol()->asFloat();
    s.tol[2] = getGTol()->asFloat();
    s.tol[3] = getRTol()->asFloat();
    s.thresholdType = getThresholdType()->asInt();
    s.tReplace = getTReplace()->asInt();
    const ZuiName channels = getChannels()->asString();
    s.channels = ZuiIBuf::strToMask(channels.isNull() ? "" : channels.text()) & 15;
    // Field 0 holds the top row: on an even height the odd rows (bottom row 0).
    const int clip = getClipMode();
    s.field = getField()->asInt() != 0 ? 1 : 0;
    if ((clip == 0 ? m_in : getBackground())->getHeight() & 1) s.field = 1 - s.field;
    s.invert = getInvert()->asInt();

    const bool kernel = ((t & 1) && !s.boxEmpty()) ||
                        ((t & 2) && (m_in->getBytes() == 4 ||
                                     toleranceRule(s.tol, s.thresholdType) == UseKernel)) ||
                        ((t & 4) && s.channels) || (t & 8);
    if (kernel)
        s.effect = 2;
    else if (((t & 2) && toleranceRule(s.tol, s.thresholdType) == SecondInput) ||
             m_in->getCacheId() == getBackground()->getCacheId())
        s.effect = 1;
    else
        s.effect = 0;
    m_snap = s;
}

int ZuiConstraint::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* bg = getBackground();
    if (p == getEffect()) {
        prepare();
        p->set(m_snap.effect);
    } else if (p == out->dod()) {
        // Without channels in the Foreground, the domain is what the constraints cover.
        if (getEffect()->asInt() == 2 && !m_in->getActive()) {
            const Snapshot& s = m_snap;
            const int w = bg->getWidth(), h = bg->getHeight();
            bool set = true;
            if (bg->getActive())
                m_dodRect = bg->getDod();
            else if (s.type & 8)
                m_dodRect = (s.type & 1)
                                ? ZuiIRect(0, 0, std::max(w, s.right), std::max(h, s.top))
                                : ZuiIRect(0, 0, w, h);
            else if (s.type & 1)
                m_dodRect = ZuiIRect(s.left, s.bottom, s.right, s.top);
            else
                set = false;
            if (set) p->set(static_cast<void*>(&m_dodRect));
        }
    } else if (p == getIn2()->mask()) {
        out->cacheId()->asVoid();
        const int m = out->getMask();
        p->set((m_snap.type & 4) ? m & m_snap.channels : m);
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        p->set(ZuiIBuf::maskToStr(ZuiIBuf::RGBA));
    } else if (p == out->oBuf()) {
        m_roiX1 = out->getRoi().x1;
    }
    return ZuiDiadicOp::eval(p);
}

std::string ZuiConstraint::identityArguments() {
    const Snapshot& s = m_snap;
    const int t = s.type;
    const bool box = t & 1, threshold = t & 2;
    return argumentsText("%d,%d,%d,%d,%d,%g,%g,%g,%g,%d,%d,\"%s\",%d,%d", t, box ? s.left : 0,
                         box ? s.right : 0, box ? s.bottom : 0, box ? s.top : 0,
                         threshold ? double(s.tol[3]) : 0.0, threshold ? double(s.tol[2]) : 0.0,
                         threshold ? double(s.tol[1]) : 0.0, threshold ? double(s.tol[0]) : 0.0,
                         threshold ? s.thresholdType : 0, threshold ? s.tReplace : 0,
                         (t & 4) ? ZuiIBuf::maskToStr(s.channels).text() : "",
                         (t & 8) ? s.field : 0, s.invert);
}

void ZuiConstraint::computeBackground() {
    if (getEffect()->asInt() != 2) return ZuiDiadic::computeBackground();
    m_bg = getIn1()->getBPixel();
    m_bg.quantize(m_cacheOut->getBytes());
}

ZuiComposeArea ZuiConstraint::kernelArea(const ZuiIBuf& dst, int width, int mask) const {
    const Snapshot& s = m_snap;
    if (s.type == 0 || ((s.type & 4) && !(mask & s.channels))) return ZuiComposeArea::none();
    // The rows of the strip and the columns of the region of interest (column 0 of dst is
    // image column m_roiX1), narrowed by the box, then every other row for the field.
    long long y1 = dst.firstRow, y2 = y1 + dst.rowCount, x1 = 0, x2 = width;
    if (s.type & 1) {
        y1 = std::max<long long>(y1, s.bottom);
        y2 = std::min<long long>(y2, s.top);
        x1 = std::max<long long>(x1, (long long)s.left - m_roiX1);
        x2 = std::min<long long>(x2, (long long)s.right - m_roiX1);
    }
    int step = 1;
    if (s.type & 8) {
        const int wanted = s.field == 0 ? 1 : 0; // field 0: odd rows
        if ((y1 & 1) != wanted) y1++;
        step = 2;
    }
    if (y1 >= y2 || x1 >= x2) return ZuiComposeArea::none();
    return {int(x1), int(x2), int(y1), int(y2), step};
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Constraint, ZuiConstraint, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_CONSTRAINT_PLUGS)
