// XL scopes. A scope (XLsymb) holds variables (xsymb) and functions (xfunc) in hashed
// buckets and continues its look-ups in its parent; every chain ends in the one global
// scope. Variable names are case-sensitive, function names are not, and one function name
// may carry several signatures: getfunc picks the record that matches a call's argument
// letters and reports why none does.
#pragma once

#include "FLarray.h"
#include "XLlex.h"
#include "xnode.h"

#include <mutex>

class XLsymb;

struct xsymb {
    xsymb* next;
    xsymb* prev;
    xvector values; // the float (one element) or the vector
    char* string;   // the string or image value; set for string and image variables
    char* define;   // a define text: the name then stands for that expression
    char* name;
    int type;   // the value type of string: 3 string, 6 image
    int quoted; // a quoted parameter, whose string receives an argument's source text
    void* pointer; // an address kept at full width (the scope of an operator, a context)

    xsymb(const char* name, float value);
    ~xsymb();
    xsymb(const xsymb&) = delete;
    xsymb& operator=(const xsymb&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
};

// A parameter of a user function.
struct xparam {
    char* name;
    int vtype;
    int quoted;
    void* slot; // the parameter variable's float-block slot, or its text slot
};

// The default object of a function body while it is compiled: the call takes the current
// default object when it runs.
#define XL_CONTEXT_MARKER (reinterpret_cast<void*>(~uintptr_t(0)))

typedef void (*XLcallback)(void* args, int count, const void* data);

struct xfunc {
    xfunc* next;
    xfunc* prev;
    char* name;
    char* signature;
    char* context_var;
    int rettype;
    int flags; // implicit first argument: 1 "t", 2 default object, 8 the scope, 4 context_var
    XLcallback callback;       // native routine; null for a user function
    XLsymb* scope;             // owned: a user function's parameters and locals
    xnode* body;               // owned
    FLparray<xparam*>* params; // owned
    xvalue result;
    char* file;
    int line;
    const void* data;

    xfunc(const char* name, const char* signature, int rettype, int flags, XLcallback callback,
          const char* context_var, const XLsrc* where, const void* data);
    ~xfunc();
    xfunc(const xfunc&) = delete;
    xfunc& operator=(const xfunc&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
};

class XLsymb {
public:
    XLsymb* (*resolver)(void* data, const char* scopename);
    void* resolver_data;
    void* object; // the default object that built-in functions receive

    // An empty scope whose parent is the global scope.
    XLsymb();
    // Destroys the scope's variables and functions.
    ~XLsymb();
    XLsymb(const XLsymb&) = delete;
    XLsymb& operator=(const XLsymb&) = delete;

    static XLsymb* globalscope();
    void setparent(XLsymb* p) { m_parent = p; }
    XLsymb* getparent() const { return m_parent; }

    // The scope a scope name stands for through the resolver; this scope for a null name.
    XLsymb* resolve(const char* scopename);

    // mode -1: this scope only, created when missing; 0: this scope then its ancestors,
    // never created; 1: like 0, created here when missing everywhere.
    xsymb* sptr(const char* name, int mode);
    xvector* ptr(const char* name, int mode, const char* scopename);
    float* ptr_f(const char* name, int mode, const char* scopename);
    char** ptr_s(const char* name, int mode, const char* scopename);
    char** ptr_c(const char* name);
    float get(const char* name, int index, const char* scopename);
    void set(const char* name, float value, int index);
    void define(const char* name, const char* text);
    // The address a variable of this scope keeps beside its floats (made when missing), and
    // the address a variable of this scope or its ancestors keeps (null when none).
    void setptr(const char* name, void* p);
    void* getptr(const char* name);
    const char* isdefined(const char* name);
    void dup(const XLsymb* src);

    // The new record, or null when one of that name and signature exists (reported).
    xfunc* deffunc(const char* name, const char* signature, int rettype, int flags,
                   XLcallback callback, const char* context_var, const XLsrc* where,
                   const void* data);
    // Removes a record from this scope and deletes it.
    void undeffunc(xfunc* f);
    // The record of exactly this name (any case) and signature in this scope alone, or null.
    xfunc* ownfunc(const char* name, const char* signature);
    // Takes a record out of the look-up but keeps it, with its scope and body, for the
    // compiled calls that use it, until this scope is destroyed. restorefunc puts it back.
    void retirefunc(xfunc* f);
    void restorefunc(xfunc* f);

    // The process-wide lock that serialises compiling, evaluating and changing scopes; it
    // may be taken again by the thread that holds it.
    static std::recursive_mutex& lock();
    xfunc* getfunc(const char* name, char* argtypes, XLsrc* where, int count);
    xfunc* findfunc(const char* name, char* argtypes, XLsrc* where, int count, int best,
                    const char* bestsig);

private:
    // Takes a record out of its bucket; false when it is not in this scope.
    bool unlink(xfunc* f);
    struct Global {};
    explicit XLsymb(Global);

    xsymb** m_vars;  // 15 buckets, made on first need
    xfunc** m_funcs; // 63 buckets, made on first need
    xfunc* m_retired; // records taken out of the look-up, linked through next
    XLsymb* m_parent;
};
