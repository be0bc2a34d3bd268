// Resize: the plugs, the whole-pixel sizes and fractional margins handed to the inner
// resampler, the transform record, and the script function.
#include "ZuiResize.h"

#include "ZuiMath.h"
#include "ZuiResampler.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiResize, "Resize", ZuiCMonadic);

namespace {

// The largest output side, in pixels.
const int maxSize = 32000;

// A size at pixel unit 1 in pixels of the render, to two decimals, so that 99.996 is 100.
double renderSize(ZuiPlug* size, ZuiPlug* unit) {
    return ZuiRound(double(size->asFloat()) * unit->asFloat(), 2);
}

} // namespace

ZuiResize::ZuiResize() {
    addPlugs();
    m_transform = createTransform();

    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->getIn()->connect(m_in);
    m_cacheOut->connect(m_resampler->getOut());
    m_resampler->getOutWidth()->connect(getXs());
    m_resampler->getOutHeight()->connect(getYs());
    m_resampler->getOutRMargin()->connect(getRm());
    m_resampler->getOutTMargin()->connect(getTm());
    m_resampler->getXFilter()->connect(getFilter());
    m_resampler->getYFilter()->connect(getFilter());
    // The result never spreads beyond the new frame.
    m_resampler->getClipDod()->set(1);

    // The computed inputs follow their parameters; the proxy scale comes through the units.
    ZuiPlug* quality = m_settings->quality();
    getXs()->addDependencies({getXSize(), m_settings->xPixelUnit()});
    getYs()->addDependencies({getYSize(), m_settings->yPixelUnit()});
    getRm()->addDependencies({getXs(), getSubPixel(), quality});
    getTm()->addDependencies({getYs(), getSubPixel(), quality});
    m_transform->addDependency(m_out->cacheId());
}

ZuiResize::~ZuiResize() {}

int ZuiResize::eval(ZuiPlug* p) {
    if (p == getXs() || p == getYs()) {
        const bool x = p == getXs();
        const double s = renderSize(x ? getXSize() : getYSize(),
                                    x ? m_settings->xPixelUnit() : m_settings->yPixelUnit());
        // A NaN or negative size is no pixels; a huge one is bounded, so that a stray value
        // cannot ask for an image no memory holds.
        p->set(s > 0 ? std::min(zuiCeilToInt(s), maxSize) : 0);
    } else if (p == getRm() || p == getTm()) {
        const bool x = p == getRm();
        float margin = 0;
        if (getSubPixel()->asInt() && m_settings->quality()->asInt()) {
            const double s = renderSize(x ? getXSize() : getYSize(),
                                        x ? m_settings->xPixelUnit() : m_settings->yPixelUnit());
            const int whole = (x ? getXs() : getYs())->asInt();
            if (s > 0) margin = float(whole - s);
        }
        p->set(margin);
    } else if (p == m_transform) {
        m_out->cacheId()->asVoid();
        const int inW = m_in->getWidth(), inH = m_in->getHeight();
        const float sx = inW > 0 ? float(m_out->getWidth()) / float(inW) : 1.0f;
        const float sy = inH > 0 ? float(m_out->getHeight()) / float(inH) : 1.0f;
        m_matrix = ZuiM4f::identity;
        m_matrix.scale(sx, sy, 1.0f);
        p->set(static_cast<void*>(&m_matrix));
    }
    return ZuiCMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Resize, ZuiResize, ZUI_MONADIC_PLUGS, ZUI_RESIZE_PLUGS)
