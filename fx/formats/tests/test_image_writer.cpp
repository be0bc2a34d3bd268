// The writer base's frame file, through a writer of raw rows that supplies only its format
// (a text header, then the 8-bit rows bottom first): the
// file is started once per identity and put in place when its last rows are written; an
// interrupted frame or a new pass delivering rows again from below starts it afresh; a
// failure is reported once, naming the file, and leaves the previous file and no temporary.
#include "ZuxImageWriter.h"

#include "ZuiBytes.h"
#include "TestDir.h"
#include "capture.h"
#include "fx_kit.h"
#include "whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class RawWriter : public ZuxImageWriter {
public:
    RawWriter() { addBytesNode()->getOutBytes()->set(1); }

    int starts = 0;      // files started
    int failAtRow = -1;  // the strip holding this row fails to be written

protected:
    void startFile() override {
        starts++;
        if (!openFile("w")) return;
        const int w = m_secOut->getWidth(), h = m_secOut->getHeight();
        if (m_file.printf("RAW %d %d\n", w, h) < 0) failFile(errorText());
    }
    void stripMemory(void*& colour, float*&, int&, int&, int, int n) override {
        m_rows.resize(size_t(m_secOut->getWidth()) * 4 * size_t(n));
        colour = m_rows.data();
    }
    void releaseStrips() override { std::vector<unsigned char>().swap(m_rows); }
    void writeStrip(ZuiIBuf& strip) override {
        if (failAtRow >= strip.firstRow && failAtRow < strip.firstRow + strip.rowCount)
            return failFile("No space left on device");
        const size_t n = size_t(m_secOut->getWidth()) * 4 * size_t(strip.rowCount);
        if (m_file.write(strip.colorPtr, n) != n) return failFile(errorText());
        if (strip.firstRow + strip.rowCount >= m_secOut->getHeight()) finishFile();
    }

private:
    std::vector<unsigned char> m_rows;
};

class ImageWriterBase : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        g.width = 32;
        g.height = 40;
        g.dod = ZuiIRect(0, 0, 32, 40);
        gen = makeGen(g);
        target = dir / "frame.raw";
        writeFile(target, "previous");
        w = make<RawWriter>();
        w->getIn()->connect(gen->getOut());
        w->getSettings()->render()->set(1);
        w->getImageName()->set(target.c_str());
    }
    void TearDown() override {
        partial.reset();
        FxTest::TearDown();
    }
    // A pass that pulls only the rows below `rows` and does not end: delivery stops there.
    // Its puller stays, as the consumer whose region Out still answers.
    void partialPass(int rows) {
        w->bgnExec();
        partial.reset();
        partial = std::make_unique<Puller>(w->getOut());
        partial->begin(ZuiIRect(0, 0, g.width, g.height));
        partial->pull(0, rows);
    }
    void pass() {
        partial.reset();
        w->bgnExec();
        renderPass(w, 8);
    }
    // The file a whole frame makes.
    std::string expected() const {
        std::string bytes = "RAW 32 40\n";
        for (int y = 0; y < g.height; y++)
            for (int x = 0; x < g.width; x++)
                for (int c = 0; c < 4; c++)
                    bytes += char(unitValue<uint8_t>(genValue(g, x, y, c)));
        return bytes;
    }
    size_t entries() const {
        size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(dir.path());
             it != std::filesystem::directory_iterator(); ++it)
            n++;
        return n;
    }

    TestDir dir;
    GenParams g;
    TestGen* gen = nullptr;
    RawWriter* w = nullptr;
    std::string target;
    std::unique_ptr<Puller> partial;
};

} // namespace

TEST_F(ImageWriterBase, AFrameIsWrittenOnceAndPutInPlaceWhenComplete) {
    partialPass(16);
    EXPECT_EQ(readFile(target), "previous") << "in place before it is complete";
    EXPECT_EQ(entries(), 2u) << "the temporary beside it";
    w->endExec();
    EXPECT_TRUE(readFile(target) == expected()) << readFile(target).size() << " bytes";
    EXPECT_EQ(entries(), 1u);
    // The same identity again: the frame is not written twice.
    pass();
    EXPECT_EQ(w->starts, 1);
    EXPECT_TRUE(readFile(target) == expected()) << readFile(target).size() << " bytes";
}

TEST_F(ImageWriterBase, AnInterruptedFrameOrANewPassFromBelowStartsTheFileAgain) {
    // Interrupted: the pull produced nothing, which ends the frame.
    partialPass(16);
    w->endOutput(1);
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entries(), 1u) << "no temporary left behind";
    // A new pass over a file left unfinished delivers from the bottom again: no row twice.
    partialPass(16);
    pass();
    EXPECT_EQ(w->starts, 3);
    EXPECT_TRUE(readFile(target) == expected()) << readFile(target).size() << " bytes";
    EXPECT_EQ(entries(), 1u);
}

TEST_F(ImageWriterBase, AFailureIsReportedOnceAndLeavesThePreviousFile) {
    MessageCapture m;
    w->failAtRow = 20;
    pass();
    EXPECT_EQ(m.text(), "error: " + target + ": No space left on device\n");
    EXPECT_TRUE(w->getImageName()->hasError());
    EXPECT_EQ(readFile(target), "previous");
    EXPECT_EQ(entries(), 1u) << "no temporary left behind";
    // Nothing more for this identity.
    pass();
    EXPECT_EQ(w->starts, 1);
    EXPECT_EQ(m.text(), "error: " + target + ": No space left on device\n");
    // A new identity starts clean.
    w->failAtRow = -1;
    target = dir / "other.raw";
    w->getImageName()->set(target.c_str());
    ZuiNode::clearInterrupt();
    pass();
    EXPECT_FALSE(w->getImageName()->hasError());
    EXPECT_TRUE(readFile(target) == expected()) << readFile(target).size() << " bytes";
}

TEST_F(ImageWriterBase, AFileThatCannotBeMadeIsReportedNamingIt) {
    MessageCapture m;
    target = dir / "missing/frame.raw";
    w->getImageName()->set(target.c_str());
    pass();
    EXPECT_EQ(m.text(), "error: " + target + ": No such file or directory\n");
    EXPECT_TRUE(w->getImageName()->hasError());
    EXPECT_EQ(w->starts, 1);
}

// A frame of no pixels is a failure reported once, naming the file, and leaves the previous
// file: it does not end the render as a success with nothing written.
TEST_F(ImageWriterBase, AnEmptyImageIsReportedAndWritesNothing) {
    MessageCapture m;
    for (auto size : {std::pair<int, int>{0, 40}, {32, 0}}) {
        GenParams e = g;
        e.width = size.first;
        e.height = size.second;
        e.dod = ZuiIRect(0, 0, e.width, e.height);
        w->getIn()->connect(makeGen(e)->getOut());
        ZuiNode::clearInterrupt();
        pass();
        EXPECT_EQ(w->starts, 0);
        EXPECT_TRUE(w->getImageName()->hasError());
        EXPECT_EQ(readFile(target), "previous");
        EXPECT_EQ(entries(), 1u) << "no temporary left behind";
    }
    EXPECT_EQ(m.text(), "error: " + target + ": nothing to write: the image is empty\n"
                        "error: " + target + ": nothing to write: the image is empty\n");
}
