// Interned names: the string type of the whole system. A ZuiName is one pointer to a text
// kept once, for the life of the process, in the process-wide name table; equal texts are
// the same pointer, so comparison is a pointer test. The 32-bit length sits right before the
// text and a NUL right after it. The module also holds the 6-bit text digits with which
// binary values are written as text, and atoms: 6-byte names standing for another name.
#pragma once

#include <cstdarg>
#include <cstdint>

class ZuiName {
public:
    // The text of the null name (the one interned empty text) and a name holding it.
    static const char* const null;
    static const ZuiName nullName;
    // The digit alphabet of the 6-bit text digits.
    static const char* const codeTable;

    ZuiName() : m_text(null) {}
    explicit ZuiName(const char* s) : m_text(getString(s).m_text) {}

    // Makers.
    static ZuiName getString(const char* s, unsigned n);
    static ZuiName getString(const char* s);
    static ZuiName getString(int v);
    static ZuiName getString(float v);
    static ZuiName getString(double v);
    static ZuiName sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static ZuiName vsprintf(const char* fmt, va_list args);
    static ZuiName printFloat(float v);

    static unsigned nEntry();
    static uint32_t hash(const char* s, unsigned n);
    static void encodeIdx(char* out, unsigned v);
    static unsigned decodeIdx(const char* in);
    static unsigned getAtomSize() { return 6; }
    // Prints the statistics of the table's chains as info messages.
    static void stats();

    // The text, NUL-terminated, and its length in bytes.
    const char* text() const { return m_text; }
    unsigned length() const { return reinterpret_cast<const uint32_t*>(m_text)[-1]; }
    bool isNull() const { return m_text == null; }

    bool operator==(const ZuiName& o) const { return m_text == o.m_text; }
    bool operator!=(const ZuiName& o) const { return m_text != o.m_text; }

    ZuiName addSep(const ZuiName& b, char sep) const;
    ZuiName suffix(int mode, char sep) const;
    ZuiName prefix(int mode, char sep) const;
    ZuiName replace(char a, char b) const;
    ZuiName lowerCase() const;
    ZuiName upperCase() const;
    ZuiName removeSpaces(int mode) const;
    int strcmp(const ZuiName& o) const;

    ZuiName& operator+=(const ZuiName& o);
    ZuiName operator+(const ZuiName& o) const;
    ZuiName operator+(const char* s) const;
    ZuiName operator+(int v) const;
    ZuiName operator+(char c) const;

    bool isAtom() const { return length() == 6 && m_text[0] == 0x17; }
    ZuiName compress() const;
    ZuiName expand() const;
    // The name an atom refers to, by the rule expand follows: the referenced entry must be
    // older than the atom itself or, when within is given, than the text holding the atom.
    // The null name when the name is not an atom, refers to no entry or to the null name.
    static ZuiName fromAtom(const ZuiName& atom, const ZuiName& within = nullName);

private:
    constexpr ZuiName(const char* interned, int) : m_text(interned) {}
    const char* m_text;
};

ZuiName operator+(const char* s, const ZuiName& n);
ZuiName operator+(int v, const ZuiName& n);
ZuiName operator+(char c, const ZuiName& n);

// Script built-ins.
extern "C" {
ZuiName stringf(const char* fmt, ...);
ZuiName strsub(const char* s, int start, int len);
}
