// The N-input base: the output side (result, depth converter, image cache), the inputs with
// their converters and crops, the description from the inputs, the regions and channels
// asked of each input, and the fetch of the input buffers by strip or whole frame.
#include "ZuiNadic.h"

#include "ZuiBytes.h"
#include "ZuiClassName.h"
#include "ZuiCrop.h"
#include "ZuiICache.h"

#include <algorithm>
#include <string>

// Pulls one image out of any number of inputs: each is converted to a common depth, cropped and
// read through an internal plug, and the strip composed on pOut passes a depth converter and a
// cache on its way to Out. addInput builds an input's chain and its dependencies, and eval answers
// the plugs. A request on pOut's oBuf runs fillInputBuffers and, when that succeeds, the derived
// fillOutputBuffer. In mode 2 the records remember the rows already fetched, so the identity must
// be brought up to date before regions and masks are worked out from them.
ZUI_DEFINE_NODE_CLASS(ZuiNadic, "ZuiNadic", ZuiMonadic);

ZuiNadic::ZuiNadic() {
    addPlugs();
    ZuiIPlug* out = getPOut();
    // pOut -> depth converter (to oBytes) -> image cache -> Out.
    m_outBytes = new ZuiBytes;
    m_outBytes->setParent(this);
    m_outBytes->getOutBytes()->connect(getOBytes());
    m_outBytes->getIn()->connect(out);
    m_outCache = new ZuiICache;
    m_outCache->setParent(this);
    m_outCache->getIn()->connect(m_outBytes->getOut());
    // The result has input 0's identity when the node passes it through: no second copy.
    m_outCache->getRefCacheId()->connect(m_in->cacheId());
    // By default the result leaves at the inputs' common depth; m_outBytes takes its target from
    // oBytes, so rewiring that plug changes the depth of Out alone.
    getOBytes()->connect(getIBytes());
    // A new strip descriptor makes the previous answer stale, hence the dependency of the result
    // on the request.
    out->oBuf()->addDependency(out->iBuf());
    lockPlugs({out->active(), out->cacheId(), out->dod(), out->oBuf()});
    out->cacheId()->addDependents({out->dod(), out->active()});
    m_out->connect(m_outCache->getOut());
}

ZuiNadic::~ZuiNadic() {
    // eval hands out the address of a record's region through the roi plugs, so the records must
    // live as long as the node.
    for (Record* r : m_records) delete r;
}

void ZuiNadic::addInput(const ZuiName& name) {
    const size_t k = m_inputs.size();
    ZuiIPlug* visible;
    if (k == 0) {
        visible = m_in;
        visible->setName(name);
    } else {
        visible = new ZuiIPlug(name, ZuiPlug::Input);
        addPlug(visible);
    }
    // The common depth is taken from the visible inputs, ahead of their converters. Taken behind
    // them it would depend on itself, since the converters aim at it.
    getIBytes()->addDependency(visible->bytes());
    ZuiBytes* bytes = new ZuiBytes;
    bytes->setParent(this);
    bytes->getIn()->connect(visible);
    bytes->getOutBytes()->connect(getIBytes());
    ZuiNCrop* crop = new ZuiNCrop;
    crop->setParent(this);
    crop->getIn()->connect(bytes->getOut());
    // The internal input: the name with an underscore, so that it never shadows the visible
    // input of its name.
    std::string internalName = std::string("_") + name.text();
    ZuiIPlug* in = new ZuiIPlug(ZuiName(internalName.c_str()), ZuiPlug::Input);
    addPlug(in, 1);
    lockPlugs({in->iBuf(), in->mask(), in->roi()});
    in->connect(crop->getOut());

    ZuiIPlug* out = getPOut();
    // What is asked of an input follows the output's request and also its identity, because a new
    // identity can discard held rows and so change the region and channels still needed.
    in->mask()->addDependencies({out->cacheId(), out->mask(), in->active()});
    in->roi()->addDependencies({out->cacheId(), out->roi()});
    out->cacheId()->addDependency(in->cacheId());
    out->dod()->addDependency(in->dod());
    out->active()->addDependency(in->active());
    if (k == 0) {
        // Size, depth, background pixel and time range follow input 0.
        out->connect(in);
    } else {
        // Input 0 passes its settings to the output; the further inputs take time, enable and
        // cache level back from the output, so all are read under the same conditions.
        in->time()->connect(out->time());
        in->enable()->connect(out->enable());
        in->cacheLevel()->connect(out->cacheLevel());
    }
    // The four vectors grow together, so index k means the same input in each of them.
    m_inputs.push_back(in);
    m_visible.push_back(visible);
    m_buffers.push_back(ZuiIBuf());
    m_records.push_back(new Record);
}

// Finds the input whose sub-plug, chosen by the member function `sub`, is p. The answer -1 lets
// eval go on to its next case.
int ZuiNadic::indexOf(ZuiPlug* p, ZuiPlug* (ZuiIPlug::*sub)() const) const {
    for (size_t k = 0; k < m_inputs.size(); k++)
        if ((m_inputs[k]->*sub)() == p) return int(k);
    return -1;
}

int ZuiNadic::eval(ZuiPlug* p) {
    ZuiIPlug* out = getPOut();
    // This stands ahead of the validity test because a derived eval has usually set the identity
    // already, and stale rows must be noticed even then.
    if (p == out->cacheId()) {
        // An input with a new identity: its held rows are stale.
        for (size_t k = 0; k < m_inputs.size(); k++) {
            const ZuiName id = m_inputs[k]->getCacheId();
            Record& r = *m_records[k];
            if (!(id == r.id)) {
                r.id = id;
                r.rows = 0;
                m_allCached = 0;
            }
        }
        return ZuiMonadic::eval(p);
    }
    if (p->isValid()) return ZuiMonadic::eval(p);

    if (p == out->oBuf()) {
        // The answer is the request's own descriptor, filled in place; a null request, or an input
        // that fails, gives null.
        void* request = out->iBuf()->asPtr();
        if (out->getMask() == 0) {
            // Brings the inputs' channels up to date, which lets go of what they hold.
            for (ZuiIPlug* in : m_inputs) in->mask()->asVoid();
        } else if (request) {
            if (fillInputBuffers() == 0)
                fillOutputBuffer();
            else
                request = nullptr;
        }
        p->set(request);
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        int active = 0;
        for (ZuiIPlug* in : m_inputs) active |= in->getActive();
        p->set(active);
    } else if (p == out->dod()) {
        out->cacheId()->asVoid();
        ZuiIRect d = ZuiIRect::nullIRect;
        for (ZuiIPlug* in : m_inputs) d = d.unite(in->getDod());
        // Mode 2 buffers hold nothing outside the frame, so the domain is cut to it: in a 100 by
        // 50 frame, (-10, 0, 120, 50) becomes (0, 0, 100, 50).
        if (m_mode == 2) d = d.intersect(ZuiIRect(0, 0, out->getWidth(), out->getHeight()));
        // The plug is given an address, so the rectangle has to be a member that outlives this
        // call.
        m_dod = d;
        p->set(static_cast<void*>(&m_dod));
    } else if (p == getIBytes()) {
        int b = 1;
        // The deepest input decides, with 1 as the floor: depths 1, 4 and 2 give 4.
        for (ZuiIPlug* v : m_visible) b = std::max(b, v->getBytes());
        p->set(b);
    } else if (int k = indexOf(p, &ZuiIPlug::mask); k >= 0) {
        out->cacheId()->asVoid();
        ZuiIPlug* in = m_inputs[size_t(k)];
        Record& r = *m_records[size_t(k)];
        const int m = out->getMask();
        if (m == 0) {
            // A request for nothing lets go of what is held; the region asked of the input
            // starts from row 0 again.
            r.drop();
            m_allCached = 0;
            in->roi()->unset();
        }
        if (m_mode == 2) {
            // Once all rows are held the region is empty, and asking for no channels spares the
            // input any work. Otherwise the input is asked for the output's active channels, not
            // just those of this request, since the frame is kept for later requests.
            const ZuiIRect region = *static_cast<ZuiIRect*>(in->roi()->asPtr());
            p->set(region.isEmpty() ? 0 : out->getActive() & in->getActive());
        } else {
            p->set(m & in->getActive());
        }
    } else if (int j = indexOf(p, &ZuiIPlug::roi); j >= 0) {
        out->cacheId()->asVoid();
        Record& r = *m_records[size_t(j)];
        if (m_mode == 2) {
            const int w = out->getWidth(), h = out->getHeight();
            // The last region's right and top edges double as a record of the frame size the rows
            // were fetched for.
            if (r.region.x2 != w || r.region.y2 != h) {
                r.rows = 0;
                m_allCached = 0;
            }
            // The region starts at the first row not yet held: with 40 of 100 rows fetched it is
            // (0, 40, w, 100), and with all 100 it has no height.
            r.region = ZuiIRect(0, std::min(r.rows, h), w, h);
        } else {
            r.region = out->getRoi();
        }
        p->set(static_cast<void*>(&r.region));
    }
    return ZuiMonadic::eval(p);
}

int ZuiNadic::bgnExec() {
    // The row counts are plain fields, so no dependency tells the plugs that they moved. Unsetting
    // region and mask makes each execution work them out afresh.
    if (m_mode == 2)
        for (ZuiIPlug* in : m_inputs) {
            in->roi()->unset();
            in->mask()->unset();
        }
    return ZuiMonadic::bgnExec();
}

int ZuiNadic::fillInputBuffers() {
    return m_mode == 2 ? fillFrames() : fillStrips();
}

int ZuiNadic::fillFrames() {
    ZuiIPlug* out = getPOut();
    const int w = out->getWidth(), h = out->getHeight(), b = getBytes();
    if (w <= 0 || h <= 0) return 0;
    // Sizes as size_t products: a float frame of a large size passes 2^31 bytes.
    const size_t row = size_t(w) * size_t(zuiChannelSize(b)) * 4;
    const size_t frame = row * size_t(h), depthFrame = size_t(w) * size_t(h) * sizeof(float);
    // Evaluating the regions may reset the row counts after a change of size, so it must precede
    // the test of m_allCached.
    for (ZuiIPlug* in : m_inputs) in->roi()->asVoid();
    for (Record* r : m_records)
        if (r->colorSize != frame) {
            m_allCached = 0;
            if (r->colorSize > frame) {
                r->color.deallocate();
                r->colorSize = 0;
            }
        }
    const int active = out->getActive();
    if (!m_allCached) {
        // At least one row per tile, or the loop below would not advance.
        const int tile = std::max(1, out->getBestTileHeight());
        for (size_t k = 0; k < m_inputs.size(); k++) {
            ZuiIPlug* in = m_inputs[k];
            Record& r = *m_records[k];
            // An input whose rows are all held keeps its buffer (its channels asked are
            // none by then).
            if (r.rows >= h) continue;
            const int m = in->getMask();
            ZuiIBuf& buf = m_buffers[k];
            buf = ZuiIBuf();
            if (m & ZuiIBuf::RGBA) {
                r.color.allocate(frame);
                r.colorSize = frame;
                buf.colorPtr = r.color.getData();
            }
            if (m & ZuiIBuf::Depth) {
                r.depth.allocate(depthFrame);
                buf.depthPtr = static_cast<float*>(r.depth.getData());
            }
            buf.rowCount = h;
            while (r.rows < h) {
                r.held = in->getActive();
                ZuiIBuf part;
                part.colorPtr =
                    buf.colorPtr ? static_cast<char*>(buf.colorPtr) + row * size_t(r.rows) : nullptr;
                part.depthPtr = buf.depthPtr ? buf.depthPtr + size_t(w) * size_t(r.rows) : nullptr;
                part.firstRow = r.rows;
                // The last tile is cut to the rows that remain: h = 100 with tiles of 64 fetches
                // 64 rows, then 36.
                part.rowCount = std::min(tile, h - r.rows);
                in->iBuf()->set(static_cast<void*>(&part));
                if (!in->getOBuf()) return -1;
                // The count moves on after a tile has arrived, so a failure leaves it at the rows
                // really delivered.
                r.rows += part.rowCount;
            }
        }
        m_allCached = 1;
    }
    for (size_t k = 0; k < m_inputs.size(); k++) {
        Record& r = *m_records[k];
        if (m_inputs[k]->getMask() & ZuiIBuf::RGBA)
            m_buffers[k].expand(w, b, m_inputs[k]->getBPixel(), r.held, active);
        // The stores now hold the completed channels too: held 7 with active 15 becomes 15, so a
        // later pass finds none lacking.
        r.held |= active;
    }
    return 0;
}

int ZuiNadic::fillStrips() {
    const ZuiIBuf& request = *static_cast<const ZuiIBuf*>(getPOut()->iBuf()->asPtr());
    const size_t rows = size_t(std::max(request.rowCount, 0));
    for (size_t k = 0; k < m_inputs.size(); k++) {
        ZuiIPlug* in = m_inputs[k];
        Record& r = *m_records[k];
        ZuiIBuf& buf = m_buffers[k];
        if (k == 0 && m_mode == 0) {
            // With the output's own descriptor, input 0 writes straight into the strip and needs
            // no store.
            buf = request;
        } else {
            const int m = in->getMask();
            const size_t w = size_t(std::max(in->getRoi().width(), 0));
            buf = ZuiIBuf();
            if (m & ZuiIBuf::RGBA) {
                r.color.allocate(w, rows, 4, size_t(zuiChannelSize(getBytes())));
                buf.colorPtr = r.color.getData();
            } else {
                r.color.deallocate();
            }
            if (m & ZuiIBuf::Depth) {
                r.depth.allocate(w, rows, 1, sizeof(float));
                buf.depthPtr = static_cast<float*>(r.depth.getData());
            } else {
                r.depth.deallocate();
            }
            // Keeping the request's row numbers lines the store up with the output strip, row for
            // row.
            buf.firstRow = request.firstRow;
            buf.rowCount = request.rowCount;
        }
        in->iBuf()->set(static_cast<void*>(&buf));
        // Asking for oBuf is what makes the input fill the buffer just set; the first input to
        // fail ends the whole request.
        if (!in->getOBuf()) return -1;
    }
    return 0;
}
