// Tests of the image reader: a file written by the file sink reads back line by line at
// every depth with depth and aux; regions skip lines and select columns; the frame number;
// the header fields handed downstream; a file that does not open.
#include "FLsystem.h"
#include "ILfileout.h"
#include "ILimage.h"
#include "ILimgin.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// Writes the known pixels of a w x h image into the file.
void writeKnownImage(const char* name, int w, int h, int bytes, int z, int aux) {
    ILtestsource src(w, h, bytes, z, aux, aux ? 1 : 0);
    ILfileout out;
    ILtestsink sink;
    out.set("FileName", name);
    out.connect(&src);
    sink.connect(&out);
    ASSERT_EQ(ILtestframe({&sink}, 1), 0);
    sink.disconnect();
    out.disconnect();
}

std::string tempname() {
    char buf[FLsystem::TMPNAME_MAX];
    FLsystem::tmpname(buf, "ilin");
    return buf;
}

} // namespace

TEST(ILimgin, ReadsBackWithRegions) {
    for (int bytes : {1, 2, 4}) {
        std::string name = tempname();
        writeKnownImage(name.c_str(), 30, 12, bytes, 1, 2);
        struct {
            ILroi region;
        } cases[] = {{{0, 0, 30, 12}}, {{10, 3, 20, 5}}, {{0, 11, 30, 1}}};
        for (auto& cs : cases) {
            ILimgin in;
            ILtestsink sink;
            in.set("FileName", name.c_str());
            sink.connect(&in);
            sink.region = cs.region;
            ASSERT_EQ(ILtestframe({&sink}, 1), 0);
            EXPECT_EQ(in.desc.width, 30);
            EXPECT_EQ(in.desc.channels, 15);
            EXPECT_EQ(in.desc.zbuffer, 1);
            EXPECT_EQ(in.desc.auxcount, 2);
            ASSERT_EQ(sink.lines.size(), size_t(cs.region.h));
            for (int y = 0; y < cs.region.h; y++)
                EXPECT_EQ(sink.lines[size_t(y)], sink.expected(cs.region.y + y, 1))
                    << bytes << " line " << y;
            EXPECT_EQ(in.image, nullptr); // closed by the flush
            sink.disconnect();
        }
        unlink(name.c_str());
    }
}

TEST(ILimgin, FrameNumberAndFields) {
    std::string base = tempname();
    std::string frame12 = base + ".0012";
    writeKnownImage(frame12.c_str(), 4, 3, 1, 0, 0);
    ILimgin in;
    ILtestsink sink;
    in.set("FileName", (base + ".#").c_str());
    in.set("FrameNumber", "12");
    sink.connect(&in);
    sink.time = 3;
    ASSERT_EQ(ILtestinit({&sink}, 1), 0);
    EXPECT_EQ(in.frame, 12.0f);
    ASSERT_NE(in.desc.fields, nullptr);
    uint32_t size;
    void* data;
    ASSERT_EQ(in.desc.fields->get(0x4E414D01, &size, &data), 0); // NAM
    EXPECT_STREQ(static_cast<const char*>(data), frame12.c_str());
    EXPECT_EQ(in.desc.fields->get(0x56525304, &size, &data), 0); // VRS
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(in.desc.fields->get(0x52455604, &size, &data), 0); // REV
    EXPECT_EQ(sink.flush(), 0);
    sink.disconnect();
    unlink(frame12.c_str());
}

TEST(ILimgin, MissingFileIsReported) {
    ILimgin in;
    ILtestsink sink;
    in.set("FileName", "/nonexistent-dir/in.iff");
    sink.connect(&in);
    StderrCapture err;
    EXPECT_NE(ILtestinit({&sink}, 1), 0);
    EXPECT_EQ(err.text().rfind("/nonexistent-dir/in.iff: ", 0), 0u) << err.text();
    sink.disconnect();
}
