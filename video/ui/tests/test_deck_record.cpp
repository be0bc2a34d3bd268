// Record, render and frame files of the deck control with the playlist builders of this system
// (which build nothing), the device's frames painted into the viewer through a buffer that
// only grows, a failed frame write, the recognition of statements reading one captured frame
// (with the fuzz target's kept inputs replayed), and the device operations refused while the
// device is another's.
#include "deck_kit.h"
#include "fastfilein_fuzz_one.h"
#include "fuzz_replay.h"

#include "ZuiRefBuffer.h"

#include <fstream>
#include <unistd.h>

namespace {

using deckkit::DeckTest;

// The temporary stream closes at the end of the statement, so the file has its full n bytes on
// disk when this returns. The size matters to the callers that compare it with a frame size.
void writeBytes(const std::string& path, size_t n) {
    std::ofstream(path, std::ios::binary) << std::string(n, 'v');
}

TEST_F(DeckTest, RecordAndRenderEndAfterTheirPreparation) {
    scripted();
    ZuiDeckControl* c = bare(vtrOut());
    // Video view: the deck is viewed, the control holds the device.
    c->plug("viewState")->set(0);
    ASSERT_EQ(c->hardware(), device());
    ASSERT_EQ(device()->getOperationMode(), ZuiVideoHardware::ModeViewing);
    // Drops the calls made while the control took the deck and began viewing, so the log below
    // holds only what record causes.
    device()->clearCalls();
    c->record();
    EXPECT_EQ(device()->callLog(), "endViewing") << "no playlist: nothing is recorded";
    EXPECT_EQ(c->hardware(), device()) << "the device stays taken";
    // Not viewing any more: record does nothing.
    c->record();
    // The log was not cleared after the first record, so a single entry still standing means the
    // second one sent nothing to the device.
    EXPECT_EQ(device()->callLog(), "endViewing");
    EXPECT_EQ(messages->text(), "");

    c->render();
    EXPECT_EQ(c->hardware(), nullptr) << "render gives the idle device back";
    EXPECT_EQ(c->directBuffer(), nullptr);
}

TEST_F(DeckTest, DirectBufferOnlyGrows) {
    ZuiDeckControl* c = shown(capturedVtrIn());
    ASSERT_NE(c, nullptr);
    // A null frame must not allocate anything, even though it comes with a valid size.
    c->dcPaintDirectBuffer(nullptr, 720, 486, 1);
    EXPECT_EQ(c->directBuffer(), nullptr);
    EXPECT_FALSE(viewer->hasDirectBuffer());
    // The two frames take 8,294,400 and 1,399,680 bytes. The larger is painted first, so the
    // second paint fits in the buffer already there.
    ZuiRefBuffer big(1920 * 1080 * 4, 0, false, true), small(720 * 486 * 4, 0, false, true);
    std::fill_n(static_cast<char*>(small.getBuffer()), small.getBufferSize(), 7);
    c->dcPaintDirectBuffer(&big, 1920, 1080, 1);
    ZuiRefBuffer* kept = c->directBuffer();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getBufferSize(), 1920 * 1080 * 4);
    c->dcPaintDirectBuffer(&small, 720, 486, 2);
    EXPECT_EQ(c->directBuffer(), kept) << "the larger buffer is reused";
    // The last byte of the small frame, at index 1,399,679, must have arrived: the copy runs to
    // the frame's end though the buffer is larger.
    EXPECT_EQ(static_cast<char*>(kept->getBuffer())[720 * 486 * 4 - 1], 7);
    EXPECT_TRUE(viewer->hasDirectBuffer());
    // A frame smaller than the size it claims is not read past its end.
    c->dcPaintDirectBuffer(&small, 1920, 1080, 1);
    // The claimed size equals the kept buffer's capacity, so there is no need to grow and the
    // pointer stays the same, while the source holds only 1,399,680 bytes.
    EXPECT_EQ(c->directBuffer(), kept);
    c->dcDisableDirectBuffer();
    EXPECT_EQ(c->directBuffer(), nullptr);
    EXPECT_FALSE(viewer->hasDirectBuffer());
}

TEST_F(DeckTest, FailedFrameWriteIsReportedAndRemoved) {
    scripted();
    ZuiDeckControl* c = bare(vtrIn());
    ASSERT_TRUE(c->holdsDevice());
    const std::string name = media / "frame.0000001.yuv";
    // The file exists before the failing write, so its absence afterwards shows that writeFrame
    // deleted it.
    writeBytes(name, 10);
    EXPECT_TRUE(c->writeFrame(nullptr, name.c_str(), nullptr)) << "a write without a buffer fails";
    EXPECT_EQ(messages->text(), "error: Writing frame \"" + name + "\" to disk failed.\n");
    EXPECT_NE(access(name.c_str(), F_OK), 0) << "the partial file is removed";
    ZuiRefBuffer frame(64, 0, false, true);
    // writeFrame and waitForIO return true for failure. The same path is used again, which shows
    // that the earlier failure does not block a later write.
    EXPECT_FALSE(c->writeFrame(&frame, name.c_str(), nullptr));
    EXPECT_EQ(access(name.c_str(), F_OK), 0);
    ZuiVHMCFileInfo info;
    EXPECT_FALSE(c->waitForIO(&info));
    EXPECT_TRUE(c->waitForIO(nullptr));
}

// Each refused case departs from an accepted one in a single respect where possible, so a wrong
// answer points at the rule that broke: file size, extension, directory, function name or
// compressed form.
TEST_F(DeckTest, FastFileInStatements) {
    ZuiDeckControl* c = bare(vtrIn());
    writeBytes(media / "x.yuv", 100);
    writeBytes(media / "y.YUV", 100);
    // This path begins with the text of the media path but lies beside that directory, so
    // comparing bare string prefixes would wrongly accept it.
    const std::string elsewhere = media.path() + "-other.yuv";
    writeBytes(elsewhere, 100);
    // Statements are recognised in compressed form only: the same FileIn text is accepted through
    // atom and refused as a plain ZuiName. Inside SwapFields the inner statement must be
    // compressed as well.
    auto atom = [](const std::string& text) { return ZuiName(text.c_str()).compress(); };
    const std::string fileIn = "FileIn(\"" + media / "x.yuv" + "\")";
    struct Case {
        ZuiName statement;
        // Must equal the file's length exactly: x.yuv has 100 bytes, so asking for 99 is refused.
        int size;
        bool answer, swapped;
    } cases[] = {
        {atom(fileIn), 100, true, false},
        {atom("FileIn( \n\"" + media / "x.yuv" + "\", 1)"), 100, true, false},
        {atom("VTRIn(\"" + media / "x.yuv" + "\")"), 100, true, false},
        {atom(std::string("SwapFields(") + atom(fileIn).text() + ")"), 100, true, true},
        {atom("SwapFields(" + fileIn + ")"), 100, false, false},
        {ZuiName(fileIn.c_str()), 100, false, false},
        {atom(fileIn), 99, false, false},
        {atom("FileIn(\"" + media / "y.YUV" + "\")"), 100, false, false},
        {atom("FileIn(\"" + elsewhere + "\")"), 100, false, false},
        {atom("FileIn(\"" + media / "missing.yuv" + "\")"), 100, false, false},
        {atom("FileIn(\"" + media.path() + "/" + std::string(20000, 'n') + ".yuv\")"), 100, false, false},
        {atom("Blur(\"" + media / "x.yuv" + "\")"), 100, false, false},
    };
    for (const Case& k : cases) {
        ZuiName file;
        bool swapped = false;
        // Cut to 80 characters because one case carries a file name of 20000 characters, which
        // would flood a failure message.
        const std::string shown = std::string(k.statement.text()).substr(0, 80);
        EXPECT_EQ(c->isFastFileIn(k.statement, k.size, &file, &swapped), k.answer) << shown;
        EXPECT_EQ(swapped, k.swapped) << shown;
        if (k.answer) {
            EXPECT_EQ(std::string(file.text()), media / "x.yuv");
        }
    }
    // The file is outside the media directory, so it is removed by hand.
    std::remove(elsewhere.c_str());
}

TEST(DeckFastFileInFuzzReplay, KeptInputs) {
    const int n = zuReplayCorpus(zuTestSourcePath("video/ui/tests/fuzz-corpus-fastfilein"),
                                 [](const std::string& bytes, const std::string& name) {
                                     EXPECT_EQ(fastFileInFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                 bytes.size()),
                                               0)
                                         << name;
                                 });
    // A missing or emptied corpus would otherwise pass without replaying anything.
    EXPECT_GE(n, 10);
}

// A control whose device is another's refuses the device operations and says so.
TEST_F(DeckTest, RecordRenderAndFramesWithoutTheDevice) {
    scripted();
    // Must come first: this control takes the device, which leaves the VTROut control created next
    // without it.
    bare(vtrIn());
    ZuiDeckControl* c = bare(vtrOut());
    ASSERT_FALSE(c->holdsDevice());
    device()->clearCalls();
    // Messages accumulate, so those from the setup are skipped by length when the four refusals
    // are compared.
    const std::string before = messages->text();
    c->record();
    c->render();
    // A valid buffer, so the write can fail only for want of the device and not for want of data.
    ZuiRefBuffer frame(64, 0, false, true);
    const std::string name = media / "f.yuv";
    EXPECT_TRUE(c->writeFrame(&frame, name.c_str(), nullptr));
    ZuiVHMCFileInfo info;
    EXPECT_TRUE(c->waitForIO(&info));
    EXPECT_EQ(messages->text().substr(before.size()),
              "error: The video device is in use elsewhere: cannot record.\n"
              "error: The video device is in use elsewhere: cannot render.\n"
              "error: The video device is in use elsewhere: cannot write a frame.\n"
              "error: The video device is in use elsewhere: cannot wait for a frame.\n");
    EXPECT_NE(access(name.c_str(), F_OK), 0);
    EXPECT_EQ(device()->callLog(), "");
}

} // namespace
