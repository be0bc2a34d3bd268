// Property lists of line operators and operator trees: named texts in definition order,
// names compared without regard to case. A list may have a parent (an operator's list gets
// its tree's), which `get` searches when the list itself does not define the name.
#pragma once

#include <cstddef>

// One property; records come from a pool of fixed-size records.
struct ILprop {
    ILprop* next;
    ILprop* pred;
    char* name;  // own copy
    char* value; // own copy, may be null

    ILprop(const char* name, const char* value);
    ~ILprop();
    ILprop(const ILprop&) = delete;
    ILprop& operator=(const ILprop&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
};

class ILproplist {
public:
    ILproplist();
    ~ILproplist();
    ILproplist(const ILproplist&) = delete;
    ILproplist& operator=(const ILproplist&) = delete;

    // Replaces the value of a property of this list, else appends a new one; always 0.
    int def(const char* name, const char* value);
    int def(const char* name, int value);
    int def(const char* name, float value);
    // Replaces the value of a property of this list only: 0, or -1 with a warning when the
    // list has no such property.
    int set(const char* name, const char* value);
    int set(const char* name, int value);
    int set(const char* name, float value);
    // The value of the first property of that name here, else in the parents; null when
    // none. A property defined without a value answers null without asking the parents.
    const char* get(const char* name) const;
    // Takes over the other list's parent and defines each of its properties in order.
    void copyprops(const ILproplist* other);
    void setparentcontext(ILproplist* p) { parent = p; }

    // The first property of this list, for walking it in order.
    ILprop* first() const { return m_head; }

    ILproplist* parent;

private:
    ILprop* find(const char* name) const;

    ILprop* m_head;
    ILprop* m_tail;
};
