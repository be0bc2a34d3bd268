// The memory output: its plugs and inner conform node, the identity and request of what it
// delivers, and the writing of each strip into the maker's memory.
#include "ZuiMemOut.h"

#include "ZuiConform.h"
#include "ZuiMemRows.h"
#include "ZuiPixels.h"

#include <algorithm>
#include <cstdint>

// Delivers an image into memory by lending that memory, or a buffer, for each strip to be written
// to. An inner conform node first gives the image the wanted size, depth and channels. Evaluating
// the output's identity also stores the size and channel count that the request, bgnOutput() and
// endOutput() rely on. For one to three colour channels bgnOutput() lends the buffer, and
// endOutput() packs the finished strip into the memory's rows.
ZUI_DEFINE_NODE_CLASS(ZuiMemOut, "MemOut", ZuiIOutput);

ZuiMemOut::ZuiMemOut() {
    addPlugs();
    lockPlugs({getOActive()});
    getOActive()->addDependency(getMask());

    m_conform = new ZuiConform;
    addChild(m_conform);
    m_conform->getOutWidth()->connect(getWidth());
    m_conform->getOutHeight()->connect(getHeight());
    m_conform->getOutBytes()->connect(getBytes());
    m_conform->getOutActive()->connect(getOActive());

    ZuiIPlug* s = m_secOut;
    ZuiPlug::setFlag(ZuiPlug::NotConnectable, 1, 1, {s->cacheId(), s->roi(), s->mask()});
    lockPlugs({s->roi(), s->mask()});
    // Input, re-interlacing node, secondary input, conform, secondary output.
    s->disconnect();
    m_conform->getIn()->connect(m_secIn);
    s->connect(m_conform->getOut());

    s->cacheId()->addDependencies({m_conform->getOut()->cacheId(), getCMemPtr(), getZMemPtr(),
                                   getWidth(), getHeight(), getBytes(), getMask(), getCStride(),
                                   getZStride(), getPacked()});
    // Region and mask are computed from members that the identity's evaluation stores, so they go
    // stale together with it.
    s->roi()->addDependency(s->cacheId());
    s->mask()->addDependency(s->cacheId());
}

ZuiMemOut::~ZuiMemOut() = default;

int ZuiMemOut::eval(ZuiPlug* p) {
    ZuiIPlug* s = m_secOut;
    if (p == s->cacheId()) {
        const ZuiName in = m_secIn->getCacheId();
        m_conform->getOut()->cacheId()->asVoid();
        m_w = std::max(getWidth()->asInt(), 0);
        m_h = std::max(getHeight()->asInt(), 0);
        m_sampleBytes = getBytes()->asInt();
        m_maskBits = getMask()->asInt() & 31;
        m_channels = zuiMemColourBits(m_maskBits);
        // Named by the input, the memory's addresses and the layout as used (sizes held at
        // zero or more), not the arguments as given.
        p->set(makeIdentity("%s(%s,0x%lx,0x%lx,%d,%d,%d,%d,%d,%d,%d)", className().text(),
                            in.text(), static_cast<unsigned long>(uintptr_t(getCMemPtr()->asPtr())),
                            static_cast<unsigned long>(uintptr_t(getZMemPtr()->asPtr())), m_w, m_h,
                            m_sampleBytes, m_maskBits, getCStride()->asInt(), getZStride()->asInt(),
                            m_channels != 4 ? 1 : 0));
    } else if (p == s->roi()) {
        s->cacheId()->asVoid();
        m_rect = ZuiIRect(0, 0, m_w, m_h);
        p->set(static_cast<void*>(&m_rect));
    } else if (p == s->mask()) {
        s->cacheId()->asVoid();
        int mask = m_maskBits;
        if (!getCMemPtr()->asPtr()) mask &= ZuiIBuf::Depth;
        if (!getZMemPtr()->asPtr()) mask &= ~ZuiIBuf::Depth;
        // Channels without memory to receive them were dropped above; those the input lacks are
        // dropped here.
        p->set(mask & s->getActive());
    } else if (p == getOActive()) {
        p->set(ZuiIBuf::maskToStr(getMask()->asInt()));
    }
    return ZuiIOutput::eval(p);
}

void ZuiMemOut::bgnOutput(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                          int n) {
    // Forgets any earlier strip, so that endOutput() converts only when this call has lent the
    // buffer.
    m_stripRows = -1;
    const int cStride = std::max(getCStride()->asInt(), 0);
    const int zStride = std::max(getZStride()->asInt(), 0);
    colourSkip = cStride;
    depthSkip = zStride;
    // The rows are laid out in the depth the conform node delivers.
    const int bytes = m_secOut->getBytes();
    char* c = static_cast<char*>(getCMemPtr()->asPtr());
    if (c && (bytes == 1 || bytes == 2 || bytes == 4) && m_channels > 0) {
        if (m_channels == 4) {
            // The pointer counts bytes, hence the factor at the end: width 100, cStride 4, 2 bytes
            // per sample and y 10 give 10 * 404 * 2 = 8080.
            colour = c + ptrdiff_t(y) * (ptrdiff_t(4) * m_w + cStride) * bytes;
        } else {
            // The buffer holds n rows of four samples per pixel without padding, so the skip
            // becomes 0 and endOutput() can step through it by m_w * 4. The memory's own stride is
            // applied only when packing.
            m_buffer.allocate(size_t(m_w), size_t(n), size_t(bytes), 4);
            if (m_buffer.getData()) {
                colour = m_buffer.getData();
                colourSkip = 0;
                m_stripY = y;
                m_stripRows = n;
            }
        }
    }
    if (float* z = static_cast<float*>(getZMemPtr()->asPtr()))
        depth = z + ptrdiff_t(y) * (ptrdiff_t(m_w) + zStride);
}

void ZuiMemOut::endOutput(int failed) {
    const int rows = m_stripRows;
    m_stripRows = -1;
    // With four channels the rows were written in place, and a failed strip is not packed, which
    // leaves the memory's colour rows as they were.
    if (failed || rows < 0 || m_channels == 4 || m_channels == 0) return;
    const int c = m_channels;
    // The step counts samples of the packed layout: width 100, 3 channels and cStride 4 give 304,
    // so a strip starting at row 10 is written from sample 3040.
    const ptrdiff_t step = ptrdiff_t(c) * m_w + std::max(getCStride()->asInt(), 0);
    const int single = (m_maskBits & ZuiIBuf::Alpha) ? 0 : 2;
    char* base = static_cast<char*>(getCMemPtr()->asPtr());
    const bool ok = zuiWithChannel(m_secOut->getBytes(), [&](auto tag) {
        typedef decltype(tag) T;
        zuiMemConvertRows<true>(reinterpret_cast<T*>(base) + step * m_stripY, step,
                                static_cast<const T*>(m_buffer.getData()), ptrdiff_t(m_w) * 4,
                                m_w, rows, c, single);
    });
    (void)ok;
}
