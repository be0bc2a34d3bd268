// Command words: named builders that a command line uses to append line operators to an
// operator tree. Every word registers itself in one process-wide registry when it is made;
// words are found by exact name or by prefix. LKmacro is the word made at run time from an
// XL function definition that qualifies as one.
#pragma once

#include "FLarray.h"

class ILtree;
class ILfx;

class LKfx {
public:
    // Registers the word; a word deleted leaves the registry.
    LKfx();
    virtual ~LKfx();
    LKfx(const LKfx&) = delete;
    LKfx& operator=(const LKfx&) = delete;

    virtual const char* name() = 0;
    virtual const char* help() { return ""; }
    virtual const char* man() { return nullptr; }
    virtual int type() { return 6; }
    virtual int build(ILtree*, const char**) { return 0; }
    virtual int nbarg() { return 0; }
    virtual ILfx* getfx() { return nullptr; }

    // The registry, sorted by name.
    static FLparray<LKfx*>& all();
    // The first word, in sorted order, whose name is the word (exact) or begins with it.
    static LKfx* find(const char* word, int exact);
    // Makes the command word of an XL function unless a word of that name exists.
    static void defmacro(const char* name, const char** argnames, const char* signature,
                         int hasinput, const char* help);

private:
    static bool& sorted();
};

class LKmacro : public LKfx {
public:
    LKmacro(const char* name, const char** argnames, const char* signature, int hasinput,
            const char* help);
    ~LKmacro() override;

    const char* name() override { return m_name; }
    const char* help() override { return m_usage; }
    int nbarg() override { return m_count; }
    // Calls the XL function with the tree's chain end as image input and the arguments
    // that follow the word: 0, or -1 when the call does not compile.
    int build(ILtree* tree, const char** argv) override;

    const char* types() const { return m_types; }
    const char* argname(int i) const { return m_argnames[i]; }
    int hasinput() const { return m_hasinput; }

private:
    char* m_name;
    char** m_argnames; // null when there are none
    char* m_types;     // null when there are none
    char* m_usage;
    int m_count;
    int m_hasinput;
};
