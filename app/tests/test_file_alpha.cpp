// Alpha at the file boundary, end to end through orvx on real files, format by depth by
// direction, against oiiotool and ImageMagick (each started once for a table): files orvx
// writes show other programs the colour orvx holds and read back unchanged; straight-alpha
// files of other programs composite as oiiotool composites them; the shared images with alpha
// read with the colours oiiotool shows.
#include "orvx_run.h"
#include "tool_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string fixture(const std::string& below) {
    return zuTestSourcePath(below.c_str());
}

// The premultiplied sources, as oiiotool wrote them (associated alpha) at each depth.
const char* const sources[] = {"fx/formats/tiff/tests/images/tiff-8-rgba.tif",
                               "fx/formats/tiff/tests/images/tiff-16-rgba.tif",
                               "fx/formats/tiff/tests/images/source-float-rgba.tif"};

int depthIndex(int bytes) {
    return bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
}

// One code of a depth on the 0..1 scale of oiiotool's floats and integers alike.
double codeOf(int bytes) {
    return bytes == 1 ? 1 / 255.0 : bytes == 2 ? 1 / 65535.0 : 1e-6;
}

// The values of a listing on the 0..1 scale.
double unit(const ToolPixels& t, int x, int y, int c, double full) {
    return t.at(x, y, c) / full;
}

// Expects two listings of the same size to agree within `tolerance` on the 0..1 scale (the
// full scales given: an integer depth's largest value, or 1 for oiiotool's floats); `what`
// names the case.
void expectAlike(const ToolPixels& a, double fullA, const ToolPixels& b, double fullB, double tolerance,
                 const std::string& what) {
    ASSERT_TRUE(a.ok) << what;
    ASSERT_TRUE(b.ok) << what;
    ASSERT_EQ(a.width, b.width) << what;
    ASSERT_EQ(a.height, b.height) << what;
    ASSERT_EQ(a.channels, b.channels) << what;
    int bad = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++)
            for (int c = 0; c < a.channels; c++) {
                const double u = unit(a, x, y, c, fullA), v = unit(b, x, y, c, fullB);
                if (std::fabs(u - v) > tolerance + 1e-9 && bad++ < 3)
                    ADD_FAILURE() << what << ": (" << x << ", " << y << ") channel " << c << ": " << u << " and "
                                  << v;
            }
}

// oiiotool lists integers at their width; its floats on the 0..1 scale.
double oiioFull(int bytes) {
    return bytes == 1 ? 255 : bytes == 2 ? 65535 : 1;
}

struct FileAlpha : Orvx {
    // Runs a script of the given statements; its status must be 0.
    void render(const std::string& name, const std::string& statements) {
        writeFile(dir / name, statements);
        Result r = run({"-exec", dir / name, "-t", "1"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

// Written by orvx from the premultiplied sources: TIFF (8, 16, float), PNG (8, 16), Targa (8),
// SGI (8, 16), RLA (8, 16, float). oiiotool, reading each file as it does by default (colour
// declared straight multiplied by its alpha), shows the source within one code; ImageMagick
// shows it too, its straight colour (PNG, Targa; TIFF's associated alpha it divides out)
// multiplied by alpha, and SGI's colour as stored (a format that declares nothing, taken as
// premultiplied as oiiotool takes it). Read back by orvx (and written as TIFF), every file is the
// source within one code.
TEST_F(FileAlpha, WrittenFilesShowTheColourOrvxHoldsAndReadBack) {
    struct Case {
        const char* suffix;
        int bytes;
        bool oiio;     // oiiotool reads such files as they are written
        bool magick;   // ImageMagick reads the format
        bool straight; // ImageMagick's colour is straight
    } const cases[] = {
        {"tif", 1, true, true, true},    {"tif", 2, true, true, true},    {"tif", 4, true, false, false},
        {"png", 1, true, true, true},    {"png", 2, true, true, true},    {"tga", 1, true, true, true},
        {"sgi", 1, true, true, false},   {"sgi", 2, true, true, false},   {"rla", 1, true, false, false},
        {"rla", 2, true, false, false},
        // oiiotool and this system lay out the floats of an RLA file differently (each reads its
        // own files only): read back here alone.
        {"rla", 4, false, false, false},
    };
    std::string write = "", readBack = "";
    for (int d : {1, 2, 4})
        write += "S" + std::to_string(d) + " = FileIn(\"" + fixture(sources[depthIndex(d)]) + "\");\n";
    std::vector<std::string> written, back;
    for (const Case& c : cases) {
        const std::string name = std::string("w") + std::to_string(c.bytes) + "." + c.suffix;
        written.push_back(dir / name);
        back.push_back(dir / ("back-" + std::to_string(c.bytes) + "-" + c.suffix + ".tif"));
        write += "FileOut(S" + std::to_string(c.bytes) + ", \"" + written.back() + "\", \"Auto\");\n";
        readBack += "FileOut(FileIn(\"" + written.back() + "\"), \"" + back.back() + "\", \"Auto\");\n";
    }
    render("write.orv", write);
    render("back.orv", readBack);

    std::vector<std::string> listed = {fixture(sources[0]), fixture(sources[1]), fixture(sources[2])};
    listed.insert(listed.end(), written.begin(), written.end());
    listed.insert(listed.end(), back.begin(), back.end());
    const std::vector<ToolPixels> oiio = oiioPixelsOf(listed, dir / "oiio.txt");
    const ToolPixels* source = oiio.data();
    const ToolPixels* shown = oiio.data() + 3;
    const ToolPixels* readBackTiff = shown + std::size(cases);
    std::vector<std::string> magickFiles;
    for (size_t i = 0; i < std::size(cases); i++)
        if (cases[i].magick) magickFiles.push_back(written[i]);
    const std::vector<ToolPixels> magick = magickPixelsOf(magickFiles, dir / "magick.txt");
    size_t m = 0;
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        const std::string what = written[i];
        const ToolPixels& src = source[depthIndex(c.bytes)];
        const double full = oiioFull(c.bytes), code = codeOf(c.bytes);
        if (c.oiio) expectAlike(shown[i], full, src, full, code, what + " in oiiotool");
        expectAlike(readBackTiff[i], full, src, full, code, what + " read back");
        if (!c.magick) continue;
        ToolPixels im = magick[m++];
        ASSERT_TRUE(im.ok) << what;
        ASSERT_EQ(im.channels, 4) << what;
        if (c.straight)
            for (size_t k = 0; k < im.values.size(); k += 4)
                for (int ch = 0; ch < 3; ch++) im.values[k + size_t(ch)] *= im.values[k + 3] / 65535.0;
        // ImageMagick 6.9 reads a Targa file whose rows are stored bottom first (as every writer
        // of the format but its own stores them) upside down: its rows are taken in reverse.
        if (std::string(c.suffix) == "tga") {
            const ToolPixels stored = im;
            const size_t row = size_t(im.width) * 4;
            for (int y = 0; y < im.height; y++)
                std::copy(stored.values.begin() + long(size_t(im.height - 1 - y) * row),
                          stored.values.begin() + long(size_t(im.height - y) * row), im.values.begin() + long(size_t(y) * row));
        }
        // ImageMagick's 16-bit samples of an 8-bit file: within one code of 8 bits.
        expectAlike(im, 65535, src, full, code + 0.5 / 65535, what + " in ImageMagick");
    }
}

// Straight-alpha files of oiiotool (PNG, Targa, TIFF tagged unassociated) and of ImageMagick
// (the same, its PNG without the gAMA chunk) at 8 and 16 bits, laid by orvx's Over on an opaque
// background, give oiiotool's --over of the same files within one code. ImageMagick's PNG
// with its gAMA chunk, which oiiotool 2.4 takes to mean that colour is multiplied by alpha
// to the power 2.2, gives ImageMagick's own composite.
TEST_F(FileAlpha, StraightFilesOfOtherProgramsCompositeAsOiiotoolComposites) {
    const std::string bg8 = dir / "bg-1.tif", bg16 = dir / "bg-2.tif";
    // The files: oiiotool's in one run, ImageMagick's (with its own composite of the PNG that
    // keeps gAMA) in one run.
    // An opaque background (oiiotool's --over asks for alpha in both images).
    std::string make = "oiiotool --pattern fill:topleft=0.2,0.9,0.4,1:topright=0.9,0.9,0.1,1:bottomleft=0.1,0.2,0.8,1:"
                       "bottomright=1,0.5,0.3,1 64x48 4 -d uint8 -o " + bg8 + " -d uint16 -o " + bg16;
    std::vector<std::pair<std::string, int>> files; // path, bytes
    for (int d : {1, 2}) {
        const std::string src = fixture(sources[depthIndex(d)]), n = std::to_string(d);
        const std::string type = d == 1 ? " -d uint8" : " -d uint16";
        make += " " + src + type + " -o " + dir / ("oi-" + n + ".png") +
                " --unpremult --attrib oiio:UnassociatedAlpha 1" + type + " -o " + dir / ("oi-" + n + ".tif");
        files.push_back({dir / ("oi-" + n + ".png"), d});
        files.push_back({dir / ("oi-" + n + ".tif"), d});
    }
    make += " " + fixture(sources[0]) + " -d uint8 -o " + dir / "oi-1.tga";
    files.push_back({dir / "oi-1.tga", 1});
    ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0) << make;
    const std::string im8 = dir / "im-1", im16 = dir / "im-2", gamaTheirs = dir / "gama-theirs.tif";
    const std::string magick = "convert " + fixture(sources[0]) + " -write " + im8 + ".tga -write " + im8 +
                               ".tif -write " + im8 + "-gama.png -define png:exclude-chunks=gAMA,cHRM -write " +
                               im8 + ".png +delete " + fixture(sources[1]) + " -write " + im16 + ".tif -write " +
                               im16 + ".png +delete " + bg8 + " " + im8 + "-gama.png -composite -depth 16 " +
                               gamaTheirs;
    ASSERT_EQ(std::system((magick + " >/dev/null 2>&1").c_str()), 0) << magick;
    for (const char* f : {"im-1.tga", "im-1.tif", "im-1.png"}) files.push_back({dir / f, 1});
    for (const char* f : {"im-2.tif", "im-2.png"}) files.push_back({dir / f, 2});

    // orvx's composites, one run; oiiotool's, one run.
    std::string script = "B1 = FileIn(\"" + bg8 + "\");\nB2 = FileIn(\"" + bg16 + "\");\n";
    std::string reference = "oiiotool";
    std::vector<std::string> listed;
    for (size_t i = 0; i < files.size(); i++) {
        const std::string ours = dir / ("ov-" + std::to_string(i) + ".tif"),
                          theirs = dir / ("ref-" + std::to_string(i) + ".tif");
        const std::string n = std::to_string(files[i].second);
        script += "FileOut(Over(FileIn(\"" + files[i].first + "\"), B" + n + "), \"" + ours + "\", \"Auto\");\n";
        reference += " " + files[i].first + " " + (files[i].second == 1 ? bg8 : bg16) + " --over -d " +
                     (files[i].second == 1 ? "uint8" : "uint16") + " -o " + theirs;
        listed.push_back(ours);
        listed.push_back(theirs);
    }
    const std::string gamaOurs = dir / "gama-ours.tif";
    script += "FileOut(Over(FileIn(\"" + im8 + "-gama.png\"), B1), \"" + gamaOurs + "\", \"Auto\");\n";
    render("over.orv", script);
    ASSERT_EQ(std::system((reference + " >/dev/null 2>&1").c_str()), 0) << reference;
    const std::vector<ToolPixels> oiio = oiioPixelsOf(listed, dir / "oiio.txt");
    for (size_t i = 0; i < files.size(); i++) {
        const double full = oiioFull(files[i].second);
        expectAlike(oiio[2 * i], full, oiio[2 * i + 1], full, codeOf(files[i].second), files[i].first);
    }
    const std::vector<ToolPixels> gama = magickPixelsOf({gamaOurs, gamaTheirs}, dir / "gama.txt");
    expectAlike(gama[0], 65535, gama[1], 65535, 1 / 255.0 + 0.5 / 65535, "ImageMagick's PNG with gAMA");
}

// The images of other programs with alpha that the tests keep (PNG, Targa, TIFF, SGI, RLA, at
// their depths), read by orvx and written as TIFF, show the colours oiiotool shows reading
// them, within one code: straight colour multiplied by its alpha (PNG, Targa, TIFF tagged so),
// the rest as stored.
TEST_F(FileAlpha, ImagesOfOtherProgramsReadWithTheColoursOiiotoolShows) {
    const std::pair<const char*, int> images[] = {
        {"converters/tests/images/png-8-rgba.png", 1},       {"converters/tests/images/png-16-rgba.png", 2},
        {"fx/formats/targa/tests/images/targa-8-rgba.tga", 1},
        {"fx/formats/targa/tests/images/targa-8-rgba-topdown-raw.tga", 1},
        {"fx/formats/tiff/tests/images/tiff-8-rgba.tif", 1}, {"fx/formats/tiff/tests/images/tiff-16-rgba-deflate.tif", 2},
        {"fx/formats/tiff/tests/images/source-float-rgba.tif", 4}, {"fx/formats/sgi/tests/images/sgi-8-rgba.sgi", 1},
        {"fx/formats/sgi/tests/images/sgi-16-rgba.sgi", 2},  {"fx/formats/rla/tests/images/rla-8-rgba.rla", 1},
        // (FileIn's RLA reader refuses oiiotool's 16-bit RLA, whose channels are of storage type 1.)
    };
    std::string script;
    std::vector<std::string> listed;
    for (size_t i = 0; i < std::size(images); i++) {
        const std::string ours = dir / ("read-" + std::to_string(i) + ".tif");
        script += "FileOut(FileIn(\"" + fixture(images[i].first) + "\"), \"" + ours + "\", \"Auto\");\n";
        listed.push_back(ours);
        listed.push_back(fixture(images[i].first));
    }
    render("read.orv", script);
    const std::vector<ToolPixels> oiio = oiioPixelsOf(listed, dir / "oiio.txt");
    for (size_t i = 0; i < std::size(images); i++) {
        const double full = oiioFull(images[i].second);
        expectAlike(oiio[2 * i], full, oiio[2 * i + 1], full, codeOf(images[i].second), images[i].first);
    }
}

} // namespace
