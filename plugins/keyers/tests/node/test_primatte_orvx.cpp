// End to end: orvx renders a script that reads a blue-screen plate (a 16-bit TIFF written
// here with libtiff) through Primatte_v2 into a TIFF, read back with libtiff: the screen
// pixels come out transparent and the foreground opaque.
#include "TestDir.h"
#include "orvx_exec.h"
#include "whole_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <string>
#include <vector>

namespace {

// A 16-bit RGB plate, w by h: the left half the pure blue screen the node keys by default,
// the right half an orange foreground.
bool writePlate(const std::string& path, int w, int h) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
    std::vector<uint16_t> row(size_t(w) * 3);
    bool ok = true;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const bool screen = x < w / 2;
            row[size_t(x) * 3 + 0] = screen ? 0 : 60000;
            row[size_t(x) * 3 + 1] = screen ? 0 : 30000;
            row[size_t(x) * 3 + 2] = screen ? 65535 : 1000;
        }
        ok = ok && TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

TEST(PrimatteOrvx, BlueScreenPlateKeysToTransparentScreenAndOpaqueForeground) {
    TestDir scratch;
    const int w = 8, h = 4;
    ASSERT_TRUE(writePlate(scratch / "plate.tif", w, h));
    const std::string script = scratch / "key.orv";
    writeFile(script, "plate = FileIn(\"" + scratch / "plate.tif" + "\", \"Auto\", \"0\", \"0\");\n"
                      "key = Primatte_v2(plate, 0, 0, 0, 0, 0, \"2\", \"0\", \"1\", \"0\", "
                      "\"0\", \"a\", \"a\", \"0\", \"0\", \"0\", \"0\");\n"
                      "out = FileOut(key, \"" + scratch / "keyed.tif" + "\", \"Auto\");\n");
    ASSERT_EQ(runOrvxQuietly({"-exec", script, "-t", "1"}), 0);
    TIFF* t = TIFFOpen((scratch / "keyed.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    uint32_t tw = 0, th = 0;
    uint16_t spp = 0, bits = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    ASSERT_EQ(tw, uint32_t(w));
    ASSERT_EQ(th, uint32_t(h));
    ASSERT_EQ(spp, 4);
    ASSERT_EQ(bits, 16);
    std::vector<uint16_t> row(size_t(w) * 4);
    for (uint32_t y = 0; y < th; y++) {
        ASSERT_GE(TIFFReadScanline(t, row.data(), y, 0), 0);
        for (int x = 0; x < w; x++)
            EXPECT_EQ(row[size_t(x) * 4 + 3], x < w / 2 ? 0 : 65535) << x << "," << y;
    }
    TIFFClose(t);
}

} // namespace
