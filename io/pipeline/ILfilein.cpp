// The file source: an own reader, or a connector on the reader of the tree's first source of
// the same file, or on the tree's sink that writes it; optionally a preview resampler.
#include "ILfilein.h"

#include "FLframe.h"
#include "ILimage.h"
#include "ILimgin.h"
#include "ILresampler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

ILfilein::ILfilein()
    : reader(nullptr), preview(nullptr), source(nullptr), current(nullptr), external(0),
      label(nullptr), frame(0), m_fields(nullptr) {
    fxtype = IL_FILEIN;
    issource = 1;
    desc.fields = nullptr;
    def("FileName", "unnamed");
    def("FrameNumber", static_cast<const char*>(nullptr));
    def("Extension", static_cast<const char*>(nullptr));
}

ILfilein::ILfilein(ILimage* stream) : ILfilein() {
    reader = new ILimgin(stream);
    external = 1;
}

ILfilein::~ILfilein() {
    droplabel();
    delete source;
    delete preview;
    delete reader;
    delete m_fields;
}

void ILfilein::droplabel() {
    if (label) dellabel(label);
    label = nullptr;
}

// The label leads to an operator with a reader of its own, because initFX adds a label only after
// opening the file itself; a source that shares adds none. Finding no label, or its own, gives 0
// and the caller opens the file.
int ILfilein::share(const char* name, float t, bool& prepared) {
    ILfx* l = getlabel(name, 1);
    ILfx* r = nullptr;
    prepared = false;
    if (l && l != this) {
        if (l->issource) {
            // Another source of this file: it opens the file, this one reads its reader.
            if (l->init(l->pass == pass ? l->desc.time : t, IL_NOROI, pass) != 0) return -1;
            if (l->fxtype == IL_FILEIN) r = static_cast<ILfilein*>(l)->reader;
            prepared = true;
        } else {
            // The sink writing this file: its lines are read, not the file's old content.
            r = l;
        }
    }
    if (!r || r == this) return 0;
    // The shared reader's count goes up before this source gives up its own reader. A sink is not
    // an ILimgin, so the cast is made only when prepared is set.
    if (prepared) static_cast<ILimgin*>(r)->refcount++;
    if (reader && --reader->refcount < 1) delete reader;
    reader = nullptr;
    source = r->getconnection();
    if (source->init(r->pass == pass ? r->desc.time : t, IL_NOROI, pass) != 0) {
        delete source;
        source = nullptr;
        return -1;
    }
    desc = source->desc;
    // The operator being read may have been initialised for another time in this pass, so this
    // source's own time is put back.
    desc.time = t;
    current = source;
    return 1;
}

int ILfilein::setpreview(float t) {
    float s = 1;
    // A missing scale, one that fails to evaluate and one of exactly 1 all drop the resampler.
    // Otherwise a scale of 0.5 turns a width of 1920 into an XSize of 960.
    if (!get("PreviewScale") || eval("PreviewScale", &s) != 0 || s == 1.0f) {
        current = source;
        delete preview;
        preview = nullptr;
        return 0;
    }
    if (!preview) {
        preview = new ILresampler;
        preview->settree(tree);
    }
    // The connector is a new object each frame, so a resampler kept from the last frame has to be
    // connected again.
    preview->disconnect_from_child();
    preview->connect(source);
    preview->set("XSize", float(source->desc.width) * s);
    preview->set("YSize", float(source->desc.height) * s);
    const char* filter = get("PreviewFilter");
    preview->set("XFilter", filter ? filter : "auto");
    preview->set("YFilter", filter ? filter : "auto");
    preview->nopixsize = 1;
    current = preview;
    return preview->init(t, IL_NOROI, pass);
}

int ILfilein::initFX(float t) {
    current = nullptr;
    droplabel();
    if (source) {
        // The preview lets go of the connector before it is deleted; otherwise its input would
        // point at freed memory.
        if (preview) preview->disconnect_from_child();
        delete source;
        source = nullptr;
    }
    delete m_fields;
    m_fields = nullptr;
    // desc.fields may still point at the copy just deleted, so it is cleared in case a return
    // below leaves the description unfinished.
    desc.fields = nullptr;
    const char* pattern = get("FileName");
    const char* fn = get("FrameNumber");
    frame = fn ? float(std::atof(fn)) : t;
    desc.time = t;
    if (!pattern) return -1;
    // The pattern is tested, not the expanded name, so a name with such a character counts as time
    // dependent even when "FrameNumber" is fixed.
    const int timedep = std::strpbrk(pattern, "@#%|:") ? 1 : 0;

    if (external) {
        // The handed-in stream is read directly, once.
        if (!reader) return -1;
        current = reader;
        if (reader->init(t, IL_NOROI, pass) != 0) return -1;
    } else {
        char* name = FLreplaceframe(pattern, frame);
        bool prepared = false;
        int rc = share(name, t, prepared);
        if (rc == 0) {
            if (!reader) reader = new ILimgin;
            source = reader->getconnection();
            reader->set("FileName", name);
            reader->set("Extension", get("Extension"));
            char number[32];
            std::snprintf(number, sizeof number, "%.9g", double(frame));
            reader->set("FrameNumber", number);
            // The label is added only once the reader has started, so no other source finds this
            // one through a file that failed to open.
            if (source->init(t, IL_NOROI, pass) != 0) rc = -1;
            else label = addlabel(name);
            prepared = true;
        }
        std::free(name);
        if (rc < 0) return -1;
        // Lines taken from a sink leave prepared false and are passed on at full size, without the
        // preview.
        if (prepared) {
            if (setpreview(t) != 0) return -1;
        } else {
            current = source;
            delete preview;
            preview = nullptr;
        }
    }
    desc = current->desc;
    desc.timedep = timedep;
    // The fields belong to the source operator, so downstream gets a copy that lives until the
    // next initFX or the destructor.
    if (desc.fields) desc.fields = m_fields = desc.fields->dup();
    return 0;
}

int ILfilein::initROI(ILroi* r) {
    if (!current) return -1;
    return current->init(desc.time, r, pass);
}

int ILfilein::readline(ILline* line) {
    return current ? current->readline(line) : -1;
}

int ILfilein::skipline(int n) {
    return current ? current->skipline(n) : -1;
}

int ILfilein::flush() {
    droplabel();
    int rc = 0;
    if (reader) {
        rc = reader->flush();
        // For a handed-in stream current is the reader itself; clearing it avoids a second flush
        // through a deleted object. With the reader gone, a further initFX fails.
        if (current == reader) current = nullptr;
        delete reader;
        reader = nullptr;
    }
    int last = current ? current->flush() : 0;
    return rc != 0 ? rc : last;
}
