// The file sink: lines are pulled straight into the stream's own line buffers, then copied
// to the caller's region.
#include "ILfileout.h"

#include "FLfile.h"
#include "FLframe.h"
#include "ILimage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Standard input or output: a name beginning with '-' or "stdin".
bool standardstream(const char* name) {
    // The first character decides, so a name such as "-x" counts as a standard stream too.
    return name && (name[0] == '-' || std::strcmp(name, "stdin") == 0);
}

} // namespace

ILfileout::ILfileout()
    : image(nullptr), lineswritten(0), label(nullptr), frame(0), outline{nullptr, nullptr, nullptr},
      slots{nullptr, nullptr, nullptr}, passthrough(0), m_name(nullptr) {
    fxtype = IL_FILEOUT;
    issink = 1;
    def("FileName", "unnamed");
    def("FrameNumber", static_cast<const char*>(nullptr));
    def("Extension", static_cast<const char*>(nullptr));
}

ILfileout::~ILfileout() {
    // The stream is closed while m_name still exists, because a failed close is reported with that
    // name.
    closeimage();
    if (label) dellabel(label);
    std::free(m_name);
}

int ILfileout::closeimage() {
    if (!image) return 0;
    int rc = image->close();
    if (rc != 0) image->perror(m_name);
    delete image;
    // The stream is dropped even when its close failed, so the error is returned once and a second
    // call gives 0.
    image = nullptr;
    return rc != 0 ? -1 : 0;
}

int ILfileout::initFX(float t) {
    const char* name = get("FileName");
    passthrough = 0;
    if (get("Passthrough") && eval("Passthrough", &passthrough) != 0) passthrough = 0;
    if (label) {
        dellabel(label);
        label = nullptr;
    }
    const char* fn = get("FrameNumber");
    frame = fn ? float(std::atof(fn)) : t;
    desc.time = t;
    unsigned flags;
    // Only these six channel sets can be written; 6, for example, makes the frame fail. Channels
    // 15 with a depth buffer give 3 | 4 = 7.
    switch (desc.channels) {
    case 0: flags = 16; break;
    case 1: flags = 18; break;
    case 4: flags = 0; break;
    case 5: flags = 2; break;
    case 14: flags = 1; break;
    case 15: flags = 3; break;
    default: return -1;
    }
    if (desc.zbuffer) flags |= 4;
    if (!name) return -1;
    // A stream left from an earlier frame that was never flushed is completed first.
    if (closeimage() != 0) return -1;
    std::free(m_name);
    m_name = FLreplaceframe(name, frame);
    // The label is set before the open and also with passthrough, so a source of the tree naming
    // this file finds the sink either way.
    label = addlabel(m_name);

    if (!passthrough) {
        FLfile::setext(get("Extension"));
        image = new ILimage;
        // The explicit type is set outside the stream and is taken back right after the open,
        // whether or not that succeeded, so that it does not carry over to other files.
        image->setscope(&scope);
        int rc = image->open(m_name, "w");
        FLfile::setext(nullptr);
        int dod[4] = {desc.dod.x, desc.dod.y, desc.dod.w, desc.dod.h};
        if (rc == 0)
            rc = image->set(ILimage::K_SIZE, desc.width, desc.height) != 0 ||
                 image->set(ILimage::K_BYTES, desc.bytes) != 0 ||
                 image->set(ILimage::K_CHANNELS, flags) != 0 ||
                 (desc.auxcount && image->set(ILimage::K_AUX, desc.auxcount, desc.auxbytes) != 0) ||
                 image->set(ILimage::K_SPC, desc.space) != 0 ||
                 image->set(ILimage::K_DOD, static_cast<const int*>(dod)) != 0 ||
                 image->set(ILimage::K_PIXASPECT, double(desc.aspect)) != 0;
        if (rc != 0) {
            if (!standardstream(m_name)) image->perror(m_name);
            delete image;
            image = nullptr;
            return -1;
        }
    }
    outline = ILline{nullptr, nullptr, nullptr};
    // bgnline gets the addresses of outline's members, so they must stay in place while the stream
    // is open. A part the image lacks stays null, and the input is not asked for it.
    slots[0] = desc.channels ? &outline.color : nullptr;
    slots[1] = desc.zbuffer ? reinterpret_cast<void**>(&outline.z) : nullptr;
    slots[2] = desc.auxcount ? &outline.aux : nullptr;
    lineswritten = 0;
    return 0;
}

int ILfileout::initROI(ILroi* r) {
    // The input is asked for the whole image, whatever the consumer wants; writeline cuts the
    // consumer's part out of each full line.
    if (!passthrough) *r = ILroi{0, 0, desc.width, desc.height};
    return 0;
}

int ILfileout::writeline(ILline* line) {
    if (!image || !input) return -1;
    if (image->bgnline(slots[0], slots[1], slots[2]) != 0) return -1;
    if (input->readline(&outline) != 0) return -1;
    if (line) {
        // A region at x 100, 50 wide, with 4 bytes per pixel copies 200 bytes from byte 400 of the
        // line. This comes before endline, while outline still refers to the current line.
        const long x = desc.roi.x;
        if (line->color && outline.color)
            std::memcpy(line->color, static_cast<char*>(outline.color) + x * desc.pixbytes,
                        size_t(desc.linebytes));
        if (line->z && outline.z) std::memcpy(line->z, outline.z + x, size_t(desc.zlinebytes));
        if (line->aux && outline.aux)
            std::memcpy(line->aux, static_cast<char*>(outline.aux) + x * desc.auxpixbytes,
                        size_t(desc.auxlinebytes));
    }
    // The line counts before endline can fail, so flush does not pull it a second time.
    lineswritten++;
    if (image->endline() != 0) {
        image->perror(nullptr);
        return -1;
    }
    return 0;
}

int ILfileout::readline(ILline* line) {
    if (passthrough) return ILfx::readline(line);
    return writeline(line);
}

int ILfileout::skipline(int n) {
    if (passthrough) return ILfx::skipline(n);
    // Skipped lines are still pulled from the input and written; only the copy to the caller is
    // saved.
    for (int i = 0; i < n; i++)
        if (writeline(nullptr) != 0) return -1;
    return 0;
}

int ILfileout::flush() {
    int rc = 0;
    if (image) {
        // With a height of 1080 and 1000 lines pulled, the remaining 80 are written here. The
        // stream is closed even if that fails, and the base flush runs in every case; an error of
        // the sink itself takes precedence over the base result.
        if (lineswritten < desc.height && skipline(desc.height - lineswritten) != 0) rc = -1;
        if (closeimage() != 0) rc = -1;
    }
    int base = ILfx::flush();
    return rc != 0 ? rc : base;
}
