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
    m_xSize = addPlug(ZuiName("xSize"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_xSize->set("width");
    m_ySize = addPlug(ZuiName("ySize"), ZuiPlug::FloatType, ZuiPlug::Input);
    m_ySize->set("height");
    m_filter = addPlug(ZuiName("filter"), ZuiPlug::StringType, ZuiPlug::Input);
    m_filter->set("default");
    m_subPixel = addPlug(ZuiName("subPixel"), ZuiPlug::IntType, ZuiPlug::Input);
    m_subPixel->set(0);
    m_xs = addPlug(ZuiName("_xs"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_ys = addPlug(ZuiName("_ys"), ZuiPlug::IntType, ZuiPlug::Input, 1);
    m_rm = addPlug(ZuiName("_rm"), ZuiPlug::FloatType, ZuiPlug::Input, 1);
    m_tm = addPlug(ZuiName("_tm"), ZuiPlug::FloatType, ZuiPlug::Input, 1);
    m_transform = createTransform();

    m_resampler = new ZuiResampler;
    m_resampler->setParent(this);
    m_resampler->getIn()->connect(m_in);
    m_cacheOut->connect(m_resampler->getOut());
    m_resampler->outWidthPlug()->connect(m_xs);
    m_resampler->outHeightPlug()->connect(m_ys);
    m_resampler->marginPlug(6)->connect(m_rm);
    m_resampler->marginPlug(7)->connect(m_tm);
    m_resampler->xFilterPlug()->connect(m_filter);
    m_resampler->yFilterPlug()->connect(m_filter);
    // The result never spreads beyond the new frame.
    m_resampler->clipDodPlug()->set(1);

    // The computed inputs follow their parameters; the proxy scale comes through the units.
    ZuiPlug* quality = m_settings->quality();
    m_xs->addDependencies({m_xSize, m_settings->xPixelUnit()});
    m_ys->addDependencies({m_ySize, m_settings->yPixelUnit()});
    m_rm->addDependencies({m_xs, m_subPixel, quality});
    m_tm->addDependencies({m_ys, m_subPixel, quality});
    m_transform->addDependency(m_out->cacheId());
}

ZuiResize::~ZuiResize() {}

int ZuiResize::eval(ZuiPlug* p) {
    if (p == m_xs || p == m_ys) {
        const bool x = p == m_xs;
        const double s = renderSize(x ? m_xSize : m_ySize,
                                    x ? m_settings->xPixelUnit() : m_settings->yPixelUnit());
        // A NaN or negative size is no pixels; a huge one is bounded, so that a stray value
        // cannot ask for an image no memory holds.
        p->set(s > 0 ? std::min(zuiCeilToInt(s), maxSize) : 0);
    } else if (p == m_rm || p == m_tm) {
        const bool x = p == m_rm;
        float margin = 0;
        if (m_subPixel->asInt() && m_settings->quality()->asInt()) {
            const double s = renderSize(x ? m_xSize : m_ySize,
                                        x ? m_settings->xPixelUnit() : m_settings->yPixelUnit());
            const int whole = (x ? m_xs : m_ys)->asInt();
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

extern "C" ZuiIPlug* Resize(ZuiPlug* image, const char* xSize, const char* ySize,
                            const char* filter, const char* subPixel) {
    ZuiResize* r = new ZuiResize;
    r->setParent(ZuiNode::getRoot());
    ZuiFx::setFromTexts({r->getXSize(), r->getYSize(), r->getFilter(), r->getSubPixel()},
                        {xSize, ySize, filter, subPixel});
    r->getIn()->connect(image);
    return r->getOut();
}
