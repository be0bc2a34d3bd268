// The glyph names of the Type 1 loaders' encodings (ZuiType1.h): Adobe StandardEncoding, and
// the Windows code page 1252 layout with the accents and ligatures the loaders put at codes 0
// to 20.
#include "ZuiType1.h"

// Holds two constant tables that turn a character code into a glyph name, the code being the
// index. Position alone ties a name to its code, so adding or removing one entry shifts the names
// after it. The gaps must be written out, because entries missing at the end would become null
// pointers instead of ".notdef". A forgotten comma joins two neighbouring names into one and
// shifts the rest too. The one-letter macro is undefined at the end so that it cannot replace an N
// in later code.
#define N ".notdef"

// The printable part mostly follows ASCII (65 is "A"), but 39 is "quoteright" and 96 "quoteleft";
// the straight quote is at 169. Accents stand alone from 193 ("grave") to 207 ("caron"), and there
// are no ready-made accented letters. The ligatures "fi" and "fl" are at 174 and 175. Compare
// entries by their text, not by address, since equal string literals need not share one.
const char* const ZuiType1Loader::stdEncodingTable[256] = {
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quoteright",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "quoteleft", "a",
    "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s",
    "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", N,
    // 128-159
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,
    // 160-191
    N, "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi",
    "fl", N, "endash", "dagger", "daggerdbl", "periodcentered", N, "paragraph", "bullet",
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis",
    "perthousand", N, "questiondown",
    // 192-223
    N, "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", N,
    "ring", "cedilla", N, "hungarumlaut", "ogonek", "caron", "emdash", N, N, N, N, N, N, N, N,
    N, N, N, N, N, N, N,
    // 224-255
    N, "AE", N, "ordfeminine", N, N, N, N, "Lslash", "Oslash", "OE", "ordmasculine", N, N, N, N,
    N, "ae", N, N, N, "dotlessi", N, N, "lslash", "oslash", "oe", "germandbls", N, N, N, N};

// Some names occur twice, so a search by name must settle which code it wants: "grave" is at 0 and
// 96, "circumflex" at 2 and 136, "tilde" at 3 and 152, "hyphen" at 45 and 173. "Zcaron" and
// "zcaron" are found at 18 and 19, while 142 and 158 hold ".notdef", as do 128 and 160. Unlike the
// standard table, 39 is the straight "quotesingle", the curly quotes are at 145 to 148, and
// accented letters have codes of their own from 192 on.
const char* const ZuiType1Loader::winEncodingTable[256] = {
    "grave", "acute", "circumflex", "tilde", "macron", "breve", "dotaccent", "dieresis", "ring",
    "cedilla", "hungarumlaut", "ogonek", "caron", "dotlessi", "fi", "fl", "Lslash", "lslash",
    "Zcaron", "zcaron", "minus", N, N, N, N, N, N, N, N, N, N, N,
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero",
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon",
    "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I",
    "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b",
    "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t",
    "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde", N,
    // 128-159
    N, N, "quotesinglbase", "florin", "quotedblbase", "ellipsis", "dagger", "daggerdbl",
    "circumflex", "perthousand", "Scaron", "guilsinglleft", "OE", N, N, N, N, "quoteleft",
    "quoteright", "quotedblleft", "quotedblright", "bullet", "endash", "emdash", "tilde",
    "trademark", "scaron", "guilsinglright", "oe", N, N, "Ydieresis",
    // 160-191
    N, "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis",
    "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph",
    "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter",
    "onehalf", "threequarters", "questiondown",
    // 192-223
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
    "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
    "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn",
    "germandbls",
    // 224-255
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
    "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
    "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn",
    "ydieresis"};

#undef N
