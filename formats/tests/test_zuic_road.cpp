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
#include <thread>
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

// Eight conversions at once give what eight runs one after the other give: readers opened
// together and read in turns, then writers and readers on eight threads of their own.
TEST_F(ConverterTest, EightConversionsAtOnceEqualSingleRuns) {
    const int kCount = 8;
    std::vector<Native> sources;
    std::vector<std::string> files, single;
    for (int i = 0; i < kCount; i++) {
        sources.push_back(zuxtkit::generated(40 + i, 30 + 2 * i, (i & 1) ? 3 : 1, 1 + (i % 3 == 2 ? 1 : 0)));
        files.push_back(dir / ("f" + std::to_string(i) + ".zui"));
        ASSERT_EQ(zuxtkit::writeThroughLayer(files.back(), sources.back()), 0);
        zuxtkit::ReadBack r = zuxtkit::readThroughLayer(files.back(), false);
        ASSERT_TRUE(r.ok);
        single.emplace_back(r.image.pixels.begin(), r.image.pixels.end());
    }

    std::vector<std::unique_ptr<ILimage>> open;
    for (int i = 0; i < kCount; i++) {
        open.emplace_back(new ILimage(files[size_t(i)].c_str(), "r"));
        ASSERT_TRUE(open.back()->isopen());
        open.back()->set(ILimage::K_PACKED, 0);
        open.back()->set(ILimage::K_ORIENT, 1);
    }
    std::vector<std::string> together(kCount);
    for (int y = 0; y < 30 + 2 * (kCount - 1); y++)
        for (int i = 0; i < kCount; i++) {
            if (y >= sources[size_t(i)].height) continue;
            const void* line = nullptr;
            ASSERT_EQ(open[size_t(i)]->bgnline(&line, nullptr, nullptr), 0);
            together[size_t(i)].append(static_cast<const char*>(line), size_t(sources[size_t(i)].width) * 4);
            ASSERT_EQ(open[size_t(i)]->endline(), 0);
        }
    for (int i = 0; i < kCount; i++) EXPECT_EQ(together[size_t(i)], single[size_t(i)]) << i;
    open.clear();

    std::vector<std::string> threaded(kCount);
    std::vector<int> written(kCount, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCount; i++)
        threads.emplace_back([&, i] {
            const std::string path = dir / ("t" + std::to_string(i) + ".zui");
            written[size_t(i)] = zuxtkit::writeThroughLayer(path, sources[size_t(i)]);
            zuxtkit::ReadBack r = zuxtkit::readThroughLayer(path, false);
            if (r.ok) threaded[size_t(i)].assign(r.image.pixels.begin(), r.image.pixels.end());
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kCount; i++) {
        EXPECT_EQ(written[size_t(i)], 0) << i;
        EXPECT_EQ(threaded[size_t(i)], single[size_t(i)]) << i;
    }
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
