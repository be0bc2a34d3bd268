// The formats that the native image stream reads and writes itself, made known to the
// translator registry by name for the format menus and for explicit format names.
#include "ZuxBuiltinTranslator.h"

namespace {
const char* const builtinReadable =
    "Alias{als;alias;pix}|Bmp{bmp;dib}|Gif{gif}|IFF{iff;tdi;tdx;maya}|"
    "Mental Images{ct;ct16;mray}|Pbm{pbm;ppm;pnm;pgm}|Png{png}|SideFx{sfx;sidefx;prism}|"
    "Softimage{pic;softimage}|TiledTiff{tiletiff}|Xpm{xpm}|";
const char* const builtinWritable =
    "Alias{als;alias;pix}|Bmp{bmp;dib}|IFF{iff;tdi;tdx;maya}|Mental Images{ct;ct16;mray}|"
    "Pbm{pbm;ppm;pnm;pgm}|Png{png}|SideFx{sfx;sidefx;prism}|Softimage{pic;softimage}|"
    "Xpm{xpm}|";
} // namespace

ZuiName ZuxBuiltinTranslator::getReadableFormats() const {
    static const ZuiName text(builtinReadable);
    return text;
}

ZuiName ZuxBuiltinTranslator::getWritableFormats() const {
    static const ZuiName text(builtinWritable);
    return text;
}

// The native stream recognises its files itself: the registry must not claim them.
int ZuxBuiltinTranslator::isReadable(const ZuiName&) const {
    return 0;
}

int ZuxBuiltinTranslator::isWritable(const ZuiName&) const {
    return 0;
}

ZUX_DEFINE_TRANSLATOR(ZuxBuiltinTranslator)
