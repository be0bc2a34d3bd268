// The re-interlacing node: the field state from the render settings, the records of the two
// fields, the frame buffer filled a row at a time, and the merged frame (ZuiReInterlace.h).
#include "ZuiReInterlace.h"

#include "ZuiBytes.h"
#include "ZuiCrop.h"
#include "ZuiGlobals.h"
#include "ZuiPixels.h"

#include <algorithm>
#include <cstring>

// Weaves the rows of two render passes into one frame buffer and serves requests by copying from
// it. Evaluating the output's cacheId settles the mode and records the current field's image in
// m_fields; the active, dod, mask and roi branches and serve evaluate it first, then read that
// state. The roi branch sets the starting row and the buffer's layout, so serve and endExec
// evaluate it before they call getField. Rows of field 1 stay in m_frame after their pass, and the
// pass of field 0 fills the lines between them.
ZUI_DEFINE_NODE_CLASS(ZuiReInterlace, "ZuiReInterlace", ZuiMonadic);

namespace {

// Looked up on the first call and kept, so all nodes of this class depend on the same plug.
ZuiPlug* fieldRendering() {
    static ZuiPlug* key = ZuiGlobals::ref(ZuiName("script.fieldRendering"), ZuiPlug::IntType, 1);
    return key;
}
ZuiPlug* currentField() {
    static ZuiPlug* key = ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1);
    return key;
}

} // namespace

ZuiReInterlace::ZuiReInterlace() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* ic = getIcIn();
    // In -> depth node -> crop -> icIn: field 0 rendered at field 1's depth and size.
    m_bytes = new ZuiBytes;
    m_bytes->setParent(this);
    m_bytes->getIn()->connect(m_in);
    m_bytes->getOutBytes()->connect(getRiBytes());
    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_crop->getIn()->connect(m_bytes->getOut());
    m_crop->getRight()->connect(getRiWidth());
    m_crop->getTop()->connect(getRiHeight());
    m_crop->getPlug("_trueCrop")->connect(fieldRendering());
    ic->connect(m_crop->getOut());

    // These are the plugs that eval answers itself, plus ic->iBuf(), which getField and serve set
    // by hand. The output's size and depth have no branch in eval.
    lockPlugs({out->cacheId(), out->active(), out->dod(), out->oBuf(), ic->mask(), ic->roi(),
               ic->iBuf()});
    out->connect(ic);
    // The output's enable is read where it is used, not depended on: a consumer coming and
    // going must not make the image a new one (the writers start their files again on a new
    // identity).
    getFieldMode()->addDependencies({fieldRendering(), currentField(), getEnableReInterlacing()});
    out->cacheId()->addDependencies({ic->cacheId(), getFieldMode()});
    getRiWidth()->addDependencies({getFieldMode(), m_in->width()});
    getRiHeight()->addDependencies({getFieldMode(), m_in->height()});
    getRiBytes()->addDependencies({getFieldMode(), m_in->bytes()});
    out->dod()->addDependencies({getFieldMode(), ic->dod(), out->cacheId()});
    out->active()->addDependencies({getFieldMode(), ic->active(), out->cacheId()});
    ic->mask()->addDependencies({out->mask(), out->cacheId()});
    ic->roi()->addDependencies({out->roi(), out->cacheId()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

ZuiReInterlace::~ZuiReInterlace() = default;

int ZuiReInterlace::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* ic = getIcIn();
    if (p == getFieldMode()) {
        m_current = currentField()->asInt() ? 1 : 0;
        m_keyMode = getEnableReInterlacing()->asInt() ? fieldRendering()->asInt() : 0;
        // The value is a constant: evaluating the plug matters for refreshing m_current and
        // m_keyMode, which settle then reads.
        p->set(0);
    } else if (p == out->cacheId()) {
        settle();
        const ZuiName id = ic->getCacheId();
        Field& f = m_fields[m_current];
        // Only a new identity restarts the field. Evaluating the same image again keeps next, and
        // with it the rows already fetched.
        if (m_active && id != f.id) {
            f.id = id;
            f.next = 0;
            f.width = ic->getWidth();
            f.height = ic->getHeight();
            f.bytes = ic->getBytes();
            f.active = ic->getActive();
            f.dod = ic->getDod();
        }
        if (reInterlacing()) {
            // The field holding the top line is named first, so modes 1 and 2 give different
            // identities for the same two fields. m_current keeps the collecting pass apart from
            // the merging one.
            const int s = m_swap ? 1 : 0;
            // Named by the two fields' identities and the current frame: no arguments of its own.
            p->set(makeIdentity("%s%s%d", m_fields[s].id.text(), m_fields[1 - s].id.text(),
                                m_current));
        } else {
            p->set(id);
        }
    } else if (p == getRiWidth() || p == getRiHeight() || p == getRiBytes()) {
        // Only settle is called here, not the cacheId: that branch asks icIn for its size and
        // depth, which the inner nodes take from these very plugs.
        settle();
        const Field& f1 = m_fields[1];
        const bool fromField1 = merging();
        if (p == getRiWidth())
            p->set(fromField1 ? f1.width : m_in->getWidth());
        else if (p == getRiHeight())
            p->set(fromField1 ? f1.height : m_in->getHeight());
        else
            p->set(fromField1 ? f1.bytes : m_in->getBytes());
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        const int active = ic->getActive();
        // Depth is masked out of a merged frame because the buffer holds colour rows only.
        p->set(merging()      ? (active | m_fields[1].active) & ~int(ZuiIBuf::Depth)
               : collecting() ? 0
                              : active);
    } else if (p == out->dod()) {
        out->cacheId()->asVoid();
        m_dod = ic->getDod();
        if (merging()) m_dod = m_dod.unite(m_fields[1].dod);
        if (collecting()) m_dod = ZuiIRect::nullIRect;
        // The plug carries just an address, so the rectangle has to be a member that outlives this
        // call.
        p->set(static_cast<void*>(&m_dod));
    } else if (p == ic->mask()) {
        out->cacheId()->asVoid();
        // The inner chain is asked for every colour channel of its field, so that the
        // buffered rows are whole.
        p->set(reInterlacing() ? out->getMask() | (m_fields[m_current].active & ZuiIBuf::RGBA)
                               : out->getMask());
    } else if (p == ic->roi()) {
        out->cacheId()->asVoid();
        m_roi = out->getRoi();
        const Field& f1 = m_fields[1];
        if (reInterlacing() && f1.height > 0) {
            // The next row of the current field, on a line of its parity.
            Field& f = m_fields[m_current];
            const int h = f1.height;
            int n = h - f.next;
            // Rows count from the bottom but parity from the top, so the rows left, n, are made
            // odd for parity 0 and even for parity 1. With h = 486 and next = 0, parity 0 gives n
            // = 485 and next = 1; parity 1 keeps 486 and 0. A next already on its parity stays
            // put, so evaluating this again skips no row.
            n = m_parity == 0 ? ((n - 1) | 1) : (n & ~1);
            f.next = h - n;
            // The whole frame is asked for, whatever region the consumer wants, since a buffered
            // row may serve later requests for other columns.
            m_roi = f1.width > 0 ? ZuiIRect(0, 0, f1.width, h) : ZuiIRect::nullIRect;
            m_stride = size_t(std::max(f1.width, 0)) * size_t(zuiChannelSize(f1.bytes)) * 4;
            m_frameBytes = m_stride * size_t(h);
        }
        p->set(static_cast<void*>(&m_roi));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

void ZuiReInterlace::settle() {
    getFieldMode()->asVoid();
    // Off while the output is not wanted.
    m_mode = m_out->getEnable() ? m_keyMode : 0;
    m_active = m_mode != 0;
    if (!m_active) return;
    m_swap = m_mode == 2;
    // Parity 0 is the field with the top line: field 0 in mode 1, field 1 in mode 2.
    m_parity = m_swap ? m_current ^ 1 : m_current;
    // Another mode moves both fields to the other lines, so their rows are fetched afresh.
    if (m_mode != m_lastMode) {
        m_fields[0].next = m_fields[1].next = 0;
        m_lastMode = m_mode;
    }
}

// Needs the roi branch evaluated first, for next, m_stride and m_frameBytes. Fetching resumes at
// next: with next = 1, a limit of 32 fetches rows 1, 3 .. 31 and leaves 33 for the following call.
int ZuiReInterlace::getField(int limit) {
    if (checkInterrupt()) return -1;
    ZuiIPlug* ic = getIcIn();
    Field& f = m_fields[m_current];
    const int height = m_fields[1].height;
    limit = std::min(limit, height);
    if (f.next >= limit || m_stride == 0) return 0;
    if (m_frame.size() < m_frameBytes) m_frame.resize(m_frameBytes);
    const int bytes = m_fields[1].bytes, width = m_fields[1].width;
    const ZuiBPixel bg = ic->getBPixel();
    while (f.next < limit) {
        m_request = ZuiIBuf();
        m_request.colorPtr = m_frame.data() + size_t(f.next) * m_stride;
        m_request.firstRow = f.next;
        m_request.rowCount = 1;
        ic->iBuf()->set(static_cast<void*>(&m_request));
        ZuiIBuf* got = ic->getOBuf();
        if (!got) return -1;
        got->expand(width, bytes, bg, f.active & ZuiIBuf::RGBA, ZuiIBuf::RGBA);
        // Advanced only once the row is complete, so a failed row is tried again by the next call.
        f.next += 2;
    }
    return 0;
}

int ZuiReInterlace::endExec() {
    settle();
    // Brings the field's record, starting row and buffer layout up to date before the height is
    // read and rows are fetched, even if nothing was requested from the output.
    getIcIn()->roi()->asVoid();
    if (collecting()) getField(m_fields[1].height);
    return ZuiMonadic::endExec();
}

ZuiIBuf* ZuiReInterlace::serve() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* ic = getIcIn();
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    settle();
    if (!reInterlacing()) {
        ic->iBuf()->set(static_cast<void*>(request));
        return ic->getOBuf();
    }
    const int mask = out->getMask();
    const ZuiIRect roi = out->getRoi();
    ic->roi()->asVoid();
    // Done before the test for an empty mask, because a collecting pass offers no channels yet
    // must still gather its rows.
    if (getField(request->firstRow + request->rowCount) != 0) return nullptr;
    if (!mask || !request->colorPtr || roi.width() <= 0 || request->rowCount <= 0) return request;
    const int bytes = out->getBytes();
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    // Rows and columns beyond the frame buffer read nothing: they get the background.
    const Field& f1 = m_fields[1];
    const ZuiBPixel bg = ic->getBPixel();
    const size_t px = size_t(zuiChannelSize(bytes)) * 4;
    // The copy is made only if the output's pixel size gives the buffer's stride and the buffer
    // has been allocated in full; otherwise each row is background.
    const bool fits = px * size_t(std::max(f1.width, 0)) == m_stride && m_frame.size() >= m_frameBytes;
    // For a frame 720 wide and a region of columns 700 to 740, x1 = 700 and x2 = 720: 20 pixels
    // are copied and the last 20 filled.
    const int x1 = std::max(roi.x1, 0), x2 = std::min(roi.x2, f1.width);
    unsigned char* dst = static_cast<unsigned char*>(request->colorPtr);
    // colorSkip counts channels, not pixels, hence px / 4.
    const size_t step = size_t(roi.width()) * px + size_t(request->colorSkip) * (px / 4);
    for (int i = 0; i < request->rowCount; i++, dst += step) {
        const int y = request->firstRow + i;
        ZuiIBuf row;
        row.colorPtr = dst;
        row.firstRow = y;
        row.rowCount = 1;
        if (!fits || y < 0 || y >= f1.height || x2 <= x1) {
            row.fill(roi.width(), bytes, bg, ZuiIBuf::RGBA);
            continue;
        }
        if (x1 > roi.x1) row.fill(x1 - roi.x1, bytes, bg, ZuiIBuf::RGBA);
        std::memcpy(dst + size_t(x1 - roi.x1) * px, m_frame.data() + size_t(y) * m_stride + size_t(x1) * px,
                    size_t(x2 - x1) * px);
        if (x2 < roi.x2) {
            row.colorPtr = dst + size_t(x2 - roi.x1) * px;
            row.fill(roi.x2 - x2, bytes, bg, ZuiIBuf::RGBA);
        }
    }
    return request;
}
