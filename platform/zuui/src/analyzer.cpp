// The pixel analyzer: the pixel under the pointer in a viewer (at the image's depth and as
// 0-1 floats) and the minimum, maximum and mean over a box dragged in the viewer.
#include "zuui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Keeps a list of the live analyzers, so that one movement or drag in a viewer reaches each of
// them. viewerPointer and viewerBox turn viewer positions into image pixels once, then showPointer
// or showBox of every analyzer reads the image and formats the texts. Each of the two rewrites
// only its own part, m_pointer or m_box, and rebuilds m_lines from both, so the last pixel and the
// last box stay listed together. shownTexts hands out m_lines with their places.
ZUI_DEFINE_NODE_CLASS(ZuiPixelAnalyzer, "ZuiPixelAnalyzer", ZuiWidget);

namespace {

std::vector<ZuiPixelAnalyzer*>& analyzers() {
    static std::vector<ZuiPixelAnalyzer*> all;
    return all;
}

// Four values: integers at 8 or 16 bits, %g for floats.
std::string values(const float v[4], int bytes) {
    char b[160];
    if (bytes == 1 || bytes == 2) {
        // The pixel comes as 0-1 floats, so it is scaled back to the stored range and rounded: 0.5
        // at 8 bits is 127.5 and shows as 128.
        const float top = bytes == 1 ? 255.0f : 65535.0f;
        std::snprintf(b, sizeof b, "%ld %ld %ld %ld", std::lround(v[0] * top), std::lround(v[1] * top),
                      std::lround(v[2] * top), std::lround(v[3] * top));
    } else {
        std::snprintf(b, sizeof b, "%g %g %g %g", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    }
    return b;
}

std::string unitValues(const float v[4]) {
    char b[160];
    std::snprintf(b, sizeof b, "%.4f %.4f %.4f %.4f", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    return b;
}

const char* depthName(int bytes) {
    return bytes == 1 ? "8-bit" : bytes == 2 ? "16-bit" : "float";
}

} // namespace

ZuiPixelAnalyzer::ZuiPixelAnalyzer() {
    analyzers().push_back(this);
    m_lines = {"point in a viewer: the pixel's values", "drag a box there: its min, max and mean"};
}

ZuiPixelAnalyzer::~ZuiPixelAnalyzer() {
    auto& all = analyzers();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void ZuiPixelAnalyzer::viewerPointer(ZuiViewer* v, const ZuiV2<float>& p) {
    int x, y;
    if (analyzers().empty() || !v->imagePixelAt(p.x, p.y, x, y)) return;
    for (ZuiPixelAnalyzer* a : analyzers()) a->showPointer(v, x, y);
}

void ZuiPixelAnalyzer::viewerBox(ZuiViewer* v, const ZuiV2<float>& lo, const ZuiV2<float>& hi, bool) {
    int x0, y0, x1, y1;
    // showBox uses the image without a check of its own, so a viewer that has none must stop here.
    if (analyzers().empty() || !v->image()) return;
    v->imagePixelAt(lo.x, lo.y, x0, y0);
    v->imagePixelAt(hi.x, hi.y, x1, y1);
    for (ZuiPixelAnalyzer* a : analyzers()) a->showBox(v, x0, y0, x1, y1);
}

void ZuiPixelAnalyzer::showPointer(ZuiViewer* v, int x, int y) {
    const ZuiIBuffer* image = v->image();
    float rgba[4];
    if (!image->pixel(x, y, rgba)) return;
    char b[80];
    std::snprintf(b, sizeof b, "pixel %d,%d", x, y);
    m_pointer[0] = b;
    m_pointer[1] = std::string(depthName(image->rawBytes())) + " " + values(rgba, image->rawBytes());
    m_pointer[2] = "0-1 " + unitValues(rgba);
    m_lines.clear();
    for (const std::string& l : m_pointer) m_lines.push_back(l);
    for (const std::string& l : m_box)
        if (!l.empty()) m_lines.push_back(l);
    damage();
}

void ZuiPixelAnalyzer::showBox(ZuiViewer* v, int x0, int y0, int x1, int y1) {
    const ZuiIBuffer* image = v->image();
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    x1 = std::min(image->getWidth() - 1, x1);
    y1 = std::min(image->getHeight() - 1, y1);
    // A box wholly outside the image turns inside out when cut to it and leaves the old texts:
    // columns 120 to 150 of an image 100 wide become 120 to 99.
    if (x1 < x0 || y1 < y0) return;
    float lo[4] = {INFINITY, INFINITY, INFINITY, INFINITY}, hi[4] = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    double sum[4] = {0, 0, 0, 0};
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            float p[4];
            image->pixel(x, y, p);
            for (int c = 0; c < 4; c++) {
                // A NaN fails both comparisons, so it leaves the minimum and maximum alone but
                // makes the channel's mean NaN.
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
                sum[c] += p[c];
            }
        }
    // Both corners belong to the box: columns 10 to 12 and rows 5 to 6 give 3 * 2 = 6 pixels. The
    // return above keeps n at 1 or more.
    const double n = double(x1 - x0 + 1) * double(y1 - y0 + 1);
    const float mean[4] = {float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), float(sum[3] / n)};
    char b[80];
    std::snprintf(b, sizeof b, "box %d,%d-%d,%d (%.0f pixels)", x0, y0, x1, y1, n);
    m_box[0] = b;
    m_box[1] = "min " + unitValues(lo);
    m_box[2] = "max " + unitValues(hi);
    m_box[3] = "mean " + unitValues(mean);
    m_lines.clear();
    for (const std::string& l : m_pointer)
        if (!l.empty()) m_lines.push_back(l);
    for (const std::string& l : m_box) m_lines.push_back(l);
    damage();
}

void ZuiPixelAnalyzer::preferredSize(int& w, int& h) {
    w = 40 * ZuiCharWidth + 2 * ZuiPad;
    h = 7 * ZuiLineHeight + 2 * ZuiPad;
}

void ZuiPixelAnalyzer::shownTexts(std::vector<ZuiShownText>& out) {
    // y counts from the bottom, so the first line sits under the top edge and y falls from there.
    int y = height() - ZuiPad - ZuiLineHeight;
    for (const std::string& l : m_lines) {
        out.push_back({l, ZuiPad, y, int(l.size()) * ZuiCharWidth, ZuiLineHeight, false});
        y -= ZuiLineHeight + 2;
    }
}
