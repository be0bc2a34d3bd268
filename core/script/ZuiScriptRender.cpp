// The render loop of a script document. Rendering is pull evaluation: the document gathers
// the image outputs of its children that nothing reads, points each one's request at a
// region and a buffer descriptor of its own, and pulls each output's oBuf strip by strip, so
// every operator upstream computes just those rows. A frame is one pass, or two field passes
// half a frame apart. The strip height keeps one strip of the widest, deepest output within
// the buffer size the image core prefers. Unconnected image inputs of the children describe
// a black image of the default size with no channels.
#include "ZuiBData.h"
#include "ZuiCache.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiSPlug.h"
#include "ZuiScript.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuiTimer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// What the loop keeps between passes and frames.
struct ZuiScript::RenderState {
    // The image outputs that nothing reads, in the order of the children and their plugs.
    ZuiPArray<ZuiIPlug> outputs;
    // One region and one descriptor per output plus a spare, from the plain pool.
    ZuiIRect* regions = nullptr;
    ZuiIBuf* buffers = nullptr;
    unsigned records = 0;
    // What unconnected image inputs point at.
    ZuiIRect emptyRect = ZuiIRect(0, 0, 0, 0);
    ZuiBPixel blackPixel = ZuiBPixel(0, 0, 0, 0, 0);
    ZuiBData emptyData;
    ZuiTimeRange infiniteRange = ZuiTimeRange::infiniteTimeRange;
    // The thread evaluating a frame of this document, so that a nested request is refused.
    std::atomic<std::thread::id> renderer{};
    // The frame's rendering ended early on the interrupt.
    bool stopped = false;

    ~RenderState() {
        ZuiCache::p_free(regions);
        ZuiCache::p_free(buffers);
    }

    // Resizes both record arrays to n records, all zero.
    void resize(unsigned n) {
        if (n != records) {
            regions = static_cast<ZuiIRect*>(ZuiCache::p_realloc(regions, n * sizeof(ZuiIRect)));
            buffers = static_cast<ZuiIBuf*>(ZuiCache::p_realloc(buffers, n * sizeof(ZuiIBuf)));
            records = n;
        }
        for (unsigned i = 0; i < n; i++) {
            regions[i] = ZuiIRect(0, 0, 0, 0);
            buffers[i] = ZuiIBuf();
        }
    }
};

void ZuiScript::RenderStateDeleter::operator()(RenderState* s) const {
    delete s;
}

namespace {

ZuiPlug* key(const char* name, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(name), type, 1);
}

// Points a pointer sub-plug at a value unless it points there already.
void pointAt(ZuiPlug* p, void* value) {
    if (!(p->isValid() && p->asPtr() == value)) p->set(value);
}

// The rows per strip for rows of rowBytes bytes of an image of strip scale `scale`
// (ZuiIPlug::getStripScale); a row of no bytes counts as one byte, so an empty output never
// divides by zero.
int stripRows(size_t rowBytes, int scale) {
    if (rowBytes == 0) rowBytes = 1;
    size_t rows = ZuiCache::getBestBufferSize() * size_t(scale) / rowBytes;
    if (rows > 0x7fffffff) rows = 0x7fffffff;
    return rows ? int(rows) : 1;
}

// Joins script.time to the document's time, or leaves it at its present value.
void followTime(ZuiPlug* docTime, bool follow) {
    ZuiPlug* k = key("script.time", ZuiPlug::FloatType);
    if (follow) {
        if (k->getInput() != docTime) k->connect(docTime);
    } else if (k->getInput() == docTime) {
        float t = docTime->asFloat();
        k->disconnect();
        k->set(t);
    }
}

} // namespace

ZuiScript::RenderState& ZuiScript::renderState() {
    if (!m_render) m_render.reset(new RenderState);
    return *m_render;
}

// ---------------------------------------------------------------------------------------
// Preparing a pass

int ZuiScript::initialize(float time) {
    if (lock() != 0) return -1;
    RenderState& rs = renderState();
    m_time->set(time);
    buildBody();

    rs.outputs.clear();
    if (getNbChildren() == 0) {
        unlock();
        return 0;
    }

    // The black image that unconnected inputs describe.
    int dw = 0, dh = 0, db = 0;
    getDefaultDimensions(dw, dh, db);
    int w = int(std::ceil(double(dw) * m_settings->xPixelUnit()->asFloat()));
    int h = int(std::ceil(double(dh) * m_settings->yPixelUnit()->asFloat()));
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    int b = db < 1 ? 1 : db > 4 ? 4 : db;
    ZuiName id = ZuiName::sprintf("Black(%d,%d,%d)", w, h, b).compress();

    for (ZuiNode* c : ZuiPArray<ZuiNode>(getChildren())) {
        for (ZuiPlug* p : ZuiPArray<ZuiPlug>(c->getPlugs())) {
            ZuiIPlug* ip = ZuiIPlug::cast(p);
            if (!ip || ip->getFlag(ZuiPlug::Hidden)) continue;
            if (ip->getIO() == ZuiPlug::Output) {
                if (ip->hasOutput()) continue;
                if (ip->time()->getInput() != m_time) ip->time()->connect(m_time);
                ip->mask()->set(0);
                ip->cacheLevel()->set(0);
                // An output is switched off with -1. A 0 of its own was left by a pass that
                // rendered another output, or computed when something read the output's
                // identity before any pass (nothing had set it then): either way it is
                // rendered now.
                ZuiPlug* on = ip->enable();
                if (!on->isValid() || (!on->getInput() && on->asInt() == 0)) on->set(1);
                rs.outputs.append(ip);
            } else if (!ip->getInput()) {
                ip->width()->set(w);
                ip->height()->set(h);
                ip->bytes()->set(b);
                ip->active()->set(0);
                pointAt(ip->dod(), &rs.emptyRect);
                pointAt(ip->bPixel(), &rs.blackPixel);
                pointAt(ip->bData(), &rs.emptyData);
                pointAt(ip->timeRange(), &rs.infiniteRange);
                ip->cacheId()->set(id);
                // The request's own descriptor is the answer: nothing is computed.
                if (ip->oBuf()->getInput() != ip->iBuf()) ip->oBuf()->connect(ip->iBuf());
            }
        }
    }

    rs.resize(rs.outputs.getCount() + 1);
    for (ZuiIPlug* o : rs.outputs) o->mask()->set(0);
    unlock();
    return 0;
}

// ---------------------------------------------------------------------------------------
// A frame

bool ZuiScript::frameStopped() {
    return renderState().stopped;
}

int ZuiScript::execute(float time) {
    RenderState& rs = renderState();
    if (rs.renderer.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        ZuiSys::error("%E%N: a frame is asked for while this document renders one\n", this);
        return -1;
    }
    m_time->set(time);
    m_error->unset();
    return m_error->asInt();
}

void ZuiScript::renderTogether(int pass, int passes) {
    RenderState& rs = renderState();
    const unsigned n = rs.outputs.getCount();
    bgnExec();

    int maxH = 1, maxW = 1, maxB = 1, scale = 1;
    for (unsigned i = n; i-- > 0;) {
        ZuiIPlug* o = rs.outputs[i];
        o->getCacheId();
        scale = std::max(scale, o->getStripScale());
        if (o->getEnable() < 0) {
            rs.regions[i] = ZuiIRect(0, 0, 0, 0);
        } else {
            int w = o->getWidth(), h = o->getHeight(), b = o->getBytes();
            rs.regions[i] = ZuiIRect(0, 0, w, h);
            if (h > maxH) maxH = h;
            if (w > maxW) maxW = w;
            if (b > maxB) maxB = b;
        }
        rs.buffers[i].firstRow = 0;
        rs.buffers[i].rowCount = 0;
        o->iBuf()->set(static_cast<void*>(&rs.buffers[i]));
        o->roi()->set(static_cast<void*>(&rs.regions[i]));
    }

    int rowsPerStrip = stripRows(size_t(maxW) * size_t(maxB) * 4, scale);
    if (getPlug("renderMode")->asInt() & 2) rowsPerStrip = maxH;

    // An output that fails (it answers no strip, having reported why) is left out for the rest
    // of the frame; the others go on writing. Only an interrupt stops them all.
    std::vector<char> failed(n, 0);
    unsigned live = n;
    ZuiNode::clearInterrupt();
    bool stopped = false;
    for (int y = 0; y < maxH && live > 0 && !stopped;) {
        if (y > 0) callProgressCallbacks(float(double(y) / maxH / passes + pass * 0.5));
        if (checkInterrupt()) {
            stopped = true;
            break;
        }
        const int next = y + rowsPerStrip;
        for (unsigned i = 0; i < n; i++) {
            ZuiIPlug* o = rs.outputs[i];
            if (failed[i] || o->getEnable() < 0) continue;
            const int height = o->getHeight();
            const double s = double(height) / maxH;
            const int first = int(std::ceil(y * s));
            int last = int(std::ceil(next * s));
            if (last > height) last = height;
            if (last == first) continue;
            rs.buffers[i].firstRow = first;
            rs.buffers[i].rowCount = last - first;
            o->iBuf()->set(static_cast<void*>(&rs.buffers[i]));
            if (!o->oBuf()->asPtr()) {
                if (checkInterrupt()) {
                    stopped = true;
                    break;
                }
                failed[i] = 1;
                live--;
            }
        }
        y = next;
    }
    if (stopped) rs.stopped = true;
    endExec();
}

void ZuiScript::renderEach() {
    RenderState& rs = renderState();
    const unsigned n = rs.outputs.getCount();
    const bool verbose = getPlug("verbose")->asInt() != 0;
    for (unsigned k = 0; k < n; k++) {
        bgnExec();
        ZuiIPlug* out = rs.outputs[k];
        ZuiTimer watch(ZuiName("output"), 0);
        if (verbose) {
            watch.start();
            ZuiSys::error("%Irendering %s ", out->getOwner()->getName(1).text());
        }
        for (unsigned j = 0; j < n; j++) rs.outputs[j]->enable()->set(j == k ? 1 : 0);

        int b = 0;
        for (unsigned j = 0; j < n; j++) {
            ZuiIPlug* o = rs.outputs[j];
            o->getCacheId();
            if (j == k) {
                rs.regions[j] = ZuiIRect(0, 0, o->getWidth(), o->getHeight());
                b = o->getBytes();
            } else {
                rs.regions[j] = ZuiIRect(0, 0, 0, 0);
            }
            rs.buffers[j].firstRow = 0;
            rs.buffers[j].rowCount = 0;
            o->iBuf()->set(static_cast<void*>(&rs.buffers[j]));
            o->roi()->set(static_cast<void*>(&rs.regions[j]));
        }

        const int width = rs.regions[k].x2 > 0 ? rs.regions[k].x2 : 0;
        const int height = rs.regions[k].y2;
        int rowsPerStrip =
            stripRows(size_t(b > 0 ? b : 0) * size_t(width) * 4, out->getStripScale());
        if (getPlug("renderMode")->asInt() & 2) rowsPerStrip = height > 0 ? height : 1;

        ZuiNode::clearInterrupt();
        for (int y = 0; y < height; y += rowsPerStrip) {
            if (checkInterrupt()) {
                rs.stopped = true;
                break;
            }
            const int first = y;
            int last = y + rowsPerStrip;
            if (last > out->getHeight()) last = out->getHeight();
            if (last == first) continue;
            rs.buffers[k].firstRow = first;
            rs.buffers[k].rowCount = last - first;
            out->iBuf()->set(static_cast<void*>(&rs.buffers[k]));
            // A failing output ends its own frame only; the next output is written all the same.
            if (!out->oBuf()->asPtr()) {
                if (checkInterrupt()) rs.stopped = true;
                break;
            }
        }
        if (verbose) {
            watch.stop();
            ZuiSys::error(": %gs\n", watch.real());
        }
        endExec();
        if (checkInterrupt()) {
            if (k + 1 < n) rs.stopped = true;
            break;
        }
    }
    for (ZuiIPlug* o : rs.outputs) o->enable()->set(1);
}

int ZuiScript::renderFrame() {
    RenderState& rs = renderState();
    rs.renderer.store(std::this_thread::get_id(), std::memory_order_relaxed);
    ZuiTimer watch(ZuiName("frame"), 0);
    const float t = m_time->asFloat();
    int fieldMode = getPlug("fieldRendering")->asInt();
    fieldMode = fieldMode < 0 ? 0 : fieldMode > 2 ? 2 : fieldMode;
    const int passes = fieldMode ? 2 : 1;
    const bool verbose = getPlug("verbose")->asInt() != 0;
    rs.stopped = false;
    if (verbose) {
        watch.start();
        ZuiSys::error("%Irendering frame %g\n", double(t));
    }

    ZuiPlug* fieldKey = key("script.fieldRendering", ZuiPlug::IntType);
    ZuiPlug* currentField = key("script.currentField", ZuiPlug::IntType);
    for (int pass = 0; pass < passes; pass++) {
        float offset = 0;
        if (fieldMode) {
            fieldKey->set(fieldMode);
            if (pass == 0) {
                offset = 0.5f;
                currentField->set(1);
                followTime(m_time, false);
            } else {
                currentField->set(0);
                followTime(m_time, true);
            }
        } else {
            fieldKey->set(0);
            currentField->set(0);
            followTime(m_time, true);
        }

        if (initialize(t + offset) != 0 || lock() != 0) continue;
        if (pass == 0) {
            autoSave();
            callProgressCallbacks(0);
        }
        if (rs.outputs.getCount() == 0) {
            unlock();
            continue;
        }
        if (getPlug("renderMode")->asInt() & 1)
            renderEach();
        else
            renderTogether(pass, passes);
        ZuiThread::m_suspend();
        unlock();
    }

    callProgressCallbacks(1.0f);
    if (verbose) {
        watch.stop();
        ZuiSys::error("%Iframe %g rendered in %gs\n", double(t), watch.real());
    }
    currentField->set(0);
    followTime(m_time, true);
    m_error->set(0);
    rs.renderer.store(std::thread::id(), std::memory_order_relaxed);
    return ZuiGrpNode::eval(m_error);
}
