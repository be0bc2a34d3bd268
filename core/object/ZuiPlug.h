// Plugs: the typed value ports of nodes. Every parameter, input and output of a node, every
// settings key and every script variable is a plug. Plugs form trees (compound plugs with
// child plugs), belong to an owner node, are connected output to input, and record the plugs
// their value depends on. Connected plugs share one value holder (ZuiPlug::ZuiVPtr), so a
// value written or computed once is seen by every plug of the connection.
//
// Values are pulled lazily: writing a plug invalidates what depends on it and notifies the
// owners of the sharing plugs that asked for it; reading an invalid plug computes it, by its
// expression or by asking its owner node (ZuiNode::eval).
#pragma once

#include "ZuiArray.h"
#include "ZuiClassName.h"
#include "ZuiName.h"
#include "ZuiPAlloc.h"
#include "ZuiToken.h" // ZuiId, the type ids of plug values

#include <cstdint>
#include <initializer_list>

class ZuiNode;
class ZuiCmplr;
class ZuiScope;

class ZuiPlug {
public:
    // Value type ids a plain plug may hold.
    static constexpr ZuiId IntType = 6, FloatType = 10, DoubleType = 11, PointerType = 13,
                           StringType = 25;

    enum IO { NoIO = 0, Input = 1, Output = 2 };

    enum Flags : unsigned {
        IOMask = 0x3,
        Hidden = 0x4,         // not an input or output of the node; not saved or published
        Notify = 0x8,         // the owner's notify hears of value changes
        ReportConnect = 0x10, // connections are reported to the owner's hooks
        Inherit = 0x20,       // connected to the same-named plug of the nearest ancestor
        Reference = 0x40,     // the expression named one plug and became a connection
        NoFold = 0x80,        // the expression is never folded nor made a connection
        Recompile = 0x100,    // compiled anew every time it is prepared
        SourceFile = 0x200,   // the text names a file holding the expression
        DependenciesFirst = 0x400,
        ScopeFlag = 0x800, // handed to the scope made for the expression
        NotConnectable = 0x1000,
        Automatic = 0x2000, // evaluated by its node class's automatic-plug callback
        Local = 0x4000,     // a script variable: not saved, not owned by the node
        NoCheck = 0x8000,   // left out of the dependency consistency check
        Dying = 0x10000,
        Global = 0x20000,     // settings plugs and global script variables
        AnyResult = 0x40000,  // the expression's result type is not checked or cast
        OwnerEval = 0x80000,  // computed by the owner's eval even with an expression
        Forward = 0x100000,   // writes and texts go to the input plug (controls)
        Literal = 0x200000,   // a leading ':' is literal; expressions fold after one use
        Interrupt = 0x400000, // invalidating the plug raises the interrupt request
        // The inner-stage mark: set on the plugs that a mask hook (Mask, Ignore) splices in
        // and on the inner output of image inputs. Image connections look through marked
        // plugs (ZuiIPlug::connect), and an operator whose output or input carries it
        // folds nothing (ZuiShortcut).
        ImageInput = 0x800000,
        SaveChildren = 0x1000000, // saved as the list of its children
        XFunction = 0x2000000,    // a function of the curve variable x
        NoCurve = 0x4000000,      // never read as an animation curve
        Declared = 0x8000000,     // a declared variable, saved with its type
        Control = 0x10000000,     // an alias of its input that exposes an inner plug
    };

    // The value holder shared by connected plugs.
    class ZuiVPtr {
        ZUI_DECLARE_POOL
    public:
        // Bits of the type word above the type id.
        enum : uint16_t {
            TypeMask = 0xFFF,
            Expression = 0x1000,
            Compiling = 0x4000,
            OwnsScope = 0x8000
        };
        // State bits.
        enum : uint8_t {
            Forced = 0x01,  // the next write notifies even when the value is equal
            Visited = 0x02, // mark of dependency walks
            Valid = 0x04,
            Error = 0x08,
            Evaluating = 0x10, // recursion guard
            NotConstant = 0x20,
            Modified = 0x40,
            // The holder's root takes its value from a plug of a compound whose children are
            // stowed (see isStowed): the first evaluation unstows them and connects the root.
            Pending = 0x80,
        };
        union Value {
            int i;
            float f;
            double d;
            void* p;
            const char* s;
            uint64_t bits;
        };

        ZuiVPtr(ZuiPlug* updater, ZuiId type);
        ~ZuiVPtr();

        ZuiId type() const { return typeWord & TypeMask; }
        bool has(uint8_t bit) const { return (state & bit) != 0; }
        void mark(uint8_t bit, bool on) {
            state = on ? uint8_t(state | bit) : uint8_t(state & ~bit);
        }
        bool isExpression() const { return (typeWord & Expression) != 0; }
        void setExpression(bool on) {
            typeWord = on ? uint16_t(typeWord | Expression) : uint16_t(typeWord & ~Expression);
            reindex();
        }
        // Brings the table of identifiers named by expression texts (see textsMayName) in
        // step with this holder; called after every change of the text or the expression bit.
        void reindex();

        // The pointers first and the small fields together at the end, so that a holder
        // takes 64 bytes: there is one for every plug not connected to another.
        ZuiPlug* updater;
        ZuiPArray<ZuiPlug> withDependents; // sharers that have dependents
        ZuiPArray<ZuiPlug> notifyList;     // sharers with the notify flag
        ZuiCmplr* cmplr = nullptr;         // the compiled expression
        Value value;
        ZuiName text;    // the string value or the expression text
        ZuiName indexed; // the text entered in the identifier table, null when none
        int useCount = 1;
        uint16_t typeWord;
        uint8_t state = Modified;
    };

    // The script compiler's part in plug expressions, installed by the script library.
    // prepare compiles the expression text `source` of an updater's holder (named
    // `sourceName` in messages; the null name when `source` names a file to read), records the
    // plugs it reads as the updater's dependencies and leaves the compiled expression in the
    // holder; 0 on success. evaluate runs it into `out`; release deletes it (and the scope the
    // holder owns). resultKind tells what the compiled expression's last expression yields
    // (a plug, a string or anything else) and hands out its type for messages. evaluateAt
    // runs the expression at a given frame into `out`, of the holder's value type, leaving
    // the holder as it is; 0 on success. Without a compiler no expression can be compiled.
    enum ResultKind { OtherResult, PlugResult, StringResult };
    struct ZuiExprHooks {
        int (*prepare)(ZuiPlug* updater, const ZuiName& source, const ZuiName& sourceName);
        int (*evaluate)(ZuiPlug* updater, ZuiVPtr::Value* out);
        void (*release)(ZuiVPtr* holder);
        ResultKind (*resultKind)(const ZuiPlug* updater, const void** type);
        int (*evaluateAt)(ZuiPlug* updater, float frame, ZuiVPtr::Value* out);
    };
    static ZuiExprHooks& expressionHooks();

    // False when no expression text of any holder holds `id` as a whole identifier, so that
    // renaming a node of that name has no text to rewrite; true otherwise (and for a name that
    // is not an identifier). The table behind it counts, per identifier, the holders whose
    // expression text uses it; two identifiers may share a count, which only costs a search.
    static bool textsMayName(const ZuiName& id);

    // The number of plugs flagged Dying, destroyed or not yet.
    static int getNbDying();

    // While one lives on a thread, the values it invalidates raise no interrupt: what it
    // changes is no change that a render in progress must stop for (an image plug's stowed
    // sub-plugs made and wired as their record says, perhaps in the middle of a render that
    // reads them; what a consumer copied from a producer it let go of, worked out again: a
    // puller going stops no render).
    class NoInterrupt {
    public:
        NoInterrupt();
        ~NoInterrupt();
        NoInterrupt(const NoInterrupt&) = delete;
        NoInterrupt& operator=(const NoInterrupt&) = delete;
    };

    ZUI_DECLARE_POOL

public:
    ZuiPlug(const ZuiName& name, ZuiId type, IO io, int hidden = 0);
    virtual ~ZuiPlug();
    ZuiPlug(const ZuiPlug&) = delete;
    ZuiPlug& operator=(const ZuiPlug&) = delete;

    // Connection. connect makes this plug take its value from `from`.
    virtual int connect(ZuiPlug* from);
    virtual void disconnect(int detachDownstream = 0);
    virtual ZuiPlug* getLogicalInput() const { return m_input; }
    virtual ZuiName className() const;
    // "ZuiPlug", the root of the plug classes (ZuiClassName.h).
    static const ZuiName& thisClassName();
    // The common tail of every write: invalidation of dependents and notification.
    virtual void setVal(int keepValid);

    // The plug tree.
    ZuiPlug* addChild(const ZuiName& name, ZuiId type, IO io, int hidden = 0);
    ZuiPlug* addChild(ZuiPlug* p, int hidden = 0);
    void setParent(ZuiPlug* q);
    void setOwner(ZuiNode* n);
    void setName(const ZuiName& name) { m_name = name; }
    const ZuiName& getName() const { return m_name; }
    ZuiPlug* getParent() const {
        return (m_up & 1) ? reinterpret_cast<ZuiPlug*>(m_up - 1) : nullptr;
    }
    // A child's owner is its parent's, unless it was given another (see ownerApart).
    ZuiNode* getOwner() const {
        const ZuiPlug* p = this;
        while (p->m_up & 1) {
            if (p->m_flags & OwnerApart) return p->ownerApart();
            p = reinterpret_cast<const ZuiPlug*>(p->m_up - 1);
        }
        return reinterpret_cast<ZuiNode*>(p->m_up);
    }
    // The children, made first when they were deferred (see deferChildren).
    int getNbChildren() const { return int(children().getCount()); }
    ZuiPlug* getNthChild(int i) const { return children()[unsigned(i)]; }
    const ZuiPArray<ZuiPlug>& getChildren() const { return children(); }
    // The children made so far, none while they are deferred: for walks that look for
    // something a deferred child cannot hold yet (a connection, a dependency, a dying plug).
    const ZuiPArray<ZuiPlug>& getMadeChildren() const { return m_children; }
    int getCIndex() const;
    ZuiPlug* getChild(const ZuiName& name) const;
    ZuiName getFullName() const;
    ZuiName getFullPathName() const;

    ZuiPlug* getInput() const { return m_input; }
    ZuiPlug* getOutput() const { return m_firstOutput; }
    ZuiPlug* getNextOutput() const { return m_nextOutput; }
    bool hasOutput() const { return m_firstOutput != nullptr; }
    void getOutputs(ZuiPArray<ZuiPlug>& out) const;
    ZuiPlug* getLogicalUpdater();
    ZuiPlug* getUpdater() const { return m_vptr->updater; }
    bool isEquivalent(const ZuiPlug* p) const { return p && p->m_vptr == m_vptr; }
    int getUseCount() const { return m_vptr->useCount; }
    void* getStorage() const { return &m_vptr->value; }
    ZuiCmplr* getCmplr() const { return m_vptr->cmplr; }
    ZuiId getType() const { return m_vptr->type(); }
    ZuiVPtr* getVPtr() const { return m_vptr; }

    // Stowed children. A compound may keep its children as a record of their wiring until
    // something asks for them (an image plug of an operator whose image sub-plugs nobody
    // has used yet): isStowed answers whether it does. A connection of compounds connects
    // their children only when both sides have them made; otherwise linkStowed is called on
    // the stowed side with the consumer and the producer, and the children connect when they
    // are made. unstowFor(child) makes the stowed children that `child`, a child of this
    // plug, takes its value from, and connects it; false when there are none.
    virtual bool isStowed() const { return false; }
    virtual void linkStowed(ZuiPlug* /*consumer*/, ZuiPlug* /*producer*/) {}
    virtual bool unstowFor(ZuiPlug* /*child*/) { return false; }
    // Connects the children of this plug to those of `from` pairwise, as a connection of this
    // plug to `from` does; 0, or -1 when one of them fails.
    int linkChildren(ZuiPlug* from);
    // Puts the lists of dependencies and dependents in the orders given, when each holds the
    // same plugs as the list it orders; false (and nothing changed) otherwise.
    bool orderLinks(const ZuiPArray<ZuiPlug>& dependencies, const ZuiPArray<ZuiPlug>& dependents);

    // Dependencies. The lists are written in braces, {a, b, c}; null entries are skipped.
    void addDependency(ZuiPlug* d);
    void addDependencies(std::initializer_list<ZuiPlug*> plugs);
    // Each plug of the list depends on this plug.
    void addDependents(std::initializer_list<ZuiPlug*> plugs);
    void removeDependency(ZuiPlug* d);
    void removeDependencies(std::initializer_list<ZuiPlug*> plugs);
    void removeDependents(std::initializer_list<ZuiPlug*> plugs);
    void removeAllDependencies(int recursive);
    const ZuiPArray<ZuiPlug>& getDependencies();
    const ZuiPArray<ZuiPlug>& getDependents() const { return m_dependents; }
    // The dependencies as they stand, without compiling an expression not compiled yet.
    const ZuiPArray<ZuiPlug>& getRecordedDependencies() const { return m_dependencies; }
    bool hasDependency(ZuiPlug* d, int recursive);
    void getAllDependencies(ZuiPArray<ZuiPlug>& out);
    void addAllDependencies(ZuiPArray<ZuiPlug>& out);
    void checkDependencies();

    // Flags.
    void setFlag(unsigned f, int on, int recursive = 0);
    // setFlag on each plug of a list (null entries are skipped).
    static void setFlag(unsigned f, int on, int recursive, std::initializer_list<ZuiPlug*> plugs);
    unsigned getFlag(unsigned f) const { return m_flags & f; }
    unsigned getFlags() const { return m_flags & ~(ChildrenDeferred | Tagged | OwnerApart); }
    IO getIO() const { return IO(m_flags & IOMask); }
    void setNotify(int on, int recursive = 0) { setFlag(Notify, on, recursive); }
    unsigned isSource() const { return m_flags & (XFunction | NoCurve); }
    // A number the plug carries for its maker, 0 unless set. Few plugs have one, so it is
    // kept beside the plug rather than in it.
    void setTag(int t);
    int getTag() const;
    bool isValid() const { return m_vptr->has(ZuiVPtr::Valid); }
    bool isDefined() const { return m_vptr->isExpression(); }
    bool isCompiling() const { return (m_vptr->typeWord & ZuiVPtr::Compiling) != 0; }
    bool hasError() const { return m_vptr->has(ZuiVPtr::Error); }
    bool isModified() const { return m_vptr->has(ZuiVPtr::Modified); }
    void setModified(int on) { m_vptr->mark(ZuiVPtr::Modified, on != 0); }

    // Writing.
    void set(int v);
    void set(float v);
    void set(double v);
    void set(void* p);
    void set(const ZuiName& s);
    void set(const char* s) { set(ZuiName::getString(s)); }
    void set(ZuiPlug* q);
    void unset();
    void setError(int on);

    // Reading.
    int asInt();
    float asFloat();
    double asDouble();
    void* asPtr();
    ZuiName asString();
    ZuiName asQuotedString();
    void asVoid() { update(); }
    void update();
    // Reads at a frame (what `x@@frame` in an expression does): a time reads as the frame (a
    // plug named "time", such as an image's time, or one fed by the script's time), an
    // expression runs at the frame, anything else reads its plain value.
    int asInt(float frame);
    float asFloat(float frame);
    double asDouble(float frame);
    ZuiName asString(float frame);
    bool isExpression() const;
    ZuiName asExpr();
    ZuiName asSource();

    // Keys. Puts an animation key (frame, value) on the logical updater: a literal plug
    // takes the plain value, an animated one gets the key, a plain one the value unless mode
    // has 2 (make a curve anyway). Mode 1 leaves an expression alone, 4 commits the key, 8
    // keys even a value the plug already has at the frame. 0, or -1 with a message.
    int setKey(float frame, double value, int mode = 0);
    int setKey(float frame, float value, int mode = 0) { return setKey(frame, double(value), mode); }
    int setKey(float frame, int value, int mode = 0) { return setKey(frame, double(value), mode); }

    // Computing.
    int getVal();
    int compile();
    int preCompile();
    void unCompile();
    int reexecute();
    int reevaluate();
    void evalError(ZuiId type);
    void psetError(ZuiId type);

protected:
    // Defers the making of the children to the first time anything asks for them (their
    // number, one of them, a connection or dependency of the compound): makeChildren then
    // makes them. For a compound plug of every node whose members are seldom used, which
    // then cost nothing until they are. Called by the constructor of such a plug.
    void deferChildren() { m_flags |= ChildrenDeferred; }
    virtual void makeChildren() {}

private:
    friend class ZuiNode;
    // Above the flags that setFlag takes: the children are deferred and not yet made; the
    // plug has a tag; the plug is a child whose owner is not its parent's.
    static constexpr unsigned ChildrenDeferred = 0x40000000u, Tagged = 0x20000000u,
                              OwnerApart = 0x80000000u;
    const ZuiPArray<ZuiPlug>& children() const {
        if (m_flags & ChildrenDeferred) const_cast<ZuiPlug*>(this)->makeDeferredChildren();
        return m_children;
    }
    void makeDeferredChildren();
    // The owner of a child plug that was given an owner other than its parent's (a plug put
    // under a parent that has no owner keeps its own), kept beside the plug: a plug's owner is
    // otherwise its parent's, which saves the plug a pointer.
    ZuiNode* ownerApart() const;
    void storeOwner(ZuiNode* n);
    void ownerChanged(ZuiNode* from, ZuiNode* to);
    void refVPtr(ZuiVPtr* h);
    void derefVPtr();
    void setVPtr(ZuiVPtr* h);
    void linkLists(ZuiVPtr* h);
    void unlinkOutput();
    void unlinkNotify(ZuiVPtr* h);
    void splitHolder(ZuiPlug* in, int detachDownstream);
    void addDependentLink(ZuiPlug* p);
    void removeDependentLink(ZuiPlug* p);
    void unsetDependents();
    void dropExpression();
    void notifySharers();
    void reportConnection();
    void setInherit(int on);
    bool brace() const;
    template <class T> bool storeNumber(T v, ZuiId argType);
    template <class T> T readNumber(ZuiId asType);
    // What a read at a frame finds after the plain read (see the timed reads).
    enum TimedRead { PlainValue, TimeValue, ExpressionValue };
    TimedRead readAt(float frame, ZuiVPtr::Value* out);
    template <class T> T readNumberAt(float frame, ZuiId asType);
    bool walkDependencies(ZuiPArray<ZuiPlug>& out);
    ZuiPlug* treeRoot();

    ZuiPArray<ZuiPlug> m_children;
    ZuiPArray<ZuiPlug> m_dependencies;
    ZuiPArray<ZuiPlug> m_dependents;
    // The parent with the low bit set when the plug has one, else the owner (or 0).
    uintptr_t m_up = 0;
    ZuiName m_name;
    ZuiPlug* m_input = nullptr;
    ZuiPlug* m_firstOutput = nullptr;
    ZuiPlug* m_nextOutput = nullptr;
    ZuiPlug** m_backLink = nullptr;
    ZuiVPtr* m_vptr;
    // The position in the holder's withDependents list, -1 when not in it. A plug's place in
    // the notify list is found when it leaves (those lists are short), which keeps a plug at
    // 96 bytes: a node has dozens.
    int m_dependentsIndex = -1;
    unsigned m_flags;
};

// The simple name of a value type with its article: "an int", "a float", "a string"...
const char* zuiSimpleTypeName(ZuiId type);
