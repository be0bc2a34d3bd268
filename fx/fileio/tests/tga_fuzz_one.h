// One run of the Targa reader over arbitrary bytes, shared by the fuzz target and by the unit
// test that replays its kept inputs: the bytes become a file, whose description is asked for
// and whose rows are pulled in strips, then a region reaching past every edge, then rows below
// the last ones read (a sequential file starts again) and a column range of its own. Any input
// must end in pixels or error messages, never in a crash, an out-of-bounds access or a leak.
#pragma once

#include "ZuiIPlug.h"
#include "ZuiNode.h"
#include "ZuxTgaReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tgafuzz {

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
        std::vector<uint8_t> color(size_t(roi.width()) * 4 * size_t(strip));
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

inline void readAll(const std::string& path) {
    ZuxTgaReader reader;
    reader.getImageName()->set(path.c_str());
    ZuiIPlug* out = reader.getOut();
    const int w = out->getWidth(), h = out->getHeight();
    out->getBytes();
    out->getActive();
    out->getDod();
    Consumer c(out);
    // Keep the work of one input small: a hostile header may claim a huge image.
    if (w > 0 && h > 0 && int64_t(w) * h <= (1 << 20)) {
        c.pull(ZuiIRect(0, h / 2, w, h), 7);
        c.pull(ZuiIRect(-3, -2, w + 3, h + 2), 5);
        c.pull(ZuiIRect(w / 3, 0, w - w / 4, h / 2 + 1), 3);
    } else if (w > 0 && h > 0) {
        c.pull(ZuiIRect(0, h - 2, std::min(w, 512), h), 2);
    }
}

inline void fuzzOne(const uint8_t* data, size_t size) {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zufuzzXXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) readAll(path);
    unlink(path.c_str());
}

} // namespace tgafuzz
