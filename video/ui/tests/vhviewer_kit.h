// The video-out viewer's test kit: the factory making scripted devices, images made as the
// interface's viewer makes them, and the frame a device should show for an image, worked out
// pixel by pixel from the picture's size and place (not through the viewer's column and row
// maps), each line encoded by the shared 4:2:2 encoder.
#pragma once

#include "FLyuvcodec.h"
#include "ZuiGlobals.h"
#include "ZuiScriptedHardware.h"
#include "ZuiVHFactory.h"
#include "ZuiVHViewer.h"
#include "zuui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace vhkit {

inline ZuiPlug* setting(const char* key, ZuiId type = ZuiPlug::IntType) {
    return ZuiGlobals::ref(ZuiName(key), type, 1);
}

// The B, G, R, A word of a colour given as red, green, blue.
inline uint32_t word(int r, int g, int b) {
    return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | 0xFF000000u;
}

// A W x H image of the toolkit, its pixels given by `pixel(x, y)` (a B, G, R, A word, rows from
// the bottom) over its domain (the whole image unless given), which holds them from its
// lower-left corner: one reference, the caller's.
inline ZuiIBuffer* makeImage(int W, int H, const char* name, std::function<uint32_t(int, int)> pixel,
                             const ZuiIRect* domain = nullptr) {
    const ZuiIRect dod = domain ? *domain : ZuiIRect(0, 0, W, H);
    ZuiIBuffer* image = new ZuiIBuffer(W, H, ZuiName(name), dod);
    uint8_t* bits = image->bits();
    for (int y = dod.y1; y < std::min(dod.y2, dod.y1 + H); y++)
        for (int x = dod.x1; x < std::min(dod.x2, dod.x1 + W); x++) {
            const uint32_t v = pixel(x, y);
            std::memcpy(bits + (size_t(y - dod.y1) * size_t(W) + size_t(x - dod.x1)) * 4, &v, 4);
        }
    return image;
}

// A pattern whose every column and row differ.
inline uint32_t ramp(int x, int y) {
    return word((x * 7 + y) & 255, (y * 5 + 3) & 255, (x * 3 + y * 11) & 255);
}

// The picture of a W x H image in a fw x fh frame.
struct Picture {
    int w, h, left, top;
    bool scaled;
};

inline Picture picture(int conform, int W, int H, int fw, int fh) {
    Picture p{W, H, 0, 0, false};
    if (conform == 0 && (W != fw || H != fh)) {
        if (double(fw) / fh > double(W) / H) {
            p.h = fh;
            p.w = int(std::floor(double(fh) * W / H + 0.5)) / 2 * 2;
        } else {
            p.w = fw;
            p.h = int(std::floor(double(fw) * H / W + 0.5));
        }
    } else if (conform == 1) {
        p.w = std::min(W, fw), p.h = std::min(H, fh);
    } else if (conform != 0) {
        p.w = fw, p.h = fh;
    }
    p.scaled = conform != 1 && (p.w != W || p.h != H);
    p.top = std::max(0, (fh - p.h) / 2);
    p.left = std::max(0, (fw - p.w) / 2) / 2 * 2;
    return p;
}

// The frame (two bytes a pixel, lines from the top) that shows the image: video black outside
// the picture, the background where the picture falls outside the image's domain (all of it
// for a black image), the image's nearest pixel elsewhere.
inline std::vector<uint8_t> expectedFrame(ZuiIBuffer* image, int conform, uint32_t background,
                                          int fw, int fh) {
    const int W = image->getWidth(), H = image->getHeight();
    const Picture p = picture(conform, W, H, fw, fh);
    ZuiIRect dod;
    image->getDod(dod);
    const bool black = image->isBlack();
    std::vector<uint8_t> frame(size_t(fw) * size_t(fh) * 2);
    std::vector<uint32_t> line(static_cast<size_t>(fw));
    for (int r = 0; r < fh; r++) {
        for (int c = 0; c < fw; c++) {
            const int x = c - p.left, y = r - p.top;
            uint32_t v = 0;
            if (x >= 0 && x < p.w && y >= 0 && y < p.h) {
                const int ix = p.scaled ? int(int64_t(x) * W / p.w) : x;
                const int iy = p.scaled ? int(int64_t(y) * H / p.h) : y;
                const bool inside = !black && ix >= std::max(0, dod.x1) && ix < std::min(dod.x2, W) &&
                                    iy >= std::max(0, dod.y1) && iy < std::min(dod.y2, H);
                if (inside)
                    std::memcpy(&v,
                                image->getBits() +
                                    (size_t(iy - dod.y1) * size_t(image->realPixelWidth()) +
                                     size_t(ix - dod.x1)) * 4,
                                4);
                else
                    v = background;
            }
            line[size_t(c)] = v;
        }
        FLyuvcodec::encode(reinterpret_cast<const uint8_t*>(line.data()), fw, false,
                           frame.data() + size_t(fh - 1 - r) * size_t(fw) * 2, {4, 0, 1, 2});
    }
    return frame;
}

// The first line and byte where two frames of the width differ, as text; "" when equal.
inline std::string firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                   int fw) {
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i])
            return "line " + std::to_string(i / (size_t(fw) * 2)) + " byte " +
                   std::to_string(i % (size_t(fw) * 2)) + ": " + std::to_string(a[i]) + " against " +
                   std::to_string(b[i]);
    return "";
}

// Each test has the factory make scripted devices (set up by `setup`), and deletes the viewer
// it made.
class ViewerTest : public ::testing::Test {
protected:
    void TearDown() override {
        delete viewer;
        viewer = nullptr;
        ZuiScriptedHardware::removeFromFactory();
        for (const char* key : {"gui._viewerBlastHook", "gui._viewerBlastHookData"})
            setting(key, ZuiPlug::PointerType)->set(static_cast<void*>(nullptr));
        setting("gui._vhViewerActive")->set(1);
        setting("gui._vhViewerConform")->set(0);
    }
    // The viewer on a scripted device.
    void start(std::function<void(ZuiScriptedHardware&)> setup = {}) {
        ZuiScriptedHardware::installInFactory(std::move(setup));
        viewer = ZuiVHViewer::getInstance();
        device = ZuiScriptedHardware::current();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(viewer->hardware(), device);
    }
    // Hands an image to the hook as the interface's viewer does, and waits for the worker.
    void blast(ZuiIBuffer* image, int background = 0) {
        ZuiVHViewer::viewerBlastCBStatic(image, 0, 0, 1.0f, background, viewer);
        ASSERT_TRUE(viewer->waitIdle(20));
    }

    ZuiVHViewer* viewer = nullptr;
    ZuiScriptedHardware* device = nullptr;
};

} // namespace vhkit
