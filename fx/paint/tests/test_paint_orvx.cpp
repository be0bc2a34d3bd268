// End to end: orvx renders the shipped script that paints over a TIFF sequence
// (scripts/paint_frames.orv, with the demo's frames beside a copy of it): the frames it writes
// are those the same script renders in process, the input where no stroke shows and the
// strokes' colours where one does; orvx saves the script again with the paint node's
// statement.
#include "paint_kit.h"

#include "TestDir.h"
#include "orvx_exec.h"
#include "ZuiGlobals.h"
#include "whole_file.h"

#include <tiffio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The 8-bit samples of a TIFF, top row first, and its samples per pixel.
std::vector<uint8_t> readTiff(const std::string& path, int& w, int& h, int& spp) {
    std::vector<uint8_t> px;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return px;
    uint32_t tw = 0, th = 0;
    uint16_t s = 0, bits = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &s);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    w = int(tw);
    h = int(th);
    spp = s;
    if (bits == 8) {
        px.resize(size_t(tw) * th * s);
        for (uint32_t y = 0; y < th; y++) TIFFReadScanline(t, &px[size_t(y) * tw * s], y, 0);
    }
    TIFFClose(t);
    return px;
}

class PaintOrvx : public PaintKitTest {};

TEST_F(PaintOrvx, OrvxPaintsTheShippedScript) {
    namespace fs = std::filesystem;
    TestDir scratch;
    const std::string script = scratch / "paint_frames.orv";
    fs::copy_file(std::string(ZU_TEST_SOURCE_DIR) + "/scripts/paint_frames.orv", script);
    fs::create_directories(scratch / "frames");
    fs::create_directories(scratch / "out");
    for (int f = 1; f <= 5; f++) {
        const std::string name = "plate.000" + std::to_string(f) + ".tif";
        fs::copy_file(std::string(zuTestSourcePath("demo/frames")) + "/" + name, scratch / ("frames/" + name));
    }
    ASSERT_EQ(runOrvxQuietly({"-exec", script, "-t", "1-5"}), 0);

    // The same script rendered in process, its file names made full paths and its frames
    // written to another folder.
    {
        std::string text = readFile(script);
        for (const char* folder : {"frames/", "out/"}) {
            const std::string from = std::string("\"") + folder;
            const std::string to = "\"" + scratch / (std::string(folder) == "out/" ? "inproc/" : folder);
            text.replace(text.find(from), from.size(), to);
        }
        fs::create_directories(scratch / "inproc");
        const std::string local = scratch / "in-process.orv";
        writeFile(local, text);
        ZuiPlug* unc = ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1);
        const int uncBefore = unc->asInt();
        unc->set(0);
        ZuiScript* d = new ZuiScript;
        d->loadScript(ZuiName(local.c_str()), 0);
        d->getSettings()->render()->set(1);
        ASSERT_EQ(d->initialize(1), 0);
        for (int f = 1; f <= 5; f++) EXPECT_EQ(d->execute(float(f)), 0) << f;
        delete d;
        unc->set(uncBefore);
        for (int f = 1; f <= 5; f++) {
            SCOPED_TRACE(f);
            const std::string name = "painted.000" + std::to_string(f) + ".tif";
            int w = 0, h = 0, spp = 0, iw = 0, ih = 0, ispp = 0;
            const std::vector<uint8_t> byOrvx = readTiff(scratch / ("out/" + name), w, h, spp);
            const std::vector<uint8_t> inProcess = readTiff(scratch / ("inproc/" + name), iw, ih, ispp);
            EXPECT_FALSE(byOrvx.empty());
            EXPECT_EQ(byOrvx, inProcess) << "orvx paints the pixels of the in-process render";
        }
    }

    // The frames orvx wrote: the input where no stroke shows (frames 2, 4 and 5), the
    // red stroke's colour under its first point at frame 1 (the point's centre at full weight:
    // 16-bit work, one step below the colour, is the 8-bit colour rounded).
    struct Centre {
        int frame, x, y;
        int rgb[3];
    };
    const Centre centres[] = {{1, 40, 60, {255, 51, 26}}};
    for (int f = 1; f <= 5; f++) {
        SCOPED_TRACE(f);
        int w = 0, h = 0, spp = 0, iw = 0, ih = 0, ispp = 0;
        const std::vector<uint8_t> file =
            readTiff(scratch / ("out/painted.000" + std::to_string(f) + ".tif"), w, h, spp);
        const std::vector<uint8_t> input =
            readTiff(scratch / ("frames/plate.000" + std::to_string(f) + ".tif"), iw, ih, ispp);
        ASSERT_EQ(w, iw);
        ASSERT_EQ(h, ih);
        ASSERT_GE(spp, 3);
        ASSERT_FALSE(file.empty());
        int painted = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 3; c++)
                    painted += file[(size_t(y) * size_t(w) + size_t(x)) * size_t(spp) + size_t(c)] !=
                               input[(size_t(y) * size_t(iw) + size_t(x)) * size_t(ispp) + size_t(c)];
        if (f == 1 || f == 3) {
            EXPECT_GT(painted, 100) << "a stroke shows";
        } else {
            EXPECT_EQ(painted, 0) << "no stroke shows";
        }
        for (const Centre& c : centres) {
            if (c.frame != f) continue;
            // Stroke coordinates run from the bottom row; the file's rows from the top.
            const size_t at = (size_t(h - 1 - c.y) * size_t(w) + size_t(c.x)) * size_t(spp);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(file[at + size_t(k)], c.rgb[k], 1) << k;
        }
    }

    const std::string copy = scratch / "copy.orv";
    ASSERT_EQ(runOrvxQuietly({"-script", script, "-savescript", copy}), 0);
    // The statement as one line: the saver breaks long lines after a comma.
    std::string saved = readFile(copy);
    for (size_t at; (at = saved.find(" \n    ")) != std::string::npos;) saved.replace(at, 6, " ");
    EXPECT_NE(saved.find("paint = QuickPaint(plate, 0, \"v1.10\", 1, 1, 1, 1, 1, 20, 30, 1, 1, 100, "), std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\"0.10 1 15 3;;3.00,3;100.00;40.00;1.00;120.00;50.00;0.80;\""), std::string::npos)
        << saved;
}

} // namespace
