// The toolkit's pieces for the video interface: the deletion request (kind 4) after the
// messages queued before it and only at the outermost drain, the timecode field and its drag,
// the progress bar's text, the viewer's direct buffer, and the form variant of simpleModal.
#include "zuui_test.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> videoSeen;

// Records the messages it gets; on request it runs a nested update while handling one.
class VideoRecorder : public ZuiWidget {
public:
    explicit VideoRecorder(const char* name, bool nest = false) : m_nest(nest) { setName(name); }
    ~VideoRecorder() override { videoSeen.push_back(std::string("deleted ") + getWidgetName().text()); }
    int event(ZuiMsg* msg) override {
        videoSeen.push_back(std::string(getWidgetName().text()) + " " + std::to_string(msg->id));
        if (m_nest && ZuiEvSrc::theEvSrc) {
            ZuiEvSrc::theEvSrc->nq(ZuiEvSrc::DeleteWidget, this, 0);
            ZuiEvSrc::theEvSrc->update();
            videoSeen.push_back("nested update done");
        }
        return 1;
    }

private:
    bool m_nest;
};

class VideoUI : public ZuiTest::Fixture {
protected:
    void post(ZuiWidget* w, int id) {
        ZuiMsg* m = new ZuiMsg(ZuiMsg::Device, nullptr);
        m->widget = w;
        m->id = id;
        src()->queue(m);
    }
};

TEST_F(VideoUI, DeleteRequestAfterEarlierMessagesAndAtTheOutermostDrain) {
    videoSeen.clear();
    VideoRecorder* a = new VideoRecorder("a");
    post(a, 1);
    post(a, 2);
    src()->nq(ZuiEvSrc::DeleteWidget, a, 0);
    post(a, 3); // after the request: dropped, the widget is gone
    src()->update();
    EXPECT_EQ(videoSeen, (std::vector<std::string>{"a 1", "a 2", "deleted a"}));

    // Requested inside a nested update: the widget lives until the outer drain ends.
    videoSeen.clear();
    VideoRecorder* b = new VideoRecorder("b", true);
    post(b, 7);
    src()->update();
    EXPECT_EQ(videoSeen, (std::vector<std::string>{"b 7", "nested update done", "deleted b"}));
}

TEST_F(VideoUI, TimecodeFieldAndProgressBar) {
    ZuiTCField* f = new ZuiTCField;
    EXPECT_EQ(f->getPlug(f->ownPlug(0)), f->dragOnPlug());
    const ZuiTimecodeMode& pal = ZuiTimecodeMode::refTimecodeMode(ZuiName("25 FPS"));
    f->setMode(&pal);
    f->setValue(90000 + 25 * 61 + 3);
    EXPECT_STREQ(f->text().text(), "") << "shown only on updateValue";
    f->updateValue();
    EXPECT_STREQ(f->text().text(), "01:01:01:03");
    f->setGeometry(0, 0, 100, 21);
    int w, h;
    f->preferredSize(w, h);
    EXPECT_EQ(w, 100) << "a timecode field keeps its width";

    // A drag: on at the press, the velocity from the distance over half the width, off after.
    ZuiMsg press(ZuiMsg::ButtonPress, nullptr), motion(ZuiMsg::Motion, nullptr), release(ZuiMsg::ButtonRelease, nullptr);
    press.x = 50;
    motion.x = 75;
    EXPECT_EQ(f->event(&press), 1);
    EXPECT_EQ(f->dragOnPlug()->asInt(), 1);
    f->event(&motion);
    EXPECT_FLOAT_EQ(f->dragVelocityPlug()->asFloat(), 0.5f);
    motion.x = -500;
    f->event(&motion);
    EXPECT_FLOAT_EQ(f->dragVelocityPlug()->asFloat(), -1.0f);
    f->event(&release);
    EXPECT_EQ(f->dragOnPlug()->asInt(), 0);
    EXPECT_FLOAT_EQ(f->dragVelocityPlug()->asFloat(), 0.0f);

    ZuiProgressBar* bar = new ZuiProgressBar;
    bar->prop(1)->set(10.0f);
    bar->prop(3)->set("Copying image files... (");
    bar->prop(4)->set(" done)");
    bar->prop(7)->set(5.0f);
    EXPECT_EQ(bar->text(), "Copying image files... (50% done)");
    bar->prop(2)->set(1);
    EXPECT_EQ(bar->text(), "Copying image files... (5 done)");
    bar->getPlug(ZuiPWidth)->set(420);
    bar->fitToContent();
    EXPECT_EQ(bar->width(), 420);
}

TEST_F(VideoUI, DirectBufferShownInsteadOfTheImage) {
    ZuiWin* win = new ZuiWin;
    ZuiViewCtrl* vc = new ZuiViewCtrl;
    win->addChild(vc);
    win->setGeometry(0, 0, 40, 30);
    win->layout();
    ZuiViewer* v = vc->getViewer();
    src()->addNow(win);
    src()->update();
    std::vector<uint8_t> pixels(8 * 4 * 4, 0x80);
    v->paintDirectBuffer(pixels.data(), 8, 4, 2);
    EXPECT_TRUE(v->hasDirectBuffer());
    src()->update();
    EXPECT_NE(ZuiTest::glLog(win).find("DRAWPIXELS 8x4 at="), std::string::npos) << ZuiTest::glLog(win);
    EXPECT_NE(ZuiTest::glLog(win).find("zoom=2,2 fmt=BGRA"), std::string::npos) << ZuiTest::glLog(win);
    v->disableDirectBuffer();
    EXPECT_FALSE(v->hasDirectBuffer());
}

TEST_F(VideoUI, FormModalAnsweredAndLogged) {
    ZuiPlug* reel = ZuiGlobals::ref(ZuiName("test.formReel"), ZuiPlug::StringType, 1);
    reel->set("R7");
    ZuiRowCol* form = new ZuiRowCol(0);
    ZuiRowCol* row = new ZuiRowCol(1);
    ZuiButton* label = new ZuiButton;
    label->setLabel("Reel:");
    ZuiTField* field = new ZuiTField(0, 0, 0);
    field->getPlug(ZuiPText)->connect(reel);
    row->addChild(label);
    row->addChild(field);
    form->addChild(row);
    ZuiTest::answerModal(1);
    EXPECT_EQ(ZuiModalWin::simpleModal(src(), ZuiName("Names"), form, "  OK  ", ZuiKeyReturn, "Cancel",
                                       ZuiKeyEscape, nullptr),
              1);
    EXPECT_EQ(ZuiTest::dialogLog(),
              "form title=\"Names\" fields=Reel::\"R7\" buttons=\"  OK  \":65293,\"Cancel\":65307 answer=1\n");
    delete form;
}

} // namespace
