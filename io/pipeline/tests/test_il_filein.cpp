// Tests of the file source: a sink's file reads back identical at every depth; regions; the
// frame number and time dependence of file names; the header fields; two sources of one
// file share one reader; a source after the sink writing its file reads the written lines;
// previews; a handed-in stream; a file that does not open; a compressed file.
#include "FLframe.h"
#include "FLsystem.h"
#include "ILfilein.h"
#include "ILfileout.h"
#include "ILimage.h"
#include "ILimgin.h"
#include "ILresampler.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A temporary file name with an optional suffix, removed at the end.
struct TempName {
    std::string name;
    explicit TempName(const char* suffix = "") {
        char buf[FLsystem::TMPNAME_MAX];
        FLsystem::tmpname(buf, "ilfi");
        name = std::string(buf) + suffix;
    }
    ~TempName() { unlink(name.c_str()); }
    const char* c_str() const { return name.c_str(); }
};

// A known-pixel source that also announces a colour space.
class SpaceSource : public ILtestsource {
public:
    using ILtestsource::ILtestsource;
    int initFX(float t) override {
        int rc = ILtestsource::initFX(t);
        desc.space = 7;
        return rc;
    }
};

// Writes the known pixels at time t into the file through a sink; the lines written.
std::vector<ILtestline> writeknown(const char* name, int w, int h, int bytes, int z, int aux,
                                   float t = 1) {
    SpaceSource src(w, h, bytes, z, aux, aux ? 2 : 0);
    ILfileout out;
    ILtestsink sink;
    out.set("FileName", name);
    out.connect(&src);
    sink.connect(&out);
    sink.time = t;
    EXPECT_EQ(ILtestframe({&sink}, 1), 0);
    sink.disconnect();
    out.disconnect();
    return sink.lines;
}

// A file source with its consumer.
struct Reader {
    ILfilein in;
    ILtestsink sink;
    explicit Reader(const char* name) {
        in.set("FileName", name);
        sink.connect(&in);
    }
    ~Reader() { sink.disconnect(); }
};

std::string slurp(const char* name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST(ILfilein, RoundTripAtEveryDepth) {
    const ILroi regions[] = {{0, 0, 30, 12}, {10, 3, 20, 5}, {0, 11, 30, 1}};
    for (int bytes : {1, 2, 4}) {
        TempName name;
        std::vector<ILtestline> written = writeknown(name.c_str(), 30, 12, bytes, 1, 3);
        ASSERT_EQ(written.size(), 12u);
        for (const ILroi& region : regions) {
            Reader r(name.c_str());
            r.sink.region = region;
            ASSERT_EQ(ILtestframe({&r.sink}, 1), 0) << bytes;
            EXPECT_EQ(r.in.desc.bytes, bytes);
            EXPECT_EQ(r.in.desc.zbuffer, 1);
            EXPECT_EQ(r.in.desc.auxcount, 3);
            EXPECT_EQ(r.in.desc.timedep, 0);
            ASSERT_EQ(r.sink.lines.size(), size_t(region.h));
            for (int y = 0; y < region.h; y++) {
                // Identical to what the sink wrote, and to the source's known pixels.
                EXPECT_EQ(r.sink.lines[size_t(y)], r.sink.expected(region.y + y, 1))
                    << bytes << " line " << y;
                if (region.x == 0 && region.w == 30) {
                    EXPECT_EQ(r.sink.lines[size_t(y)], written[size_t(region.y + y)]);
                }
            }
            EXPECT_EQ(r.in.reader, nullptr); // the reader goes with the frame
        }
    }
}

TEST(ILfilein, FileNamesAndTime) {
    TempName dir(".d");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string base = dir.name + "/f";
    struct {
        std::string pattern; // read at time 3 unless a frame number is set
        const char* framenumber;
        int timedep;
    } cases[] = {
        {base + "plain", nullptr, 0},
        {base + "#", nullptr, 1},
        {base + "@", nullptr, 1},
        {base + "%04d", nullptr, 1},
        {base + "#", "12", 1},
        {base + ":plain", nullptr, 1},
        {"|cat " + base + "plain", nullptr, 1},
    };
    for (auto& c : cases) {
        float frame = c.framenumber ? float(std::atof(c.framenumber)) : 3.0f;
        char* file = FLreplaceframe(c.pattern.c_str(), frame);
        if (c.pattern[0] != '|') writeknown(file, 4, 3, 1, 0, 0, frame);
        std::free(file);
    }
    for (auto& c : cases) {
        Reader r(c.pattern.c_str());
        if (c.framenumber) r.in.set("FrameNumber", c.framenumber);
        r.sink.time = 3;
        ASSERT_EQ(ILtestframe({&r.sink}, 1), 0) << c.pattern;
        float frame = c.framenumber ? 12.0f : 3.0f;
        EXPECT_EQ(r.in.frame, frame) << c.pattern;
        EXPECT_EQ(r.in.desc.timedep, c.timedep) << c.pattern;
        EXPECT_EQ(r.in.desc.time, 3.0f);
        ASSERT_EQ(r.sink.lines.size(), 3u);
        // Each file holds the pixels of its own frame number.
        EXPECT_EQ(r.sink.lines[1], r.sink.expected(1, frame)) << c.pattern;
    }
    for (auto& c : cases) {
        char* file = FLreplaceframe(c.pattern.c_str(), c.framenumber ? 12.0f : 3.0f);
        unlink(file);
        std::free(file);
    }
    rmdir(dir.c_str());
}

TEST(ILfilein, HeaderFields) {
    TempName name;
    writeknown(name.c_str(), 4, 3, 2, 0, 0);
    Reader r(name.c_str());
    ASSERT_EQ(ILtestinit({&r.sink}, 1), 0);
    EXPECT_EQ(r.in.desc.space, 7);
    ASSERT_NE(r.in.desc.fields, nullptr);
    uint32_t size;
    void* data;
    ASSERT_EQ(r.in.desc.fields->get(0x4E414D01, &size, &data), 0); // NAM
    EXPECT_STREQ(static_cast<const char*>(data), name.c_str());
    EXPECT_EQ(r.in.desc.fields->get(0x56525304, &size, &data), 0); // VRS
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(r.in.desc.fields->get(0x52455604, &size, &data), 0); // REV
    EXPECT_EQ(size, 4u);
    // The source hands on its own copy, which outlives the reader.
    ASSERT_NE(r.in.reader, nullptr);
    EXPECT_NE(r.in.desc.fields, r.in.reader->desc.fields);
    EXPECT_EQ(r.sink.flush(), 0);
    EXPECT_EQ(r.in.desc.fields->get(0x4E414D01, &size, &data), 0);
}

TEST(ILfilein, TwoSourcesOfOneFileOpenItOnce) {
    TempName data, count;
    writeknown(data.c_str(), 16, 10, 2, 1, 0);
    // The file is read through a command that counts how often it runs.
    std::string name = "|echo x >> " + count.name + "; cat " + data.name;
    Reader a(name.c_str()), b(name.c_str());
    b.sink.region = ILroi{4, 2, 8, 6};
    for (unsigned long pass = 1; pass <= 2; pass++) {
        ASSERT_EQ(ILtestinit({&a.sink, &b.sink}, pass), 0);
        // b was initialised first: it opened the file, a reads b's reader.
        ASSERT_NE(b.in.reader, nullptr);
        EXPECT_EQ(a.in.reader, nullptr);
        EXPECT_EQ(b.in.reader->refcount, 2);
        for (int y = 0; y < 10; y++) ASSERT_EQ(a.sink.pull(), 0);
        for (int y = 0; y < 6; y++) ASSERT_EQ(b.sink.pull(), 0);
        EXPECT_EQ(b.sink.flush(), 0);
        EXPECT_EQ(a.sink.flush(), 0);
        for (int y = 0; y < 10; y++) EXPECT_EQ(a.sink.lines[size_t(y)], a.sink.expected(y, 1));
        for (int y = 0; y < 6; y++) EXPECT_EQ(b.sink.lines[size_t(y)], b.sink.expected(y + 2, 1));
    }
    EXPECT_EQ(slurp(count.c_str()), "x\nx\n");
}

TEST(ILfilein, SourceAfterSinkReadsTheWrittenLines) {
    TempName name;
    writeknown(name.c_str(), 12, 8, 1, 0, 0, 5); // the file's old content: time 5
    ILtestsource src(12, 8, 1);
    ILfileout out;
    out.set("FileName", name.c_str());
    out.connect(&src);
    ILtestsink written;
    written.connect(&out);
    Reader r(name.c_str());
    // Operator steps run from the last consumer to the first: the sink comes first.
    ASSERT_EQ(ILtestframe({&r.sink, &written}, 1), 0);
    EXPECT_EQ(r.in.reader, nullptr);
    ASSERT_EQ(r.sink.lines.size(), 8u);
    for (int y = 0; y < 8; y++) EXPECT_EQ(r.sink.lines[size_t(y)], r.sink.expected(y, 1)) << y;
    EXPECT_EQ(written.lines, r.sink.lines);
    // The file holds the new lines too.
    Reader again(name.c_str());
    ASSERT_EQ(ILtestframe({&again.sink}, 2), 0);
    EXPECT_EQ(again.sink.lines, r.sink.lines);
    written.disconnect();
    out.disconnect();
}

TEST(ILfilein, Previews) {
    TempName name;
    writeknown(name.c_str(), 640, 480, 1, 0, 0);
    struct {
        const char* scale;  // null: no "PreviewScale"
        const char* filter; // null: no "PreviewFilter"
        int width, height;
        const char* used; // the resampler's filters; null for none
    } cases[] = {
        {"0.5", nullptr, 320, 240, "auto"},
        {"0.5", "box", 320, 240, "box"},
        {"0.25*2", nullptr, 320, 240, "auto"},
        {"1", nullptr, 640, 480, nullptr},
        {nullptr, nullptr, 640, 480, nullptr},
    };
    Reader r(name.c_str());
    ILproplist treeprops; // the tree's list, where the preview properties are found
    r.in.setparentcontext(&treeprops);
    unsigned long pass = 1;
    // One source keeps or drops its resampler from frame to frame.
    for (auto& c : cases) {
        treeprops.def("PreviewScale", c.scale);
        treeprops.def("PreviewFilter", c.filter);
        ASSERT_EQ(ILtestframe({&r.sink}, pass++), 0) << c.scale;
        EXPECT_EQ(r.in.desc.width, c.width);
        EXPECT_EQ(r.in.desc.height, c.height);
        EXPECT_EQ(r.sink.lines.size(), size_t(c.height));
        if (!c.used) {
            EXPECT_EQ(r.in.preview, nullptr);
            continue;
        }
        ASSERT_NE(r.in.preview, nullptr);
        EXPECT_STREQ(r.in.preview->get("XFilter"), c.used);
        EXPECT_STREQ(r.in.preview->get("YFilter"), c.used);
        EXPECT_EQ(r.in.preview->nopixsize, 1);
        EXPECT_EQ(r.in.current, r.in.preview);
    }
}

TEST(ILfilein, HandedInStreamReadsOneImage) {
    TempName name;
    writeknown(name.c_str(), 8, 4, 4, 0, 0);
    auto* stream = new ILimage;
    ASSERT_EQ(stream->open(name.c_str(), "r"), 0);
    ILfilein in(stream);
    ILtestsink sink;
    sink.connect(&in);
    ASSERT_EQ(ILtestframe({&sink}, 1), 0);
    ASSERT_EQ(sink.lines.size(), 4u);
    for (int y = 0; y < 4; y++) EXPECT_EQ(sink.lines[size_t(y)], sink.expected(y, 1));
    EXPECT_EQ(in.reader, nullptr);
    EXPECT_NE(ILtestframe({&sink}, 2), 0);
    sink.disconnect();
}

TEST(ILfilein, FailuresAreReported) {
    const char* missing = "/nonexistent-dir/in.iff";
    std::string expected;
    {
        ILimage probe;
        EXPECT_NE(probe.open(missing, "r"), 0);
        StderrCapture err;
        probe.perror(missing);
        expected = err.text();
    }
    ASSERT_EQ(expected.rfind(std::string(missing) + ": ", 0), 0u) << expected;
    ASSERT_GT(expected.size(), std::string(missing).size() + 3);
    Reader r(missing);
    StderrCapture err;
    EXPECT_NE(ILtestinit({&r.sink}, 1), 0);
    EXPECT_EQ(err.text(), expected);
    // No file name: failure without a message.
    Reader none(missing);
    none.in.set("FileName", static_cast<const char*>(nullptr));
    StderrCapture quiet;
    EXPECT_NE(ILtestinit({&none.sink}, 1), 0);
    EXPECT_EQ(quiet.text(), "");
}

TEST(ILfilein, CompressedSinkFile) {
    TempName gz(".gz"), plain;
    std::vector<ILtestline> written = writeknown(gz.c_str(), 20, 6, 2, 1, 0);
    // An independent decompressor reads the file.
    std::string cmd = "gzip -dc " + gz.name + " > " + plain.name;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    Reader r(plain.c_str());
    ASSERT_EQ(ILtestframe({&r.sink}, 1), 0);
    EXPECT_EQ(r.sink.lines, written);
    // And the file reads back through its own name.
    Reader direct(gz.c_str());
    ASSERT_EQ(ILtestframe({&direct.sink}, 1), 0);
    EXPECT_EQ(direct.sink.lines, written);
}
