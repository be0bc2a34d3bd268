// The de-interlacing node: the field kept at the output's time, the line buffer and the
// doubled lines (ZuiDeInterlace.h).
#include "ZuiDeInterlace.h"

#include "ZuiCrop.h"
#include "ZuiPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Shows one field of the input as a full frame by repeating each kept line. The field mode, worked
// out from the output's time, sets whether the node is active and which parity it keeps; the
// identity then takes over the frame's size and depth and empties the line buffer when the input's
// image changes. The other plugs ask for the identity first, because they read those members.
// Serving a strip fills the buffer as far as needed and copies rows from it, or hands the request
// straight on when inactive.
ZUI_DEFINE_NODE_CLASS(ZuiDeInterlace, "ZuiDeInterlace", ZuiMonadic);

ZuiDeInterlace::ZuiDeInterlace() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* ic = getIcIn();
    // In -> crop (cut to the frame while de-interlacing) -> icIn -> Out.
    m_crop = new ZuiNCrop;
    m_crop->setParent(this);
    m_crop->getIn()->connect(m_in);
    m_crop->getPlug("_trueCrop")->connect(getFieldMode());
    ic->connect(m_crop->getOut());
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->dod(), ic->mask(), ic->iBuf(),
               ic->roi()});
    out->connect(ic);
    getFieldMode()->addDependencies({out->time(), getDeInterlacing(), getEnableDeInterlacing()});
    out->cacheId()->addDependencies({ic->cacheId(), m_in->cacheId(), getFieldMode()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
    for (ZuiPlug* p : {out->active(), out->dod(), ic->roi(), ic->mask()})
        p->addDependency(out->cacheId());
    out->active()->addDependency(ic->active());
    out->dod()->addDependencies({ic->dod(), m_in->dod()});
    ic->mask()->addDependencies({out->mask(), ic->active()});
    ic->roi()->addDependency(out->roi());
}

ZuiDeInterlace::~ZuiDeInterlace() {}

int ZuiDeInterlace::getLine(int y) const {
    const int h = m_height;
    // t counts lines from the top and its lowest bit is forced to the parity, so both lines of a
    // pair give one row. With h 480 and parity 0, y 0 and 1 give t 479 and 478, both become 478,
    // hence row 1; parity 1 gives row 0.
    int t = h - (y + 1);
    t = m_parity ? (t | 1) : (t & ~1);
    const int r = h - (t + 1);
    // With an odd height the last line may have no partner: h 5, parity 1, y 0 gives t 5 and r -1,
    // held to row 0. Lines above the frame are held to the top row, so fillBuffer can take a limit
    // beyond the height.
    return r <= 0 ? 0 : r >= h - 1 ? h - 1 : r;
}

int ZuiDeInterlace::fillBuffer(int limit) {
    // getLine never falls as y grows, so the row shown by the last line asked is the highest one
    // needed.
    const int need = getLine(limit - 1) + 1;
    if (need <= m_rowsHeld) return 0;
    ZuiIPlug* ic = getIcIn();
    const size_t rowBytes = size_t(m_width) * 4 * size_t(zuiChannelSize(m_bytes));
    // Room for the whole frame is taken at once, so later strips only append rows behind those
    // already held.
    if (m_lines.size() < rowBytes * size_t(m_height)) m_lines.resize(rowBytes * size_t(m_height));
    m_request = ZuiIBuf();
    m_request.colorPtr = m_lines.data() + rowBytes * size_t(m_rowsHeld);
    m_request.firstRow = m_rowsHeld;
    m_request.rowCount = need - m_rowsHeld;
    ic->iBuf()->set(static_cast<void*>(&m_request));
    ZuiIBuf* got = ic->getOBuf();
    if (!got) return -1;
    // The buffer's rows are whole: the channels the input lacks are completed.
    got->expand(m_width, m_bytes, ic->getBPixel(), ic->getActive() & ZuiIBuf::RGBA,
                ZuiIBuf::RGBA);
    // Counted only after the input has answered, so rows of a failed pull are asked for again.
    m_rowsHeld = need;
    return 0;
}

int ZuiDeInterlace::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* ic = getIcIn();
    if (p == getFieldMode()) {
        const float t = out->getTime();
        // At time 3.5 the field is 1, so mode 1 keeps parity 1 and mode 2 parity 0.
        const int field = t - std::floor(t) >= 0.5f ? 1 : 0;
        int mode = getDeInterlacing()->asInt();
        if (!getEnableDeInterlacing()->asInt()) mode = 0;
        m_active = mode != 0;
        m_parity = mode == 2 ? field ^ 1 : field;
        p->set(m_active ? 1 : 0);
    } else if (p == out->cacheId()) {
        // Brings m_active and m_parity up to date before they are read below.
        getFieldMode()->asVoid();
        const ZuiName id = ic->getCacheId();
        // The buffer holds the rows of both fields, so a change of parity alone leaves it valid.
        if (id != m_heldId) {
            m_lines.clear();
            m_lines.shrink_to_fit();
            m_heldId = id;
            m_rowsHeld = 0;
        }
        if (m_active) {
            m_width = std::max(0, ic->getWidth());
            m_height = std::max(0, ic->getHeight());
            m_bytes = ic->getBytes();
            // Named after the input: the crop to its frame follows from it.
            p->set(makeIdentity("%s(%s,%d)", thisClassName().text(), m_in->getCacheId().text(),
                                m_parity));
        } else {
            p->set(id);
        }
    } else if (p == out->dod()) {
        out->cacheId()->asVoid();
        m_dod = ic->getDod();
        if (m_active) {
            // The input's own domain says whether there is anything: empty stays empty.
            const ZuiIRect in = m_in->getDod();
            m_dod = in.width() > 0 && in.height() > 0 ? ZuiIRect(0, 0, m_width, m_height) : in;
        }
        p->set(static_cast<void*>(&m_dod));
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        // The line buffer has no depth plane, so depth is not offered while active.
        p->set(ic->getActive() & (m_active ? ZuiIBuf::RGBA : 31));
    } else if (p == ic->mask()) {
        out->cacheId()->asVoid();
        // While active, all colour channels are asked for whatever this request wants, because
        // later requests with another mask copy from the same rows.
        p->set((m_active ? int(ZuiIBuf::RGBA) : out->getMask()) & ic->getActive());
    } else if (p == ic->roi()) {
        out->cacheId()->asVoid();
        m_roi = out->getRoi();
        // Starts at the first row not yet held and spans the full width, since buffered rows are
        // whole.
        if (m_active && m_roi.width() > 0 && m_roi.height() > 0)
            m_roi = ZuiIRect(0, m_rowsHeld, m_width, m_height);
        p->set(static_cast<void*>(&m_roi));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiDeInterlace::serve() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* ic = getIcIn();
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    if (!m_active) {
        ic->iBuf()->set(static_cast<void*>(request));
        return ic->getOBuf();
    }
    const int mask = out->getMask();
    const ZuiIRect roi = out->getRoi();
    if (!mask || roi.width() <= 0 || !request->colorPtr || request->rowCount <= 0) return request;
    if (!zuiCheckDepth(this, m_bytes)) return nullptr;
    ic->roi()->asVoid();
    if (m_height > 0 && m_width > 0 && fillBuffer(request->firstRow + request->rowCount) != 0)
        return nullptr;
    // Rows and columns beyond the frame read nothing: they get the background.
    const ZuiBPixel bg = ic->getBPixel();
    const size_t px = size_t(zuiChannelSize(m_bytes)) * 4;
    const size_t rowBytes = size_t(m_width) * px;
    const int x1 = std::max(roi.x1, 0), x2 = std::min(roi.x2, m_width);
    unsigned char* dst = static_cast<unsigned char*>(request->colorPtr);
    // colorSkip counts channels, so it is scaled by the size of one channel, px / 4.
    const size_t step = size_t(roi.width()) * px + size_t(request->colorSkip) * (px / 4);
    for (int i = 0; i < request->rowCount; i++, dst += step) {
        const int y = request->firstRow + i;
        ZuiIBuf row;
        row.colorPtr = dst;
        row.firstRow = y;
        row.rowCount = 1;
        if (y < 0 || y >= m_height || x2 <= x1) {
            row.fill(roi.width(), m_bytes, bg, ZuiIBuf::RGBA);
            continue;
        }
        // A region from -10 to 50 over a frame 40 wide gets 10 background columns, 40 copied ones
        // and 10 more from offset 50.
        if (x1 > roi.x1) row.fill(x1 - roi.x1, m_bytes, bg, ZuiIBuf::RGBA);
        std::memcpy(dst + size_t(x1 - roi.x1) * px,
                    m_lines.data() + size_t(getLine(y)) * rowBytes + size_t(x1) * px,
                    size_t(x2 - x1) * px);
        if (x2 < roi.x2) {
            row.colorPtr = dst + size_t(x2 - roi.x1) * px;
            row.fill(roi.x2 - x2, m_bytes, bg, ZuiIBuf::RGBA);
        }
    }
    return request;
}
