// Reading an 8000x6000 RGB JPEG next to the same pixels read from an uncompressed 8-bit TIFF,
// both through their reader nodes, pulled whole in strips of their best height from the
// bottom row up, as the output base pulls them: alone, and copied into an uncompressed TIFF
// through the TIFF writer (a frame of a render). The JPEG reader decodes each frame once into
// its own buffer, so the strips coming bottom row first (the file's last rows) cost no
// restarts: what the JPEG costs over the TIFF is libjpeg's decoding of the frame, once (a
// reader that started the file again for every strip took some 30 times the TIFF's time).
// cjpeg makes the JPEG; libtiff writes the TIFF of the pixels djpeg decodes from it.
//
// Usage: bench_jpeg [rounds] (default 3).
#include "ZuiGlobals.h"
#include "ZuxJPegReader.h"
#include "ZuxTiffReader.h"
#include "ZuxTiffWriter.h"
#include "bench_frame.h"

#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const int JW = 8000, JH = 6000;

using Consumer = StripConsumer;

// Runs a tool on files of the benchmark's own temporary directory; whether it succeeded.
bool tool(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// The source picture as a binary PPM: smooth ramps with fine detail, which JPEG keeps
// neither trivially small nor pathologically large.
void writePpm(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << JW << " " << JH << " 255\n";
    std::vector<unsigned char> row(size_t(JW) * 3);
    uint32_t seed = 777;
    for (int y = 0; y < JH; y++) {
        for (int x = 0; x < JW; x++) {
            seed = seed * 1664525u + 1013904223u;
            row[size_t(x) * 3] = (unsigned char)((x / 8) ^ (seed >> 28));
            row[size_t(x) * 3 + 1] = (unsigned char)(y / 24);
            row[size_t(x) * 3 + 2] = (unsigned char)((x + y) / 56);
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// The pixels of a PPM written as an uncompressed, one-row-per-strip TIFF.
bool ppmToTiff(const std::string& ppm, const std::string& tif) {
    std::ifstream in(ppm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    TIFF* t = TIFFOpen(tif.c_str(), "w");
    if (!t || w <= 0 || h <= 0) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
    std::vector<unsigned char> row(size_t(w) * 3);
    bool ok = true;
    for (int y = 0; y < h && ok; y++) {
        in.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()));
        ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

template <class Reader> double timeRead(const std::string& path) {
    Reader* r = new Reader;
    r->getImageName()->set(path.c_str());
    Consumer* c = new Consumer(r->getOut());
    const double t0 = now();
    if (!c->render()) std::fprintf(stderr, "reading %s failed\n", path.c_str());
    const double t = now() - t0;
    delete c;
    delete r;
    return t;
}

// The frame of `path` copied into an uncompressed TIFF at `out`, as a render writes it.
template <class Reader> double timeCopy(const std::string& path, const std::string& out) {
    Reader* r = new Reader;
    r->getImageName()->set(path.c_str());
    ZuxTiffWriter* w = new ZuxTiffWriter;
    w->getImageName()->set(out.c_str());
    w->getCodec()->set("None");
    w->getIn()->connect(r->getOut());
    w->getSettings()->render()->set(1);
    Consumer* c = new Consumer(w->getOut());
    const double t0 = now();
    if (!c->render()) std::fprintf(stderr, "copying %s failed\n", path.c_str());
    w->endExec();
    const double t = now() - t0;
    delete c;
    delete w;
    delete r;
    unlink(out.c_str());
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    setenv("ZU_INCLUDE_PATH", ZU_IMAGE_INCLUDE_DIR, 0);
    ZuiGlobals::ref(ZuiName("script.currentField"), ZuiPlug::IntType, 1)->set(0);
    if (!tool("command -v cjpeg >/dev/null") || !tool("command -v djpeg >/dev/null")) {
        std::fprintf(stderr, "bench_jpeg: cjpeg and djpeg are needed (libjpeg-turbo-progs)\n");
        return 1;
    }
    char dir[] = "/tmp/zujpegbenchXXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string ppm = std::string(dir) + "/src.ppm", jpg = std::string(dir) + "/big.jpg",
                      back = std::string(dir) + "/back.ppm", tif = std::string(dir) + "/big.tif";
    writePpm(ppm);
    if (!tool("cjpeg -quality 90 -outfile " + jpg + " " + ppm) ||
        !tool("djpeg -pnm -outfile " + back + " " + jpg) || !ppmToTiff(back, tif))
        return 1;

    const std::string copy = std::string(dir) + "/copy.tif";
    std::vector<double> jpeg, tiff, jpegCopy, tiffCopy;
    for (int round = 0; round < rounds; round++) {
        jpeg.push_back(timeRead<ZuxJPegReader>(jpg));
        tiff.push_back(timeRead<ZuxTiffReader>(tif));
        jpegCopy.push_back(timeCopy<ZuxJPegReader>(jpg, copy));
        tiffCopy.push_back(timeCopy<ZuxTiffReader>(tif, copy));
    }
    std::printf("8000x6000 RGB pulled in strips from the bottom row up, medians of %d rounds, "
                "ms\n",
                rounds);
    std::printf("%-24s %8s %8s %10s\n", "", "jpeg", "tiff", "jpeg/tiff");
    const double j = median(jpeg), t = median(tiff);
    std::printf("%-24s %8.1f %8.1f %10.2f\n", "read", j, t, j / t);
    const double jc = median(jpegCopy), tc = median(tiffCopy);
    std::printf("%-24s %8.1f %8.1f %10.2f\n", "read and written as TIFF", jc, tc, jc / tc);
    for (const std::string& f : {ppm, jpg, back, tif}) unlink(f.c_str());
    rmdir(dir);
    return 0;
}
