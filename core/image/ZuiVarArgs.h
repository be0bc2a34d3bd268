// The script functions whose declaration ends in "....": the script passes the count of the
// arguments it gives, then each of them, the images first, then the texts. Such a function
// reads the arguments its table names (the node's getArguments(), ZuiPlugTable.h) and hands
// what follows to its own groups (tracks, keying operators, vertices):
//
//     ZUI_VARARGS_CREATOR_DECL(Tracker);                 // in the operator's header
//     static ZuiIPlug* makeTracker(ZuiVarArgs& args) {   // in its source
//         ZuiTracker* t = ZuiVarArgs::made<ZuiTracker>();
//         args.connectImages(t, 1);
//         args.setArguments(t);
//         ... args.text() for each further text, while args.left() ...
//         return t->getOut();
//     }
//     ZUI_VARARGS_CREATOR(Tracker, makeTracker)
//
// No argument beyond the count is ever read: a script that gives fewer leaves the rest of
// the node's plugs as its constructor made them.
#pragma once

#include "ZuiFx.h"

#include <cstdarg>
#include <initializer_list>

class ZuiVarArgs {
public:
    // `list` is started on the count by the script function, which also ends it.
    ZuiVarArgs(int count, va_list& list) : m_left(count > 0 ? count : 0), m_list(list) {}

    // The arguments not read yet.
    int left() const { return m_left; }
    // The next argument as an image, or as a text; null when none is left.
    ZuiPlug* image() { return m_left > 0 ? (m_left--, va_arg(m_list, ZuiPlug*)) : nullptr; }
    const char* text() { return m_left > 0 ? (m_left--, va_arg(m_list, const char*)) : nullptr; }

    // A new node of class T under the current root.
    template <class T> static T* made() {
        T* n = new T;
        n->setParent(ZuiNode::getRoot());
        return n;
    }
    // The next n arguments (as far as they go) connected to the node's public image inputs in
    // order; a null image leaves its input unconnected.
    void connectImages(ZuiFx* node, int n) {
        for (int i = 0; i < n && m_left > 0; i++) {
            ZuiPlug* image = this->image();
            ZuiIPlug* in = node->getInput(i);
            if (image && in) in->connect(image);
        }
    }
    // The node's arguments (getArguments(), in order) set from the next texts as far as they
    // go, as ZuiFx::setFromTexts sets them (a null text is 0 or the empty text, or with
    // NullKeepsDefault leaves the plug as it is); answers how many texts were read.
    int setArguments(ZuiFx* node, ZuiFx::NullText nulls = ZuiFx::NullIsZero) {
        int read = 0;
        for (ZuiPlug* p : node->getArguments()) {
            if (m_left == 0) break;
            const char* t = text();
            if (t || nulls == ZuiFx::NullIsZero) ZuiFx::setFromTexts({p}, {t});
            read++;
        }
        return read;
    }
    // The plugs given set from the next texts in order, as far as they go.
    void setTexts(std::initializer_list<ZuiPlug*> plugs) {
        for (ZuiPlug* p : plugs) {
            if (m_left == 0) break;
            ZuiFx::setFromTexts({p}, {text()});
        }
    }

private:
    int m_left;
    va_list& m_list;
};

// The script function NAME(count, ...) whose body is MAKE(ZuiVarArgs&).
#define ZUI_VARARGS_CREATOR_DECL(NAME) extern "C" ZuiIPlug* NAME(int count, ...)
#define ZUI_VARARGS_CREATOR(NAME, MAKE)                                                            \
    ZUI_VARARGS_CREATOR_DECL(NAME) {                                                               \
        va_list list;                                                                              \
        va_start(list, count);                                                                     \
        ZuiVarArgs args(count, list);                                                              \
        ZuiIPlug* made = MAKE(args);                                                               \
        va_end(list);                                                                              \
        return made;                                                                               \
    }
