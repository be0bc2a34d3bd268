// Labels and the global label list.
#include "ILlabel.h"

#include "FLlinks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the global labels in one list linked through their own next and pred, so a label must
// leave the list before it is deleted.
FLlinks<ILlabel>& globals() {
    // Built on first use and never deleted, so it stays usable while static objects are destroyed.
    static FLlinks<ILlabel>* list = new FLlinks<ILlabel>(&ILlabel::next, &ILlabel::pred);
    return *list;
}

} // namespace

ILlabel::ILlabel(ILfx* f, const char* t)
    : next(nullptr), pred(nullptr), fx(f), text(strdup(t ? t : "")) {}

ILlabel::~ILlabel() {
    std::free(text);
}

int ILlabel::nexttmp() {
    static int counter = 0;
    return ++counter;
}

ILlabel* ILlabel::defgloballabel(ILfx* fx, const char* text) {
    ILlabel* l = new ILlabel(fx, text);
    globals().append(l);
    return l;
}

const char* ILlabel::tmpgloballabel(ILfx* fx) {
    char text[32];
    std::snprintf(text, sizeof text, "$%d", nexttmp());
    // The text belongs to the label and is valid only as long as the label exists.
    return defgloballabel(fx, text)->text;
}

ILfx* ILlabel::getgloballabel(const char* text) {
    for (ILlabel* l = globals().head; l; l = l->next)
        if (std::strcmp(l->text, text) == 0) return l->fx;
    return nullptr;
}

void ILlabel::delgloballabel(void* label) {
    // Only addresses are compared, so a pointer that is not in the list is never followed.
    for (ILlabel* l = globals().head; l; l = l->next)
        if (l == label) {
            globals().remove(l);
            delete l;
            return;
        }
}

void ILlabel::delglobalfxlabels(ILfx* fx) {
    for (ILlabel* l = globals().head; l;) {
        ILlabel* next = l->next;
        if (l->fx == fx) {
            globals().remove(l);
            delete l;
        }
        l = next;
    }
}
