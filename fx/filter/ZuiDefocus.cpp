// Defocus: the chain of inner nodes, what each reads from the node's parameters, the
// identity and the script function.
#include "ZuiDefocus.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiDefocusKernel.h"
#include "ZuiMath.h"
#include "ZuiSBlur.h"

// Turns one set of defocus arguments into settings for a fixed chain of inner nodes. The
// constructor wires the chain once; the shape later changes the values sent through it, not the
// connections. computeValues leaves those values in members, and eval hands them out through the
// hidden outputs, asking for the working values first so that the members are current. The
// output's pixels come from the last converter, but its identity is worked out here.
ZUI_DEFINE_NODE_CLASS(ZuiDefocus, "Defocus", ZuiMonadic);

ZuiDefocus::ZuiDefocus() {
    addPlugs();
    ZuiIPlug* in = m_in;
    getInputValues()->addDependencies({getXPixels(), getYPixels(), getChannels(), getPercent(),
                                       getShape(), getBoostPoint(), getSuperWhite(), in->active(),
                                       in->bytes()});
    // A changed argument reaches the inner nodes through this link: it makes the working values
    // stale, and with them each hidden output the chain reads.
    for (ZuiPlug* p : {getKernelX(), getKernelY(), getBlurX(), getBlurY(), getBlurFilter(),
                       getWorkBytes(), getOutBytes()})
        p->addDependency(getInputValues());

    m_toWork = new ZuiBytes;
    m_toWork->setParent(this);
    m_toWork->getIn()->connect(m_in);
    m_toWork->getOutBytes()->connect(getWorkBytes());

    m_kernel = new ZuiDefocusKernel;
    m_kernel->setParent(this);
    m_kernel->getIn()->connect(m_toWork->getOut());
    m_kernel->getXPixels()->connect(getKernelX());
    m_kernel->getYPixels()->connect(getKernelY());
    // These settings hold in both modes, so the kernel filter reads the arguments directly; its
    // sizes alone go through hidden outputs.
    m_kernel->getChannels()->connect(getChannels());
    m_kernel->getPercent()->connect(getPercent());
    m_kernel->getShape()->connect(getShape());
    m_kernel->getBoostPoint()->connect(getBoostPoint());
    m_kernel->getSuperWhite()->connect(getSuperWhite());

    m_blur = new ZuiSBlur;
    m_blur->setParent(this);
    m_blur->getIn()->connect(m_kernel->getOut());
    m_blur->getXPixels()->connect(getBlurX());
    m_blur->getYPixels()->connect(getBlurY());
    m_blur->getXFilter()->connect(getBlurFilter());
    m_blur->getYFilter()->connect(getBlurFilter());

    m_toOutput = new ZuiBytes;
    m_toOutput->setParent(this);
    m_toOutput->getIn()->connect(m_blur->getOut());
    m_toOutput->getOutBytes()->connect(getOutBytes());

    ZuiIPlug* out = m_out;
    // The identity is locked before the output is connected, so that eval supplies it rather than
    // the last converter.
    lockPlugs({out->cacheId()});
    out->connect(m_toOutput->getOut());
    out->cacheId()->addDependencies({getInputValues(), in->cacheId(), m_settings->xPixelUnit(),
                                     m_settings->yPixelUnit(), m_toOutput->getOut()->cacheId()});
}

ZuiDefocus::~ZuiDefocus() {}

// For example, with sizes 10 and 4 on an input of 1 byte a channel, "fast box" gives kernel sizes
// 0 and 0, blur sizes 10 and 4, and depths of 4 then 1; "circle" gives kernel sizes 10 and 4, blur
// sizes 0 and 0, and a depth of 1 at both converters.
void ZuiDefocus::computeValues() {
    const int bytes = m_in->getBytes();
    const ZuiName shape = getShape()->asString();
    const bool gaussian = shape == ZuiName("fast gaussian"), box = shape == ZuiName("fast box");
    const float x = getXPixels()->asFloat(), y = getYPixels()->asFloat();
    if (gaussian || box) {
        // The kernel filter only lifts the highlights; the blur spreads a float image.
        m_kernelX = m_kernelY = 0;
        m_blurX = x;
        m_blurY = y;
        m_blurFilter = ZuiName(gaussian ? "gauss" : "box");
        m_workBytes = 4;
    } else {
        // Passed on unscaled: the kernel filter multiplies its sizes by the pixel units itself, so
        // doing it here too would apply them twice.
        m_kernelX = x;
        m_kernelY = y;
        m_blurX = m_blurY = 0;
        m_blurFilter = ZuiName("gauss");
        m_workBytes = bytes;
    }
    m_outBytes = bytes;
}

int ZuiDefocus::eval(ZuiPlug* p) {
    ZuiIPlug* in = m_in;
    if (p == getInputValues()) {
        computeValues();
        p->set(1);
    } else if (p == getKernelX() || p == getKernelY() || p == getBlurX() || p == getBlurY()) {
        getInputValues()->asVoid();
        p->set(p == getKernelX() ? m_kernelX
               : p == getKernelY() ? m_kernelY
               : p == getBlurX()   ? m_blurX
                                   : m_blurY);
    } else if (p == getBlurFilter()) {
        getInputValues()->asVoid();
        p->set(m_blurFilter);
    } else if (p == getWorkBytes() || p == getOutBytes()) {
        getInputValues()->asVoid();
        p->set(p == getWorkBytes() ? m_workBytes : m_outBytes);
    } else if (p == m_out->cacheId()) {
        getInputValues()->asVoid();
        // Reading the chain's identities brings it up to date.
        const ZuiName work = m_toWork->getOut()->getCacheId();
        // These three are read for that effect alone; of the chain's identities, the name below
        // takes just the first converter's.
        m_kernel->getOut()->getCacheId();
        m_blur->getOut()->getCacheId();
        m_toOutput->getOut()->getCacheId();
        const float x = getXPixels()->asFloat() * m_settings->xPixelUnit()->asFloat();
        const float y = getYPixels()->asFloat() * m_settings->yPixelUnit()->asFloat();
        // Going through the mask gives texts that choose the same colour channels one name,
        // whatever their order, and drops depth, which the kernel filter does not convolve either.
        const int mask = ZuiIBuf::strToMask(getChannels()->asString().text()) & ZuiIBuf::RGBA;
        // Named by the values the arguments come to as used, not the arguments as given.
        p->set(makeIdentity("%s(%s,%g,%g,\"%s\",%g,%g,%g,%s,%s)", thisClassName().text(),
                            in->getCacheId().text(), double(x), double(y),
                            ZuiIBuf::maskToStr(mask).text(),
                            double(ZuiRound(getPercent()->asFloat(), 2u)),
                            double(getBoostPoint()->asFloat()), double(getSuperWhite()->asFloat()),
                            work.text(), getShape()->asString().text()));
    }
    return ZuiMonadic::eval(p);
}

ZUI_CREATOR(Defocus, ZuiDefocus, ZUI_MONADIC_PLUGS, ZUI_DEFOCUS_PLUGS)
