// Property lists: a doubly linked list of pooled records.
#include "ILproplist.h"

#include "FLmem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// The pool lives as long as the process: operators may outlive static objects.
FLmem* propPool() {
    // Stores named texts in a linked list whose records come from one shared pool. The number
    // forms of def and set turn the value into text and go through the text forms, so each value
    // is held as a string. Lookups by get climb the parent chain, while def and set change this
    // list alone. A list owns its records and each record its two strings; the parent is only
    // pointed to.
    static FLmem* pool = new FLmem(sizeof(ILprop), 64);
    return pool;
}

char* copy(const char* s) {
    return s ? strdup(s) : nullptr;
}

} // namespace

ILprop::ILprop(const char* n, const char* v)
    : next(nullptr), pred(nullptr), name(copy(n)), value(copy(v)) {}

ILprop::~ILprop() {
    std::free(name);
    std::free(value);
}

void* ILprop::operator new(size_t size) {
    void* p = propPool()->alloc(size);
    if (!p) throw std::bad_alloc();
    return p;
}

void ILprop::operator delete(void* p, size_t size) {
    propPool()->free(p, size);
}

ILproplist::ILproplist() : parent(nullptr), m_head(nullptr), m_tail(nullptr) {}

ILproplist::~ILproplist() {
    while (m_head) {
        // Read before the delete, which frees the record holding it.
        ILprop* next = m_head->next;
        delete m_head;
        m_head = next;
    }
}

ILprop* ILproplist::find(const char* name) const {
    for (ILprop* p = m_head; p; p = p->next)
        if (strcasecmp(p->name, name) == 0) return p;
    return nullptr;
}

int ILproplist::def(const char* name, const char* value) {
    if (ILprop* p = find(name)) {
        // Copied before the old text is freed, since the argument may be that very text.
        char* v = copy(value);
        std::free(p->value);
        p->value = v;
        return 0;
    }
    ILprop* p = new ILprop(name, value);
    p->pred = m_tail;
    if (m_tail)
        m_tail->next = p;
    else
        m_head = p;
    m_tail = p;
    return 0;
}

int ILproplist::def(const char* name, int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return def(name, text);
}

int ILproplist::def(const char* name, float value) {
    char text[32];
    // Six significant digits: 0.1 becomes "0.1" and 1234567 becomes "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", double(value));
    return def(name, text);
}

int ILproplist::set(const char* name, const char* value) {
    ILprop* p = find(name);
    if (!p) {
        std::fprintf(stderr, "internal warning: setting an unknown property (%s)\n", name);
        return -1;
    }
    char* v = copy(value);
    std::free(p->value);
    p->value = v;
    return 0;
}

int ILproplist::set(const char* name, int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return set(name, text);
}

int ILproplist::set(const char* name, float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return set(name, text);
}

const char* ILproplist::get(const char* name) const {
    for (const ILproplist* l = this; l; l = l->parent)
        if (ILprop* p = l->find(name)) return p->value;
    return nullptr;
}

// The parent is shared, not copied. Names already in this list keep their place and take the other
// list's value.
void ILproplist::copyprops(const ILproplist* other) {
    parent = other->parent;
    for (ILprop* p = other->m_head; p; p = p->next) def(p->name, p->value);
}
