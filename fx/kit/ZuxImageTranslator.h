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
// Lookups try the list from the last registered to the first.
#pragma once

#include "ZuiName.h"

#include <vector>

class ZuiFile;
class ZuxImageReader;
class ZuxImageWriter;

class ZuxImageTranslator {
public:
    ZuxImageTranslator();
    virtual ~ZuxImageTranslator();
    ZuxImageTranslator(const ZuxImageTranslator&) = delete;
    ZuxImageTranslator& operator=(const ZuxImageTranslator&) = delete;

    // The translator's display name; the null name in the base.
    virtual ZuiName getName() const;
    // Format lists; the null name in the base.
    virtual ZuiName getReadableFormats() const;
    virtual ZuiName getWritableFormats() const;
    // Whether the translator claims a file name by the text after its last '.' (a name
    // without '.' is claimed by none).
    virtual int isReadable(const ZuiName& file) const;
    virtual int isWritable(const ZuiName& file) const;
    // Whether the first bytes of the file, open at offset 0, are of this format; 0 in the base.
    virtual int checkHeader(ZuiFile& file) const;
    // A new reader or writer node, owned by the caller, or null (the base answers null).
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
};

// Declares and defines the accessor of a translator class's one object, which the table of
// ZuxTranslatorTable.cpp calls in its order. In the translator's own source file:
//     ZUX_DEFINE_TRANSLATOR(ZuxTiffTranslator);
#define ZUX_DECLARE_TRANSLATOR(Class) ZuxImageTranslator* zuxTranslatorOf##Class()
#define ZUX_DEFINE_TRANSLATOR(Class)                                                               \
    ZUX_DECLARE_TRANSLATOR(Class) {                                                                \
        static Class translator;                                                                   \
        return &translator;                                                                        \
    }

// Script functions for the format menus.
extern "C" {
const char* xfxRFormatList();
const char* xfxWFormatList();
}
