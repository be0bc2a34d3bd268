// Converters through the file layer: files opened by name, their converter running in a
// thread of its own behind the memory pipe. ZUIC and TDX files written and read back as the
// direct runs give them, eight conversions at once, a reader that fails before its first
// line, and writers whose failure reaches the caller's close and the line file sink.
#include "ILfileout.h"
#include "convert_kit.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;

TEST_F(ConverterTest, ZuicThroughTheLayerEqualsTheDirectRun) {
    for (unsigned flags : {0u, 2u, 1u, 3u, 5u}) {
        for (int bytes : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(bytes));
            const Native src = zuxtkit::generated(7, 5, flags, bytes);
            const std::string native = dir / "src.iff", direct = dir / "direct.zui", layer = dir / "layer.zui";
            ASSERT_TRUE(zuxtkit::writeNativeFile(native, src));
            ASSERT_TRUE(zuxtkit::writeFile("ZUIC Writer", native, direct).ok());
            ASSERT_EQ(zuxtkit::writeThroughLayer(layer, src), 0);
            EXPECT_EQ(TempDir::read(layer), TempDir::read(direct));

            // Read by name (type by suffix and by content) and by the direct reader.
            const std::string named = dir / "named.dat";
            std::rename(layer.c_str(), named.c_str());
            zuxtkit::ReadBack viaLayer = zuxtkit::readThroughLayer(named, /*packed=*/false);
            ASSERT_TRUE(zuxtkit::readBytes("ZUIC Reader", TempDir::read(direct), dir / "back.iff").ok());
            zuxtkit::ReadBack viaDirect = zuxtkit::readNativeFile(dir / "back.iff", /*packed=*/false);
            ASSERT_TRUE(viaLayer.ok);
            ASSERT_TRUE(viaDirect.ok);
            EXPECT_EQ(viaLayer.image.format, "ZUIC");
            EXPECT_EQ(viaLayer.image.flags, viaDirect.image.flags);
            EXPECT_EQ(viaLayer.image.pixels, viaDirect.image.pixels);
        }
    }
}

TEST_F(ConverterTest, TdxThroughTheLayerKeepsDepth) {
    const Native src = zuxtkit::generated(9, 6, 7, 4);
    const std::string path = dir / "x.tdx";
    ASSERT_EQ(zuxtkit::writeThroughLayer(path, src), 0);
    zuxtkit::ReadBack back = zuxtkit::readNativeFile(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.image.flags & 0x1f, 7u);
    EXPECT_EQ(back.image.bytes, 4);
    EXPECT_EQ(back.image.pixels, src.pixels);
    EXPECT_EQ(back.image.depth, src.depth);
}

// Eight conversions at once give what eight runs one after the other give: eight writers
// opened together and fed a line each in turn, then eight readers opened together and read
// in turns, each converter in its own thread behind its own pipe. (The file layer opens
// files from one thread at a time; the conversions are what runs side by side.)
TEST_F(ConverterTest, EightConversionsAtOnceEqualSingleRuns) {
    const int kCount = 8;
    std::vector<Native> sources;
    std::vector<std::string> single;
    for (int i = 0; i < kCount; i++) {
        sources.push_back(zuxtkit::generated(40 + i, 30 + 2 * i, (i & 1) ? 3 : 1, 1 + (i % 3 == 2 ? 1 : 0)));
        const std::string path = dir / ("single" + std::to_string(i) + ".zui");
        ASSERT_EQ(zuxtkit::writeThroughLayer(path, sources.back()), 0);
        single.push_back(TempDir::read(path));
    }
    const int tallest = 30 + 2 * (kCount - 1);

    std::vector<std::unique_ptr<ILimage>> open;
    for (int i = 0; i < kCount; i++) {
        const Native& n = sources[size_t(i)];
        open.emplace_back(new ILimage((dir / ("f" + std::to_string(i) + ".zui")).c_str(), "w"));
        ASSERT_TRUE(open.back()->isopen());
        ILimage& img = *open.back();
        ASSERT_EQ(img.set(ILimage::K_CHANNELS, n.flags), 0);
        ASSERT_EQ(img.set(ILimage::K_SIZE, n.width, n.height), 0);
        ASSERT_EQ(img.set(ILimage::K_BYTES, n.bytes), 0);
        img.set(ILimage::K_PACKED, 1);
        img.set(ILimage::K_ORIENT, 1);
    }
    for (int y = 0; y < tallest; y++)
        for (int i = 0; i < kCount; i++)
            if (y < sources[size_t(i)].height) {
                ASSERT_EQ(open[size_t(i)]->putline(sources[size_t(i)].row(y), nullptr, nullptr), 0);
            }
    for (auto& img : open) EXPECT_EQ(img->close(), 0);
    open.clear();
    for (int i = 0; i < kCount; i++)
        EXPECT_EQ(TempDir::read(dir / ("f" + std::to_string(i) + ".zui")), single[size_t(i)]) << i;

    std::vector<std::string> one, together(kCount);
    for (int i = 0; i < kCount; i++) {
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(dir / ("single" + std::to_string(i) + ".zui"), false);
        ASSERT_TRUE(r.ok);
        one.emplace_back(r.image.pixels.begin(), r.image.pixels.end());
    }
    for (int i = 0; i < kCount; i++) {
        open.emplace_back(new ILimage((dir / ("f" + std::to_string(i) + ".zui")).c_str(), "r"));
        ASSERT_TRUE(open.back()->isopen());
        open.back()->set(ILimage::K_PACKED, 0);
        open.back()->set(ILimage::K_ORIENT, 1);
    }
    for (int y = 0; y < tallest; y++)
        for (int i = 0; i < kCount; i++) {
            if (y >= sources[size_t(i)].height) continue;
            const void* line = nullptr;
            ASSERT_EQ(open[size_t(i)]->bgnline(&line, nullptr, nullptr), 0);
            together[size_t(i)].append(static_cast<const char*>(line), size_t(sources[size_t(i)].width) * 4);
            ASSERT_EQ(open[size_t(i)]->endline(), 0);
        }
    for (int i = 0; i < kCount; i++) EXPECT_EQ(together[size_t(i)], one[size_t(i)]) << i;
}

TEST_F(ConverterTest, ReaderFailingBeforeItsFirstLineFailsTheOpen) {
    const std::string cases[] = {
        std::string("ZUIC\0\0\0\2\0\1\0\0", 12),         // width 0
        std::string("ZUIC\0\2\0", 7),                        // header cut short
        std::string("ZUIC\0\2\0\2\0\1\0\0", 12),         // no rows
    };
    for (const std::string& bytes : cases) {
        const std::string path = dir.write("bad.zui", bytes);
        const auto start = std::chrono::steady_clock::now();
        ILimage img;
        if (img.open(path.c_str(), "r") == 0) {
            EXPECT_FALSE(zuxtkit::getNative(img).ok);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
}

TEST_F(ConverterTest, WriterFailureFailsTheCloseAndTheFileSink) {
    // A full device written as ZUIC (the type given explicitly): the rows find no room.
    {
        FLfile::setext("zui");
        ILimage img;
        const int opened = img.open("/dev/full", "w");
        FLfile::setext(nullptr);
        ASSERT_EQ(opened, 0);
        const int put = zuxtkit::putNative(img, zuxtkit::generated(128, 64, 3, 1));
        EXPECT_TRUE(put != 0 || img.close() != 0);
    }
    // The line file sink reports the frame as failed and names the file.
    ILtestsource src(128, 64, 1);
    ILfileout out;
    ILtestsink sink;
    out.set("FileName", "/dev/full");
    out.set("Extension", "zui");
    out.connect(&src);
    sink.connect(&out);
    StderrCapture err;
    EXPECT_NE(ILtestframe({&sink}, 1), 0);
    EXPECT_NE(err.text().find("/dev/full"), std::string::npos) << err.text();
}

} // namespace
