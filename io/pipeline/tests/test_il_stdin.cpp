// Tests of the file source on standard input ("-"): a stream of images reads as one frame
// per image whatever each frame pulls, and the end of the stream ends quietly.
#include "FLsystem.h"
#include "ILfilein.h"
#include "ILfileout.h"
#include "il_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// Points the standard input at a descriptor for the life of the object.
class StdinFrom {
public:
    explicit StdinFrom(int fd) : m_saved(dup(0)) {
        dup2(fd, 0);
        close(fd);
        std::clearerr(stdin);
    }
    ~StdinFrom() {
        dup2(m_saved, 0);
        close(m_saved);
        std::clearerr(stdin);
    }

private:
    int m_saved;
};

// Appends the known pixels at time t to the file.
void appendknown(const char* name, int w, int h, float t) {
    ILtestsource src(w, h, 2, 1, 0, 0);
    ILfileout out;
    ILtestsink sink;
    out.set("FileName", name);
    out.connect(&src);
    sink.connect(&out);
    sink.time = t;
    ASSERT_EQ(ILtestframe({&sink}, 1), 0);
    sink.disconnect();
    out.disconnect();
}

} // namespace

TEST(ILfileinStdin, StreamOfImagesReadsAsFrames) {
    char all[FLsystem::TMPNAME_MAX], one[FLsystem::TMPNAME_MAX];
    FLsystem::tmpname(all, "ilsi");
    FLsystem::tmpname(one, "ilsi");
    // Three 640 x 480 images one after the other, each with the pixels of its own time.
    std::string cat = std::string("cat ") + one + " >> " + all;
    for (float t : {1.0f, 2.0f, 3.0f}) {
        appendknown(one, 640, 480, t);
        ASSERT_EQ(std::system(cat.c_str()), 0);
    }
    unlink(one);
    // The images arrive through a pipe, as from a sending program.
    std::string send = std::string("cat ") + all;
    FILE* sender = popen(send.c_str(), "r");
    ASSERT_NE(sender, nullptr);
    StdinFrom in(dup(fileno(sender)));

    ILfilein src;
    ILtestsink sink;
    src.set("FileName", "-");
    sink.connect(&src);
    // The first frame pulls 10 lines only; the flush drains the rest of its image.
    for (int frame = 1; frame <= 3; frame++) {
        sink.time = float(frame);
        ASSERT_EQ(ILtestinit({&sink}, unsigned(frame)), 0) << frame;
        EXPECT_EQ(src.desc.height, 480);
        int lines = frame == 1 ? 10 : 480;
        for (int y = 0; y < lines; y++) ASSERT_EQ(sink.pull(), 0) << frame << " " << y;
        EXPECT_EQ(sink.flush(), 0);
        for (int y : {0, lines - 1})
            EXPECT_EQ(sink.lines[size_t(y)], sink.expected(y, float(frame))) << frame << " " << y;
    }
    // The end of the stream ends quietly.
    StderrCapture err;
    sink.time = 4;
    EXPECT_NE(ILtestinit({&sink}, 4), 0);
    EXPECT_EQ(err.text(), "");
    sink.disconnect();
    EXPECT_EQ(pclose(sender), 0);
    unlink(all);
}

TEST(ILfileinStdin, ClosedPipeFailsQuietly) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]); // the sender is gone
    StdinFrom in(fds[0]);
    for (const char* name : {"-", "stdin"}) {
        ILfilein src;
        ILtestsink sink;
        src.set("FileName", name);
        sink.connect(&src);
        StderrCapture err;
        EXPECT_NE(ILtestinit({&sink}, 1), 0) << name;
        EXPECT_EQ(err.text(), "") << name;
        sink.disconnect();
    }
}
