// The TIFF rows the workers handle. Reading an uncompressed file, whose rows the workers read
// straight from the file into the request, and a compressed one, whose strips the workers
// decode through handles of their own: the same pixels as libtiff decodes from the compressed
// file on one thread, for one worker and for four, at every depth, sample count, byte order
// and row order, with the strips stored in order or last first, for requests of a few rows
// and of the whole image; a file cut short after its header was read is a read error for
// that file, never a crash, and a compressed file cut short is reported alike for any worker
// count. Writing, where the workers pack the rows of each delivery into the ring of file
// strips (and the file's thread writes the full uncompressed strips meanwhile, or the workers
// code the full compressed ones): the same file, which libtiff reads, for any worker count and
// any heights of the deliveries (an uncompressed one with its strips from a page boundary
// on); a write failing part-way is reported with the line it failed at, and leaves no file.
#include "ZuiMemPool.h"
#include "ZuiSys.h"
#include "ZuiThread.h"
#include "capture.h"
#include "tiff_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

class TiffRawThreads : public TiffTest {
protected:
    void TearDown() override {
        ZuiThread::setMaxThread(1);
        ZuiThread::setForkGrain(0);
        TiffTest::TearDown();
    }

    // Pulls the whole image of `path` in strips of `strip` rows; the pulled bytes, empty when
    // the pull failed.
    std::vector<unsigned char> readAll(const std::string& path, int w, int h, int bits,
                                       int strip = 4) {
        ZuxTiffReader* r = reader(path);
        Puller* p = make<Puller>(r->getOut());
        p->begin(ZuiIRect(0, 0, w, h), 15);
        if (!p->pullAll(strip) || !p->sparesUntouched()) return {};
        std::vector<unsigned char> bytes;
        auto add = [&](auto v) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(&v);
            bytes.insert(bytes.end(), b, b + sizeof(v));
        };
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++) {
                    if (bits == 8)
                        add(p->at<uint8_t>(x, y, c));
                    else if (bits == 16)
                        add(p->at<uint16_t>(x, y, c));
                    else
                        add(p->at<float>(x, y, c));
                }
        return bytes;
    }
};

// Copies the uncompressed file `from` to `to` with its strips stored last first: rows that
// follow one another in the image no longer lie end to end in the file where a strip ends.
bool copyWithStripsReversed(const std::string& from, const std::string& to) {
    TIFF* in = TIFFOpen(from.c_str(), "rc"); // "c": the strips as stored, never cut up
    if (!in) return false;
    TIFF* out = TIFFOpen(to.c_str(), TIFFIsBigEndian(in) ? "wb" : "wl");
    bool ok = out != nullptr;
    auto copy16 = [&](ttag_t tag) {
        uint16_t v;
        if (TIFFGetField(in, tag, &v)) TIFFSetField(out, tag, v);
    };
    auto copy32 = [&](ttag_t tag) {
        uint32_t v;
        if (TIFFGetField(in, tag, &v)) TIFFSetField(out, tag, v);
    };
    if (ok) {
        copy32(TIFFTAG_IMAGEWIDTH);
        copy32(TIFFTAG_IMAGELENGTH);
        copy32(TIFFTAG_ROWSPERSTRIP);
        for (ttag_t tag :
             {TIFFTAG_SAMPLESPERPIXEL, TIFFTAG_BITSPERSAMPLE, TIFFTAG_PHOTOMETRIC,
              TIFFTAG_PLANARCONFIG, TIFFTAG_ORIENTATION, TIFFTAG_COMPRESSION, TIFFTAG_SAMPLEFORMAT})
            copy16(tag);
        uint16_t count;
        uint16_t* kinds;
        if (TIFFGetField(in, TIFFTAG_EXTRASAMPLES, &count, &kinds))
            TIFFSetField(out, TIFFTAG_EXTRASAMPLES, count, kinds);
        std::vector<unsigned char> strip;
        for (uint32_t k = TIFFNumberOfStrips(in); ok && k-- > 0;) {
            strip.resize(size_t(TIFFGetStrileByteCount(in, k)));
            ok = TIFFReadRawStrip(in, k, strip.data(), tmsize_t(strip.size())) ==
                     tmsize_t(strip.size()) &&
                 TIFFWriteRawStrip(out, k, strip.data(), tmsize_t(strip.size())) ==
                     tmsize_t(strip.size());
        }
    }
    TIFFClose(in);
    if (out) TIFFClose(out);
    return ok;
}

TEST_F(TiffRawThreads, WorkersReadWhatLibtiffDecodes) {
    const int W = 37, H = 23;
    // Besides the layouts, what the workers do to the samples where the tags ask: colour tagged
    // straight multiplied by its alpha, grey stored with white as zero inverted.
    enum Tags { Stored, Straight, WhiteIsZero };
    const struct Case {
        int samples, bits, orientation;
        const char* mode; // libtiff's: "l" little-endian, "b" big-endian
        Tags tags;
    } cases[] = {
        {4, 16, 1, "wl", Stored},   {4, 16, 4, "wb", Stored},   {4, 8, 4, "wl", Stored},
        {4, 32, 1, "wb", Stored},   {3, 8, 1, "wl", Stored},    {3, 16, 4, "wb", Stored},
        {2, 16, 1, "wl", Stored},   {1, 32, 4, "wb", Stored},   {4, 8, 1, "wb", Straight},
        {2, 16, 4, "wl", Straight}, {1, 16, 1, "wb", WhiteIsZero},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.samples) + " samples of " +
                                 std::to_string(c.bits) + " bits, orientation " +
                                 std::to_string(c.orientation) + ", " + c.mode + ", tags " +
                                 std::to_string(c.tags);
        const std::string raw = dir / "raw.tif", lzw = dir / "lzw.tif",
                          reversed = dir / "reversed.tif";
        auto tags = [&c](TIFF* t) {
            const uint16_t unassociated = EXTRASAMPLE_UNASSALPHA;
            if (c.tags == Straight) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(1), &unassociated);
            if (c.tags == WhiteIsZero) TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        };
        ASSERT_TRUE(writeTestTiff(raw, W, H, c.samples, c.bits, c.orientation, 5, COMPRESSION_NONE,
                                  testSample, c.mode, tags));
        ASSERT_TRUE(writeTestTiff(lzw, W, H, c.samples, c.bits, c.orientation, 5, COMPRESSION_LZW,
                                  testSample, c.mode, tags));
        ASSERT_TRUE(copyWithStripsReversed(raw, reversed)) << what;
        ZuiThread::setMaxThread(1);
        const std::vector<unsigned char> want = readAll(lzw, W, H, c.bits);
        ASSERT_FALSE(want.empty()) << what;
        // The least share of a fork lowered, so that these small images spread over every
        // worker.
        ZuiThread::setForkGrain(64);
        for (int workers : {1, 4})
            for (int strip : {4, H}) {
                ZuiThread::setMaxThread(workers);
                const std::string how = what + ", " + std::to_string(workers) +
                                        " workers, strips of " + std::to_string(strip);
                EXPECT_EQ(readAll(raw, W, H, c.bits, strip), want) << how;
                EXPECT_EQ(readAll(reversed, W, H, c.bits, strip), want)
                    << "strips last first, " << how;
                EXPECT_EQ(readAll(lzw, W, H, c.bits, strip), want) << "compressed, " << how;
            }
        ZuiThread::setForkGrain(0);
    }
}

TEST_F(TiffRawThreads, AFileCutShortAfterItsHeaderIsAReadError) {
    const int W = 40, H = 30;
    const std::string path = dir / "cut.tif";
    ASSERT_TRUE(writeTestTiff(path, W, H, 4, 16, 1, 4, COMPRESSION_NONE, testSample));
    ZuiThread::setMaxThread(4);
    MessageCapture messages;
    ZuxTiffReader* r = reader(path);
    ZuiIPlug* out = r->getOut();
    ASSERT_EQ(out->getWidth(), W);
    ASSERT_EQ(truncate(path.c_str(), 3000), 0);
    Puller* p = make<Puller>(out);
    p->begin(ZuiIRect(0, 0, W, H), 15);
    p->pullAll(H);
    EXPECT_NE(messages.text().find("error: " + path + ": error reading line "), std::string::npos)
        << messages.text();
    EXPECT_TRUE(r->getImageName()->hasError());
    EXPECT_TRUE(p->sparesUntouched());
}

TEST_F(TiffRawThreads, ACompressedFileCutShortIsTheSameErrorForAnyWorkerCount) {
    const int W = 40, H = 30;
    const std::string path = dir / "cut-lzw.tif";
    // Samples that hardly compress, so that cutting the file at half its size cuts strips.
    auto noise = [](int x, int y, int s) {
        const uint32_t v =
            (uint32_t(x) * 7919u + uint32_t(y) * 104729u + uint32_t(s) * 31u) * 2654435761u;
        return double(v >> 16) / 65535.0;
    };
    ASSERT_TRUE(writeTestTiff(path, W, H, 4, 16, 1, 4, COMPRESSION_LZW, noise));
    const off_t size = off_t(std::filesystem::file_size(path));
    ZuiThread::setForkGrain(64);
    std::string want;
    for (int workers : {1, 4}) {
        ZuiThread::setMaxThread(workers);
        MessageCapture messages;
        ZuxTiffReader* r = reader(path);
        ZuiIPlug* out = r->getOut();
        ASSERT_EQ(out->getWidth(), W);
        // The strip offsets are read with the header; the strips past half the data are gone.
        ASSERT_EQ(truncate(path.c_str(), size / 2), 0);
        Puller* p = make<Puller>(out);
        p->begin(ZuiIRect(0, 0, W, H), 15);
        p->pullAll(H);
        EXPECT_TRUE(r->getImageName()->hasError()) << workers << " workers";
        EXPECT_TRUE(p->sparesUntouched()) << workers << " workers";
        const std::string text = messages.text();
        EXPECT_NE(text.find("error: " + path + ": error reading line "), std::string::npos) << text;
        if (workers == 1) {
            want = text;
        } else {
            EXPECT_EQ(text, want);
        }
        ASSERT_TRUE(writeTestTiff(path, W, H, 4, 16, 1, 4, COMPRESSION_LZW, noise));
    }
}

TEST_F(TiffRawThreads, WorkersPackTheSameFileForAnyDeliveries) {
    const int W = 29, H = 71;
    const GenParams g = frameGenParams(W, H, 2);
    TestGen* gen = makeGen(g);
    auto bytesOf = [](const std::string& path) {
        std::ostringstream s;
        s << std::ifstream(path, std::ios::binary).rdbuf();
        return s.str();
    };
    // Pulls Out in strips of the given heights, in turn, to the end; then ends the pass.
    auto write = [&](const std::string& path, const char* codec, const char* orientation,
                     std::vector<int> heights) {
        ZuxTiffWriter* w = writer(gen, path);
        w->getCodec()->set(codec);
        w->getOrientation()->set(orientation);
        {
            Puller p(w->getOut());
            p.begin(ZuiIRect(0, 0, W, H));
            for (int y = 0, k = 0; y < H; k++) {
                const int n = std::min(heights[size_t(k) % heights.size()], H - y);
                p.pull(y, n);
                y += n;
            }
            w->endExec();
        }
        const bool ok = !w->getImageName()->hasError();
        top->removeChild(w);
        delete w;
        return ok ? bytesOf(path) : std::string();
    };
    // The least share of a fork lowered, so that the strips of this small image are packed
    // and coded by every worker.
    ZuiThread::setForkGrain(64);
    for (const char* codec : {"None", "Lzw"})
        for (const char* orientation : {"Top-Down", "Bottom-Up"}) {
            const std::string what = std::string(codec) + ", " + orientation;
            ZuiThread::setMaxThread(1);
            const std::string want = write(dir / "whole.tif", codec, orientation, {H});
            ASSERT_FALSE(want.empty()) << what;
            const TiffSamples decoded = tiffSamples(dir / "whole.tif");
            EXPECT_EQ(decoded.v.size(), size_t(W) * H * 4) << what;
            if (std::string(codec) == "None") {
                // The strip written first starts on a page boundary, past the header's padding.
                TIFF* tif = TIFFOpen((dir / "whole.tif").c_str(), "r");
                ASSERT_NE(tif, nullptr) << what;
                uint64_t lowest = UINT64_MAX;
                for (uint32_t k = 0; k < TIFFNumberOfStrips(tif); k++)
                    lowest = std::min(lowest, TIFFGetStrileOffset(tif, k));
                EXPECT_EQ(lowest, 4096u) << what;
                TIFFClose(tif);
            }
            for (int workers : {1, 4})
                for (const std::vector<int>& heights :
                     {std::vector<int>{3, 21, 5, 40}, std::vector<int>{16}, std::vector<int>{33}}) {
                    ZuiThread::setMaxThread(workers);
                    EXPECT_EQ(write(dir / "parts.tif", codec, orientation, heights), want)
                        << what << ", " << workers << " workers, first strip " << heights[0];
                }
        }
}

// The file may not grow past `bytes` while this lives: a write beyond fails with EFBIG
// instead of raising the signal that would end the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit m_old;
    void (*m_oldHandler)(int);
};

TEST_F(TiffRawThreads, AWriteFailingPartWayNamesItsLineAndLeavesNoFile) {
    // 16-bit RGBA rows of 29 pixels: file strips of 3712 bytes after the 8-byte header, so
    // that a limit of 1000 bytes fails the first strip written or, once the C library's
    // buffer holds it, the next. Uncompressed, the line named is the first row of the strip
    // whose write failed; with a codec, a row of one.
    const int W = 29, H = 71;
    const GenParams g = frameGenParams(W, H, 2);
    const std::string path = dir / "limited.tif";
    for (const char* codec : {"None", "Lzw"})
        for (const char* orientation : {"Bottom-Up", "Top-Down"})
            for (int workers : {1, 4})
                for (int strip : {5, H}) {
                    const std::string what = std::string(codec) + ", " + orientation + ", " +
                                             std::to_string(workers) + " workers, strips of " +
                                             std::to_string(strip);
                    ZuiThread::setMaxThread(workers);
                    ZuxTiffWriter* w = writer(makeGen(g), path);
                    w->getCodec()->set(codec);
                    w->getOrientation()->set(orientation);
                    MessageCapture messages;
                    bool finished;
                    {
                        FileSizeLimit limit(1000);
                        finished = render(w, strip);
                    }
                    EXPECT_FALSE(finished) << what;
                    const std::string text = messages.text();
                    const std::string head = "error: " + path + ": error writing line ";
                    int line = -1;
                    char rest[64] = "";
                    ASSERT_EQ(text.rfind(head, 0), 0u) << what << ": " << text;
                    std::sscanf(text.c_str() + head.size(), "%d: %63[^\n]", &line, rest);
                    EXPECT_TRUE(line >= 0 && line < H) << what << ": " << text;
                    if (std::string(codec) == "None") {
                        EXPECT_EQ(line % 16, 0) << what << ": " << text;
                    }
                    EXPECT_STREQ(rest, "File too large") << what;
                    EXPECT_FALSE(std::filesystem::exists(path)) << what;
                    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                        ADD_FAILURE() << what << ": left " << e.path();
                    top->removeChild(w);
                    delete w;
                }
}

// With frames overlapping (the batch render), each frame's file is finished on a thread of
// its own while the next is made: every file is the one a single worker writes at once, a
// reader asking for a file finds it in place, and
// a file whose last writes fail (a limit just short of its size, or inside the strip of an
// uncompressed file written last) reports its failure before any later message, and leaves
// nothing behind.
TEST_F(TiffRawThreads, FramesFinishedWhileTheNextIsMadeKeepFilesAndMessageOrder) {
    const int W = 29, H = 71, frames = 4;
    const GenParams g = frameGenParams(W, H, 2);
    auto bytesOf = [](const std::string& path) {
        std::ostringstream s;
        s << std::ifstream(path, std::ios::binary).rdbuf();
        return s.str();
    };
    auto name = [this](const char* codec, int k) {
        return dir / (std::string(codec) + "." + std::to_string(k) + ".tif");
    };
    ZuiThread::setForkGrain(64);
    for (const char* codec : {"None", "Lzw"}) {
        ZuiThread::setMaxThread(1);
        ZuxTiffWriter* w = writer(makeGen(g), dir / "want.tif");
        w->getCodec()->set(codec);
        ASSERT_TRUE(render(w, H)) << codec;
        const std::string want = bytesOf(dir / "want.tif");
        ASSERT_FALSE(want.empty()) << codec;
        // Strips go to the end of the file as they are written: the last one written starts
        // at the highest offset.
        uint64_t lastStrip = 0;
        {
            TIFF* tif = TIFFOpen((dir / "want.tif").c_str(), "r");
            ASSERT_NE(tif, nullptr) << codec;
            for (uint32_t k = 0; k < TIFFNumberOfStrips(tif); k++)
                lastStrip = std::max(lastStrip, TIFFGetStrileOffset(tif, k));
            TIFFClose(tif);
        }
        std::filesystem::remove(dir / "want.tif");

        ZuiThread::setMaxThread(4);
        ZuxImageWriter::overlapFrames(true);
        for (int k = 0; k < frames; k++) {
            w->getImageName()->set(name(codec, k).c_str());
            render(w, 5);
        }
        // A reader of the last file, by another form of its path, finds it in place.
        const std::string last = name(codec, frames - 1);
        ZuxImageWriter::settleFile((dir / ("./" + last.substr(last.rfind('/') + 1))).c_str());
        EXPECT_EQ(bytesOf(last), want) << codec;
        ZuxImageWriter::settleFrames();
        for (int k = 0; k < frames; k++) EXPECT_EQ(bytesOf(name(codec, k)), want) << codec << k;

        // Too little room for the end of each file: every failure comes before the message
        // that follows its frame. The strip written last of an uncompressed file may still be
        // waiting for the file's thread when the frame is handed over. Without a message
        // between them, twice as many frames as a writer finishes at once: each failure is
        // told once, in the order of the frames, by the time the frames are settled.
        for (const int turn : {0, 1, 2}) {
            const bool inLastStrip = turn == 1, quiet = turn == 2;
            if (inLastStrip && std::string(codec) != "None") continue;
            const std::string what = std::string(codec) + (inLastStrip ? ", last strip"
                                                           : quiet     ? ", quiet"
                                                                       : ", end");
            ZuxImageWriter::overlapFrames(true);
            MessageCapture messages;
            std::string expected;
            const int count = quiet ? 2 * frames : frames;
            {
                FileSizeLimit limit(inLastStrip ? lastStrip + 100 : want.size() - 100);
                for (int k = 0; k < count; k++) {
                    const std::string path = name(codec, k) + ".limited";
                    w->getImageName()->set(path.c_str());
                    render(w, 5);
                    expected += "error: " + path + ": \n";
                    if (quiet) continue;
                    ZuiSys::error("%Iframe %d made\n", k);
                    expected += "info: frame " + std::to_string(k) + " made\n";
                }
                ZuxImageWriter::overlapFrames(false);
            }
            std::istringstream lines(messages.text());
            std::string got;
            for (std::string line; std::getline(lines, line);) {
                // What failed (a line, the directory) depends on where the limit falls; an
                // uncompressed strip's write names its first line.
                if (line.rfind("error: ", 0) == 0) {
                    EXPECT_NE(line.find("File too large"), std::string::npos) << what << line;
                    if (inLastStrip) {
                        EXPECT_NE(line.find(".limited: error writing line "), std::string::npos)
                            << what << line;
                    }
                    line = line.substr(0, line.find(".limited: ") + 10);
                }
                got += line + "\n";
            }
            EXPECT_EQ(got, expected) << what;
            for (int k = 0; k < count; k++)
                EXPECT_FALSE(std::filesystem::exists(name(codec, k) + ".limited")) << what << k;
        }
        top->removeChild(w);
        delete w;
        for (int k = 0; k < frames; k++) std::filesystem::remove(name(codec, k));
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            ADD_FAILURE() << codec << ": left " << e.path();
    }
}

// With frames overlapping, the last strips of a frame's uncompressed file are still being
// written from the writer's delivery buffers while the next frame is delivered into them:
// frames of different pixels, each delivered in strips of its own heights, must each come out
// as the file that one worker writes of that frame alone; and over many frames delivered
// alike, the writer's memory must stay bounded by the buffers it keeps.
TEST_F(TiffRawThreads, OverlappingFramesOfDifferentPixelsKeepEachFileAndFlatMemory) {
    const int W = 29, H = 71, frames = 12;
    const int heights[] = {5, 16, 33, 71};
    GenParams g = frameGenParams(W, H, 2);
    auto bytesOf = [](const std::string& path) {
        std::ostringstream s;
        s << std::ifstream(path, std::ios::binary).rdbuf();
        return s.str();
    };
    auto name = [this](const char* what, int k) {
        return dir / (std::string(what) + "." + std::to_string(k) + ".tif");
    };
    TestGen* gen = makeGen(g);
    ZuxTiffWriter* w = writer(gen, dir / "unused.tif");
    w->getCodec()->set("None");
    ZuiThread::setMaxThread(1);
    std::vector<std::string> want;
    for (int k = 0; k < frames; k++) {
        g.seed = k;
        gen->configure(g);
        w->getImageName()->set(name("want", k).c_str());
        ASSERT_TRUE(render(w, H)) << k;
        want.push_back(bytesOf(name("want", k)));
    }
    EXPECT_NE(want[0], want[1]) << "the frames must differ";

    ZuiThread::setForkGrain(64);
    ZuiThread::setMaxThread(4);
    ZuxImageWriter::overlapFrames(true);
    for (int k = 0; k < frames; k++) {
        g.seed = k;
        gen->configure(g);
        w->getImageName()->set(name("out", k).c_str());
        render(w, heights[k % 4]);
    }
    ZuxImageWriter::overlapFrames(false);
    for (int k = 0; k < frames; k++) EXPECT_EQ(bytesOf(name("out", k)), want[size_t(k)]) << k;
    top->removeChild(w);
    delete w;

    // Deliveries of whole file strips, all of one height, to a new writer. It keeps at most two
    // frames' deliveries (four of 16 rows each) and one more, as many as the pace of the writes
    // needs; the first frame made at least one, so later frames add at most eight (each a
    // pool block of one delivery), however many frames are written.
    g.height = 64;
    g.dod = ZuiIRect(0, 0, W, 64);
    const size_t heldBefore = ZuxTiffWriter::deliveryBytesHeld();
    w = writer(gen, dir / "unused.tif");
    w->getCodec()->set("None");
    std::vector<size_t> inUse;
    ZuxImageWriter::overlapFrames(true);
    for (int k = 0; k < frames; k++) {
        g.seed = k;
        gen->configure(g);
        w->getImageName()->set(name("flat", k).c_str());
        render(w, 16);
        inUse.push_back(ZuiMemPool::cacheInUse());
    }
    const size_t oneDelivery = size_t(16) * W * 4 * 2 + 64;
    for (int k = 1; k < frames; k++) EXPECT_LE(inUse[size_t(k)], inUse[0] + 8 * oneDelivery) << k;
    // The buffers are counted while the writer keeps them, and freed as the run ends, once the
    // files' writes have let go of them: a count that drifted would leave later writers fewer
    // buffers than they may keep.
    EXPECT_GT(ZuxTiffWriter::deliveryBytesHeld(), heldBefore);
    ZuxImageWriter::overlapFrames(false);
    EXPECT_EQ(ZuxTiffWriter::deliveryBytesHeld(), heldBefore);
    // The writer delivers again into new buffers: a later frame of the first frame's pixels
    // comes out as that frame's file.
    g.seed = 0;
    gen->configure(g);
    w->getImageName()->set(name("again", 0).c_str());
    render(w, 16);
    EXPECT_EQ(bytesOf(name("again", 0)), bytesOf(name("flat", 0)));
    top->removeChild(w);
    delete w;
    EXPECT_EQ(ZuxTiffWriter::deliveryBytesHeld(), heldBefore);
}

} // namespace
