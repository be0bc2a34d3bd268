// The viewer's image: the node's output pulled at script.time over its domain of
// definition, any depth converted to 8 bits, kept as a ZuiIBuffer (B, G, R, A bytes, rows
// from the bottom) under the image's identity, so that a repaint of an unchanged image pulls
// nothing; drawn centred at gui.viewerZoom with the pan, handed to the blast hook, then the
// node's overlay (overlay.cpp). The colour samples a left drag publishes for the panels that
// scrub. Also the fixed font.
#include "zuui.h"
#include "zuui_gl.h"

#include "backend.h"
#include "gl_headless.h"

#include "ZuiGlobals.h"
#include "ZuiIBuf.h"
#include "ZuiIPlug.h"
#include "ZuiPixels.h"
#include "ZuiScrubValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------
// ZuiIBuffer

namespace {
std::atomic<unsigned> nextSerial{1};
}

ZuiIBuffer::ZuiIBuffer(int w, int h, const ZuiName& name, const ZuiIRect& dod)
    : m_w(w), m_h(h), m_name(name), m_serial(nextSerial++), m_dod(dod),
      m_bits(size_t(w) * size_t(h) * 4) {}

int ZuiIBuffer::refAdd(int delta, void**, int*) {
    const int now = m_refs.fetch_add(delta, std::memory_order_acq_rel) + delta;
    if (now <= 0) delete this;
    return now;
}

int ZuiIBuffer::isBlack() const {
    for (size_t i = 0; i < m_bits.size(); i += 4)
        if (m_bits[i] || m_bits[i + 1] || m_bits[i + 2]) return 0;
    return 1;
}

namespace {

// One strip of the image in the consumer's depth, converted into B, G, R, A bytes; the
// image core keeps its channels in the order A, B, G, R.
template <class T> uint8_t level(T v);
template <> uint8_t level<uint8_t>(uint8_t v) {
    return v;
}
template <> uint8_t level<uint16_t>(uint16_t v) {
    return uint8_t((unsigned(v) * 255u + 32767u) / 65535u);
}
template <> uint8_t level<float>(float v) {
    return uint8_t(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255.0f));
}

template <class T>
void convertRows(const uint8_t* strip, int w, int rows, uint8_t* out) {
    const T* s = reinterpret_cast<const T*>(strip);
    for (size_t i = 0, n = size_t(w) * size_t(rows); i < n; i++, s += 4, out += 4) {
        out[0] = level<T>(s[1]);
        out[1] = level<T>(s[2]);
        out[2] = level<T>(s[3]);
        out[3] = level<T>(s[0]);
    }
}

} // namespace

ZuiIBuffer* zuiViewImage(ZuiNode* node, float time, ZuiIBuffer* previous) {
    ZuiIPlug* out = node ? ZuiIPlug::cast(node->getOutput()) : nullptr;
    if (!out) return nullptr;
    ZuiNode* holder = new ZuiNode;
    holder->setParent(ZuiWidget::toolkitRoot());
    ZuiIPlug* in = new ZuiIPlug(ZuiName("view"), ZuiPlug::Input);
    holder->addPlug(in, 1);
    ZuiIBuffer* result = nullptr;
    if (in->connect(out) == 0) {
        in->time()->set(time);
        in->enable()->set(1);
        in->mask()->set(ZuiIBuf::RGBA);
        const ZuiName id = in->getCacheId();
        ZuiIRect dod = in->getDod();
        if (previous && !id.isNull() && previous->getName() == id) {
            result = previous;
        } else if (dod.width() > 0 && dod.height() > 0) {
            // As a render starting a frame: an edit made since (a drag in the viewer) raised
            // the interrupt meant for a render in progress, which would end this one.
            ZuiNode::clearInterrupt();
            in->roi()->set(static_cast<void*>(&dod));
            const int bytes = in->getBytes();
            const int w = dod.width(), tile = std::max(1, in->getBestTileHeight());
            const size_t size = size_t(zuiChannelSize(bytes));
            ZuiIBuffer* buf = new ZuiIBuffer(w, dod.height(), id, dod);
            bool ok = bytes == 1 || bytes == 2 || bytes == 4;
            if (ok) {
                buf->setRawBytes(bytes);
                buf->raw().resize(size_t(w) * size_t(dod.height()) * 4 * size);
            }
            zuiBeginPass(out);
            // Each strip is rendered straight into its rows of the kept samples, then
            // converted from there into the bytes shown.
            for (int y = dod.y1; y < dod.y2 && ok; y += tile) {
                uint8_t* strip = buf->raw().data() + size_t(y - dod.y1) * size_t(w) * 4 * size;
                ZuiIBuf req;
                req.colorPtr = strip;
                req.firstRow = y;
                req.rowCount = std::min(tile, dod.y2 - y);
                in->iBuf()->set(static_cast<void*>(&req));
                if (!in->getOBuf()) {
                    ok = false;
                    break;
                }
                uint8_t* dst = buf->bits() + size_t(y - dod.y1) * size_t(w) * 4;
                if (bytes == 1) convertRows<uint8_t>(strip, w, req.rowCount, dst);
                if (bytes == 2) convertRows<uint16_t>(strip, w, req.rowCount, dst);
                if (bytes == 4) convertRows<float>(strip, w, req.rowCount, dst);
            }
            if (ok)
                result = buf;
            else
                buf->refAdd(-1, nullptr, nullptr);
        }
        in->disconnect();
    }
    delete holder;
    return result;
}

// ---------------------------------------------------------------------------------------
// The viewer's repaint

int ZuiViewer::notify(ZuiPlug* p) {
    damage();
    // A new node: a new overlay (overlay.cpp).
    if (p == getNthPlug(firstViewerPlug())) syncOverlay();
    return ZuiWidget::notify(p);
}

ZuiViewer::~ZuiViewer() {
    endScrub();
    delete m_scrub;
    deleteOverlay();
    if (ZuiEvSrc::theEvSrc && ZuiEvSrc::theEvSrc->pointerGrab() == this)
        ZuiEvSrc::theEvSrc->grabPointer(nullptr);
    if (m_image) m_image->refAdd(-1, nullptr, nullptr);
}

void ZuiViewer::paint() {
    ZuiWin* win = getTopWidgetParent();
    if (!win) return;
    // The image first: the old one stays on the screen until the new one is ready.
    if (!m_direct) pullImage();
    int sx, sy;
    screenPosition(sx, sy);
    const int x = sx - win->x(), y = sy - win->y(), w = width(), h = height();
    glViewport(x, y, w, h);
    glScissor(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    const int bg = ZuiGlobals::ref(ZuiName("gui.color.background"), ZuiPlug::IntType, 1)->asInt();
    glClearColor(float(bg & 255) / 255.0f, float((bg >> 8) & 255) / 255.0f,
                 float((bg >> 16) & 255) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (m_direct) {
        // The device's frame, painted directly in place of the node's image.
        const int k = firstViewerPlug();
        const float zoom = m_directZoom > 0 ? m_directZoom : 1;
        const float panX = getNthPlug(k + 2)->asFloat(), panY = getNthPlug(k + 3)->asFloat();
        const float ix = float(x) + (float(w) - float(m_directW) * zoom) / 2 + panX;
        const float iy = float(y) + (float(h) - float(m_directH) * zoom) / 2 + panY;
        glWinPos4f(std::floor(ix), std::floor(iy), 0, 1);
        glPixelZoom(zoom, zoom);
        glDrawPixels(m_directW, m_directH, GL_BGRA, GL_UNSIGNED_BYTE, m_direct);
        drawOverlay();
        glDisableScissor();
        glFlush();
        return;
    }
    if (m_image) {
        const float zoom = this->zoom();
        const int k = firstViewerPlug();
        const float panX = getNthPlug(k + 2)->asFloat(), panY = getNthPlug(k + 3)->asFloat();
        const float ix = float(x) + (float(w) - float(m_image->getWidth()) * zoom) / 2 + panX;
        const float iy = float(y) + (float(h) - float(m_image->getHeight()) * zoom) / 2 + panY;
        glWinPos4f(std::floor(ix), std::floor(iy), 0, 1);
        glPixelZoom(zoom, zoom);
        glDrawPixels(m_image->getWidth(), m_image->getHeight(), GL_BGRA, GL_UNSIGNED_BYTE,
                     m_image->getBits());
        // The background as a pixel word of the image: the toolkit's colours hold red low.
        const int word = ((bg & 0xFF) << 16) | (bg & 0xFF00) | ((bg >> 16) & 0xFF);
        ZuiBlastHooks::call(m_image, int(std::floor(ix)), int(std::floor(iy)), zoom, word);
    }
    drawOverlay();
    glDisableScissor();
    glFlush();
}

void ZuiViewer::paintDirectBuffer(void* pixels, int w, int h, float zoom) {
    if (!pixels || w <= 0 || h <= 0) {
        disableDirectBuffer();
        return;
    }
    m_direct = pixels;
    m_directW = w;
    m_directH = h;
    m_directZoom = zoom;
    damage();
}

void ZuiViewer::disableDirectBuffer() {
    if (!m_direct) return;
    m_direct = nullptr;
    damage();
}

// ---------------------------------------------------------------------------------------
// Colour samples for the panels that scrub

namespace {
ZuiPlug* scrubSetting(const char* key, ZuiId type) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}
} // namespace

void ZuiViewer::publishScrub(ZuiMsg* msg) {
    ZuiPlug* down = scrubSetting("gui.viewerMouseDown", ZuiPlug::IntType);
    if (msg->type == ZuiMsg::ButtonRelease) {
        if (msg->button() == 0 && m_scrubbing) {
            m_scrubbing = false;
            down->set(0);
        }
        return;
    }
    if (scrubSetting("gui.inputScrubRefCnt", ZuiPlug::IntType)->asInt() <= 0) return;
    if (msg->type == ZuiMsg::ButtonPress) {
        if (msg->button() != 0 || !m_image) return;
        m_scrubbing = true;
    } else if (msg->type != ZuiMsg::Motion || !m_scrubbing || !m_image) {
        return;
    }
    down->set(1);
    // The image pixel under the pointer, placed as the repaint places the image.
    float zoom = scrubSetting("gui.viewerZoom", ZuiPlug::FloatType)->asFloat();
    if (!(zoom > 0)) zoom = 1;
    const int k = firstViewerPlug(), w = m_image->getWidth(), h = m_image->getHeight();
    const float ox = std::floor((float(width()) - float(w) * zoom) / 2 + getNthPlug(k + 2)->asFloat());
    const float oy = std::floor((float(height()) - float(h) * zoom) / 2 + getNthPlug(k + 3)->asFloat());
    const double px = std::floor((double(msg->x) - ox) / zoom);
    const double py = std::floor((double(msg->y) - oy) / zoom);
    if (!(px >= 0 && px < w && py >= 0 && py < h)) return;
    if (!m_scrub) m_scrub = new ZuiScrubValues;
    const int n = m_scrub->setDimension(3);
    // Row after row from the bottom; pixels beyond the image's edge repeat the edge.
    const uint8_t* bits = m_image->getBits();
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int x = std::min(w - 1, std::max(0, int(px) + i - n / 2));
            const int y = std::min(h - 1, std::max(0, int(py) + j - n / 2));
            const uint8_t* b = bits + (size_t(y) * size_t(w) + size_t(x)) * 4;
            float* s = m_scrub->sample(j * n + i);
            s[0] = float(b[3]) / 255.0f;
            s[1] = float(b[0]) / 255.0f;
            s[2] = float(b[1]) / 255.0f;
            s[3] = float(b[2]) / 255.0f;
        }
    scrubSetting("gui.inputScrubData", ZuiPlug::PointerType)->set(static_cast<void*>(m_scrub));
}

// A viewer going away ends its scrub and takes its samples out of the setting.
void ZuiViewer::endScrub() {
    if (m_scrubbing) {
        m_scrubbing = false;
        scrubSetting("gui.viewerMouseDown", ZuiPlug::IntType)->set(0);
    }
    ZuiPlug* data = scrubSetting("gui.inputScrubData", ZuiPlug::PointerType);
    if (m_scrub && data->asPtr() == static_cast<void*>(m_scrub)) data->set(static_cast<void*>(nullptr));
}

// ---------------------------------------------------------------------------------------
// The blast hook

namespace {
std::vector<std::pair<ZuiBlastHook, void*>>& blastHooks() {
    static std::vector<std::pair<ZuiBlastHook, void*>> hooks;
    return hooks;
}
ZuiPlug* blastSetting(const char* key) {
    return ZuiGlobals::ref(ZuiName(key), ZuiPlug::PointerType, 1);
}
} // namespace

void ZuiBlastHooks::add(ZuiBlastHook hook, void* data) {
    if (hook && !isRegistered(hook, data)) blastHooks().emplace_back(hook, data);
}

void ZuiBlastHooks::remove(ZuiBlastHook hook, void* data) {
    auto& hooks = blastHooks();
    hooks.erase(std::remove(hooks.begin(), hooks.end(), std::make_pair(hook, data)), hooks.end());
}

bool ZuiBlastHooks::isRegistered(ZuiBlastHook hook, void* data) {
    const auto& hooks = blastHooks();
    return std::find(hooks.begin(), hooks.end(), std::make_pair(hook, data)) != hooks.end();
}

bool ZuiBlastHooks::call(ZuiIBuffer* image, int x, int y, float zoom, int background) {
    ZuiBlastHook hook =
        reinterpret_cast<ZuiBlastHook>(blastSetting("gui._viewerBlastHook")->asPtr());
    void* data = blastSetting("gui._viewerBlastHookData")->asPtr();
    if (!image || !hook || !isRegistered(hook, data)) return false;
    hook(image, x, y, zoom, background, data);
    return true;
}

// ---------------------------------------------------------------------------------------
// The fixed font

ZuiUIFont ZuiUIFont::stdFnt("builtinSM");
ZuiUIFont ZuiUIFont::smallFnt("builtinSM");

void ZuiUIFont::draw(const char* text, float x, float y) const {
    if (ZuiEvSrc::theEvSrc)
        ZuiEvSrc::theEvSrc->backend()->drawText(text, x, y);
    else
        zuiGLText(text, x, y);
}

void ZuiUIFont::draw(const std::vector<ZuiTextAt>& texts) const {
    if (ZuiEvSrc::theEvSrc)
        ZuiEvSrc::theEvSrc->backend()->drawTexts(texts.data(), texts.size());
    else
        for (const ZuiTextAt& t : texts) zuiGLText(t.text, t.x, t.y);
}
