// The memory input: its plugs, the description of the image in memory and the copy of the
// requested rows out of the maker's memory.
#include "ZuiMemIn.h"

#include "ZuiCrop.h"
#include "ZuiMemRows.h"
#include "ZuiPixels.h"
#include "ZuiStrip.h"

#include <cstdint>
#include <cstring>

// Turns pixels lying in memory into an image on "_vOut", which an inner crop then passes on
// towards the output. Evaluation works out the size, sample depth and channels, builds the
// identity from them, and answers a strip request by copying rows. The sample count and the
// automatic alpha state are side results of evaluating the identity and the channels, so the copy
// pulls both plugs before it uses them.
ZUI_DEFINE_NODE_CLASS(ZuiMemIn, "MemIn", ZuiIInput);

namespace {

// Copies rows of n elements of T from src (row step sStep) to dst (row step dStep), first to
// last when the destination lies before the source, else last to first; nothing when both
// are the same memory.
template <class T>
void copyRows(T* dst, ptrdiff_t dStep, const T* src, ptrdiff_t sStep, int n, int rows) {
    // n counts samples, not pixels. memmove copes with overlap inside one row, the loop direction
    // with overlap between rows: with equal steps and a destination one row further on, going
    // first to last would overwrite row 1 before it is read.
    if (dst == src || n <= 0) return;
    const size_t size = size_t(n) * sizeof(T);
    if (dst < src) {
        for (int i = 0; i < rows; i++) std::memmove(dst + dStep * i, src + sStep * i, size);
    } else {
        for (int i = rows - 1; i >= 0; i--) std::memmove(dst + dStep * i, src + sStep * i, size);
    }
}

} // namespace

ZuiMemIn::ZuiMemIn() {
    addPlugs();

    ZuiIPlug* v = getVOut();
    v->bPixel()->set(static_cast<void*>(&m_bPixel));
    v->bData()->set(static_cast<void*>(&m_bData));
    v->timeRange()->set(static_cast<void*>(&m_sourceRange));
    lockPlugs({v->cacheId(), v->width(), v->height(), v->bytes(), v->active(), v->dod(), v->oBuf()});

    // Memory, _vOut, crop, _Out, retiming, Out.
    m_crop = new ZuiNCrop;
    addChild(m_crop);
    m_crop->getIn()->connect(v);
    m_out->connect(m_crop->getOut());

    v->cacheId()->addDependencies({getCMemPtr(), getZMemPtr(), getWidth(), getHeight(), getBytes(),
                                   getActive(), getCStride(), getZStride(), getUniqueId(),
                                   getAutoAlpha(), getPacked()});
    v->width()->addDependency(getWidth());
    v->height()->addDependency(getHeight());
    v->bytes()->addDependency(getBytes());
    v->active()->addDependencies({getCMemPtr(), getZMemPtr(), getActive(), getAutoAlpha()});
    v->dod()->addDependencies({getWidth(), getHeight()});
    v->oBuf()->addDependencies({v->cacheId(), v->iBuf(), v->mask()});
}

ZuiMemIn::~ZuiMemIn() = default;

int ZuiMemIn::samplesPerPixel(int packed, int active) {
    return packed ? zuiMemColourBits(active) : 4;
}

int ZuiMemIn::sampleBytes(int bytes) {
    // Settings between the depths round down: 0 gives 1, 3 gives 2, 8 gives 4.
    return bytes < 2 ? 1 : bytes < 4 ? 2 : 4;
}

int ZuiMemIn::eval(ZuiPlug* p) {
    ZuiIPlug* v = getVOut();
    if (p == v->width()) {
        p->set(std::max(getWidth()->asInt(), 0));
    } else if (p == v->height()) {
        p->set(std::max(getHeight()->asInt(), 0));
    } else if (p == v->bytes()) {
        p->set(sampleBytes(getBytes()->asInt()));
    } else if (p == v->active()) {
        int mask = getActive()->asInt() & 31;
        m_autoAlphaOn = getAutoAlpha()->asInt() != 0;
        if (!getCMemPtr()->asPtr()) {
            mask &= ZuiIBuf::Depth;
            m_autoAlphaOn = 0;
        }
        if (!getZMemPtr()->asPtr()) mask &= ~ZuiIBuf::Depth;
        // Alpha listed among the memory's own channels wins over the automatic one. Otherwise
        // alpha is announced here and copy() fills it in later.
        if (m_autoAlphaOn) {
            if (mask & ZuiIBuf::Alpha) m_autoAlphaOn = 0;
            else mask |= ZuiIBuf::Alpha;
        }
        p->set(mask);
    } else if (p == v->cacheId()) {
        // The count follows the node's own active setting, not the mask on _vOut, which may hold
        // an automatic alpha without a sample in memory. Packed blue, green and red with autoAlpha
        // show four channels but take 3 samples per pixel.
        m_channels = samplesPerPixel(getPacked()->asInt(), getActive()->asInt());
        // Named by the memory's addresses, the image as described and the packing in use, not
        // the arguments as given.
        p->set(makeIdentity("%s(0x%lx,0x%lx,%d,%d,%d,%d,%d,%d,\"%s\",%d)", className().text(),
                            static_cast<unsigned long>(uintptr_t(getCMemPtr()->asPtr())),
                            static_cast<unsigned long>(uintptr_t(getZMemPtr()->asPtr())),
                            v->getWidth(), v->getHeight(), v->getBytes(), v->getActive(),
                            getCStride()->asInt(), getZStride()->asInt(),
                            getUniqueId()->asString().text(), m_channels != 4 ? 1 : 0));
    } else if (p == v->dod()) {
        m_vDod = ZuiIRect(0, 0, v->getWidth(), v->getHeight());
        p->set(static_cast<void*>(&m_vDod));
    } else if (p == v->oBuf()) {
        copy();
        p->set(static_cast<void*>(v->getIBuf()));
    }
    return ZuiIInput::eval(p);
}

void ZuiMemIn::copy() {
    ZuiIPlug* v = getVOut();
    ZuiIBuf* d = v->getIBuf();
    const int m = v->getMask();
    if (!d || d->rowCount <= 0 || m == 0) return;
    // Evaluating the identity brings m_channels up to date; getActive() below does the same for
    // m_autoAlphaOn.
    v->cacheId()->asVoid();
    const int active = v->getActive();
    Strip whole;
    if (getStrip(v, 0, whole) != 0) return;
    const ZuiIRect image(0, 0, v->getWidth(), v->getHeight());
    const Strip s = whole.sub(image);
    // Whatever of the request lies outside the image is background.
    if (!(s.rect == whole.rect)) whole.fillOutside(s.rect, ZuiBPixel(), m & 31);
    if (s.isEmpty()) return;
    const int w = s.width(), rows = s.height(), x1 = s.rect.x1, y = s.rect.y1;
    const int c = m_channels;
    const int W = image.width();

    char* src = static_cast<char*>(getCMemPtr()->asPtr());
    if ((m & ZuiIBuf::RGBA) && src && s.buf.colorPtr && c > 0) {
        // The row step counts samples over the full image width, not the strip's, and a negative
        // cStride counts as 0. Width 100, 3 samples and cStride 4 give 304, so column 10 of row 2
        // starts at sample 30 + 608 = 638.
        const ptrdiff_t stride = ptrdiff_t(W) * c + std::max(getCStride()->asInt(), 0);
        const int single = (getActive()->asInt() & ZuiIBuf::Alpha) ? 0 : 2;
        const bool ok = zuiWithChannel(s.bytes, [&](auto tag) {
            typedef decltype(tag) T;
            const T* from = reinterpret_cast<const T*>(src) + ptrdiff_t(c) * x1 + stride * y;
            T* to = static_cast<T*>(s.buf.colorPtr);
            const ptrdiff_t step = s.colorStep();
            // Four samples already have the strip's layout and move as whole rows; fewer are
            // spread over four-sample pixels, and the channels they lack are not written.
            if (c == 4) copyRows(to, step, from, stride, w * 4, rows);
            else zuiMemConvertRows<false>(to, step, from, stride, w, rows, c, single);
        });
        (void)ok;
    }
    // This must follow the colour copy, which with four samples per pixel also brings in the
    // memory's alpha sample that the fill replaces.
    if (m_autoAlphaOn && (m & ZuiIBuf::Alpha) && (active & ZuiIBuf::Alpha))
        s.fill(ZuiBPixel(1, 0, 0, 0), ZuiIBuf::Alpha);

    const float* z = static_cast<const float*>(getZMemPtr()->asPtr());
    if ((m & ZuiIBuf::Depth) && z && s.buf.depthPtr) {
        const ptrdiff_t stride = ptrdiff_t(W) + std::max(getZStride()->asInt(), 0);
        copyRows(s.buf.depthPtr, s.depthStep(), z + stride * y + x1, stride, w, rows);
    }
}
