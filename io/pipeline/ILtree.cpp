// Operator trees: construction, destruction and labels.
#include "ILtree.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

ILtree::ILtree()
    : nodes(&ILfx::next, &ILfx::pred), chainend(nullptr), passcount(0), time(1.0f),
      labels(&ILlabel::next, &ILlabel::pred), lsymb(nullptr), level(0), maxthreads(0) {
    def("OptimizerLevel", "2");
}

ILtree::~ILtree() {
    while (ILlabel* l = labels.head) {
        labels.remove(l);
        delete l;
    }
    // An operator's deletion takes it off the list, and may delete others of the list
    // (the branches of its fan-out), so the head is read anew each time.
    while (ILfx* fx = nodes.head) {
        nodes.remove(fx);
        fx->tree = nullptr;
        delete fx;
    }
}

ILlabel* ILtree::addlabel(ILfx* fx, const char* text) {
    ILlabel* l = new ILlabel(fx, text);
    labels.append(l);
    return l;
}

ILfx* ILtree::getlabel(const char* text) const {
    if (strcasecmp(text, "__input__") == 0) return nodes.head;
    for (ILlabel* l = labels.head; l; l = l->next)
        if (std::strcmp(l->text, text) == 0) return l->fx;
    return nullptr;
}

void ILtree::dellabel(void* label) {
    for (ILlabel* l = labels.head; l; l = l->next)
        if (l == label) {
            labels.remove(l);
            delete l;
            return;
        }
}

void ILtree::delfxlabels(ILfx* fx) {
    for (ILlabel* l = labels.head; l;) {
        ILlabel* next = l->next;
        if (l->fx == fx) {
            labels.remove(l);
            delete l;
        }
        l = next;
    }
}

const char* ILtree::tmplabel(ILfx* fx) {
    char text[32];
    std::snprintf(text, sizeof text, "$%d", ILlabel::nexttmp());
    return addlabel(fx, text)->text;
}
