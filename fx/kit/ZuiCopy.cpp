// Copy: the copy mask, the base's plugs it presets, the channel copy kernel and the script
// function.
#include "ZuiCopy.h"

#include "ZuiClassName.h"

#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiCopy, "Copy", ZuiDiadic);

namespace {

const int colorBits = ZuiIBuf::RGB;

// The channels both conform nodes create for a copy mask: colour channels are created
// together, so one or two colour bits ask for all three; with none or all three of them the
// colour comes whole from one input and none is created.
int createdChannels(int c) {
    const int color = c & colorBits;
    return color == 0 || color == colorBits ? c & ~colorBits : c | colorBits;
}

} // namespace

ZuiCopy::ZuiCopy() {
    addPlugs();
    getDodType()->set(4);
    for (ZuiPlug* p : {getIn1()->mask(), getIn2()->mask(), getCopyMask(), getIn1CreateChannels(),
                       getIn2CreateChannels()})
        p->addDependency(getChannels());
    getEffect()->addDependency(getCopyMask());
    getCopyMask()->addDependencies({m_in->cacheId(), getBackground()->cacheId()});
}

ZuiCopy::~ZuiCopy() {}

int ZuiCopy::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getCopyMask()) {
        // Read both identities first, so that both inputs are described.
        m_in->cacheId()->asVoid();
        getBackground()->cacheId()->asVoid();
        int c = ZuiIBuf::strToMask(getChannels()->asString().text());
        const int fA = m_in->getActive(), bA = getBackground()->getActive();
        const ZuiBPixel f = m_in->getBPixel(), b = getBackground()->getBPixel();
        // A group neither input has, whose background values agree, would copy nothing.
        if ((c & colorBits) && !((fA | bA) & colorBits) && f.r == b.r && f.g == b.g && f.b == b.b)
            c &= ~colorBits;
        if ((c & ZuiIBuf::Alpha) && !((fA | bA) & ZuiIBuf::Alpha) && f.a == b.a)
            c &= ~ZuiIBuf::Alpha;
        if ((c & ZuiIBuf::Depth) && !((fA | bA) & ZuiIBuf::Depth) && f.z == b.z)
            c &= ~ZuiIBuf::Depth;
        p->set(c);
    } else if (p == getEffect()) {
        if (getCopyMask()->asInt() == 0) p->set(0);
    } else if (p == getIn1()->mask()) {
        p->set(out->getMask() & getIn1()->getActive() & ~getCopyMask()->asInt());
    } else if (p == getIn2()->mask()) {
        p->set(out->getMask() & getIn2()->getActive() & getCopyMask()->asInt());
    } else if (p == out->active() && getEffect()->asInt() == 2) {
        const int c = getCopyMask()->asInt();
        const int fA = m_in->getActive(), bA = getBackground()->getActive();
        int active = 0;
        const int color = c & colorBits;
        if (color == 0)
            active |= fA & colorBits;
        else if (color == colorBits)
            active |= bA & colorBits;
        else if ((fA | bA) & colorBits)
            active |= colorBits;
        active |= (c & ZuiIBuf::Alpha ? bA : fA) & ZuiIBuf::Alpha;
        active |= (c & ZuiIBuf::Depth ? bA : fA) & ZuiIBuf::Depth;
        p->set(active);
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        const int c = getCopyMask()->asInt();
        p->set(ZuiIBuf::maskToStr(createdChannels(c)));
    } else if (p == out->oBuf() || p == out->bPixel()) {
        // The kernel runs on the workers: it reads the mask from here, not from the plug.
        m_bits = getCopyMask()->asInt();
    } else if (p == out->cacheId()) {
        const int c = getCopyMask()->asInt();
        if (c != 0)
            // Named by the clip mode in effect and the channels copied, not the arguments as given.
            p->set(makeIdentity("%s(%s,%s,%d,\"%s\")", className().text(),
                                m_in->getCacheId().text(), getBackground()->getCacheId().text(),
                                getClipMode(), ZuiIBuf::maskToStr(c).text()));
    }
    return ZuiDiadic::eval(p);
}

void ZuiCopy::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    const int m = mask & m_bits;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    if ((m & ZuiIBuf::RGBA) && dst.colorPtr && src.colorPtr) {
        (void)zuiWithChannel(bytes, [&](auto tag) {
            typedef decltype(tag) T;
            const ZuiStripView<T> d = to.view<T>(), s = from.view<T>();
            // Internal order: alpha, blue, green, red.
            for (int c = 0; c < 4; c++) {
                if (!(m & (1 << c))) continue;
                for (int y = rect.y1; y < rect.y2; y++) {
                    T* dp = d.row(y) + c;
                    const T* sp = s.row(y) + c;
                    for (int x = 0; x < width; x++) dp[4 * x] = sp[4 * x];
                }
            }
        });
    }
    if ((m & ZuiIBuf::Depth) && dst.depthPtr && src.depthPtr) {
        for (int y = rect.y1; y < rect.y2; y++)
            memcpy(to.depthRow(y), from.depthRow(y), size_t(width) * sizeof(float));
    }
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Copy, ZuiCopy, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COPY_PLUGS)
