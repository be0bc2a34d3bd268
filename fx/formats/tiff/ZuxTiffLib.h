// libtiff, loaded when a TIFF file is first opened or made rather than with the program: with
// the libraries its codecs need, it took a tenth of the start-up of a run that reads no TIFF
// (`orvx -version`, a render of other formats). The TIFF code calls the library's functions
// by their own names, which this header maps to the loaded library's table, as zuui_gl.h maps
// GL's; the types, tags and constants are <tiffio.h>'s. Every TIFF this code handles is made
// by one of the translator's opens (ZuxTiffTranslator.h), which ask first whether the library
// loaded, so no other function is called without it.
#pragma once

#include <tiffio.h>

#include <string>

// The functions the TIFF code calls, by their names less "TIFF"; each has its define below.
#define ZUX_TIFF_FUNCTIONS(F)                                                                      \
    F(OpenOptionsAlloc)                                                                            \
    F(OpenOptionsFree)                                                                             \
    F(OpenOptionsSetErrorHandlerExtR)                                                              \
    F(OpenOptionsSetWarningHandlerExtR)                                                            \
    F(ClientOpenExt)                                                                               \
    F(Close)                                                                                       \
    F(Flush)                                                                                       \
    F(SetField)                                                                                    \
    F(GetField)                                                                                    \
    F(GetFieldDefaulted)                                                                           \
    F(IsTiled)                                                                                     \
    F(IsByteSwapped)                                                                               \
    F(NumberOfStrips)                                                                              \
    F(GetStrileOffset)                                                                             \
    F(GetStrileOffsetWithErr)                                                                      \
    F(GetStrileByteCount)                                                                          \
    F(GetStrileByteCountWithErr)                                                                   \
    F(ScanlineSize64)                                                                              \
    F(ReadEncodedStrip)                                                                            \
    F(WriteEncodedStrip)                                                                           \
    F(WriteRawStrip)

struct ZuxTiffLib {
#define ZUX_TIFF_ENTRY(name) decltype(&::TIFF##name) name = nullptr;
    ZUX_TIFF_FUNCTIONS(ZUX_TIFF_ENTRY)
#undef ZUX_TIFF_ENTRY
    // Why the library did not load ("cannot load the TIFF library: ..."), empty when it did;
    // every entry is then null.
    std::string failure;

    // The table, the library loaded by the first call (from any thread).
    static const ZuxTiffLib& get();
    // A table of the library of that name (get's is the one the build found).
    static ZuxTiffLib load(const char* soname);
};

#define TIFFOpenOptionsAlloc ZuxTiffLib::get().OpenOptionsAlloc
#define TIFFOpenOptionsFree ZuxTiffLib::get().OpenOptionsFree
#define TIFFOpenOptionsSetErrorHandlerExtR ZuxTiffLib::get().OpenOptionsSetErrorHandlerExtR
#define TIFFOpenOptionsSetWarningHandlerExtR ZuxTiffLib::get().OpenOptionsSetWarningHandlerExtR
#define TIFFClientOpenExt ZuxTiffLib::get().ClientOpenExt
#define TIFFClose ZuxTiffLib::get().Close
#define TIFFFlush ZuxTiffLib::get().Flush
#define TIFFSetField ZuxTiffLib::get().SetField
#define TIFFGetField ZuxTiffLib::get().GetField
#define TIFFGetFieldDefaulted ZuxTiffLib::get().GetFieldDefaulted
#define TIFFIsTiled ZuxTiffLib::get().IsTiled
#define TIFFIsByteSwapped ZuxTiffLib::get().IsByteSwapped
#define TIFFNumberOfStrips ZuxTiffLib::get().NumberOfStrips
#define TIFFGetStrileOffset ZuxTiffLib::get().GetStrileOffset
#define TIFFGetStrileOffsetWithErr ZuxTiffLib::get().GetStrileOffsetWithErr
#define TIFFGetStrileByteCount ZuxTiffLib::get().GetStrileByteCount
#define TIFFGetStrileByteCountWithErr ZuxTiffLib::get().GetStrileByteCountWithErr
#define TIFFScanlineSize64 ZuxTiffLib::get().ScanlineSize64
#define TIFFReadEncodedStrip ZuxTiffLib::get().ReadEncodedStrip
#define TIFFWriteEncodedStrip ZuxTiffLib::get().WriteEncodedStrip
#define TIFFWriteRawStrip ZuxTiffLib::get().WriteRawStrip
