// The Cineon translator (ZuxCineonTranslator.h) and the settings and names it defines when
// the library is loaded.
#include "ZuxCineonTranslator.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuxCineonHeader.h"
#include "ZuxCineonReader.h"
#include "ZuxCineonWriter.h"

// Order matters: getPacking compares a flavor with entry 1, and a new writer starts with entry 0.
const char* const ZuxCineonTranslator::types[2] = {"Standard", "Matador / Illusion"};
const char* const ZuxCineonTranslator::filmInfoNm = "CineonFilmInfo";
// A new writer indexes this with 0 or 1 from the top-down setting, so entry 0 must stay the
// bottom-up name.
const char* const ZuxCineonTranslator::orientations[2] = {"Bottom-Up", "Top-Down"};

namespace {

// The default orientation of new Cineon writers: top row first.
const struct CineonSettings {
    CineonSettings() { ZuiGlobals::def(ZuiName("script.cineonTopDown"), 1); }
} settings;

} // namespace

ZUX_DEFINE_TRANSLATOR(ZuxCineonTranslator, ZuxCineonReader, ZuxCineonWriter)

int ZuxCineonTranslator::checkHeader(ZuiFile& file) const {
    ZuxCineonHeader h;
    // A file shorter than a header is turned down here, before any field is looked at.
    if (file.read(&h, sizeof h) != sizeof h) return 0;
    h.swap();
    return h.magic == ZuxCineonHeader::magicNumber;
}

int ZuxCineonTranslator::getPacking(const ZuiName& flavor, int channels) {
    // Built once, on the first call. Four channels give packing 0 for this name and 5 for any
    // other text.
    static const ZuiName matador(types[1]);
    return ZuxCineonHeader::packingFor(flavor == matador ? 1 : 0, channels);
}

extern "C" const char* xfxGetCineonTypes() {
    // Static so that the returned pointer stays valid after the call.
    static const ZuiName text = ZuiName(ZuxCineonTranslator::types[0])
                                    .addSep(ZuiName(ZuxCineonTranslator::types[1]), '|');
    return text.text();
}

extern "C" const char* xfxGetCineonOrientations() {
    static const ZuiName text = ZuiName(ZuxCineonTranslator::orientations[0])
                                    .addSep(ZuiName(ZuxCineonTranslator::orientations[1]), '|');
    return text.text();
}
