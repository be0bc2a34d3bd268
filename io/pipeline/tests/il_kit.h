// Test kit for line operators, shared by the tests of every line operator: a source of
// known pixels at 8-bit, 16-bit and float (with depth and aux channels) that counts what it
// delivers and skips, a counting pass-through operator, a sink that records every line it
// pulls, and a frame driver that initialises and pulls outputs the way an operator tree does.
#pragma once

#include "ILfx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

// The known pixels. Colour sample c (0 alpha, 1 blue, 2 green, 3 red) of pixel (x, y) at
// time t, depth and aux sample j, for each sample type.
struct ILtestpixels {
    static int code(int x, int y, int c, float t) {
        return x * 7 + y * 131 + c * 1031 + int(t) * 17;
    }
    static void colour(int bytes, int x, int y, int c, float t, void* to) {
        int v = code(x, y, c, t);
        store(bytes, v, to);
    }
    static float depth(int x, int y, float t) { return float(x) + float(y) * 0.5f + t; }
    static void aux(int bytes, int x, int y, int j, void* to) { store(bytes, x + y * 3 + j * 5 + 1, to); }

    static void store(int bytes, int v, void* to) {
        if (bytes == 1) {
            uint8_t s = uint8_t(v & 255);
            std::memcpy(to, &s, 1);
        } else if (bytes == 2) {
            uint16_t s = uint16_t((v * 37) & 0xffff);
            std::memcpy(to, &s, 2);
        } else {
            float s = float(v) * 0.001f;
            std::memcpy(to, &s, 4);
        }
    }
};

// A source of known pixels. Its format is fixed at construction; it marks itself
// time-independent when asked to. Counters and records are for the tests to read.
class ILtestsource : public ILfx {
public:
    ILtestsource(int width, int height, int bytes, int zbuffer = 0, int auxcount = 0,
                 int auxbytes = 0, bool timedep = true)
        : m_width(width), m_height(height), m_bytes(bytes), m_zbuffer(zbuffer),
          m_auxcount(auxcount), m_auxbytes(auxbytes), m_timedep(timedep) {
        issource = 1;
    }

    int initFX(float t) override {
        initfx++;
        times.push_back(t);
        desc.width = m_width;
        desc.height = m_height;
        desc.bytes = m_bytes;
        desc.channels = 0xf;
        desc.zbuffer = m_zbuffer;
        desc.auxcount = m_auxcount;
        desc.auxbytes = m_auxbytes;
        desc.dod = m_dod ? *m_dod : ILroi{0, 0, m_width, m_height};
        if (!m_timedep) desc.timedep = 0;
        return failfx ? 1 : 0;
    }
    int initROI(ILroi* r) override {
        initroi++;
        regions.push_back(*r);
        m_next = desc.roi.y;
        return failroi ? -1 : 0;
    }
    int readline(ILline* line) override {
        if (failread) return failread;
        if (m_next >= desc.roi.y + desc.roi.h) return -1;
        const ILroi& r = desc.roi;
        for (int i = 0; i < r.w; i++) {
            int x = r.x + i;
            if (line->color)
                for (int c = 0; c < 4; c++)
                    ILtestpixels::colour(m_bytes, x, m_next, c, desc.time,
                                         static_cast<char*>(line->color) + (i * 4 + c) * m_bytes);
            if (line->z) line->z[i] = ILtestpixels::depth(x, m_next, desc.time);
            if (line->aux)
                for (int j = 0; j < m_auxcount; j++)
                    ILtestpixels::aux(m_auxbytes, x, m_next, j,
                                      static_cast<char*>(line->aux) +
                                          (i * m_auxcount + j) * m_auxbytes);
        }
        read.push_back(m_next++);
        return 0;
    }
    int skipline(int n) override {
        for (int i = 0; i < n; i++) skipped.push_back(m_next++);
        return 0;
    }
    int flush() override {
        flushes++;
        return 0;
    }
    ILfx* instanciate() override {
        return new ILtestsource(m_width, m_height, m_bytes, m_zbuffer, m_auxcount, m_auxbytes,
                                m_timedep);
    }

    // Changes the format delivered from the next frame on.
    void reformat(int bytes, int zbuffer, int auxcount, int auxbytes) {
        m_bytes = bytes;
        m_zbuffer = zbuffer;
        m_auxcount = auxcount;
        m_auxbytes = auxbytes;
    }
    // Restricts the domain of definition to a part of the image.
    void setdod(ILroi d) { m_dod = d; }

    int initfx = 0, initroi = 0, flushes = 0;
    int failfx = 0, failroi = 0, failread = 0; // results to give instead
    std::vector<float> times;     // of each operator step
    std::vector<ILroi> regions;   // of each region step
    std::vector<int> read, skipped; // line numbers delivered and skipped, in order

private:
    int m_width, m_height, m_bytes, m_zbuffer, m_auxcount, m_auxbytes;
    bool m_timedep;
    std::optional<ILroi> m_dod;
    int m_next = 0;
};

// A pass-through operator that counts its steps; time-independent when asked to.
class ILtestop : public ILfx {
public:
    explicit ILtestop(bool timedep = true) : m_timedep(timedep) {}
    int initFX(float t) override {
        initfx++;
        times.push_back(t);
        if (!m_timedep) desc.timedep = 0;
        return 0;
    }
    int initROI(ILroi* r) override {
        initroi++;
        regions.push_back(*r);
        return 0;
    }
    int flush() override {
        flushes++;
        return ILfx::flush();
    }
    ILfx* instanciate() override { return new ILtestop(m_timedep); }

    int initfx = 0, initroi = 0, flushes = 0;
    std::vector<float> times;
    std::vector<ILroi> regions;

protected:
    bool m_timedep;
};

// One recorded line: the bytes of each part the sink asked for.
struct ILtestline {
    std::vector<uint8_t> colour;
    std::vector<float> z;
    std::vector<uint8_t> aux;
    bool operator==(const ILtestline& o) const {
        return colour == o.colour && z == o.z && aux == o.aux;
    }
};

// A sink that pulls its input line by line and records what it gets. `time` and `region`
// are what the frame driver initialises it with (no region: the whole image).
class ILtestsink : public ILtestop {
public:
    ILtestsink() { issink = 1; }
    ~ILtestsink() override { freebuffers(&m_line); }
    ILfx* instanciate() override { return new ILtestsink; }

    // Allocates the line buffers for the region of this frame and forgets earlier lines.
    void begin() {
        freebuffers(&m_line);
        getbuffers(&m_line, 0);
        lines.clear();
    }
    // Reads the next line and records it: readline's result.
    int pull() {
        int rc = readline(&m_line);
        if (rc != 0) return rc;
        ILtestline l;
        const ILdesc& d = desc;
        if (m_line.color)
            l.colour.assign(static_cast<uint8_t*>(m_line.color),
                            static_cast<uint8_t*>(m_line.color) + size_t(d.roi.w) * d.bytes * 4);
        if (m_line.z) l.z.assign(m_line.z, m_line.z + d.roi.w);
        if (m_line.aux)
            l.aux.assign(static_cast<uint8_t*>(m_line.aux),
                         static_cast<uint8_t*>(m_line.aux) +
                             size_t(d.roi.w) * d.auxcount * d.auxbytes);
        lines.push_back(std::move(l));
        return 0;
    }
    // The line of the known pixels that this sink should see at row y of its region.
    ILtestline expected(int y, float t) const {
        const ILdesc& d = desc;
        ILtestline l;
        if (m_line.color) {
            l.colour.resize(size_t(d.roi.w) * d.bytes * 4);
            for (int i = 0; i < d.roi.w; i++)
                for (int c = 0; c < 4; c++)
                    ILtestpixels::colour(d.bytes, d.roi.x + i, y, c, t,
                                         &l.colour[size_t(i * 4 + c) * d.bytes]);
        }
        if (m_line.z)
            for (int i = 0; i < d.roi.w; i++) l.z.push_back(ILtestpixels::depth(d.roi.x + i, y, t));
        if (m_line.aux) {
            l.aux.resize(size_t(d.roi.w) * d.auxcount * d.auxbytes);
            for (int i = 0; i < d.roi.w; i++)
                for (int j = 0; j < d.auxcount; j++)
                    ILtestpixels::aux(d.auxbytes, d.roi.x + i, y, j,
                                      &l.aux[size_t(i * d.auxcount + j) * d.auxbytes]);
        }
        return l;
    }

    float time = 1.0f;
    std::optional<ILroi> region;
    std::vector<ILtestline> lines;

private:
    ILline m_line{nullptr, nullptr, nullptr};
};

// The initialisation of a frame over the sinks, as an operator tree does it: operator
// steps from the last sink to the first, then region steps in order; then each sink's line
// buffers. 0, or 1 when an initialisation failed.
//
// One frame over the sinks, as an operator tree renders it: that initialisation, then lines
// pulled in proportion to the sinks'
// heights, then flushes from the last to the first. 0, 1 when an initialisation failed, or
// the first failing readline or flush result.
inline int ILtestinit(const std::vector<ILtestsink*>& sinks, unsigned long pass) {
    for (size_t i = sinks.size(); i-- > 0;)
        if (sinks[i]->init(sinks[i]->time, IL_NOROI, pass) != 0) return 1;
    for (ILtestsink* s : sinks)
        if (s->init(s->time, s->region ? &*s->region : nullptr, pass) != 0) return 1;
    for (ILtestsink* s : sinks) s->begin();
    return 0;
}

inline int ILtestframe(const std::vector<ILtestsink*>& sinks, unsigned long pass) {
    if (ILtestinit(sinks, pass) != 0) return 1;
    int most = 0;
    for (ILtestsink* s : sinks) most = std::max(most, s->desc.roi.h);
    int rc = 0;
    std::vector<int> done(sinks.size(), 0);
    for (int step = 0; step < most && rc == 0; step++)
        for (size_t i = 0; i < sinks.size() && rc == 0; i++) {
            int h = sinks[i]->desc.roi.h;
            int target = std::min(h, int(double(step) * h / most + 1.5));
            while (rc == 0 && done[i] < target) {
                rc = sinks[i]->pull();
                done[i]++;
            }
        }
    for (size_t i = sinks.size(); i-- > 0;) {
        int f = sinks[i]->flush();
        if (rc == 0) rc = f;
    }
    return rc;
}
