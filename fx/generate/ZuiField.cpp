// Field: the kept parity, the output's height and domain, the rows asked of the input, the
// rows pulled one at a time, and the script function (ZuiField.h).
#include "ZuiField.h"

#include "ZuiPixels.h"

// Turns each request for output rows into single-row requests on the input, two input rows apart.
// The identity settles the parity of the rows kept, so height, domain, region and pixels all
// evaluate it before using the parity. The input writes straight into the caller's memory, and the
// caller's own request is returned once every row has arrived.
ZUI_DEFINE_NODE_CLASS(ZuiField, "Field", ZuiMonadic);

ZuiField::ZuiField() {
    addPlugs();
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->height(), out->dod(), in->roi(), in->iBuf()});
    out->connect(in);
    out->cacheId()->addDependencies({in->cacheId(), getField(), in->height()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId(), getField()});
    out->height()->addDependencies({in->height(), getField()});
    out->dod()->addDependencies({in->dod(), getField(), in->height()});
    in->roi()->addDependencies({out->roi(), getField(), in->height()});
}

ZuiField::~ZuiField() {}

int ZuiField::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    if (p == out->cacheId()) {
        const int f = getField()->asInt(), h = in->getHeight();
        // The top row is h - 1, so its parity depends on the height. Field 1 of height 4 keeps
        // rows 1 and 3; of height 5 it keeps rows 0, 2 and 4.
        m_parity = (h & 1) == 0 ? (f & 1) : f == 0 ? 1 : 0;
        p->set(argumentIdentity());
    } else if (p == out->height()) {
        out->cacheId()->asVoid();
        const int h = in->getHeight();
        // An odd height has one more even row than odd ones: 5 gives 3 for parity 0 and 2 for
        // parity 1.
        p->set(h / 2 + (m_parity == 0 ? h % 2 : 0));
    } else if (p == out->dod()) {
        out->cacheId()->asVoid();
        m_dod = in->getDod();
        if (!m_dod.isEmpty()) {
            // Rounds up for parity 0 and down for parity 1. Input rows 1 to 3, bounds 1 and 4,
            // become bounds 1 and 2 for parity 0: output row 1, which is input row 2.
            auto half = [this](int v) { return v / 2 + (m_parity == 0 ? (v & 1) : 0); };
            m_dod.y1 = half(m_dod.y1);
            m_dod.y2 = half(m_dod.y2);
        }
        p->set(static_cast<void*>(&m_dod));
    } else if (p == in->roi()) {
        out->cacheId()->asVoid();
        m_roi = out->getRoi();
        if (!m_roi.isEmpty()) {
            m_roi.y1 = (2 * m_roi.y1) | m_parity;
            // The upper bound is exclusive and stops just after the last row needed: output rows 1
            // and 2 at parity 0 ask for bounds 2 and 5.
            m_roi.y2 = m_parity == 0 ? 2 * m_roi.y2 - 1 : 2 * m_roi.y2;
        }
        p->set(static_cast<void*>(&m_roi));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiField::serve() {
    ZuiIPlug* out = m_out;
    ZuiIPlug* in = m_in;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    const int bytes = in->getBytes();
    if (!zuiCheckDepth(this, bytes)) return nullptr;
    in->roi()->asVoid();
    const int w = out->getRoi().width();
    // The colour skip counts channels, not bytes, so it is scaled by the channel size too.
    const size_t colourRow = size_t(zuiChannelSize(bytes)) * (4 * size_t(w) + size_t(request->colorSkip));
    const size_t depthRow = size_t(w) + size_t(request->depthSkip);
    for (int i = 0; i < request->rowCount; i++) {
        // Cleared for each row, so a pointer that the request lacks stays null.
        m_row = ZuiIBuf();
        m_row.colorSkip = request->colorSkip;
        m_row.depthSkip = request->depthSkip;
        m_row.rowCount = 1;
        if (request->colorPtr) m_row.colorPtr = static_cast<char*>(request->colorPtr) + size_t(i) * colourRow;
        if (request->depthPtr) m_row.depthPtr = request->depthPtr + size_t(i) * depthRow;
        // Output row 3 at parity 1 reads input row 7.
        m_row.firstRow = 2 * (request->firstRow + i) + m_parity;
        in->iBuf()->set(static_cast<void*>(&m_row));
        // A row the input does not deliver fails the request, as Interlace's do.
        if (!in->getOBuf()) {
            setInterrupt();
            return nullptr;
        }
    }
    return request;
}

ZUI_CREATOR(Field, ZuiField, ZUI_MONADIC_PLUGS, ZUI_FIELD_PLUGS)
