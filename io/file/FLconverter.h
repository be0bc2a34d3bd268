// Format converters: objects that read one stream and write another, registered by name.
// A converter library defines one static instance of each of its classes, so loading it
// registers them; FLfile::filter runs a private copy (find) in a thread of its own between
// the caller's file object and the file as it was opened.
#pragma once

class FLfile;
template <class T> struct FLlinks;
class XLsymb;

class FLconverter {
public:
    FLconverter();
    virtual ~FLconverter();
    FLconverter(const FLconverter&) = delete;
    FLconverter& operator=(const FLconverter&) = delete;

    // The registry name, for example "TIFF Reader"; compared ignoring case.
    virtual const char* name() = 0;
    // Reads the whole input and writes the whole output: 0, or non-zero when the
    // conversion failed (a writer's failure makes the caller's close fail).
    virtual int convert(FLfile* input, FLfile* output) = 0;
    // A new object of the same class, owned by the caller.
    virtual FLconverter* dup() = 0;

    // A private copy of the registered converter of that name (ignoring case), taken off
    // the registry; null when none is registered.
    static FLconverter* find(const char* name);
    // A converter parameter: the name's value in the scope (the global one when null).
    static float get(const char* name, XLsymb* scope);

    // The registry, head to tail.
    static FLconverter* first();
    FLconverter* following() const { return m_next; }

private:
    static FLlinks<FLconverter>& registry();
    void unregister();

    FLconverter* m_next;
    FLconverter* m_prev;
};
