// The flipbook's sink operator: lines to the display, the compare chain, the display made
// and started by the first frame.
#include "ILviewer.h"

#include "ILcrop.h"
#include "ILfilein.h"
#include "ILsetbytes.h"
#include "ILviewshare.h"
#include "XLsymb.h"

#include <cstdlib>
#include <cstring>

int ILviewer::monitorflag = 0;

namespace {

// A property as an integer, else the global XL variable of that name, else 0.
int intSetting(ILviewer* v, const char* property, const char* global) {
    // The property wins even when it is 0; the global is used only if the property is absent or
    // fails to evaluate. A global of 29.97 gives 29.
    int n = 0;
    if (v->get(property) && v->eval(property, &n) == 0) return n;
    float* g = XLsymb::globalscope()->ptr_f(global, 0, nullptr);
    return g ? int(*g) : 0;
}

} // namespace

ILviewer::ILviewer() {
    issink = 1;
    pkglevel = 0;
    def("Compare", static_cast<const char*>(nullptr));
    def("Monitor", monitorflag);
}

// The compare buffers are freed through comparecrop, so that must happen before dropcompare()
// deletes it. The display can outlive the operator, since its thread holds a reference of its own
// until the window closes.
ILviewer::~ILviewer() {
    freebuffers(&inputline);
    if (comparecrop) comparecrop->freebuffers(&compareline);
    dropcompare();
    if (display) display->unref();
}

void ILviewer::dropcompare() {
    // The chain runs source -> bytes -> crop; each is its own operator outside the tree.
    delete comparecrop;
    delete comparebytes;
    delete comparesrc;
    // A null comparecrop is how initROI() and readline() know that there is nothing to compare.
    comparecrop = comparebytes = comparesrc = nullptr;
}

// Prepares one frame: drops the old line buffers, builds or updates the compare chain, then hands
// the frame's time, size and names to the display, which is created if there is none. Returns -1
// if the compare image cannot be set up.
int ILviewer::initFX(float t) {
    const char* text = get("Compare");
    const std::string compare = text ? text : "";
    passthrough = 0;
    if (get("Passthrough") && eval("Passthrough", &passthrough) != 0) passthrough = 0;
    freebuffers(&inputline);
    inputline = ILline{nullptr, nullptr, nullptr};
    // Makes the first readline() of the frame fetch new buffers, since the frame size may have
    // changed.
    inready = 0;
    if (compare != comparename) {
        if (comparecrop) comparecrop->freebuffers(&compareline);
        compareline = ILline{nullptr, nullptr, nullptr};
        dropcompare();
        comparename = compare;
    }
    if (!passthrough && !compare.empty()) {
        if (!comparesrc) {
            // The name is tried as a label first and taken as a file name only if no such label is
            // found.
            if (ILfx* labelled = getlabel(compare.c_str(), 1)) {
                comparesrc = labelled->getconnection();
            } else {
                ILfilein* file = new ILfilein;
                file->set("FileName", compare.c_str());
                comparesrc = file;
            }
            comparebytes = new ILsetbytes;
            comparebytes->set("Bytes", 1);
            comparecrop = new ILcrop;
            comparecrop->nopixsize = 1;
            comparebytes->connect(comparesrc);
            comparecrop->connect(comparebytes);
        }
        // The edges are inclusive, so a width of 640 sets Right to 639. Cropping to the frame's
        // size matters because drawlocked() uses one width and height for both images.
        comparecrop->set("Right", desc.width - 1);
        comparecrop->set("Top", desc.height - 1);
        comparecrop->freebuffers(&compareline);
        compareline = ILline{nullptr, nullptr, nullptr};
        if (comparecrop->init(t, IL_NOROI, pass) != 0) return -1;
        m_comparename = ilImageName(comparecrop->desc.fields);
    } else {
        m_comparename.clear();
    }
    m_imagename = ilImageName(desc.fields);
    const int hascompare = !compare.empty() && !passthrough;
    if (display) {
        // This waits while the display is paused, so rendering stops at the next frame until the
        // pause ends.
        display->lock();
        display->settime(t, desc.width, desc.height, desc.bytes, hascompare, &desc.dod,
                         m_imagename.c_str(), m_comparename.c_str());
        display->unlock();
    } else if (!passthrough) {
        display = new ILviewshare;
        // The operator's own reference, given back in the destructor or by readline() when the
        // window is gone. The settings below are filled in before run(), which lets the display
        // thread see them.
        display->ref();
        int fps = intSetting(this, "fps", "fps");
        display->fps = fps < 1 ? 24 : fps;
        display->fullscreen = intSetting(this, "fullscreen", "fullscreen");
        display->noalpha = intSetting(this, "displaynoalpha", "displaynoalpha");
        int monitor = 0;
        if (eval("Monitor", &monitor) != 0) monitor = 0;
        display->monitor = monitor;
        display->run(t, desc.width, desc.height, desc.bytes, hascompare, &desc.dod,
                     m_imagename.c_str(), m_comparename.c_str());
    }
    return 0;
}

int ILviewer::initROI(ILroi* roi) {
    // The display stores whole lines, so the full frame is requested whatever region the caller
    // wants; readline() cuts the caller's part out afterwards.
    if (!passthrough) *roi = ILroi{0, 0, desc.width, desc.height};
    if (!comparecrop) return 0;
    ILroi whole = {0, 0, desc.width, desc.height};
    const int rc = comparecrop->init(desc.time, &whole, pass);
    // Buffers are fetched once per frame, even if the region is set up again.
    if (rc == 0 && !compareline.color) comparecrop->getbuffers(&compareline, 0);
    return rc;
}

// Reads the matching lines of both images, stores them in the display and copies the requested
// part to the caller. Returns 5 when there is no display left to draw to, as distinct from -1 for
// a failed read.
int ILviewer::readline(ILline* line) {
    if (passthrough) return ILfx::readline(line);
    if (!input) return -1;
    if (!inready) {
        input->getbuffers(&inputline, 0);
        inready = 1;
    }
    if (input->readline(&inputline) != 0) return -1;
    if (comparecrop && comparecrop->readline(&compareline) != 0) return -1;
    if (!display) return 5;
    if (display->addline(inputline.color, comparecrop ? compareline.color : nullptr, inputline.z) != 0) {
        // The window is gone: the frame, and the rendering, stop here.
        display->unref();
        display = nullptr;
        return 5;
    }
    if (line) {
        // The input line starts at column 0 but the caller's at roi.x: with x = 10 and 4 bytes per
        // pixel the copy starts 40 bytes in.
        const long x = desc.roi.x;
        if (line->color && inputline.color)
            std::memcpy(line->color, static_cast<char*>(inputline.color) + x * desc.pixbytes, size_t(desc.linebytes));
        if (line->z && inputline.z) std::memcpy(line->z, inputline.z + x, size_t(desc.zlinebytes));
        if (line->aux && inputline.aux)
            std::memcpy(line->aux, static_cast<char*>(inputline.aux) + x * desc.auxpixbytes,
                        size_t(desc.auxlinebytes));
    }
    return 0;
}

// Skipped lines are still read, since the display needs each of them; the null buffers only leave
// out the copy to the caller.
int ILviewer::skipline(int n) {
    if (passthrough) return ILfx::skipline(n);
    if (!input || !display) return -1;
    ILline none = {nullptr, nullptr, nullptr};
    for (int i = 0; i < n; i++) {
        const int rc = readline(&none);
        if (rc != 0) return rc == 5 ? 5 : -1;
    }
    return 0;
}

// Completes the frame in the display before the base flush: with 300 of 480 lines stored, the
// other 180 are read here.
int ILviewer::flush() {
    if (!display) return 0;
    const ILstore* s = display->filling;
    if (s && s->stored < desc.height) {
        const int rc = skipline(desc.height - s->stored);
        if (rc != 0) return rc;
    }
    return ILfx::flush();
}
