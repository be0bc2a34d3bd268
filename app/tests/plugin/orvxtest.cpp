// Test operators for the main program's tests: a source of known size that can be told to
// fail, a file output that logs each frame it is asked to write instead of writing an image
// (with the settings the run applied), and a function that records the text it receives.
#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiGlobals.h"
#include "ZuiIPlug.h"
#include "ZuiSys.h"
#include "ZuiThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Registrar {
    Registrar() {
        ZuiClassName::registerClassName(ZuiName("OrvxSource"), ZuiName("ZuiFx"));
        ZuiClassName::registerClassName(ZuiName("OrvxWrite"), ZuiName("FileOut"));
    }
} registrar;

float floatKey(const char* k) {
    return ZuiGlobals::ref(ZuiName(k), ZuiPlug::FloatType, 1)->asFloat();
}
int intKey(const char* k) {
    return ZuiGlobals::ref(ZuiName(k), ZuiPlug::IntType, 1)->asInt();
}

class SourceNode : public ZuiFx {
public:
    SourceNode() {
        width = param("width");
        height = param("height");
        fail = param("fail");
        ZuiIPlug* o = m_out;
        o->width()->addDependency(width);
        o->height()->addDependency(height);
        o->cacheId()->addDependencies({width, height, fail, o->time()});
        o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    }
    ZuiName className() const override { return ZuiName("OrvxSource"); }
    int eval(ZuiPlug* p) override {
        ZuiIPlug* o = m_out;
        if (p == o->width()) {
            p->set(width->asInt());
        } else if (p == o->height()) {
            p->set(height->asInt());
        } else if (p == o->bytes()) {
            p->set(1);
        } else if (p == o->active()) {
            p->set(15);
        } else if (p == o->dod()) {
            m_dod = ZuiIRect(0, 0, width->asInt(), height->asInt());
            p->set(static_cast<void*>(&m_dod));
        } else if (p == o->bPixel()) {
            p->set(static_cast<void*>(&m_bg));
        } else if (p == o->cacheId()) {
            p->set(makeIdentity("OrvxSource(%d,%d,%g)", width->asInt(), height->asInt(),
                                double(o->time()->asFloat())));
        } else if (p == o->bData() || p == o->timeRange()) {
            p->set(static_cast<void*>(nullptr));
        } else if (p == o->oBuf()) {
            p->set(static_cast<void*>(serve()));
        }
        return ZuiFx::eval(p);
    }

    ZuiPlug *width, *height, *fail;

private:
    ZuiIBuf* serve() {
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
    ZuiPlug* param(const char* name) {
        ZuiPlug* p = addPlug(ZuiName(name), ZuiPlug::IntType, ZuiPlug::Input);
        p->set(0);
        return p;
    }
    ZuiIRect m_dod;
    ZuiBPixel m_bg;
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

} // namespace

extern "C" ZuiIPlug* OrvxSource(const char* width, const char* height, const char* fail) {
    SourceNode* s = new SourceNode;
    s->setParent(ZuiNode::getRoot());
    s->width->set(width);
    s->height->set(height);
    if (fail) s->fail->set(fail);
    return s->getOut();
}

extern "C" ZuiIPlug* OrvxWrite(ZuiPlug* in, const char* logFile, const char*) {
    WriteNode* w = new WriteNode;
    w->setParent(ZuiNode::getRoot());
    w->imageName->set(logFile);
    if (in) w->getIn()->connect(in);
    return w->getOut();
}

extern "C" ZuiPlug* OrvxEcho(ZuiPlug* in, const char* text) {
    if (const char* log = getenv("ORVX_TEST_LOG"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", text ? text : "(null)");
            std::fclose(f);
        }
    return in;
}
