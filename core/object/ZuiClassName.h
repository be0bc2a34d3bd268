// The class-name registry: the tree of node and plug class names as data. Every library
// registers its classes with their parent class from its static initialisation; the user
// interface builds its operator menus and type tests from the children lists, and aliases
// are kept as equivalences. Names are never removed.
//
// The tables live in constant-initialised storage, so registration works from any library's
// static initialisers, including those of this library that run before this file's own.
#pragma once

#include "ZuiArray.h"
#include "ZuiName.h"

// One key of the children table with the list of its values (most recent first, no
// duplicates).
struct KeyMultValueEntry {
    struct Value {
        ZuiName name;
        Value* next;
    };

    explicit KeyMultValueEntry(const ZuiName& k) : key(k), values(nullptr), next(nullptr) {}
    // Puts a value at the head of the list unless it is there already.
    void addValue(const ZuiName& value);
    bool hasValue(const ZuiName& value) const;

    ZuiName key;
    Value* values;
    KeyMultValueEntry* next;
};

class ZuiClassName {
public:
    // Records cls's parent and adds cls to the parent's children; returns cls. A second
    // registration with another parent is reported and changes nothing.
    static ZuiName registerClassName(const ZuiName& cls, const ZuiName& parent);
    // Records cls as an alias of equivalent and adds cls to the children of parent.
    static ZuiName registerEquivName(const ZuiName& cls, const ZuiName& equivalent,
                                     const ZuiName& parent);

    // The registered parent or equivalent, else the null name.
    static ZuiName findParent(const ZuiName& cls);
    static ZuiName findEquiv(const ZuiName& cls);
    // Appends a new copy of each direct child name, most recently registered first; the
    // caller deletes the copies.
    static void findChildren(const ZuiName& cls, ZuiPArray<ZuiName>& out);

    // Lists the tree below cls on the standard output, one class a line with indent blanks
    // before it ("+" before the names of classes that have children), children two blanks
    // further in, earliest registered first.
    static void printNode(const ZuiName& cls, int indent);
};

// Declaring a class of the registry. Inside the class's public section:
//     ZUI_NODE_CLASS();   // a node class: thisClassName, className and instantiate
//     ZUI_CLASS_NAME();   // a plug class, or a node that is not made again by copying:
//                         // thisClassName and className
// and in its source file, at namespace scope:
//     ZUI_DEFINE_NODE_CLASS(ZuiCrop, "Crop", ZuiMonadic);
//     ZUI_DEFINE_CLASS_NAME(ZuiIPlug, "ZuiIPlug", ZuiPlug);
// which define them (thisClassName answers the registered name, className answers
// thisClassName, instantiate makes a new object of the class) and register the name under
// the parent class's registered name when the library is loaded. Registrations made so in
// one source file happen in the order of the file. A class whose className differs from its
// registered name defines className itself and uses ZUI_REGISTER_CLASS for the rest.
#define ZUI_CLASS_NAME()                                                                           \
    static const ZuiName& thisClassName();                                                         \
    ZuiName className() const override

#define ZUI_NODE_CLASS()                                                                           \
    ZUI_CLASS_NAME();                                                                              \
    ZuiNode* instantiate() const override

#define ZUI_REGISTER_CLASS(Class, name, Parent)                                                    \
    const ZuiName& Class::thisClassName() {                                                        \
        static const ZuiName registered(name);                                                     \
        return registered;                                                                         \
    }                                                                                              \
    [[maybe_unused]] static const ZuiName zuiRegistered##Class =                                   \
        ZuiClassName::registerClassName(Class::thisClassName(), Parent::thisClassName())

#define ZUI_DEFINE_CLASS_NAME(Class, name, Parent)                                                 \
    ZuiName Class::className() const {                                                             \
        return thisClassName();                                                                    \
    }                                                                                              \
    ZUI_REGISTER_CLASS(Class, name, Parent)

#define ZUI_DEFINE_NODE_CLASS(Class, name, Parent)                                                 \
    ZuiNode* Class::instantiate() const {                                                          \
        return new Class;                                                                          \
    }                                                                                              \
    ZUI_DEFINE_CLASS_NAME(Class, name, Parent)

// Script built-in: the parent's text, or null when the class has none.
extern "C" const char* FindParent(const char* cls);
