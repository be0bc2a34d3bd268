// Labels: named references to line operators, kept in an operator tree or, for operators
// without a tree, in one process-wide list of global labels. One counter numbers the
// temporary labels "$%d" of every tree and of the global list.
//
// The global list is not locked: labels are made and looked up while trees are built,
// never while they render.
#pragma once

class ILfx;

class ILlabel {
public:
    ILlabel(ILfx* fx, const char* text);
    ~ILlabel();
    ILlabel(const ILlabel&) = delete;
    ILlabel& operator=(const ILlabel&) = delete;

    ILlabel* next;
    ILlabel* pred;
    ILfx* fx;
    char* text; // own copy

    // The shared counter + 1, for the next temporary label.
    static int nexttmp();

    // A new label appended to the global list.
    static ILlabel* defgloballabel(ILfx* fx, const char* text);
    // A new global label "$%d"; its text.
    static const char* tmpgloballabel(ILfx* fx);
    // The operator of the first global label of exactly that text; null when none.
    static ILfx* getgloballabel(const char* text);
    // Deletes that global label (nothing when it is not in the list).
    static void delgloballabel(void* label);
    // Deletes every global label of the operator.
    static void delglobalfxlabels(ILfx* fx);
};
