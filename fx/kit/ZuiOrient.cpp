// Orient: the orientation code, the turned and mirrored size, domain, region and transform,
// the identity, the strips (passed through and reversed, flipped through the cache, or turned
// pixel by pixel out of the cells), and the script function.
#include "ZuiOrient.h"

#include "ZuiMirror.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiOrient, "Orient", ZuiTCache);

ZuiOrient::ZuiOrient() {
    addPlugs();
    getXCellSize()->set(64);
    getYCellSize()->set(64);
    getOverlap()->set(0);
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    // The size is the node's: swapped by a turn.
    r->width()->disconnect();
    r->height()->disconnect();
    lockPlugs({r->width(), r->height()});
    ZuiPlug* code = getOrientationCode();
    code->addDependencies({getNTurn(), getFlop(), getFlip()});
    r->cacheId()->addDependencies({code, pi->cacheId()});
    m_transform = createTransform();
    for (ZuiPlug* p : {r->width(), r->height(), m_transform})
        p->addDependencies({r->cacheId(), pi->width(), pi->height()});
    r->dod()->addDependencies({code, pi->dod(), pi->width(), pi->height()});
    pi->roi()->addDependencies({code, r->roi(), pi->width(), pi->height()});
    r->oBuf()->addDependency(code);
}

ZuiOrient::~ZuiOrient() {}

int ZuiOrient::orientationCode(int nTurn, int flop, int flip) {
    int t = nTurn % 4;
    if (t < 0) t += 4;
    bool f = flop != 0, v = flip != 0;
    if (t >= 2) {
        t -= 2;
        f = !f;
        v = !v;
    }
    return (t ? 1 : 0) | (f ? 2 : 0) | (v ? 4 : 0);
}

int ZuiOrient::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == getOrientationCode()) {
        p->set(orientationCode(getNTurn()->asInt(), getFlop()->asInt(), getFlip()->asInt()));
    } else if (p == r->width() || p == r->height()) {
        r->cacheId()->asVoid();
        const bool turned = getOrientation() & 1;
        const bool wide = (p == r->width()) != turned;
        p->set(wide ? pi->getWidth() : pi->getHeight());
    } else if (p == r->dod()) {
        const int code = getOrientation();
        const int h = pi->getHeight();
        ZuiIRect d = pi->getDod();
        if (code & 1) d = ZuiIRect(zuiMirrorEdge(h, d.y2), d.x1, zuiMirrorEdge(h, d.y1), d.x2);
        if (code & 4) d = zuiMirrorRows(d, r->getHeight());
        if (code & 2) d = zuiMirrorColumns(d, r->getWidth());
        m_outDod = d;
        p->set(static_cast<void*>(&m_outDod));
    } else if (p == pi->roi()) {
        // The output region with the steps undone, last first; not clipped: the cache gives
        // the background outside the input.
        const int code = getOrientation();
        const int w = r->getWidth(), h = r->getHeight();
        ZuiIRect q = r->getRoi();
        if (code & 2) q = zuiMirrorColumns(q, w);
        if (code & 4) q = zuiMirrorRows(q, h);
        if (code & 1) q = ZuiIRect(q.y1, zuiMirrorEdge(w, q.x2), q.y2, zuiMirrorEdge(w, q.x1));
        m_inRoi = q;
        p->set(static_cast<void*>(&m_inRoi));
    } else if (p == r->cacheId()) {
        m_in->cacheId()->asVoid();
        const int code = getOrientation();
        const ZuiName in = pi->getCacheId();
        // Named by the three bits of the orientation the arguments come to: settings giving one
        // orientation share the image.
        p->set(code == 0 ? in
                         : makeIdentity("Orient(%s,%d,%d,%d)", in.text(), code & 1, (code >> 1) & 1,
                                        (code >> 2) & 1));
    } else if (p == m_transform) {
        // The record follows the code through the identity: bring that up to date, so that a
        // later change of the code reaches the record.
        r->cacheId()->asVoid();
        const int code = getOrientation();
        const float w = float(pi->getWidth()), h = float(pi->getHeight());
        float cx = w / 2, cy = h / 2;
        m_matrix = ZuiM4f::identity;
        if (code & 1) {
            m_matrix.rotate(90.0f, 0);
            m_matrix.translate(h, 0.0f, 0.0f);
            std::swap(cx, cy);
        }
        m_matrix.translate(-cx, -cy, 0.0f);
        if (code & 2) m_matrix.scale(-1.0f, 1.0f, 1.0f);
        if (code & 4) m_matrix.scale(1.0f, -1.0f, 1.0f);
        m_matrix.translate(cx, cy, 0.0f);
        p->set(static_cast<void*>(&m_matrix));
    } else if (p == r->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiTCache::eval(p);
}

// The rows of a turned strip, pixel by pixel out of the cells: output pixel k of row r of the
// region reads the input pixel of the code's table. Before each row the marker is the row,
// after it the cells the next rows no longer use go.
template <class T, bool C, bool Z> int ZuiOrient::turnRows(const ZuiIBuf& buf, int code) {
    const ZuiIRect out = m_cacheOut->getRoi();
    const ZuiIRect R = m_inRoi;
    const ZuiStripView<T> v =
        ZuiStrip::ofRequest(buf, out.x1, out.width(), m_cacheOut->getBytes()).template view<T>();
    const bool flop = code & 2, flip = code & 4;
    for (int y = buf.firstRow; y < buf.firstRow + buf.rowCount; y++) {
        const int r = y - out.y1;
        tcSetMarker(std::min(std::max(r, 0), int(ZuiCache::maxMarker)));
        T* c = C ? v.row(y) : nullptr;
        float* z = Z ? v.depthRow(y) : nullptr;
        const int ix = flip ? R.x2 - 1 - r : R.x1 + r;
        for (int k = 0; k < out.width(); k++) {
            const int iy = flop ? R.y1 + k : R.y2 - 1 - k;
            if (intFetch<T>(m_pin, C ? c + 4 * k : nullptr, Z ? z + k : nullptr, ix, iy) < 0)
                return -1;
        }
        tcFlush();
    }
    return 0;
}

ZuiIBuf* ZuiOrient::serve() {
    if (checkInterrupt()) return nullptr;
    ZuiIBuf* request = m_cacheOut->getIBuf();
    if (!request) return nullptr;
    m_cacheOut->cacheId()->asVoid();
    ZuiIPlug* pi = getPrescaleIn();
    const int code = getOrientation(), mask = m_cacheOut->getMask();
    const ZuiIRect roi = m_cacheOut->getRoi();
    const bool color = (mask & 15) && request->colorPtr, depth = (mask & 16) && request->depthPtr;
    const int bytes = m_cacheOut->getBytes();
    if (code == 0 || mask == 0 || request->rowCount <= 0 || roi.width() <= 0 || (!color && !depth) ||
        code == 2) {
        pi->iBuf()->set(static_cast<void*>(request));
        ZuiIBuf* answer = pi->getOBuf();
        if (!answer || code != 2 || mask == 0 || (!color && !depth)) return answer;
        // Flop: the mirrored columns came in; every row is reversed.
        if (!zuiCheckDepth(this, bytes)) return nullptr;
        ZuiIBuf desc = *request;
        if (!color) desc.colorPtr = nullptr;
        if (!depth) desc.depthPtr = nullptr;
        forkPixels(ZuiStrip::ofRequest(desc, roi.x1, roi.width(), bytes),
                   [](auto v) { zuiReverseColumns(v); }, ZuiIBuf::SplitRows);
        return answer;
    }
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    pi->roi()->asVoid();
    ZuiIBuf desc = *request;
    if (!color) desc.colorPtr = nullptr;
    if (!depth) desc.depthPtr = nullptr;
    const ZuiStrip s = ZuiStrip::ofRequest(desc, roi.x1, roi.width(), bytes);

    if (!(code & 1)) {
        // Flipped (codes 4 and 6): input rows H - y - n to H - y, then reversed.
        const int h = pi->getHeight(), y0 = request->firstRow, n = request->rowCount;
        if (tcRead(desc.colorPtr, desc.depthPtr, int(desc.colorSkip), int(desc.depthSkip),
                   m_inRoi.x1, h - y0 - n, m_inRoi.x2, h - y0) < 0)
            return nullptr;
        tcClean(h - y0 - n, tcCBelow);
        zuiReverseRows(s);
        if (code & 2) forkPixels(s, [](auto v) { zuiReverseColumns(v); }, ZuiIBuf::SplitRows);
        return request;
    }

    // Turned: each output row is an input column.
    if (!ensureSetUp()) return request;
    int failed = 0;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        if (color && depth)
            failed = turnRows<T, true, true>(desc, code);
        else if (color)
            failed = turnRows<T, true, false>(desc, code);
        else
            failed = turnRows<float, false, true>(desc, code);
    });
    return failed < 0 ? nullptr : request;
}

ZUI_CREATOR(Orient, ZuiOrient, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_ORIENT_PLUGS)
