// Image translators: each describes one family of image file formats that this library reads
// or writes itself (its format names, file-name extensions, how to recognise a file by its
// first bytes) and makes the reader and writer nodes of that family (ZuxImageReader.h,
// ZuxImageWriter.h). FileIn and FileOut ask the registry for a translator by format name or
// by file name whenever their format or file name changes; when none answers, or when the
// translator makes no node, they go through the native image stream of libzuio.
//
// Format lists are texts of entries separated by '|', each a format name followed by its
// extensions in braces separated by ';' ("Tiff{tif;tiff}"); a list may end with '|', a
// translator may list several entries ("Rla{rla}|Rpf{rpf}") and the braces may be empty.
// Names and extensions are compared without regard to case.
//
// Constructing a translator appends it to the process-wide list; destroying it removes it.
// The translators of this library are registered from one table, ZuxTranslators.def, in the
// order of that table whatever the link order of their files: see ZuxTranslatorTable.cpp.
// Each row of the table also holds the translator's display name and format lists, which the
// base answers; a format's class adds only its header check and names its nodes
// (ZUX_DEFINE_TRANSLATOR below). Lookups try the list from the last registered to the first.
#pragma once

#include "ZuiName.h"

#include <type_traits>
#include <vector>

class ZuiFile;
class ZuxImageReader;
class ZuxImageWriter;

// A translator's row of ZuxTranslators.def: its display name and its readable and writable
// format lists, each null where it has none.
struct ZuxTranslatorRow {
    const char* name;
    const char* readable;
    const char* writable;
};

// The rows, one constant for each class of the table named after it: ZuxTgaTranslatorRow.
#define ZUX_TRANSLATOR_ROW(Class, name, readable, writable)                                        \
    inline constexpr ZuxTranslatorRow Class##Row{name, readable, writable};
#define ZUX_TRANSLATOR ZUX_TRANSLATOR_ROW
#include "ZuxTranslators.def"
#undef ZUX_TRANSLATOR

// How a translator makes its reader and writer nodes: null for a node it does not make.
struct ZuxTranslatorNodes {
    ZuxImageReader* (*reader)() = nullptr;
    ZuxImageWriter* (*writer)() = nullptr;

    // The nodes of classes Reader and Writer; void for none.
    template <class Reader, class Writer> static ZuxTranslatorNodes of() {
        ZuxTranslatorNodes nodes;
        if constexpr (!std::is_void_v<Reader>)
            nodes.reader = []() -> ZuxImageReader* { return new Reader; };
        if constexpr (!std::is_void_v<Writer>)
            nodes.writer = []() -> ZuxImageWriter* { return new Writer; };
        return nodes;
    }
};

class ZuxImageTranslator {
public:
    // A translator answering nothing until its members are overridden.
    ZuxImageTranslator();
    virtual ~ZuxImageTranslator();
    ZuxImageTranslator(const ZuxImageTranslator&) = delete;
    ZuxImageTranslator& operator=(const ZuxImageTranslator&) = delete;

    // The translator's display name; the row's (the null name without a row).
    virtual ZuiName getName() const;
    // Format lists; the row's (the null name without a row).
    virtual ZuiName getReadableFormats() const;
    virtual ZuiName getWritableFormats() const;
    // Whether the translator claims a file name by the text after its last '.' (a name
    // without '.' is claimed by none).
    virtual int isReadable(const ZuiName& file) const;
    virtual int isWritable(const ZuiName& file) const;
    // Whether the first bytes of the file, open at offset 0, are of this format; 0 in the base.
    virtual int checkHeader(ZuiFile& file) const;
    // A new reader or writer node, owned by the caller, or null (the base makes the nodes it
    // was given, and none without them).
    virtual ZuxImageReader* createReader() const;
    virtual ZuxImageWriter* createWriter() const;

    // The translator that reads `name`, or null. With byFile 0 the name is a format name or
    // an extension; otherwise it is a file name, claimed by its extension first and then by
    // the first bytes of the file. Names beginning with '|' (commands) get none.
    static ZuxImageTranslator* findReader(const ZuiName& name, int byFile);
    // The same for writing; a file is never opened.
    static ZuxImageTranslator* findWriter(const ZuiName& name, int byFile);
    // Every readable (writable) format of the registered translators: "Auto", then the
    // entries sorted by byte order without repeats, separated by '|'. Kept until the list of
    // translators changes.
    static ZuiName getAllReadableFormats();
    static ZuiName getAllWritableFormats();

    // The registered translators, first registered first.
    static const std::vector<ZuxImageTranslator*>& getTranslators();

    // Whether the format list `list` has an entry named `name` (case ignored).
    static bool listHasName(const char* list, const char* name);
    // The extensions of every entry of a format list, in order, joined with '|'.
    static ZuiName extensionText(const ZuiName& list);

protected:
    // A translator of the table: the texts of its row and the nodes it makes.
    ZuxImageTranslator(const ZuxTranslatorRow& row, ZuxTranslatorNodes nodes);

private:
    ZuiName m_name, m_readable, m_writable;
    ZuxTranslatorNodes m_nodes;
};

// In a translator's own source file, once: defines the class's constructor, declared in its
// header, from its row of the table and the classes of its nodes (void for none), and the
// accessor of its one object, which the table of ZuxTranslatorTable.cpp calls in its order:
//     ZUX_DEFINE_TRANSLATOR(ZuxTgaTranslator, ZuxTgaReader, ZuxTgaWriter)
// A class derived from another translator writes its constructor itself and defines only the
// accessor, with ZUX_REGISTER_TRANSLATOR.
#define ZUX_DEFINE_TRANSLATOR(Class, Reader, Writer)                                               \
    Class::Class() : ZuxImageTranslator(Class##Row, ZuxTranslatorNodes::of<Reader, Writer>()) {}    \
    ZUX_REGISTER_TRANSLATOR(Class)
#define ZUX_DECLARE_TRANSLATOR(Class) ZuxImageTranslator* zuxTranslatorOf##Class()
#define ZUX_REGISTER_TRANSLATOR(Class)                                                             \
    ZUX_DECLARE_TRANSLATOR(Class) {                                                                \
        static Class translator;                                                                   \
        return &translator;                                                                        \
    }

// Script functions for the format menus.
extern "C" {
const char* xfxRFormatList();
const char* xfxWFormatList();
}
