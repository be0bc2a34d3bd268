// Test operators for the main program's tests: a source of known size that can be told to
// fail, a source of a pattern at any depth that logs every strip it is asked for, a file
// output that logs each frame it is asked to write instead of writing an image (with the
// settings the run applied), a function that records the text it receives, one that sets
// a plug of the node whose image it is given, and a file format whose reader logs every strip
// it reads, for FileIn.
#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "ZuxImageReader.h"
#include "ZuxImageTranslator.h"
#include "zuui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Registrar {
    Registrar() {
        ZuiClassName::registerClassName(ZuiName("OrvxSource"), ZuiName("ZuiFx"));
        ZuiClassName::registerClassName(ZuiName("OrvxWrite"), ZuiName("FileOut"));
        ZuiClassName::registerClassName(ZuiName("OrvxCount"), ZuiName("ZuiFx"));
    }
} registrar;

float floatKey(const char* k) {
    return ZuiGlobals::ref(ZuiName(k), ZuiPlug::FloatType, 1)->asFloat();
}
int intKey(const char* k) {
    return ZuiGlobals::ref(ZuiName(k), ZuiPlug::IntType, 1)->asInt();
}

// What the test sources share: a width and a height (the first plugs, in saved order), the
// whole frame as the domain, four channels, a zero background, an identity that changes with
// the frame, and the strips served by the subclass.
class SizedSource : public ZuiFx {
public:
    SizedSource() {
        width = param("width");
        height = param("height");
        ZuiIPlug* o = m_out;
        o->width()->addDependency(width);
        o->height()->addDependency(height);
        o->cacheId()->addDependencies({width, height, o->time()});
        o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) {
            p->set(width->asInt());
        } else if (p == o->height()) {
            p->set(height->asInt());
        } else if (p == o->bytes()) {
            p->set(depth());
        } else if (p == o->active()) {
            p->set(15);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, width->asInt(), height->asInt());
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->bPixel()) {
            p->set(static_cast<void*>(&m_bg));
        } else if (p == o->cacheId()) {
            p->set(identity(double(o->time()->asFloat())));
        } else if (p == o->bData() || p == o->timeRange()) {
            p->set(static_cast<void*>(nullptr));
        } else if (p == o->oBuf()) {
            p->set(static_cast<void*>(serve()));
        }
        return ZuiFx::eval(p);
    }

    ZuiPlug *width, *height;

protected:
    virtual int depth() = 0;
    virtual ZuiName identity(double frame) = 0;
    virtual ZuiIBuf* serve() = 0;
    ZuiPlug* param(const char* name) {
        ZuiPlug* p = addPlug(ZuiName(name), ZuiPlug::IntType, ZuiPlug::Input);
        p->set(0);
        m_out->cacheId()->addDependency(p);
        return p;
    }

private:
    ZuiIRect m_dod;
    ZuiBPixel m_bg;
};

// Mid-grey 8-bit pixels; with fail non-zero every frame fails to read.
class SourceNode : public SizedSource {
public:
    SourceNode() { fail = param("fail"); }
    ZuiName className() const override { return ZuiName("OrvxSource"); }
    ZuiPlug* fail;

private:
    int depth() override { return 1; }
    ZuiName identity(double frame) override {
        return makeIdentity("OrvxSource(%d,%d,%g)", width->asInt(), height->asInt(), frame);
    }
    ZuiIBuf* serve() override {
        ZuiIPlug* o = m_out;
        ZuiIBuf* request = o->getIBuf();
        if (!request) return request;
        if (fail->asInt()) {
            ZuiSys::error("%E%N: cannot read frame %g\n", this, double(o->time()->asFloat()));
            return nullptr;
        }
        Strip s;
        if (getStrip(o, 0, s) == 0 && s.buf.colorPtr && s.bytes == 1) {
            const int w = s.rect.width();
            for (int y = s.rect.y1; y < s.rect.y2; y++)
                std::memset(static_cast<unsigned char*>(s.buf.colorPtr) +
                                ptrdiff_t(y - s.rect.y1) * (w * 4 + s.buf.colorSkip),
                            0x80, size_t(w) * 4);
        }
        return request;
    }
};

// A pattern that changes with the frame, at 1, 2 or 4 bytes per channel, which appends one
// line to its log file for every strip it is asked to fill: the tests count how often the
// graph above a node was pulled.
class CountNode : public SizedSource {
public:
    CountNode() {
        bytes = param("bytes");
        logFile = addPlug(ZuiName("logFile"), ZuiPlug::StringType, ZuiPlug::Input);
    }
    ZuiName className() const override { return ZuiName("OrvxCount"); }
    ZuiPlug *bytes, *logFile;

private:
    int depth() override { return bytes->asInt(); }
    ZuiName identity(double frame) override {
        return makeIdentity("OrvxCount(%d,%d,%d,%g)", width->asInt(), height->asInt(),
                            bytes->asInt(), frame);
    }
    ZuiIBuf* serve() override {
        ZuiIPlug* o = m_out;
        ZuiIBuf* request = o->getIBuf();
        if (!request || !o->getMask()) return request;
        const float frame = o->time()->asFloat();
        const char* log = logFile->asString().text();
        FILE* f = std::fopen(log, "a");
        if (!f || std::fprintf(f, "pull frame=%g rows=%d+%d\n", double(frame), request->firstRow,
                               request->rowCount) < 0)
            ZuiSys::error("%E%N: cannot write %s\n", this, log);
        if (f) std::fclose(f);
        Strip s;
        const int r = getStrip(o, 0, s);
        if (r == -2) return nullptr;
        if (r < 0) return request;
        const int t = int(frame);
        forkPixels(s, [t](auto v) {
            typedef typename decltype(v)::Channel T;
            for (int y = v.y1(); y < v.y2(); y++) {
                T* px = v.row(y);
                for (int x = v.x1(); x < v.x2(); x++, px += 4)
                    for (int c = 0; c < 4; c++)
                        px[c] = ZuiChannel<T>::fromUnit(
                            float((x * 7 + y * 3 + c * 5 + t * 11) % 64) / 63.0f);
            }
        });
        return request;
    }
};

// Logs instead of writing: one line for each frame it is asked to write. Registered as a kind
// of FileOut, which is how the batch render knows its file outputs, while its own node writes
// no image.
class WriteNode : public ZuiMonadic {
public:
    WriteNode() {
        imageName = addPlug(ZuiName("imageName"), ZuiPlug::StringType, ZuiPlug::Input);
        imageName->set(ZuiName());
        fileFormat = addPlug(ZuiName("fileFormat"), ZuiPlug::StringType, ZuiPlug::Input);
        fileFormat->set(ZuiName());
        m_out->connect(m_in);
    }
    ZuiName className() const override { return ZuiName("OrvxWrite"); }
    int endExec() override {
        if (m_settings->render()->asInt() && m_out->getEnable() > 0) {
            const char* name = imageName->asString().text();
            FILE* f = std::fopen(name, "a");
            const char* display = getenv("DISPLAY");
            const char* tiff = getenv("ZU_TIFF_TOPDOWN");
            if (!f ||
                std::fprintf(f, "frame=%g last=%d w=%d mem=%d nproc=%u display=%s tiff=%s\n",
                             double(floatKey("script.time")), intKey("script.lastFrame"),
                             m_in->getWidth(), intKey("cache.cacheMemory"), ZuiThread::m_nproc(),
                             display ? display : "(unset)", tiff ? tiff : "(unset)") < 0)
                ZuiSys::error("%E%N: cannot write %s\n", this, name);
            if (f && std::fclose(f) != 0) ZuiSys::error("%E%N: cannot write %s\n", this, name);
        }
        return ZuiMonadic::endExec();
    }
    ZuiPlug* imageName;
    ZuiPlug* fileFormat;
};

// The reader of "OrvxPlate" files (".oplt"): a text file holding the width and the height of an
// 8-bit pattern. Every strip it is asked for appends a line naming the file to the file named
// by ORVX_TEST_LOG, so that the tests count how often FileIn read each frame.
class PlateReader : public ZuxImageReader {
public:
    ZuiName className() const override { return ZuiName("OrvxPlateReader"); }

private:
    void readHeaderOnce() override {
        int w = 0, h = 0;
        if (FILE* f = std::fopen(m_imageName->asString().text(), "r")) {
            if (std::fscanf(f, "%d %d", &w, &h) != 2) w = h = 0;
            std::fclose(f);
        }
        if (w <= 0 || h <= 0) {
            ZuiSys::error("%E%s: not a plate\n", m_imageName->asString().text());
            w = h = 0;
        }
        m_width = w;
        m_height = h;
        m_bytes = 1;
        m_mask = w ? 15 : 0;
        m_dod = ZuiIRect(0, 0, w, h);
    }
    ZuiIBuf* serve() override {
        ZuiIPlug* o = m_imageOut;
        ZuiIBuf* request = o->getIBuf();
        readHeader();
        if (!request || !o->getMask() || !m_width) return request;
        if (const char* log = getenv("ORVX_TEST_LOG"))
            if (FILE* f = std::fopen(log, "a")) {
                std::fprintf(f, "read %s rows=%d+%d\n", m_imageName->asString().text(),
                             request->firstRow, request->rowCount);
                std::fclose(f);
            }
        Strip s;
        const int r = getStrip(o, 0, s);
        if (r == -2) return nullptr;
        if (r < 0) return request;
        forkPixels(s, [](auto v) {
            typedef typename decltype(v)::Channel T;
            for (int y = v.y1(); y < v.y2(); y++) {
                T* px = v.row(y);
                for (int x = v.x1(); x < v.x2(); x++, px += 4)
                    for (int c = 0; c < 4; c++)
                        px[c] = ZuiChannel<T>::fromUnit(float((x + y * 3 + c * 5) % 64) / 63.0f);
            }
        });
        return request;
    }
};

class PlateTranslator : public ZuxImageTranslator {
public:
    ZuiName getName() const override { return ZuiName("OrvxPlate"); }
    ZuiName getReadableFormats() const override { return ZuiName("OrvxPlate{oplt}"); }
    ZuxImageReader* createReader() const override { return new PlateReader; }
};

PlateTranslator plateTranslator;

} // namespace

extern "C" ZuiIPlug* OrvxSource(const char* width, const char* height, const char* fail) {
    SourceNode* s = new SourceNode;
    s->setParent(ZuiNode::getRoot());
    s->width->set(width);
    s->height->set(height);
    if (fail) s->fail->set(fail);
    return s->getOut();
}

extern "C" ZuiIPlug* OrvxCount(const char* width, const char* height, const char* bytes,
                               const char* logFile) {
    CountNode* n = new CountNode;
    n->setParent(ZuiNode::getRoot());
    ZuiFx::setFromTexts({n->width, n->height, n->bytes, n->logFile},
                        {width, height, bytes, logFile});
    return n->getOut();
}

extern "C" ZuiIPlug* OrvxWrite(ZuiPlug* in, const char* logFile, const char*) {
    WriteNode* w = new WriteNode;
    w->setParent(ZuiNode::getRoot());
    w->imageName->set(logFile);
    if (in) w->getIn()->connect(in);
    return w->getOut();
}

// Sets the named plug of the node that makes `in` from the text (a number or an expression),
// as a user does in a parameter panel, and answers `in`.
extern "C" ZuiPlug* OrvxSet(ZuiPlug* in, const char* plug, const char* value) {
    if (in && plug && value)
        if (ZuiPlug* p = in->getOwner()->getPlug(plug)) p->set(value);
    return in;
}

extern "C" ZuiPlug* OrvxEcho(ZuiPlug* in, const char* text) {
    if (const char* log = getenv("ORVX_TEST_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", text ? text : "(null)");
            std::fclose(f);
        }
    return in;
}

// Appends a line of text to the file named by ORVX_TEST_LOG (the interface tests' drivers
// report settings with it).
extern "C" void OrvxLog(const char* text) {
    OrvxEcho(nullptr, text);
}

// Shows the node that makes In in the interface's viewer (gui._viewedNode) and answers In.
extern "C" ZuiPlug* OrvxView(ZuiPlug* in) {
    ZuiGlobals::ref(ZuiName("gui._viewedNode"), ZuiPlug::PointerType, 1)
        ->set(static_cast<void*>(in ? in->getOwner() : nullptr));
    return in;
}

extern "C" void OrvxTweak(const char* node) {
    ZuiNode* script = static_cast<ZuiNode*>(
        ZuiGlobals::ref(ZuiName("script.currentScript"), ZuiPlug::PointerType, 1)->asPtr());
    ZuiNode* n = script && node ? script->getChild(ZuiName(node)) : nullptr;
    ZuiGlobals::ref(ZuiName("gui._tweakedNode"), ZuiPlug::PointerType, 1)->set(static_cast<void*>(n));
}

// Appends the text of the named plug of the node that makes In (or "null" without In) to
// the file named by ORVX_TEST_LOG, and answers In.
extern "C" ZuiPlug* OrvxLogPlug(ZuiPlug* in, const char* plug) {
    ZuiPlug* p = in && plug ? in->getOwner()->getPlug(plug) : nullptr;
    OrvxEcho(nullptr, in ? (p ? p->asString().text() : "(no plug)") : "null");
    return in;
}

// Marks the render queue's dispatcher busy, as unfinished remote jobs would.
extern "C" void OrvxMarkQueueBusy() {
    if (ZuiRenderQDisp* d = ZuiRenderQDisp::GetRenderDispatcher()) d->setBusy(1);
}
