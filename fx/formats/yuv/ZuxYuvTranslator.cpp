// The YUV translator (ZuxYuvTranslator.h): the nine frame files, the check by size, the
// names of the writer's formats and the setting the writer's default comes from.
#include "ZuxYuvTranslator.h"

#include "ZuiFile.h"
#include "ZuiGlobals.h"
#include "ZuxYuvReader.h"
#include "ZuxYuvWriter.h"

// Recognises a raw frame by its byte count alone: the header check seeks to the end and looks the
// position up in one table, whose matching row also holds the frame's dimensions and layout. The
// names and the setting are function-local statics, built at the first call, so code that runs
// while the library loads can already use them.
ZUX_DEFINE_TRANSLATOR(ZuxYuvTranslator, ZuxYuvReader, ZuxYuvWriter)

const ZuxYuvTranslator::Frame ZuxYuvTranslator::frames[9] = {
    {699840, 720, 486, Bits8, 1440, 1},       {874800, 720, 486, Bits10Packed, 1800, 2},
    {933120, 720, 486, Bits10Blocks, 1920, 2}, {829440, 720, 576, Bits8, 1440, 1},
    {1036800, 720, 576, Bits10Packed, 1800, 2}, {1105920, 720, 576, Bits10Blocks, 1920, 2},
    {4147200, 1920, 1080, Bits8, 3840, 1},    {5184000, 1920, 1080, Bits10Packed, 4800, 2},
    {5529600, 1920, 1080, Bits10Blocks, 5120, 2},
};

namespace {

// Made when the library is loaded, so that scripts and the writers find it.
[[maybe_unused]] const ZuiPlug* const videoResolutionAtLoad = ZuxYuvTranslator::videoResolution();

} // namespace

// The match is exact, so 699841 gives null; a result points into the static table and is not the
// caller's to free.
const ZuxYuvTranslator::Frame* ZuxYuvTranslator::frameOfSize(uint64_t size) {
    for (const Frame& f : frames)
        if (f.fileSize == size) return &f;
    return nullptr;
}

int ZuxYuvTranslator::lineBytes(int width, int layout) {
    // Codes 4 and 5 double as bytes per pixel pair: 720 * 5 / 2 = 1800. Blocks multiply before
    // dividing, 720 * 16 / 6 = 1920, since 16 / 6 alone would truncate to 2.
    return layout == Bits10Blocks ? width * 16 / 6 : width * layout / 2;
}

int ZuxYuvTranslator::sizeCheck(ZuiFile& file) {
    if (file.seek(0, SEEK_END) != 0) return 0;
    const long size = file.tell();
    // Testing the sign first keeps a negative position from turning into a huge unsigned size.
    return size > 0 && frameOfSize(uint64_t(size)) ? 1 : 0;
}

int ZuxYuvTranslator::checkHeader(ZuiFile& file) const {
    return sizeCheck(file);
}

const ZuiName& ZuxYuvTranslator::ntscName() {
    static const ZuiName n("NTSC 720x486");
    return n;
}
const ZuiName& ZuxYuvTranslator::palName() {
    static const ZuiName n("PAL 720x576");
    return n;
}
// ZuxYuvWriter::formatOf compares this text whole, so any other spelling falls through to NTSC.
const ZuiName& ZuxYuvTranslator::hd1080Name() {
    static const ZuiName n("HDTV 1920x1080");
    return n;
}
const ZuiName& ZuxYuvTranslator::yuvFormatPlugNm() {
    static const ZuiName n("yuvFormat");
    return n;
}

ZuiPlug* ZuxYuvTranslator::videoResolution() {
    static ZuiPlug* plug =
        ZuiGlobals::ref(ZuiName("script.videoResolution"), ZuiPlug::StringType, 1);
    return plug;
}

extern "C" const char* xfxGetYuvFormats() {
    static const ZuiName list = ZuxYuvTranslator::ntscName()
                                    .addSep(ZuxYuvTranslator::palName(), '|')
                                    .addSep(ZuxYuvTranslator::hd1080Name(), '|');
    return list.text();
}
