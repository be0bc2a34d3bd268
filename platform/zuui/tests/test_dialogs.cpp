// Dialogs headless: answers from the queue, defaults and the message of an unanswered
// dialog (strict mode aborts), the dialog log; the file browser's choice with its entries
// and selection callback; cursors recorded on windows.
#include "zuui_test.h"

#include "ZuiPlug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Queues answers through ZuiTest, runs modal questions and file browsers against them, then checks
// return values, plugs, stderr and the dialog log. Answers must be queued before the call that
// takes them, and they are taken in the order queued. Log checks compare the whole text, so an
// extra dialog in such a test, or a changed label or key, fails them. The browser test also passes
// through a selection callback, which leaves what it saw in file-level variables for the test to
// read.
class Dialogs : public ZuiTest::Fixture {};

// Buttons count from 0 in argument order, so YES is 0, NO is 1 and CANCEL is 2. The null label
// ends the list of label and key pairs.
int askThree() {
    return ZuiModalWin::simpleModal(ZuiEvSrc::theEvSrc, ZuiName("Warning"), ZuiName("Save now ?"),
                                    "YES", ZuiKeyReturn, "NO", int('n'), "CANCEL", ZuiKeyEscape,
                                    static_cast<const char*>(nullptr));
}

TEST_F(Dialogs, ModalAnswersComeFromTheQueueAndAreLogged) {
    ZuiTest::answerModal(2);
    ZuiTest::answerModal(1);
    EXPECT_EQ(askThree(), 2);
    EXPECT_EQ(askThree(), 1);
    // Keys are logged as decimal numbers: 65293 is Return, 65307 is Escape and 110 is 'n'.
    EXPECT_EQ(ZuiTest::dialogLog(),
              "modal title=\"Warning\" message=\"Save now ?\" buttons=\"YES\":65293,\"NO\":110,"
              "\"CANCEL\":65307 answer=2\n"
              "modal title=\"Warning\" message=\"Save now ?\" buttons=\"YES\":65293,\"NO\":110,"
              "\"CANCEL\":65307 answer=1\n");
}

// Without strict mode an unanswered question takes the button whose key is Return, else the
// first, and says so; a browser answers cancel; an answer of another kind is not taken.
TEST_F(Dialogs, UnansweredDialogsTakeTheirDefault) {
    // Must come before the first question, since nothing is queued yet and strict mode would abort
    // the process.
    ZuiTest::setStrict(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(askThree(), 0);
    EXPECT_EQ(ZuiModalWin::simpleModal(src(), ZuiName("Note"), ZuiName("m"), "A", 0, "B",
                                       ZuiKeyReturn, static_cast<const char*>(nullptr)),
              1);
    EXPECT_EQ(ZuiModalWin::simpleModal(src(), ZuiName("Plain"), ZuiName("m"), "A", 0, "B", 0,
                                       static_cast<const char*>(nullptr)),
              0);
    ZuiTest::answerModal(1);
    ZuiFileBrowserWin* browser = new ZuiFileBrowserWin(4);
    EXPECT_EQ(browser->wait(src()), 0) << "a modal answer is no file";
    // YES has the Return key, so an unanswered question would give 0; getting 1 shows the browser
    // left the queued answer in place.
    EXPECT_EQ(askThree(), 1) << "the answer waits for its own kind";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("zuui: unanswered modal \"Warning\", default 0\n"), std::string::npos) << err;
    EXPECT_NE(err.find("zuui: unanswered modal \"Note\", default 1\n"), std::string::npos) << err;
    EXPECT_NE(err.find("zuui: unanswered file \"File Browser\", default cancel\n"), std::string::npos)
        << err;
}

TEST_F(Dialogs, StrictModeAbortsOnAnUnansweredDialog) {
    EXPECT_DEATH(askThree(), "zuui: unanswered modal \"Warning\", default 0");
}

int selectionCalls = 0;
std::string selectionSeen;
// Flattens the browser's state into one string: the directory, then each entry's name with + or -
// for selected and a / for a directory, so a selected folder "sub" reads "sub+/".
int recordSelection(ZuiFileBrowser* b, void* data) {
    selectionCalls++;
    EXPECT_EQ(data, &selectionCalls);
    selectionSeen = b->directory().text();
    for (const ZuiFileBrowser::Entry& e : b->entries())
        selectionSeen += std::string(" ") + e.name.text() + (e.selected ? "+" : "-") +
                         (e.directory ? "/" : "");
    selectionSeen += std::string(" typed=") + b->typedName().text();
    return 0;
}

TEST_F(Dialogs, FileBrowserTakesTheChoiceWithItsEntries) {
    // The first wait takes this choice and the second takes the cancel. The trailing slash in
    // "sub/" marks a directory entry.
    ZuiTest::chooseFile("typed.tif", 1, "/pics/", {"a.tif", "sub/", "b.tif"});
    ZuiTest::cancelFile();
    ZuiFileBrowserWin* b = new ZuiFileBrowserWin(2);
    b->fileNamePlug()->set("start.tif");
    b->setSelectionCallback(recordSelection, &selectionCalls);
    EXPECT_EQ(b->wait(src()), 1);
    EXPECT_STREQ(b->fileNamePlug()->asString().text(), "typed.tif");
    EXPECT_EQ(b->optionPlug()->asInt(), 1);
    // The settings hold the directory and name joined, while the browser's own plug holds the name
    // alone.
    EXPECT_STREQ(ZuiFileBrowserWin::getSettings()->getPlug("path")->asString().text(),
                 "/pics/typed.tif");
    EXPECT_EQ(selectionCalls, 1);
    EXPECT_EQ(selectionSeen, "/pics/ a.tif+ sub+/ b.tif+ typed=typed.tif");
    EXPECT_EQ(b->wait(src()), 0) << "cancelled";
    EXPECT_EQ(selectionCalls, 1);
    // The second line starts from "typed.tif" and option 1 because the first choice was written
    // back into the browser's plugs.
    EXPECT_EQ(ZuiTest::dialogLog(),
              "file mode=2 start=\"start.tif\" option=0 answer=\"typed.tif\" chosen option=1 "
              "dir=\"/pics/\" select=a.tif,sub/,b.tif\n"
              "file mode=2 start=\"typed.tif\" option=1 answer=cancel\n");
    // A name beginning with ':' stays a name.
    ZuiTest::chooseFile(":odd.tif");
    EXPECT_EQ(b->wait(src()), 1);
    EXPECT_STREQ(b->fileNamePlug()->asString().text(), ":odd.tif");
}

TEST_F(Dialogs, CursorsAreRecordedOnTheWindow) {
    ZuiWin* win = new ZuiWin;
    const ZuiCursor* busy = ZuiCursor::find(ZuiName("cursors/hourglass.zui"), src());
    // A second lookup of the same name must give the same cursor object.
    EXPECT_EQ(ZuiCursor::find(ZuiName("cursors/hourglass.zui"), src()), busy);
    busy->set(win);
    EXPECT_NE(ZuiTest::dumpTree(win).find("cursor=\"cursors/hourglass.zui\""), std::string::npos);
    ZuiCursor::find(ZuiName("cursors/arrow.zui"), src())->set(win);
    EXPECT_STREQ(win->getPlug(ZuiPCursor)->asString().text(), "cursors/arrow.zui");
}

} // namespace
