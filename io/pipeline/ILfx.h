// The line operator base. An operator delivers its output one scanline at a time when its
// consumer pulls it (readline, skipline). Before a frame is pulled every operator is
// initialised in two steps: the operator step carries the image description (ILdesc) down
// from the sources, the region step carries the requested region up from the outputs. Each
// operator is its own property list; property texts are plain numbers or XL expressions
// evaluated in the operator's own scope, where the image's size, time and a few more values
// are published as variables.
//
// An operator has one input and one output; a second consumer of an operator reads through
// a fan-out (ILtee and its ILbranch objects), which connect builds. Copies made by dup give
// one frame a second instance of an operator that it needs at two times.
#pragma once

#include "FLarray.h"
#include "ILdesc.h"
#include "ILproplist.h"
#include "XLsymb.h"

#include <cstdint>

class ILtee;
class ILtree;
class XLexpr;

// The region argument of init that asks for the operator step only.
#define IL_NOROI (reinterpret_cast<const ILroi*>(~uintptr_t(0)))

// Operator kind codes, as type() answers them.
enum {
    IL_FX = 0,
    IL_SETBYTES = 3,
    IL_CROP = 9,
    IL_FILEIN = 15,
    IL_FILEOUT = 16,
    IL_FIT = 17,
    IL_RESAMPLER = 35,
    IL_TEE = 45,
    IL_BRANCH = 46
};

// Error codes; their texts take the prefix "ZuiFx".
enum {
    IL_ENONE = 0,
    IL_ENOTCONNECTED = 1,
    IL_ECONNECT = 2,
    IL_ENOTINIT = 3,
    IL_ENOFILE = 4,
    IL_EINTERRUPTED = 5,
    IL_ENOFILTER = 6,
    IL_EUNKNOWNVAR = 7,
    IL_EBADEXPR = 8,
    IL_ESYSTEM = 50,
    IL_ERTL = 51
};

class ILfx : public ILproplist {
public:
    ILfx();
    // Splices the operator out of its chain, deletes its labels and its fan-out, and leaves
    // its tree's node list.
    virtual ~ILfx();
    ILfx(const ILfx&) = delete;
    ILfx& operator=(const ILfx&) = delete;

    // ---- what an operator provides ----
    // The next line of the region (its w pixels from x, lines in order from y): 0 or
    // failure. The base forwards to the input; without input a source succeeds with
    // nothing read, any other operator fails.
    virtual int readline(ILline* line);
    // Advances n lines without delivering them.
    virtual int skipline(int n);
    // End of frame: writes or releases what the frame left.
    virtual int flush();
    // Hook run by kill(ILfx*) just before the operator is deleted.
    virtual void kill() {}
    // A new, unconnected operator of the same class with default properties.
    virtual ILfx* instanciate();
    virtual ILfx* getlink(int n);
    // Operator step: the input's description is in desc; changes what the operator changes.
    virtual int initFX(float t);
    // Region step: the clipped request is in desc.roi; rewrites the passed rectangle into
    // the region needed from the input. 0: the base passes it on; positive: the operator
    // initialised its input itself; negative: failure.
    virtual int initROI(ILroi* roi);
    // The input to initialise in the operator step (0 for none); may change the time.
    virtual ILfx* initLinks(float& t);

    int type() const { return fxtype; }

    // ---- links ----
    int connect(ILfx* source);
    // Puts this operator between node and node's output.
    int insert(ILfx* node);
    // Splices this operator out, joining its input and output.
    int disconnect();
    int disconnect_from_child();
    int disconnect_child();
    // A new connector on this operator's output.
    ILfx* getconnection();
    void settree(ILtree* t);
    // Deletes the node after its input chain, running each operator's kill() hook first.
    static void kill(ILfx* node);

    // ---- initialisation and buffers ----
    int init(float t, const ILroi* region, unsigned long pass);
    int checkinit();
    int getbuffers(ILline* line, int extra);
    void freebuffers(ILline* line);
    void validROI(ILroi* r) const;
    void validDOD(ILroi* r) const;

    // ---- properties ----
    int eval(const char* name, float* out);
    int evalX(const char* name, float* out);
    int evalY(const char* name, float* out);
    int eval(const char* name, int* out);
    int evalX(const char* name, int* out);
    int evalY(const char* name, int* out);
    // The property's text compiled in the scope (the caller deletes it), or null.
    XLexpr* compile(const char* name);
    void getpixelsize(float& x, float& y);
    void initvars();
    int degraded();

    // ---- copies and labels ----
    ILfx* dup(int recurse, int force, void* copygroup);
    void* addlabel(const char* name);
    void dellabel(void* label);
    const char* tmplabel();
    ILfx* getlabel(const char* name, int makecopy);

    // ---- errors ----
    void seterror(int code);
    const char* strerror();
    void perror(const char* prefix);

    // ---- tables and checks ----
    static const float* chartofloat();
    static const float* shorttofloat();
    int checkmatte(const void* line, int count) const;

    ILfx* next; // the tree's node list
    ILfx* pred;

    ILfx* input;
    ILfx* link;      // what initLinks returned at the last initialisation
    ILfx* chainprev; // the chain end before a source or link node appended to a tree
    ILfx* output;
    ILtree* tree;
    int issource;
    int issink;
    int islink;
    int pkglevel;
    XLsymb scope;
    ILdesc desc;
    int nopixsize;
    ILtee* tee; // fan-out on this operator's output; for a branch, its own tee
    unsigned long pass;
    int fxtype;
    int errcode;
    FLparray<ILfx*> copies; // kept on the master
    ILfx* master;
    void* copyid;
    unsigned long fxpass, roipass;

private:
    static XLsymb* resolvelabel(void* data, const char* label);
    // Evaluates a property text: 0, or -1 when it does not compile.
    int evaltext(const char* text, float* out);
    int evalscaled(const char* name, const char* sizename, float* out);
    void setpixelsizes() { getpixelsize(m_xps, m_yps); }
    // Rounds half away from zero.
    static int rounded(float v) { return int(v < 0 ? v - 0.5f : v + 0.5f); }

    float m_xps, m_yps;
    // The published variables, looked up once. The holders are cached, not their first
    // floats: an expression may turn a variable into a vector and move its data.
    xvector* m_vars[11];
};
