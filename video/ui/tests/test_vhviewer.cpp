// The video-out viewer on the null device and on the scripted device: its settings, the
// device lent and taken back with the frame buffer and the hook, the frames it shows for
// images of every conform mode (checked against frames worked out pixel by pixel), black, the
// image sent once until damaged, the frame-property failure, and _active.
#include "ZuiRefBuffer.h"
#include "ZuiSys.h"
#include "capture.h"
#include "vhviewer_kit.h"
#include "whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace vhkit;

// The calls a device logged that show something.
std::vector<std::string> shows(const ZuiScriptedHardware* d) {
    std::vector<std::string> out;
    for (const std::string& c : d->calls())
        if (c == "black" || c.rfind("showFrame", 0) == 0) out.push_back(c);
    return out;
}

void otherHook(ZuiIBuffer*, int, int, float, int, void*) {}

TEST_F(ViewerTest, SettingsAndOneInstanceOfPriorityOne) {
    EXPECT_EQ(setting("gui._vhViewerActive")->asInt(), 1);
    ZuiPlug* conform = ZuiGlobals::ref(ZuiName("gui._vhViewerConform"), ZuiPlug::IntType, 0);
    ASSERT_NE(conform, nullptr);
    EXPECT_EQ(conform->asInt(), 0);

    start();
    EXPECT_EQ(ZuiVHViewer::getInstance(), viewer);
    EXPECT_EQ(viewer->className(), ZuiName("ZuiVHViewer"));
    EXPECT_EQ(viewer->active()->asInt(), 1);
    // It shows the idle frame, which no installation ships at this size: black.
    EXPECT_EQ(shows(device), std::vector<std::string>{"black"});

    // Priority 1: another interest of 1 does not take the device, one of 2 does.
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    auto nothing = [](ZuiVideoHardware*, void*) {};
    void* same = f->registerInterest({1, nothing, nullptr, nothing, nullptr});
    EXPECT_EQ(viewer->hardware(), device);
    void* higher = f->registerInterest({2, nothing, nullptr, nothing, nullptr});
    EXPECT_EQ(viewer->hardware(), nullptr);
    f->unregisterInterest(&higher);
    EXPECT_EQ(viewer->hardware(), device);
    f->unregisterInterest(&same);
}

// The null device has no frame properties: no frame buffer, images are ignored (no reference
// is taken), idle asks it for black.
TEST_F(ViewerTest, NullDeviceIgnoresImages) {
    viewer = ZuiVHViewer::getInstance();
    ASSERT_NE(viewer->hardware(), nullptr);
    EXPECT_STREQ(viewer->hardware()->getDescription().text(), "No hardware configured");
    EXPECT_EQ(viewer->frameBuffer(), nullptr);
    EXPECT_FALSE(viewer->isHD());
    ZuiIBuffer* image = makeImage(16, 8, "null", ramp);
    ZuiVHViewer::viewerBlastCBStatic(image, 0, 0, 1, 0, viewer);
    EXPECT_TRUE(viewer->waitIdle(0));
    EXPECT_EQ(image->refAdd(0, nullptr, nullptr), 1);
    viewer->idle();
    viewer->damage();
    image->refAdd(-1, nullptr, nullptr);
}

// A device that answers as the null device does, but tells what it is asked: idle asks for
// black when the idle frame cannot be shown.
TEST_F(ViewerTest, DeviceWithoutFramePropertiesShowsBlack) {
    start([](ZuiScriptedHardware& d) {
        d.setStatus(ZuiScriptedHardware::OpGetFrameProperties, ZuiVideoHardware::ErrNotSupported);
    });
    EXPECT_EQ(viewer->frameBuffer(), nullptr);
    EXPECT_EQ(shows(device), std::vector<std::string>{"black"});
    ZuiIBuffer* image = makeImage(16, 8, "ignored", ramp);
    device->clearCalls();
    ZuiVHViewer::viewerBlastCBStatic(image, 0, 0, 1, 0, viewer);
    EXPECT_TRUE(viewer->waitIdle(0));
    EXPECT_EQ(image->refAdd(0, nullptr, nullptr), 1);
    EXPECT_EQ(device->callLog(), "");
    viewer->idle();
    EXPECT_EQ(shows(device), std::vector<std::string>{"black"});
    image->refAdd(-1, nullptr, nullptr);
}

TEST_F(ViewerTest, ObtainMakesTheFrameAndHookYieldTakesThemBack) {
    start();
    ZuiPlug* hook = setting("gui._viewerBlastHook", ZuiPlug::PointerType);
    ZuiPlug* data = setting("gui._viewerBlastHookData", ZuiPlug::PointerType);
    auto ours = [&] {
        return hook->asPtr() == reinterpret_cast<void*>(&ZuiVHViewer::viewerBlastCBStatic) &&
               data->asPtr() == static_cast<void*>(viewer);
    };
    const ZuiRefBuffer* frame = viewer->frameBuffer();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getBufferSize(), 720 * 486 * 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame->getBuffer()) % 256, 0u);
    EXPECT_TRUE(frame->isAllocatedWithNew());
    EXPECT_FALSE(viewer->isHD());
    EXPECT_TRUE(ours());
    EXPECT_TRUE(ZuiBlastHooks::isRegistered(&ZuiVHViewer::viewerBlastCBStatic, viewer));

    // The deck control's priority takes the device: the worker stops, frame and hook go.
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    auto nothing = [](ZuiVideoHardware*, void*) {};
    void* deck = f->registerInterest({3, nothing, nullptr, nothing, nullptr});
    EXPECT_EQ(viewer->hardware(), nullptr);
    EXPECT_EQ(viewer->frameBuffer(), nullptr);
    EXPECT_EQ(hook->asPtr(), nullptr);
    EXPECT_EQ(data->asPtr(), nullptr);
    // Given back, it sends again.
    f->unregisterInterest(&deck);
    EXPECT_EQ(viewer->hardware(), device);
    ASSERT_NE(viewer->frameBuffer(), nullptr);
    EXPECT_TRUE(ours());
    ZuiIBuffer* image = makeImage(720, 486, "again", ramp);
    blast(image);
    EXPECT_EQ(device->shownFrames(), 1);
    image->refAdd(-1, nullptr, nullptr);

    // Another hook installed is left alone, and stays when the viewer yields.
    deck = f->registerInterest({3, nothing, nullptr, nothing, nullptr});
    hook->set(reinterpret_cast<void*>(&otherHook));
    data->set(static_cast<void*>(nullptr));
    f->unregisterInterest(&deck);
    EXPECT_EQ(hook->asPtr(), reinterpret_cast<void*>(&otherHook));
    deck = f->registerInterest({3, nothing, nullptr, nothing, nullptr});
    EXPECT_EQ(hook->asPtr(), reinterpret_cast<void*>(&otherHook));
    f->unregisterInterest(&deck);
}

TEST_F(ViewerTest, HDFrames) {
    start([](ZuiScriptedHardware& d) { d.setFrameProperties(1920, 1080, 4, 2); });
    EXPECT_TRUE(viewer->isHD());
    EXPECT_EQ(viewer->frameBuffer()->getBufferSize(), 1920 * 1080 * 2);
}

// Frames of every conform mode, each compared with the frame worked out pixel by pixel.
TEST_F(ViewerTest, ConformedFrames) {
    start();
    const ZuiIRect inner(100, 50, 600, 400);
    const struct {
        const char* what;
        int W, H, conform;
        const ZuiIRect* dod;
        uint32_t background;
    } cases[] = {
        {"frame size, fit", 720, 486, 0, nullptr, 0},
        {"wider film frame, fit", 1024, 778, 0, nullptr, 0},
        {"taller image, fit", 400, 600, 0, nullptr, 0},
        {"small image, fit (scaled up, rows repeated)", 360, 243, 0, nullptr, 0},
        {"large image, unscaled", 800, 600, 1, nullptr, 0},
        {"small image, unscaled and centred", 201, 101, 1, nullptr, 0},
        {"stretched", 1024, 778, 2, nullptr, 0},
        {"stretched, another mode number", 300, 100, 7, nullptr, 0},
        {"domain inside, background", 720, 486, 0, &inner, word(200, 30, 60)},
        {"domain inside, scaled", 1024, 778, 0, &inner, word(10, 220, 90)},
        {"domain inside, unscaled", 800, 600, 1, &inner, word(0, 0, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setting("gui._vhViewerConform")->set(c.conform);
        ZuiIBuffer* image = makeImage(c.W, c.H, c.what, ramp, c.dod);
        const int before = device->shownFrames();
        blast(image, int(c.background));
        EXPECT_EQ(device->shownFrames(), before + 1);
        EXPECT_EQ(firstDifference(device->lastShownFrame(),
                                  expectedFrame(image, c.conform, c.background, 720, 486), 720),
                  "");
        image->refAdd(-1, nullptr, nullptr);
    }
}

// Picture sizes and places at known figures: a 720 x 486 image is the frame's lines; a
// 1024 x 778 film frame (aspect 1.32 under the frame's 1.48) fits 640 wide, 40 from the left.
TEST_F(ViewerTest, KnownPlacements) {
    start();
    const auto& shown = device->lastShownFrame();
    auto luma = [&](int line, int column) { return int(shown[size_t(line) * 1440 + size_t(column) * 2 + 1]); };

    ZuiIBuffer* image = makeImage(720, 486, "same size", ramp);
    blast(image);
    std::vector<uint8_t> row(1440);
    for (int line = 0; line < 486; line++) {
        ZuiVHViewer::lineRGBA2YUV422(row.data(), image->getBits() + size_t(485 - line) * 720 * 4, 720);
        ASSERT_EQ(0, std::memcmp(row.data(), shown.data() + size_t(line) * 1440, 1440)) << line;
    }
    image->refAdd(-1, nullptr, nullptr);

    image = makeImage(1024, 778, "film", [](int, int) { return word(255, 255, 255); });
    blast(image);
    for (int line : {0, 243, 485}) {
        EXPECT_EQ(luma(line, 39), 16) << line;
        EXPECT_EQ(luma(line, 40), 235) << line;
        EXPECT_EQ(luma(line, 679), 235) << line;
        EXPECT_EQ(luma(line, 680), 16) << line;
    }
    image->refAdd(-1, nullptr, nullptr);

    // Unscaled, a larger image shows its lower-left part: the frame's top line is image row
    // 485, its bottom line row 0, its last column image column 719.
    setting("gui._vhViewerConform")->set(1);
    image = makeImage(800, 600, "lower left", [](int x, int y) {
        return x == 719 || y == 485 || y == 0 ? word(255, 255, 255) : word(0, 0, 0);
    });
    blast(image);
    for (int column : {0, 300, 718}) {
        EXPECT_EQ(luma(0, column), 235) << column;
        EXPECT_EQ(luma(485, column), 235) << column;
        EXPECT_EQ(luma(1, column), 16) << column;
    }
    EXPECT_EQ(luma(200, 719), 235);
    image->refAdd(-1, nullptr, nullptr);
}

// A black image with background 0 is sent as the device's black; with another background
// the picture is that colour. What was sent before black is sent again after it.
TEST_F(ViewerTest, BlackImages) {
    start();
    device->clearCalls();
    ZuiIBuffer* black = makeImage(720, 486, "black", [](int, int) { return word(0, 0, 0); });
    blast(black);
    EXPECT_EQ(shows(device), std::vector<std::string>{"black"});
    EXPECT_EQ(device->shownFrames(), 0);
    EXPECT_EQ(device->callLog().find("getFrameProperties"), std::string::npos)
        << "nothing converted: " << device->callLog();

    const uint32_t red = word(255, 0, 0) & 0xFFFFFF;
    blast(black, int(red));
    ASSERT_EQ(device->shownFrames(), 1);
    std::vector<uint32_t> reds(720, red);
    std::vector<uint8_t> line(1440);
    ZuiVHViewer::lineRGBA2YUV422(line.data(), reinterpret_cast<const uint8_t*>(reds.data()), 720);
    for (int l = 0; l < 486; l++)
        ASSERT_EQ(0, std::memcmp(line.data(), device->lastShownFrame().data() + size_t(l) * 1440, 1440)) << l;

    ZuiIBuffer* image = makeImage(720, 486, "picture", ramp);
    blast(image);
    blast(black);
    blast(image);
    EXPECT_EQ(device->shownFrames(), 3);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(image, 0, 0, 720, 486));
    // An image without pixels is black too.
    ZuiIBuffer* none = new ZuiIBuffer(0, 0, ZuiName("none"), ZuiIRect());
    device->clearCalls();
    blast(none, int(red));
    EXPECT_EQ(shows(device), std::vector<std::string>{"black"});
    for (ZuiIBuffer* b : {black, image, none}) b->refAdd(-1, nullptr, nullptr);
}

// The same image drawn again is not sent again until damage; a new serial is a new image.
TEST_F(ViewerTest, SameImageSentOnceUntilDamage) {
    start();
    ZuiIBuffer* image = makeImage(64, 48, "once", ramp);
    blast(image);
    blast(image);
    EXPECT_EQ(device->shownFrames(), 1);
    viewer->damage();
    blast(image);
    EXPECT_EQ(device->shownFrames(), 2);
    ZuiIBuffer* rendered = makeImage(64, 48, "once", ramp);
    blast(rendered);
    EXPECT_EQ(device->shownFrames(), 3);
    // A new conform mode converts the image again.
    setting("gui._vhViewerConform")->set(2);
    blast(rendered);
    EXPECT_EQ(device->shownFrames(), 4);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(rendered, 2, 0, 720, 486));
    for (ZuiIBuffer* b : {image, rendered}) b->refAdd(-1, nullptr, nullptr);
}

// Frame properties asked at each image: a failure is reported and shows the idle frame; a
// height of 0 sends nothing; a frame of another size than when the device was lent gets a
// buffer of its size.
TEST_F(ViewerTest, FramePropertiesAtEachImage) {
    start();
    ZuiIBuffer* image = makeImage(64, 48, "props", ramp);
    device->setStatus(ZuiScriptedHardware::OpGetFrameProperties, ZuiVideoHardware::ErrFailed);
    device->clearCalls();
    {
        MessageCapture messages;
        blast(image);
        EXPECT_EQ(messages.text(),
                  "error: ZuiVHViewer: Unable to obtain frame properties from hardware.\n");
    }
    EXPECT_EQ(shows(device), std::vector<std::string>{"black"});
    EXPECT_EQ(device->shownFrames(), 0);

    device->setStatus(ZuiScriptedHardware::OpGetFrameProperties, ZuiVideoHardware::ErrNone);
    device->setFrameProperties(720, 0, 4, 2);
    device->clearCalls();
    {
        MessageCapture messages;
        blast(image);
        EXPECT_EQ(messages.text(), "");
    }
    EXPECT_EQ(shows(device), std::vector<std::string>{});

    device->setFrameProperties(1280, 720, 4, 2);
    blast(image);
    ASSERT_EQ(device->shownFrames(), 1);
    EXPECT_EQ(firstDifference(device->lastShownFrame(), expectedFrame(image, 0, 0, 1280, 720), 1280), "");
    // And back to the size it had.
    device->setFrameProperties(720, 486, 4, 2);
    viewer->damage();
    blast(image);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(image, 0, 0, 720, 486));
    image->refAdd(-1, nullptr, nullptr);
}

// _active off shows the idle frame and drops images; on again sends the image again.
TEST_F(ViewerTest, ActiveSwitchesToTheIdleFrame) {
    // The idle frame of a size no installation ships.
    const std::string root = ZuiSys::installPath();
    const std::string dir = root + "frames/idle/yuv422/8bit";
    const std::string file = dir + "/w6h4.yuv";
    ASSERT_EQ(ZuiSys::mkpath(dir.c_str(), 1), 0);
    writeFile(file, std::string(48, 'i'));
    start([](ZuiScriptedHardware& d) { d.setFrameProperties(6, 4, 4, 2); });
    EXPECT_EQ(shows(device), std::vector<std::string>{"showFrame 48"});
    EXPECT_EQ(std::string(device->lastShownFrame().begin(), device->lastShownFrame().end()),
              std::string(48, 'i'));

    ZuiIBuffer* image = makeImage(6, 4, "active", ramp);
    blast(image);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(image, 0, 0, 6, 4));
    setting("gui._vhViewerActive")->set(0);
    EXPECT_EQ(viewer->active()->asInt(), 0);
    EXPECT_EQ(std::string(device->lastShownFrame().begin(), device->lastShownFrame().end()),
              std::string(48, 'i'));
    const int shown = device->shownFrames();
    blast(image);
    EXPECT_EQ(device->shownFrames(), shown);
    EXPECT_EQ(image->refAdd(0, nullptr, nullptr), 1);
    setting("gui._vhViewerActive")->set(1);
    blast(image);
    EXPECT_EQ(device->shownFrames(), shown + 1);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(image, 0, 0, 6, 4));
    image->refAdd(-1, nullptr, nullptr);

    unlink(file.c_str());
    for (std::string p = dir; p.size() > (root + "frames/").size(); p = p.substr(0, p.rfind('/')))
        rmdir(p.c_str());
}

} // namespace
