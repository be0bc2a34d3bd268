// SetDOD: the wiring through the inner full-frame crop, the new box from the edges and the
// pixel units, the identity, and the script function.
#include "ZuiSetDOD.h"

#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiSetDOD, "SetDOD", ZuiMonadic);

ZuiSetDOD::ZuiSetDOD() {
    addPlugs();

    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_crop->getIn()->connect(m_in);

    // Everything but the domain and the identity follows the crop, which passes the whole
    // frame unchanged.
    ZuiIPlug* c = getCOut();
    lockPlugs({c->cacheId(), c->dod()});
    c->connect(m_crop->getOut());
    m_out->connect(c);

    c->dod()->addDependencies({m_in->dod(), m_in->cacheId(), getLeft(), getRight(), getBottom(),
                               getTop(), getApply(), m_settings->xPixelUnit(),
                               m_settings->yPixelUnit()});
    c->cacheId()->addDependencies({c->dod(), m_in->cacheId(), m_crop->getOut()->cacheId()});
}

ZuiSetDOD::~ZuiSetDOD() {}

void ZuiSetDOD::computeBox() {
    m_inDod = m_in->getDod();
    if (!getApply()->asInt()) {
        m_box = m_inDod;
        return;
    }
    const double u = m_settings->xPixelUnit()->asFloat();
    const double w = m_settings->yPixelUnit()->asFloat();
    const int l = zuiFloorToInt(getLeft()->asInt() * u), r = zuiCeilToInt(getRight()->asInt() * u);
    const int b = zuiFloorToInt(getBottom()->asInt() * w), t = zuiCeilToInt(getTop()->asInt() * w);
    // Swapped edges are put in order; equal edges make an empty box, which is valid.
    m_box = ZuiIRect(std::min(l, r), std::min(b, t), std::max(l, r), std::max(b, t));
}

int ZuiSetDOD::eval(ZuiPlug* p) {
    ZuiIPlug* c = getCOut();
    if (p == c->dod()) {
        computeBox();
        p->set(static_cast<void*>(&m_box));
    } else if (p == c->cacheId()) {
        m_crop->getOut()->cacheId()->asVoid();
        const ZuiName s = m_in->getCacheId();
        c->dod()->asVoid();
        const bool same = !getApply()->asInt() || m_box == m_inDod;
        // Named by the box put in order: boxes given in either order share the image.
        p->set(same ? s
                    : makeIdentity("%s(%s,%d,%d,%d,%d)", className().text(), s.text(), m_box.x1,
                                   m_box.x2, m_box.y1, m_box.y2));
    }
    return ZuiMonadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(SetDOD, ZuiSetDOD, ZUI_MONADIC_PLUGS, ZUI_SETDOD_PLUGS)
