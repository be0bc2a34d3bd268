// One run of the Cineon or DPX reader over arbitrary bytes, shared by the fuzz targets and by
// the unit test that replays their kept inputs: the bytes become a file, read by the reader
// (the Cineon one under both flavors) with its description asked for and every row pulled,
// then a region reaching past every edge of the image. Any input must end in pixels or error
// messages, never in a crash, an out-of-bounds access or a leak.
#pragma once

#include "ZuiIPlug.h"
#include "ZuiNode.h"
#include "ZuxCineonReader.h"
#include "ZuxDpxReader.h"
#include "ZuxSgiReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rawfuzz {

// A consumer of one image: asks for a region and pulls it in strips.
class Consumer : public ZuiNode {
public:
    explicit Consumer(ZuiIPlug* source) {
        in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
        addPlug(in);
        in->connect(source);
    }
    void pull(const ZuiIRect& region, int strip) {
        roi = region;
        in->time()->set(1.0f);
        in->enable()->set(1);
        in->mask()->set(15);
        in->roi()->set(static_cast<void*>(&roi));
        const size_t row = size_t(roi.width()) * 4 * 2;
        std::vector<uint8_t> color(row * size_t(strip));
        for (int y = roi.y1; y < roi.y2; y += strip) {
            req = ZuiIBuf();
            req.colorPtr = color.data();
            req.firstRow = y;
            req.rowCount = std::min(strip, roi.y2 - y);
            in->iBuf()->set(static_cast<void*>(&req));
            in->getOBuf();
        }
    }
    ZuiIPlug* in;
    ZuiIRect roi;
    ZuiIBuf req;
};

inline void readAll(ZuxImageReader* reader, const std::string& path) {
    reader->getImageName()->set(path.c_str());
    ZuiIPlug* out = reader->getOut();
    const int w = out->getWidth(), h = out->getHeight();
    out->getBytes();
    out->getActive();
    out->getDod();
    out->getBData();
    Consumer c(out);
    // Keep the work of one input small: a hostile header may claim a huge image.
    if (w > 0 && h > 0 && int64_t(w) * h <= (1 << 20)) {
        c.pull(ZuiIRect(0, 0, w, h), 7);
        c.pull(ZuiIRect(-3, -2, std::min(w, 4096) + 3, std::min(h, 64) + 2), 5);
    }
}

// kind 0: Cineon, 1: DPX, 2: SGI.
inline void fuzzOne(const uint8_t* data, size_t size, int kind) {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zufuzzXXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        if (kind == 0) {
            for (const char* flavor : {"Standard", "Matador / Illusion"}) {
                ZuxCineonReader r;
                r.getFlavor()->set(flavor);
                readAll(&r, path);
            }
        } else if (kind == 2) {
            ZuxSgiReader r;
            readAll(&r, path);
        } else {
            ZuxDpxReader r;
            readAll(&r, path);
        }
    }
    unlink(path.c_str());
}

} // namespace rawfuzz
