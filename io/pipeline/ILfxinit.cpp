// The two-step initialisation of line operators, copies for a second time or copy group,
// and labels. The tree initialises each output twice per frame: first with the region
// IL_NOROI (operator steps: descriptions flow down from the sources), then with a region
// (region steps: requests flow up). Every operator passes both calls on to its input, so
// each one runs its operator step once and its region step once per pass.
#include "ILfx.h"

#include "ILlabel.h"
#include "ILtee.h"
#include "ILtree.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

int ILfx::init(float t, const ILroi* region, unsigned long p) {
    float tl = t; // the time handed to the input, which initLinks may change
    for (;;) {
        if (p == ~0UL) {
            // Repeat: the pass is done again from the start.
            p = pass;
            pass = fxpass = roipass = 0;
        } else if (p == 0) {
            p = pass + 1;
            if (p == 0) p = pass + 2;
        }
        pass = p;
        if (fxpass == p) break;

        desc.time = t;
        tl = t;
        link = initLinks(tl);
        if (!link) {
            if (!input) desc.dod = ILroi{0, 0, 65535, 65535};
        } else {
            // The operator behind a fan-out already initialised at another time in this
            // pass is needed twice: this consumer gets a copy of it.
            if (link->fxtype == IL_TEE || link->fxtype == IL_BRANCH) {
                ILtee* tt = link->fxtype == IL_TEE ? static_cast<ILtee*>(link) : link->tee;
                ILfx* u = tt ? tt->input : nullptr;
                if (u && u->pass == p && u->desc.time != tl && u->desc.timedep) {
                    if (ILfx* c = u->dup(1, 0, u->copyid)) {
                        disconnect_child();
                        connect(c);
                        p = ~0UL;
                        continue;
                    }
                }
            }
            if (link->fxpass != p) {
                if (link->init(tl, IL_NOROI, p) != 0) return -1;
                link->desc.roi = ILroi{0, 0, link->desc.width, link->desc.height};
            }
            desc = link->desc;
            if (!desc.bytes || !desc.width || !desc.height)
                std::fprintf(stderr, "internal error: null image node\n");
            desc.time = t;
            setpixelsizes();
            initvars();
        }
        desc.timedep = 1;
        if (initFX(t) != 0) return -1;
        validDOD(&desc.dod);
        setpixelsizes();
        initvars();
        fxpass = p;
        break;
    }

    if (roipass == p || region == IL_NOROI) return 0;
    roipass = p;
    ILroi r{0, 0, desc.width, desc.height};
    if (region) {
        r = *region;
        validROI(&r);
    }
    desc.roi = r;
    desc.setsizes();
    int rc = initROI(&r);
    if (rc == 0 && (!link || link->init(t, &r, p) == 0)) return 0;
    if (rc > 0 && (tee || islink)) return 0;
    // A failed region step may be tried again in the same pass.
    roipass = 0;
    return -1;
}

int ILfx::checkinit() {
    if (!tree) return 0;
    float t;
    unsigned long p;
    tree->state(t, p);
    return pass != p ? init(t, IL_NOROI, p) : 0;
}

// ---- copies -------------------------------------------------------------------------------

ILfx* ILfx::dup(int recurse, int force, void* id) {
    ILfx* n = this;
    for (;;) {
        if (!n->desc.timedep && !force) {
            ILfx* m = n->master;
            if (m->copyid == id) return m;
            for (unsigned i = 0; i < m->copies.count(); i++)
                if (m->copies[i]->copyid == id) return m->copies[i];
        }
        // A fan-out is passed over to the operator it serves, unless that operator already
        // belongs to the copy group: then the fan-out's copy is one more branch.
        if (n->fxtype == IL_TEE && n->input && n->input->copyid != id) {
            n = n->input;
            continue;
        }
        if (n->fxtype == IL_BRANCH && n->tee && n->tee->input && n->tee->input->copyid != id) {
            n = n->tee->input;
            continue;
        }
        break;
    }
    ILfx* c = n->instanciate();
    if (!c) return nullptr;
    ILfx* m = n->master;
    m->copies.append(c);
    c->master = m;
    c->copyid = id;
    if (c->issink) c->def("Passthrough", 1);
    c->copyprops(n);
    c->scope.dup(&n->scope);
    if (n->tree) {
        c->settree(n->tree);
        n->tree->nodes.prepend(c);
    }
    // A branch reads its tee's source already.
    if (recurse && c->fxtype != IL_BRANCH)
        if (ILfx* in = n->getlink(0))
            if (ILfx* ci = in->dup(1, force, id)) c->connect(ci);
    return c;
}

// ---- labels -------------------------------------------------------------------------------

void* ILfx::addlabel(const char* name) {
    if (tree) return tree->addlabel(this, name);
    return ILlabel::defgloballabel(this, name);
}

void ILfx::dellabel(void* label) {
    if (tree)
        tree->dellabel(label);
    else
        ILlabel::delgloballabel(label);
}

const char* ILfx::tmplabel() {
    if (tree) return tree->tmplabel(this);
    return ILlabel::tmpgloballabel(this);
}

namespace {

// n of a name ':' n with n a positive number; 0 for any other name.
long upstreamsteps(const char* name) {
    if (name[0] != ':' || !name[1]) return 0;
    for (const char* c = name + 1; *c; c++)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return 0;
    return std::strtol(name + 1, nullptr, 10);
}

} // namespace

ILfx* ILfx::getlabel(const char* name, int makecopy) {
    ILfx* l = nullptr;
    if (long n = upstreamsteps(name)) {
        l = getlink(0);
        for (long i = 1; i < n && l; i++) l = l->chainprev ? l->chainprev : l->getlink(0);
    } else {
        if (tree) l = tree->getlabel(name);
        if (!l) l = ILlabel::getgloballabel(name);
    }
    if (!l) return nullptr;
    ILfx* m = l->master;
    if (m->copyid == copyid) return m;
    if (!makecopy || l->copyid == copyid) return l;
    for (unsigned i = 0; i < m->copies.count(); i++)
        if (m->copies[i]->copyid == copyid) return m->copies[i];
    return l->dup(1, 0, copyid);
}

XLsymb* ILfx::resolvelabel(void* data, const char* label) {
    ILfx* self = static_cast<ILfx*>(data);
    ILfx* l = self->getlabel(label, 1);
    if (!l) return nullptr;
    // The first call enters the tree's current pass, after which the second answers 0.
    l->checkinit();
    return l->checkinit() == 0 ? &l->scope : nullptr;
}
