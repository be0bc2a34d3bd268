// The viewer as a person uses it: the image pulled before the viewer is cleared (the old
// image stays until the new one is ready), the first image fitted into the viewer, zooming
// about the pointer with keys and the wheel, one to one, the status line with the frame, the
// image's size and the zoom, and a notice instead of a black viewer: "no viewed node", or the
// message of a render that failed.
#include "zuui.h"
#include "settings.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiIPlug.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Pulls the viewed node's image for the viewer, controls its zoom and pan, and supplies the texts
// shown with it. After pullImage there is either an image in m_image or a reason in m_notice. The
// zoom is the gui.viewerZoom setting times the viewer's own factor, kept in the plug after the
// node's, with the two pan plugs behind it; zooming and fitting rewrite these three and leave the
// shared setting alone. The status line stores nothing and asks its viewer for the text each time.
ZUI_DEFINE_NODE_CLASS(ZuiViewStatus, "ZuiViewStatus", ZuiWidget);

namespace {

// The last line of a message text, without its kind prefix ("error: ").
std::string lastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Trailing line ends are gone by now, so this finds the break before the last line that has
    // text: "a\nb\n" gives "b". Text without a break is kept whole.
    const size_t nl = text.rfind('\n');
    if (nl != std::string::npos) text.erase(0, nl + 1);
    return text;
}

template <class T> float unit(T v);
template <> float unit<uint8_t>(uint8_t v) {
    return float(v) / 255.0f;
}
template <> float unit<uint16_t>(uint16_t v) {
    return float(v) / 65535.0f;
}
// Float samples pass through unclamped, so values below 0 or above 1 are reported as rendered.
template <> float unit<float>(float v) {
    return v;
}

// A pixel of the image core's A, B, G, R channels as r, g, b, a.
template <class T> void readPixel(const uint8_t* raw, size_t index, float rgba[4]) {
    // The index counts pixels and the pointer steps in samples of T, so the same index serves
    // every depth: pixel 2 of a 16-bit image starts at sample 8, byte 16.
    const T* p = reinterpret_cast<const T*>(raw) + index * 4;
    rgba[0] = unit<T>(p[3]);
    rgba[1] = unit<T>(p[2]);
    rgba[2] = unit<T>(p[1]);
    rgba[3] = unit<T>(p[0]);
}

} // namespace

bool ZuiIBuffer::pixel(int x, int y, float rgba[4]) const {
    // The kept samples are in the image's own depth, with row 0 at the bottom. On false, rgba is
    // left untouched.
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || m_raw.empty()) return false;
    const size_t index = size_t(y) * size_t(m_w) + size_t(x);
    if (m_rawBytes == 1) readPixel<uint8_t>(m_raw.data(), index, rgba);
    else if (m_rawBytes == 2) readPixel<uint16_t>(m_raw.data(), index, rgba);
    else if (m_rawBytes == 4) readPixel<float>(m_raw.data(), index, rgba);
    else return false;
    return true;
}

// The viewed node's image at script.time. Messages a failed render prints still reach the
// message file; the last of them becomes the viewer's notice.
void ZuiViewer::pullImage() {
    ZuiNode* node = getNode();
    ZuiIBuffer* image = nullptr;
    m_notice.clear();
    if (!node) {
        m_notice = "no viewed node";
    } else if (!node->getOutput() || !ZuiIPlug::cast(node->getOutput())) {
        m_notice = std::string(node->getName().text()) + " has no image to show";
    } else {
        const float time = zuuiSetting("script.time", ZuiPlug::FloatType)->asFloat();
        char* text = nullptr;
        size_t size = 0;
        FILE* capture = open_memstream(&text, &size);
        // Without a capture stream the render still runs, and a failure then gets the general
        // wording below.
        if (capture) ZuiSys::pushErrorFile(capture);
        image = zuiViewImage(node, time, m_image);
        std::string said;
        if (capture) {
            // The stream is taken off the error files before it is closed, so nothing can print to
            // a closed file. Only fclose makes text and size final, and the buffer is then ours to
            // free.
            ZuiSys::popErrorFile();
            std::fclose(capture);
            said.assign(text ? text : "", size);
            std::free(text);
            std::fputs(said.c_str(), stderr);
        }
        if (!image) {
            const std::string why = lastLine(said);
            m_notice = std::string("cannot show ") + node->getName().text() + ": " +
                       (why.empty() ? "the image could not be rendered" : why);
        }
    }
    // An unchanged image comes back as the same pointer and must keep its reference. Otherwise the
    // old one is released, also when the render failed, which leaves m_image null.
    if (image != m_image) {
        if (m_image) m_image->refAdd(-1, nullptr, nullptr);
        m_image = image;
    }
    if (m_image && m_fitOnShow && !m_fitted) {
        // Set even when the image already fits, so that later images do not undo a zoom or pan
        // chosen by the user.
        m_fitted = true;
        const float z = zoom();
        if (float(m_image->getWidth()) * z > float(width()) ||
            float(m_image->getHeight()) * z > float(height()))
            fitToPanel();
    }
}

float ZuiViewer::zoom() {
    float global = zuuiSetting("gui.viewerZoom", ZuiPlug::FloatType)->asFloat();
    // Zero, a negative value or NaN counts as 1, here and for the own factor, so callers may
    // divide by the result.
    if (!(global > 0)) global = 1;
    float own = getNthPlug(firstViewerPlug() + 1)->asFloat();
    if (!(own > 0)) own = 1;
    return global * own;
}

void ZuiViewer::zoomAbout(float z, float px, float py) {
    // The limits are for the total zoom, not the own factor: doubling 48 gives 64.
    z = std::min(64.0f, std::max(1.0f / 64, z));
    const int k = firstViewerPlug();
    const float old = zoom();
    const float iw = m_image ? float(m_image->getWidth()) : 0, ih = m_image ? float(m_image->getHeight()) : 0;
    const float panX = getNthPlug(k + 2)->asFloat(), panY = getNthPlug(k + 3)->asFloat();
    // The image point under (px, py) stays there.
    const float ux = (px - ((float(width()) - iw * old) / 2 + panX)) / old;
    const float uy = (py - ((float(height()) - ih * old) / 2 + panY)) / old;
    // Both cases come to z divided by the shared setting; an own factor that is not positive stood
    // for 1 in the old zoom.
    getNthPlug(k + 1)->set(getNthPlug(k + 1)->asFloat() > 0 ? getNthPlug(k + 1)->asFloat() * z / old : z / old);
    getNthPlug(k + 2)->set(px - ux * z - (float(width()) - iw * z) / 2);
    getNthPlug(k + 3)->set(py - uy * z - (float(height()) - ih * z) / 2);
    damage();
}

void ZuiViewer::fitToPanel() {
    if (!m_image) return;
    const int k = firstViewerPlug();
    const float fit = std::min(float(width()) / float(m_image->getWidth()),
                               float(height()) / float(m_image->getHeight()));
    if (!(fit > 0)) return;
    // Dividing the own factor out leaves the shared setting. With a fit of 0.5 and a setting of 2,
    // the own factor becomes 0.25 and the total is 0.5.
    const float global = zoom() / std::max(1e-6f, getNthPlug(k + 1)->asFloat() > 0 ? getNthPlug(k + 1)->asFloat() : 1.0f);
    getNthPlug(k + 1)->set(fit / global);
    getNthPlug(k + 2)->set(0.0f);
    getNthPlug(k + 3)->set(0.0f);
    damage();
}

void ZuiViewer::oneToOne() {
    const int k = firstViewerPlug();
    const float own = getNthPlug(k + 1)->asFloat() > 0 ? getNthPlug(k + 1)->asFloat() : 1.0f;
    // The total becomes 1 whatever the shared setting: with a setting of 2 and an own factor of 3,
    // 3 / 6 gives 0.5.
    getNthPlug(k + 1)->set(own / zoom());
    getNthPlug(k + 2)->set(0.0f);
    getNthPlug(k + 3)->set(0.0f);
    damage();
}

int ZuiViewer::viewKey(int key) {
    switch (key) {
    case '+':
    case '=':
    case ZuiKeyKPAdd:
        zoomAbout(zoom() * 2, float(width()) / 2, float(height()) / 2);
        return 1;
    case '-':
    case ZuiKeyKPSubtract:
        zoomAbout(zoom() / 2, float(width()) / 2, float(height()) / 2);
        return 1;
    case '1':
        oneToOne();
        return 1;
    case 'f':
    case ZuiKeyHome:
        fitToPanel();
        return 1;
    default:
        return 0;
    }
}

bool ZuiViewer::imagePixelAt(float px, float py, int& ix, int& iy) {
    if (!m_image) return false;
    const int k = firstViewerPlug();
    const float z = zoom();
    // The origin is floored as in the repaint, so the pixel found is the one drawn there. ix and
    // iy are also written for points outside the image; only the result tells whether they are
    // valid.
    const float ox = std::floor((float(width()) - float(m_image->getWidth()) * z) / 2 + getNthPlug(k + 2)->asFloat());
    const float oy = std::floor((float(height()) - float(m_image->getHeight()) * z) / 2 + getNthPlug(k + 3)->asFloat());
    ix = int(std::floor((px - ox) / z));
    iy = int(std::floor((py - oy) / z));
    return ix >= 0 && iy >= 0 && ix < m_image->getWidth() && iy < m_image->getHeight();
}

std::string ZuiViewer::statusText() {
    char b[160];
    const float t = zuuiSetting("script.time", ZuiPlug::FloatType)->asFloat();
    std::string text = "frame ";
    std::snprintf(b, sizeof b, "%g", double(t));
    text += b;
    if (m_image) {
        std::snprintf(b, sizeof b, "  %dx%d", m_image->getWidth(), m_image->getHeight());
        text += b;
    }
    const float z = zoom();
    // Whole ratios are shown as such, within a small tolerance for rounding: 2 reads 2:1, 0.5
    // reads 1:2, and 1.5 reads 150%.
    if (z >= 1 && std::fabs(z - std::round(z)) < 1e-3f)
        std::snprintf(b, sizeof b, "  zoom %d:1", int(std::lround(z)));
    else if (z < 1 && std::fabs(1 / z - std::round(1 / z)) < 1e-3f)
        std::snprintf(b, sizeof b, "  zoom 1:%d", int(std::lround(1 / z)));
    else
        std::snprintf(b, sizeof b, "  zoom %.0f%%", double(z * 100));
    return text + b;
}

void ZuiViewer::shownTexts(std::vector<ZuiShownText>& out) {
    if (!m_notice.empty()) {
        const int w = int(m_notice.size()) * ZuiCharWidth;
        // A notice wider than the viewer starts at the left padding instead of a negative x.
        out.push_back({m_notice, std::max(ZuiPad + 0, (width() - w) / 2), height() / 2, w, ZuiLineHeight, true});
    }
}

// ---------------------------------------------------------------------------------------
// The status line

ZuiViewStatus::ZuiViewStatus() {
    setPropDefault(ZuiPFitH, 1);
}

void ZuiViewStatus::preferredSize(int& w, int& h) {
    w = width();
    h = Height;
}

void ZuiViewStatus::shownTexts(std::vector<ZuiShownText>& out) {
    // The text depends on the parent being a ZuiViewCtrl with a viewer; otherwise the line stays
    // empty.
    ZuiViewCtrl* vc = dynamic_cast<ZuiViewCtrl*>(parentWidget());
    ZuiViewer* v = vc ? vc->getViewer() : nullptr;
    if (!v) return;
    const std::string text = v->statusText();
    out.push_back({text, ZuiPad, (height() - ZuiLineHeight) / 2, int(text.size()) * ZuiCharWidth, ZuiLineHeight, false});
}
