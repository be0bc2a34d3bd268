// SwapFields: the description rounded to row pairs, the strips served row by row with the
// carried row, and the script function.
#include "ZuiSwapFields.h"

#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiSwapFields, "SwapFields", ZuiMonadic);

namespace {

// Rows rounded out to whole pairs: y1 down and y2 (exclusive) up to even rows.
ZuiIRect pairRows(ZuiIRect r) {
    if (r.y1 & 1) r.y1 -= 1;
    if (r.y2 & 1) r.y2 += 1;
    return r;
}

} // namespace

ZuiSwapFields::ZuiSwapFields() {
    ZuiIPlug* r = m_result;
    lockPlugs({r->cacheId(), r->oBuf(), r->dod(), m_in->roi(), m_in->iBuf()});
    r->connect(m_in);
    r->cacheId()->addDependency(m_in->cacheId());
    r->oBuf()->addDependencies({r->iBuf(), r->cacheId()});
    r->dod()->addDependency(m_in->dod());
    m_in->roi()->addDependency(r->roi());
}

ZuiSwapFields::~ZuiSwapFields() {}

void ZuiSwapFields::resetBuffers() {
    std::vector<unsigned char>().swap(m_savedColor);
    std::vector<float>().swap(m_savedDepth);
    m_savedRow = 0;
    m_savedColorBytes = m_savedDepthBytes = -1;
    m_savedId = ZuiName();
}

int ZuiSwapFields::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == r->dod()) {
        m_dod = pairRows(m_in->getDod());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == m_in->roi()) {
        m_roi = pairRows(r->getRoi());
        p->set(static_cast<void*>(&m_roi));
    } else if (p == r->cacheId()) {
        p->set(argumentIdentity());
    }
    return ZuiMonadic::eval(p);
}

bool ZuiSwapFields::pullRow(int j, void* color, float* depth) {
    m_inputRequest.colorPtr = color;
    m_inputRequest.depthPtr = depth;
    m_inputRequest.firstRow = j;
    m_inputRequest.rowCount = 1;
    m_in->iBuf()->set(static_cast<void*>(&m_inputRequest));
    if (m_in->getOBuf()) return true;
    ZuiNode::setInterrupt();
    return false;
}

ZuiIBuf* ZuiSwapFields::serve() {
    if (checkInterrupt()) return nullptr;
    ZuiIPlug* r = m_result;
    ZuiIBuf* b = r->getIBuf();
    if (!b || b->rowCount == 0) return b;
    const ZuiName id = r->getCacheId();
    const int bytes = r->getBytes();
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    const ZuiIRect roi = r->getRoi();
    const int mask = r->getMask();
    const long w = roi.width() > 0 ? roi.width() : 0;
    const long colorLine = long(bytes) * 4 * w, depthLine = long(sizeof(float)) * w;
    const long colorDist = colorLine + long(bytes) * long(b->colorSkip);
    const long depthDist = depthLine + long(sizeof(float)) * long(b->depthSkip);
    unsigned char* color = static_cast<unsigned char*>(b->colorPtr);
    unsigned char* depth = reinterpret_cast<unsigned char*>(b->depthPtr);
    auto colorRow = [&](int d) { return color ? color + colorDist * d : nullptr; };
    auto depthRow = [&](int d) {
        return depth ? reinterpret_cast<float*>(depth + depthDist * d) : nullptr;
    };
    m_inputRequest = ZuiIBuf();
    m_inputRequest.colorSkip = b->colorSkip;
    m_inputRequest.depthSkip = b->depthSkip;

    const int y = b->firstRow, n = b->rowCount;
    int done = 0, j = y;
    if (y & 1) {
        // Output row y is input row y - 1: carried over from the strip before, or asked for.
        const bool carried =
            m_savedRow == y - 1 && (m_savedColorBytes >= 0 || m_savedDepthBytes >= 0) &&
            (!color || m_savedColorBytes == colorLine) &&
            (!depth || m_savedDepthBytes == depthLine) && m_savedId == id &&
            m_savedX1 == roi.x1 && m_savedX2 == roi.x2 && m_savedMask == mask;
        if (carried) {
            if (color) std::memcpy(color, m_savedColor.data(), size_t(colorLine));
            if (depth) std::memcpy(depth, m_savedDepth.data(), size_t(depthLine));
            resetBuffers();
        } else if (!pullRow(y - 1, colorRow(0), depthRow(0))) {
            return nullptr;
        }
        done = 1;
        j = y + 1;
    }
    for (; done < n; j++) {
        // Input row j belongs to output row j xor 1, row d of the strip.
        const int d = (j & 1) ? j - (y + 1) : j - (y - 1);
        if (d == n) {
            // The partner of the strip's last row: kept for the strip that starts there.
            if (color) m_savedColor.resize(size_t(colorLine));
            if (depth) m_savedDepth.resize(size_t(depthLine) / sizeof(float));
            if (!pullRow(j, color ? m_savedColor.data() : nullptr,
                         depth ? m_savedDepth.data() : nullptr)) {
                resetBuffers();
                return nullptr;
            }
            m_savedRow = j;
            m_savedColorBytes = color ? colorLine : -1;
            m_savedDepthBytes = depth ? depthLine : -1;
            m_savedId = id;
            m_savedX1 = roi.x1;
            m_savedX2 = roi.x2;
            m_savedMask = mask;
            continue;
        }
        if (!pullRow(j, colorRow(d), depthRow(d))) return nullptr;
        done++;
    }
    // The channels asked that the input lacks, from its background pixel.
    const int have = m_in->getActive();
    if (mask & ~have) b->expand(int(w), bytes, m_in->getBPixel(), have, mask);
    return b;
}

ZUI_CREATOR(SwapFields, ZuiSwapFields, ZUI_MONADIC_PLUGS)
