// The line operator base: construction and deletion, links, buffers, properties and their
// evaluation, errors and the shared conversion tables. Initialisation, copies and labels
// are in ILfxinit.cpp.
#include "ILfx.h"

#include "FLsystem.h"
#include "ILbranch.h"
#include "ILconnector.h"
#include "ILlabel.h"
#include "ILtee.h"
#include "ILtree.h"
#include "XLexpr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

const char* const kVarNames[11] = {"w",     "h",    "t",   "frame", "cx",    "cy",
                                   "bytes", "space", "xps", "yps",   "aspect"};

const char* errortext(int code) {
    static const char* const texts[] = {"no error",         "fx node is not connected",
                                        "connection failed", "fx node not initialized",
                                        "no file",           "interrupted",
                                        "filter not found",  "unknown variable",
                                        "invalid expression"};
    if (code >= 0 && code < int(sizeof texts / sizeof *texts)) return texts[code];
    return "unknown error";
}

// Only digits and '.', with at most a leading '-': read directly as a decimal number.
bool plainnumber(const char* s) {
    if (*s == '-') s++;
    for (; *s; s++)
        if ((*s < '0' || *s > '9') && *s != '.') return false;
    return true;
}

void corrupted() {
    std::fprintf(stderr, "internal error: corrupted fx chain\n");
}

// Deletes a branch that has lost its consumer, and its tee when no branch is left.
void dropbranch(ILfx* in) {
    if (in->type() != IL_BRANCH) return;
    ILtee* t = in->tee;
    delete in;
    if (t && t->nbranch == 0) delete t;
}

} // namespace

ILfx::ILfx()
    : next(nullptr), pred(nullptr), input(nullptr), link(nullptr), chainprev(nullptr),
      output(nullptr), tree(nullptr), issource(0), issink(0), islink(0), pkglevel(1), desc(),
      nopixsize(0), tee(nullptr), pass(0), fxtype(IL_FX), errcode(0), master(this),
      copyid(nullptr), fxpass(0), roipass(0), m_xps(1.0f), m_yps(1.0f), m_vars() {
    desc.aspect = 1.0f;
    scope.resolver = resolvelabel;
    scope.resolver_data = this;
    scope.setptr("__scope", &scope);
}

ILfx::~ILfx() {
    // The tree falls back to what preceded this operator in its chain.
    if (tree) tree->forget(this);
    // The fan-out goes first, so that S feeds its first consumer directly again; a
    // branch's tee is the one it reads from and is not its own.
    if (tee && fxtype != IL_BRANCH) delete tee;
    disconnect();
    if (tree) tree->delfxlabels(this);
    ILlabel::delglobalfxlabels(this);
    // Copies outlive their master and the master outlives its copies: neither keeps a
    // pointer to the other once it is gone.
    if (master != this) {
        for (unsigned i = 0; i < master->copies.count(); i++)
            if (master->copies[i] == this) {
                master->copies.remove(i);
                break;
            }
    } else {
        for (unsigned i = 0; i < copies.count(); i++) copies[i]->master = copies[i];
    }
    copies.clear();
    if (tree) tree->nodes.remove(this);
}

// ---- defaults -----------------------------------------------------------------------------

int ILfx::readline(ILline* line) {
    if (input) return input->readline(line);
    return issource ? 0 : -1;
}

int ILfx::skipline(int n) {
    return input ? input->skipline(n) : 0;
}

int ILfx::flush() {
    return input ? input->flush() : 0;
}

ILfx* ILfx::instanciate() {
    std::fprintf(stderr, "internal error: node %d doesn't have an instanciation method\n",
                 type());
    return nullptr;
}

ILfx* ILfx::getlink(int n) {
    return n == 0 ? input : nullptr;
}

int ILfx::initFX(float) {
    return 0;
}

int ILfx::initROI(ILroi*) {
    return 0;
}

ILfx* ILfx::initLinks(float&) {
    return input;
}

// ---- links --------------------------------------------------------------------------------

int ILfx::connect(ILfx* source) {
    if (input == source) return 0;
    disconnect_from_child();
    if (!source) return 0;
    if (source->output) {
        // A second consumer reads through the source's fan-out. A branch's tee is the one
        // it belongs to, so a second consumer of a branch becomes one more branch of it.
        if (!source->tee) new ILtee(source);
        source = source->tee->addbranch();
    }
    input = source;
    source->output = this;
    return 0;
}

int ILfx::insert(ILfx* node) {
    if (!node || !node->output || node == this) return -1;
    // Leaving the old place joins this operator's input and output, so nothing keeps a
    // link to it there.
    disconnect();
    ILfx* out = node->output;
    input = node;
    output = out;
    out->input = this;
    node->output = this;
    // A fan-out stays on the output it serves.
    if (node->tee == out) {
        tee = node->tee;
        node->tee = nullptr;
    }
    return 0;
}

int ILfx::disconnect() {
    // Without an output this is a detachment from the input, which also drops a branch
    // left without its consumer.
    if (!output) return disconnect_from_child();
    if (input) {
        if (input->output != this) corrupted();
        input->output = output;
    }
    if (output->input != this) corrupted();
    output->input = input;
    // A fan-out on this operator's output now serves the input.
    if (tee && tee == output && fxtype != IL_BRANCH) {
        if (input) input->tee = tee;
        tee = nullptr;
    }
    input = output = nullptr;
    return 0;
}

int ILfx::disconnect_from_child() {
    ILfx* in = input;
    if (!in) return 0;
    input = nullptr;
    if (in->output != this)
        corrupted();
    else
        in->output = nullptr;
    if (!output) dropbranch(in);
    return 0;
}

int ILfx::disconnect_child() {
    ILfx* in = input;
    if (!in) return 0;
    input = nullptr;
    if (in->output != this) {
        corrupted();
        return -1;
    }
    in->output = nullptr;
    dropbranch(in);
    return 0;
}

ILfx* ILfx::getconnection() {
    return new ILconnector(this);
}

void ILfx::settree(ILtree* t) {
    tree = t;
    if (!t) return;
    parent = t;
    scope.setparent(&t->scope);
}

void ILfx::kill(ILfx* node) {
    if (!node) return;
    ILfx* in = node->input;
    // A fan-out belongs to its source, whose deletion deletes it.
    if (in && node->fxtype == IL_TEE && in->tee == node) {
        kill(in);
        return;
    }
    kill(in);
    node->kill();
    delete node;
}

// ---- buffers and regions ------------------------------------------------------------------

int ILfx::getbuffers(ILline* line, int extra) {
    size_t pixels = size_t(desc.roi.w > 0 ? desc.roi.w : 0) + size_t(extra > 0 ? extra : 0);
    line->color = desc.channels ? std::malloc(pixels * size_t(desc.bytes) * 4 + 1) : nullptr;
    line->z = desc.zbuffer ? static_cast<float*>(std::malloc(pixels * 4 + 1)) : nullptr;
    line->aux = desc.auxcount
                    ? std::malloc(pixels * size_t(desc.auxcount) * size_t(desc.auxbytes) + 1)
                    : nullptr;
    return 0;
}

void ILfx::freebuffers(ILline* line) {
    std::free(line->color);
    std::free(line->z);
    std::free(line->aux);
    line->color = nullptr;
    line->z = nullptr;
    line->aux = nullptr;
}

namespace {

// One axis of validROI: start and size against the image size.
void clipstart(int& start, int& size, int image) {
    if (start < 0) {
        size += start;
        start = 0;
    }
    if (start >= image) {
        start = image - 1;
        size = 0;
    }
    if (start + size > image) size = image - start;
    if (size < 0) size = 0;
}

// One axis of validDOD.
void clipdod(int& start, int& size, int image) {
    if (size < 0) size = image;
    if (start < 0) {
        size += start;
        start = 0;
    }
    if (start >= image) {
        start = 0;
        size = 0;
    }
    if (start + size > image) size = image - start;
    if (size < 0) size = 0;
}

} // namespace

void ILfx::validROI(ILroi* r) const {
    clipstart(r->x, r->w, desc.width);
    clipstart(r->y, r->h, desc.height);
}

void ILfx::validDOD(ILroi* r) const {
    clipdod(r->x, r->w, desc.width);
    clipdod(r->y, r->h, desc.height);
}

// ---- properties ---------------------------------------------------------------------------

int ILfx::evaltext(const char* text, float* out) {
    if (!*text || plainnumber(text)) {
        if (out) *out = float(std::atof(text));
        return 0;
    }
    XLexpr e;
    if (e.compile(text, &scope, 0, 0) != 0) return -1;
    if (out) *out = e.eval();
    return 0;
}

int ILfx::eval(const char* name, float* out) {
    const char* text = get(name);
    if (!text) {
        seterror(IL_EUNKNOWNVAR);
        if (out) *out = 0.0f;
        return -1;
    }
    initvars();
    if (evaltext(text, out) != 0) {
        seterror(IL_EBADEXPR);
        if (out) *out = 0.0f;
        return -1;
    }
    return 0;
}

int ILfx::evalscaled(const char* name, const char* sizename, float* out) {
    int rc = eval(name, out);
    // A failed evaluation already gave 0 and its own error code.
    if (rc != 0 || !out || nopixsize) return rc;
    float size;
    if (eval(sizename, &size) != 0) size = 1.0f;
    *out *= size;
    return rc;
}

int ILfx::evalX(const char* name, float* out) {
    return evalscaled(name, "XPixelSize", out);
}

int ILfx::evalY(const char* name, float* out) {
    return evalscaled(name, "YPixelSize", out);
}

int ILfx::eval(const char* name, int* out) {
    float v;
    int rc = eval(name, &v);
    if (out) *out = rounded(v);
    return rc;
}

int ILfx::evalX(const char* name, int* out) {
    float v;
    int rc = evalX(name, &v);
    if (out) *out = rounded(v);
    return rc;
}

int ILfx::evalY(const char* name, int* out) {
    float v;
    int rc = evalY(name, &v);
    if (out) *out = rounded(v);
    return rc;
}

XLexpr* ILfx::compile(const char* name) {
    initvars();
    const char* text = get(name);
    if (!text) {
        seterror(IL_EUNKNOWNVAR);
        return nullptr;
    }
    XLexpr* e = new XLexpr;
    if (e->compile(text, &scope, 0, 0) != 0) {
        seterror(IL_EBADEXPR);
        delete e;
        return nullptr;
    }
    return e;
}

void ILfx::getpixelsize(float& x, float& y) {
    x = y = 1.0f;
    if (nopixsize) return;
    float* sizes[2] = {&x, &y};
    const char* names[2] = {"XPixelSize", "YPixelSize"};
    for (int i = 0; i < 2; i++) {
        const char* text = get(names[i]);
        float v;
        // A size that is not positive would divide the published width by zero.
        if (text && evaltext(text, &v) == 0 && v > 0.0f) *sizes[i] = v;
    }
}

void ILfx::initvars() {
    std::lock_guard<std::recursive_mutex> hold(XLsymb::lock());
    if (!m_vars[0])
        for (int i = 0; i < 11; i++) m_vars[i] = &scope.sptr(kVarNames[i], 1)->values;
    float xps = nopixsize ? 1.0f : m_xps, yps = nopixsize ? 1.0f : m_yps;
    float w = float(desc.width) / xps, h = float(desc.height) / yps;
    const float values[11] = {w,   h,   desc.time, desc.time,   w * 0.5f, h * 0.5f, float(desc.bytes),
                              float(desc.space), xps, yps, desc.aspect};
    for (int i = 0; i < 11; i++) {
        xvector* v = m_vars[i];
        if (v->count() < 1 && v->setcount(1) != 0) continue;
        (*v)[0] = values[i];
    }
}

int ILfx::degraded() {
    if (!get("Degrade")) return 0;
    int v;
    return eval("Degrade", &v) == 0 && v != 0 ? 1 : 0;
}

// ---- errors -------------------------------------------------------------------------------

void ILfx::seterror(int code) {
    errcode = code;
    if (code == 0) return;
    if (code == IL_ESYSTEM)
        FLsystem::setsyserror();
    else if (code == IL_ERTL)
        FLsystem::setrtlerror();
    else
        FLsystem::seterror(code, "ZuiFx", errortext(code));
}

const char* ILfx::strerror() {
    if (errcode == IL_ESYSTEM || errcode == IL_ERTL) return FLsystem::strerror();
    return FLsystem::fmterror(errcode, "ZuiFx", errortext(errcode));
}

void ILfx::perror(const char* prefix) {
    std::fprintf(stderr, "%s%s%s\n", prefix ? prefix : "", prefix ? ": " : "", strerror());
}

// ---- tables and checks --------------------------------------------------------------------

const float* ILfx::chartofloat() {
    // A function-local static is built once even when two threads ask first.
    static const float* table = [] {
        float* t = new float[256];
        for (int i = 0; i < 256; i++) t[i] = float(i) / 255.0f;
        return t;
    }();
    return table;
}

const float* ILfx::shorttofloat() {
    static const float* table = [] {
        float* t = new float[65536];
        for (int i = 0; i < 65536; i++) t[i] = float(i) / 65535.0f;
        return t;
    }();
    return table;
}

namespace {

template <class T> int matte(const T* p, int count, T full) {
    bool zero = false, whole = false;
    for (int i = 0; i < count; i++) {
        T a = p[4 * i];
        if (a == T(0))
            zero = true;
        else if (a == full)
            whole = true;
        else
            return -1;
        if (zero && whole) return -1;
    }
    return whole ? 1 : 0;
}

} // namespace

int ILfx::checkmatte(const void* line, int count) const {
    if (count <= 0) count = desc.roi.w;
    if (count <= 1) return 0;
    switch (desc.bytes) {
    case 1:
        return matte(static_cast<const uint8_t*>(line), count, uint8_t(255));
    case 2:
        return matte(static_cast<const uint16_t*>(line), count, uint16_t(65535));
    case 4:
        return matte(static_cast<const float*>(line), count, 1.0f);
    default:
        return -1;
    }
}
