// The image reader: lines go from the stream straight into the caller's buffers.
#include "ILimgin.h"

#include "FLfile.h"
#include "FLframe.h"
#include "ILimage.h"

#include <cstdlib>
#include <cstring>

namespace {

// Delivers one image stream line by line. initFX opens the file, or uses the stream handed in,
// fills desc from its header and resets the line counters. initROI narrows the columns and only
// notes how many lines to skip; the first readline performs that skip. linesread counts read and
// skipped lines alike, which tells flush how much of the image is left. Once a read has failed the
// stream is gone, and later reads return 0 and write nothing.
bool standardinput(const char* name) {
    // A name that merely begins with a dash counts too.
    return name && (name[0] == '-' || std::strcmp(name, "stdin") == 0);
}

const uint32_t IL_NAM = 0x4E414D01, IL_VRS = 0x56525304, IL_REV = 0x52455604;

} // namespace

ILimgin::ILimgin() : refcount(1), image(nullptr), external(0), linesread(0), skiplines(0), frame(0) {
    issource = 1;
    desc.fields = nullptr;
    def("FileName", "unnamed");
    def("FrameNumber", static_cast<const char*>(nullptr));
    def("Extension", static_cast<const char*>(nullptr));
}

ILimgin::ILimgin(ILimage* stream) : ILimgin() {
    image = stream;
    if (image) image->setscope(&scope);
    external = 1;
}

ILimgin::~ILimgin() {
    // A stream handed in at construction is owned as well.
    delete image;
    freefields();
}

void ILimgin::freefields() {
    delete desc.fields;
    desc.fields = nullptr;
}

int ILimgin::failed() {
    if (image) {
        const char* name = image->filename();
        if (!standardinput(name)) image->perror(name);
        delete image;
        image = nullptr;
    }
    return -1;
}

int ILimgin::initFX(float t) {
    const char* pattern = get("FileName");
    freefields();
    const char* fn = get("FrameNumber");
    frame = fn ? float(std::atof(fn)) : t;
    desc.time = t;
    if (!pattern) return -1;
    // The name has to be freed on both exits below.
    char* name = FLreplaceframe(pattern, frame);

    int rc = 0;
    if (!external) {
        delete image;
        FLfile::setext(get("Extension"));
        image = new ILimage;
        image->setscope(&scope);
        rc = image->open(name, "r");
        FLfile::setext(nullptr);
    }
    unsigned flags = 0;
    int dod[4] = {0, 0, 0, 0};
    double aspect = 1;
    if (!image || rc != 0 || image->get(ILimage::K_SIZE, &desc.width, &desc.height) != 0 ||
        image->get(ILimage::K_BYTES, &desc.bytes) != 0 ||
        image->get(ILimage::K_CHANNELS, &flags) != 0 ||
        image->get(ILimage::K_AUX, &desc.auxcount, &desc.auxbytes) != 0 ||
        image->get(ILimage::K_DOD, dod) != 0 || image->get(ILimage::K_PIXASPECT, &aspect) != 0) {
        if (image && !standardinput(name)) image->perror(name);
        delete image;
        image = nullptr;
        std::free(name);
        return -1;
    }
    desc.dod = ILroi{dod[0], dod[1], dod[2], dod[3]};
    desc.aspect = float(aspect);
    // Colour gives 14, a single channel 4 and no colour 0; alpha adds 1, so colour with alpha is
    // 15.
    desc.channels = (flags & ILimage::C_NOCOLOR) ? 0 : (flags & ILimage::C_COLOR) ? 14 : 4;
    if (flags & ILimage::C_ALPHA) desc.channels |= 1;
    desc.zbuffer = (flags & ILimage::C_DEPTH) ? 1 : 0;
    uint32_t size;
    void* data;
    if (image->getfields()->get(IL_SPC, &size, &data) == 0 && size == 4)
        std::memcpy(&desc.space, data, 4);
    int major = 0, minor = 0;
    image->get(ILimage::K_VERSION, &major, &minor);
    // The additions below go into a copy that this reader owns until freefields.
    desc.fields = image->getfields()->dup();
    if (desc.fields->get(IL_NAM, &size, &data) != 0)
        desc.fields->set(IL_NAM, uint32_t(std::strlen(name) + 1), name);
    desc.fields->set(IL_VRS, 4, &major);
    desc.fields->set(IL_REV, 4, &minor);
    std::free(name);
    linesread = 0;
    skiplines = 0;
    return 0;
}

int ILimgin::initROI(ILroi* r) {
    // The last column is inclusive: x 10 and w 5 give 10 to 14.
    if (image) image->set(ILimage::K_WINDOW, r->x, r->x + r->w - 1);
    skiplines = r->y;
    return 0;
}

int ILimgin::readline(ILline* line) {
    if (!image) return 0;
    if (skiplines) {
        int n = skiplines;
        // Cleared first, so that the skip happens once per region.
        skiplines = 0;
        if (skipline(n) != 0) return -1;
        if (!image) return 0;
    }
    if (image->getline(line->color, line->z, line->aux) != 0) return failed();
    linesread++;
    return 0;
}

int ILimgin::skipline(int n) {
    if (image && image->skipline(n) != 0) return failed();
    linesread += n;
    return 0;
}

int ILimgin::flush() {
    if (image && standardinput(image->filename()) && linesread < desc.height) {
        // With height 100 and 40 lines counted, 59 are skipped and the last is fetched below.
        skipline(desc.height - linesread - 1);
        // The skip may have failed and closed the stream.
        if (image) {
            const void *c, *z, *a;
            if (image->bgnline(&c, &z, &a) == 0) image->endline();
        }
    }
    delete image;
    image = nullptr;
    return ILfx::flush();
}
