// One run of an image file reader over arbitrary bytes, shared by the readers' fuzz targets
// and by the unit test that replays their kept inputs: the bytes become a whole file, whose
// description is asked for and whose pixels are pulled in strips over the regions that each
// format's reading depends on (whole images, regions reaching past every edge, column and
// row ranges of their own). The strip buffers hold exactly what the image's depth needs, so
// that a reader writing past them is caught. Any input must end in pixels or error messages,
// never in a crash, an out-of-bounds access or a leak.
#pragma once

#include "ZuiCache.h"
#include "ZuiIPlug.h"
#include "ZuiNode.h"
#include "ZuiPixels.h"
#include "ZuxCineonReader.h"
#include "ZuxDpxReader.h"
#include "ZuxJPegReader.h"
#include "ZuxRlaReader.h"
#include "ZuxSgiReader.h"
#include "ZuxTgaReader.h"
#include "ZuxTiffReader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace readerfuzz {

// One pixel request: a region pulled in strips of `strip` rows, for the channels of `mask`
// (bit 16 asks for depth too).
struct Request {
    ZuiIRect region;
    int strip;
    int mask;
};

// A consumer of one image: asks for a region and pulls it in strips.
class Consumer : public ZuiNode {
public:
    explicit Consumer(ZuiIPlug* source) {
        in = new ZuiIPlug(ZuiName("In"), ZuiPlug::Input);
        addPlug(in);
        in->connect(source);
    }
    void pull(const Request& r, int bytes) {
        roi = r.region;
        in->time()->set(1.0f);
        in->enable()->set(1);
        in->mask()->set(r.mask);
        in->roi()->set(static_cast<void*>(&roi));
        const int channel = zuiChannelSize(bytes) ? zuiChannelSize(bytes) : 4;
        const size_t pixels = size_t(roi.width()) * size_t(r.strip);
        std::vector<uint8_t> color(pixels * 4 * size_t(channel));
        std::vector<float> depth(r.mask & 16 ? pixels : 0);
        for (int y = roi.y1; y < roi.y2; y += r.strip) {
            req = ZuiIBuf();
            req.colorPtr = color.data();
            req.depthPtr = depth.empty() ? nullptr : depth.data();
            req.firstRow = y;
            req.rowCount = std::min(r.strip, roi.y2 - y);
            in->iBuf()->set(static_cast<void*>(&req));
            in->getOBuf();
        }
    }
    ZuiIPlug* in;
    ZuiIRect roi;
    ZuiIBuf req;
};

// Asks the reader of the file at `path` for its description, then pulls the requests that
// plan(width, height) gives.
template <class Plan> void readFile(ZuxImageReader* reader, const std::string& path, Plan&& plan) {
    reader->getImageName()->set(path.c_str());
    ZuiIPlug* out = reader->getOut();
    const int w = out->getWidth(), h = out->getHeight();
    const int bytes = out->getBytes();
    out->getActive();
    out->getDod();
    out->getBData();
    Consumer c(out);
    // As a render driver starting a frame: an interrupt that an earlier input's error raised
    // would leave this one's pixels unasked for.
    ZuiNode::clearInterrupt();
    for (const Request& r : plan(w, h))
        if (r.region.x1 < r.region.x2 && r.region.y1 < r.region.y2 && r.strip > 0) c.pull(r, bytes);
}

// The bytes as a whole file in the temporary directory, given to fn(path), then removed.
template <class F> void withFile(const uint8_t* data, size_t size, F&& fn) {
    const char* tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/zufuzzXXXXXX";
    const int fd = mkstemp(&path[0]);
    if (fd < 0) return;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) fn(path);
    unlink(path.c_str());
}

// Whether an image is small enough to be read whole: a hostile header may claim a huge one,
// and the work of one input stays small.
inline bool small(int w, int h) { return w > 0 && h > 0 && int64_t(w) * h <= (1 << 20); }

// Cineon, DPX and SGI: the whole image, then a region reaching past every edge (TIFF: a huge
// image alone). A header claiming a huge image is let through: its bottom and top rows are
// asked for, so that the reader's own checks, not this harness, decide what such a header
// gives.
inline std::vector<Request> wholeAndBeyond(int w, int h) {
    if (!small(w, h)) {
        if (w <= 0 || h <= 0) return {};
        return {{ZuiIRect(0, 0, std::min(w, 512), std::min(h, 2)), 2, 15},
                {ZuiIRect(0, h - 2, std::min(w, 512), h), 2, 15}};
    }
    return {{ZuiIRect(0, 0, w, h), 7, 15},
            {ZuiIRect(-3, -2, std::min(w, 4096) + 3, std::min(h, 64) + 2), 5, 15}};
}

// Cineon under both flavors.
inline void fuzzCineon(const uint8_t* data, size_t size) {
    withFile(data, size, [](const std::string& path) {
        for (const char* flavor : {"Standard", "Matador / Illusion"}) {
            ZuxCineonReader r;
            r.getFlavor()->set(flavor);
            readFile(&r, path, wholeAndBeyond);
        }
    });
}

inline void fuzzDpx(const uint8_t* data, size_t size) {
    withFile(data, size, [](const std::string& path) {
        ZuxDpxReader r;
        readFile(&r, path, wholeAndBeyond);
    });
}

inline void fuzzSgi(const uint8_t* data, size_t size) {
    withFile(data, size, [](const std::string& path) {
        ZuxSgiReader r;
        readFile(&r, path, wholeAndBeyond);
    });
}

// JPEG: whatever size the header claims goes through to the reader, whose bound (frameLimit,
// here 16 MB through a memory cache of 1 MB) refuses the frames it could not hold. The bottom
// rows come first, as the output base asks for them: the file's last rows, the whole frame
// decoded; then the top rows and a region past every edge, served from the decoded frame.
inline void fuzzJpeg(const uint8_t* data, size_t size) {
    const size_t limit = ZuiCache::getMemoryLimit();
    ZuiCache::setMemoryLimit(size_t(1) << 20);
    withFile(data, size, [](const std::string& path) {
        ZuxJPegReader r;
        readFile(&r, path, [](int w, int h) -> std::vector<Request> {
            if (w <= 0 || h <= 0) return {};
            const int cw = std::min(w, 4096);
            return {{ZuiIRect(0, 0, cw, std::min(h, 16)), 8, 15},
                    {ZuiIRect(0, std::max(0, h - 16), cw, h), 5, 15},
                    {ZuiIRect(-3, -2, std::min(w, 64) + 3, std::min(h, 64) + 2), 7, 15}};
        });
    });
    ZuiCache::setMemoryLimit(limit);
}

// Targa: the upper half, a region past every edge, then rows below the last ones read (a
// sequential file starts again) and a column range of its own; of a huge image its top rows.
inline void fuzzTga(const uint8_t* data, size_t size) {
    withFile(data, size, [](const std::string& path) {
        ZuxTgaReader r;
        readFile(&r, path, [](int w, int h) -> std::vector<Request> {
            if (small(w, h))
                return {{ZuiIRect(0, h / 2, w, h), 7, 15},
                        {ZuiIRect(-3, -2, w + 3, h + 2), 5, 15},
                        {ZuiIRect(w / 3, 0, w - w / 4, h / 2 + 1), 3, 15}};
            if (w > 0 && h > 0) return {{ZuiIRect(0, h - 2, std::min(w, 512), h), 2, 15}};
            return {};
        });
    });
}

// RLA: first a request that the input itself chooses through the header's spare field
// (offsets 700 to 705, which the reader ignores; zero in ordinary files): the four edges
// moved inwards or outwards by up to 128, the strip height and the channels left out; then
// every channel with depth over the whole image (decoded straight into the strips) and over
// a region past every edge. A huge image is read in its top rows only.
inline void fuzzRla(const uint8_t* data, size_t size) {
    uint8_t spare[6] = {};
    for (size_t i = 0; i < 6 && 700 + i < size; i++) spare[i] = data[700 + i];
    withFile(data, size, [&spare](const std::string& path) {
        ZuxRlaReader r;
        readFile(&r, path, [&spare](int w, int h) -> std::vector<Request> {
            const int8_t* s = reinterpret_cast<const int8_t*>(spare);
            const Request chosen{ZuiIRect(s[0], s[1], w - s[2], h - s[3]), 1 + spare[4] % 16,
                                 31 & ~spare[5]};
            if (small(w, h))
                return {chosen, {ZuiIRect(0, 0, w, h), 7, 31}, {ZuiIRect(-3, -2, w + 3, h + 2), 5, 31}};
            if (w > 0 && h > 0) return {{ZuiIRect(0, h - 2, std::min(w, 512), h), 2, 31}};
            return {};
        });
    });
}

// TIFF: the whole image in strips of 7 rows, a region past every edge, then a range of
// columns and rows of its own (a mirrored file reads its span from the row's other end, a
// strip cut short is found again); of a huge image its bottom and top rows.
inline void fuzzTiff(const uint8_t* data, size_t size) {
    withFile(data, size, [](const std::string& path) {
        ZuxTiffReader r;
        readFile(&r, path, [](int w, int h) -> std::vector<Request> {
            if (!small(w, h)) return wholeAndBeyond(w, h);
            return {{ZuiIRect(0, 0, w, h), 7, 15},
                    {ZuiIRect(-3, -2, w + 3, h + 2), 5, 15},
                    {ZuiIRect(w / 3, h / 4, w - w / 4, h), 3, 15}};
        });
    });
}

} // namespace readerfuzz
