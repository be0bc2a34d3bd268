// What the TIFF tests share: files written and read with libtiff directly (an independent
// road next to the translator's), the reader node on a file, and the writer node fed by a
// generator and rendered as the render loop does.
#pragma once

#include "TestDir.h"
#include "ZuiGlobals.h"
#include "ZuxTiffReader.h"
#include "ZuxTiffWriter.h"
#include "fx_kit.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The samples of a stripped TIFF as libtiff decodes them, file row 0 first, each on the
// 0..1 scale (integers over their full range, floats as they are). Empty when unreadable.
struct TiffSamples {
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, orientation = 1;
    std::vector<double> v;
    double at(int fileRow, int col, int s) const {
        return v[(size_t(fileRow) * width + size_t(col)) * samples + size_t(s)];
    }
};

inline TiffSamples tiffSamples(const std::string& path) {
    TiffSamples t;
    // libtiff's process-wide handler is silenced while this reads, then given back: other
    // tests of the same process count on the converter's messages reaching stderr.
    struct Quiet {
        TIFFErrorHandler previous = TIFFSetErrorHandler(nullptr);
        ~Quiet() { TIFFSetErrorHandler(previous); }
    } quiet;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif) return t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &t.orientation);
    std::vector<unsigned char> row(size_t(TIFFScanlineSize64(tif)));
    for (uint32_t y = 0; y < t.height; y++) {
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0) {
            t.v.clear();
            break;
        }
        for (size_t i = 0; i < size_t(t.width) * t.samples; i++) {
            double s = 0;
            if (t.bits == 8) s = row[i] / 255.0;
            if (t.bits == 16) {
                uint16_t u;
                std::memcpy(&u, &row[i * 2], 2);
                s = u / 65535.0;
            }
            if (t.bits == 32) {
                float f;
                std::memcpy(&f, &row[i * 4], 4);
                s = f;
            }
            t.v.push_back(s);
        }
    }
    TIFFClose(tif);
    return t;
}

// Writes a TIFF with libtiff: width x height, the given samples and bits, orientation,
// rows per strip (0: no tag) and compression; sample s of pixel (col, fileRow) is
// fn(col, fileRow, s) on the 0..1 scale. moreTags, when given, sets further tags (or sets
// these again) before the rows are written.
template <class F>
bool writeTestTiff(const std::string& path, int w, int h, int samples, int bits, int orientation,
                   uint32_t rowsPerStrip, uint16_t compression, F&& fn, const char* mode = "w",
                   const std::function<void(TIFF*)>& moreTags = nullptr) {
    TIFF* tif = TIFFOpen(path.c_str(), mode);
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples > 2 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(orientation));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    // The samples are taken as they are stored: associated alpha.
    if (samples == 2 || samples == 4) {
        const uint16_t kind = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
    }
    if (rowsPerStrip) TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (moreTags) moreTags(tif);
    const int b = bits / 8;
    // Depths below 8 bits are written as zeros (their files only need to exist).
    std::vector<unsigned char> row(
        std::max(size_t(w) * samples * b, size_t(TIFFScanlineSize64(tif))), 0);
    bool ok = true;
    for (int y = 0; y < h && ok; y++) {
        for (int x = 0; x < w && b > 0; x++)
            for (int s = 0; s < samples; s++) {
                const double v = fn(x, y, s);
                unsigned char* p = &row[(size_t(x) * samples + s) * b];
                if (b == 1) *p = uint8_t(std::lround(v * 255));
                if (b == 2) {
                    const uint16_t u = uint16_t(std::lround(v * 65535));
                    std::memcpy(p, &u, 2);
                }
                if (b == 4) {
                    const float f = float(v);
                    std::memcpy(p, &f, 4);
                }
            }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// A sample value every depth holds exactly (sixteenths).
inline double testSample(int x, int y, int s) {
    return ((x * 3 + y * 5 + s * 7) % 17) / 16.0;
}

class TiffTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    }

    ZuxTiffReader* reader(const std::string& path) {
        ZuxTiffReader* r = make<ZuxTiffReader>();
        r->getImageName()->set(path.c_str());
        return r;
    }
    static std::string image(const char* name) { return std::string(ZU_TEST_IMAGES) + "/" + name; }

    // The generator's image written by a TIFF writer, rendered in strips of `strip` rows.
    ZuxTiffWriter* writer(TestGen* gen, const std::string& path) {
        ZuxTiffWriter* w = make<ZuxTiffWriter>();
        w->getImageName()->set(path.c_str());
        w->getIn()->connect(gen->getOut());
        w->getSettings()->render()->set(1);
        return w;
    }
    // Pulls Out in strips of `strip` rows, which delivers the rows behind them to the
    // writer, then ends the pass as the render loop does; true when the file was finished
    // without an error on the file name.
    bool render(ZuxTiffWriter* w, int strip) {
        renderPass(w, strip);
        return !w->getImageName()->hasError();
    }

    TestDir dir;
};
