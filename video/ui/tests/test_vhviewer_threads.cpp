// The video-out viewer's worker against the event-loop thread: only the newest waiting image
// is converted (the worker held inside the device while images arrive); the device taken
// away and given back in quick succession, images arriving all the while, never leaves two
// workers on one frame nor frees a frame under a starting worker (run under ThreadSanitizer
// and AddressSanitizer); images, damage and conform changes arriving while the worker
// converts end with the frame of the last image.
#include "ZuiSys.h"
#include "gate.h"
#include "vhviewer_kit.h"

#include <string>
#include <vector>

namespace {

using namespace vhkit;

// A scripted device whose first frame shown waits at the test's gate.
class HeldDevice : public ZuiScriptedHardware {
public:
    explicit HeldDevice(Gate* gate) : m_gate(gate) {}
    int showFrame(const ZuiRefBuffer* frame, ZuiRefBuffer* second, bool flag1, int* out1, int* out2,
                  bool flag2) override {
        m_gate->pass();
        return ZuiScriptedHardware::showFrame(frame, second, flag1, out1, out2, flag2);
    }

private:
    Gate* m_gate;
};

ZuiVideoHardware* makeHeld(void* gate) {
    HeldDevice* d = new HeldDevice(static_cast<Gate*>(gate));
    ZuiScriptedHardware::current() = d;
    return d;
}

int refs(ZuiIBuffer* image) {
    return image->refAdd(0, nullptr, nullptr);
}

TEST_F(ViewerTest, OnlyTheNewestWaitingImageIsConverted) {
    Gate gate;
    ZuiVHFactory::setTestDeviceMaker(&makeHeld, &gate);
    viewer = ZuiVHViewer::getInstance();
    device = ZuiScriptedHardware::current();
    ASSERT_NE(device, nullptr);
    std::vector<ZuiIBuffer*> images;
    for (const char* name : {"first", "second", "third"})
        images.push_back(makeImage(720, 486, name, ramp));

    ZuiVHViewer::viewerBlastCBStatic(images[0], 0, 0, 1, 0, viewer);
    ASSERT_TRUE(gate.waitArrived(1)) << "the worker shows the first image";
    ZuiVHViewer::viewerBlastCBStatic(images[1], 0, 0, 1, 0, viewer);
    EXPECT_EQ(refs(images[1]), 2);
    ZuiVHViewer::viewerBlastCBStatic(images[2], 0, 0, 1, 0, viewer);
    EXPECT_EQ(refs(images[1]), 1) << "the older waiting image is dropped";
    EXPECT_EQ(refs(images[2]), 2);
    gate.open();
    ASSERT_TRUE(viewer->waitIdle(20));
    EXPECT_EQ(device->shownFrames(), 2);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(images[2], 0, 0, 720, 486));
    for (ZuiIBuffer* image : images) {
        EXPECT_EQ(refs(image), 1);
        image->refAdd(-1, nullptr, nullptr);
    }
}

TEST_F(ViewerTest, DeviceTakenAndGivenBackWhileImagesArrive) {
    // A small frame: the rounds are about the worker's life, not its conversions.
    start([](ZuiScriptedHardware& d) { d.setFrameProperties(96, 64, 4, 2); });
    ZuiVHFactory* f = ZuiVHFactory::getInstance();
    auto nothing = [](ZuiVideoHardware*, void*) {};
    std::vector<ZuiIBuffer*> images;
    for (int i = 0; i < 4; i++)
        images.push_back(makeImage(48 + 40 * i, 32 + 20 * i, ("churn" + std::to_string(i)).c_str(), ramp));
    for (int round = 0; round < 12; round++) {
        ZuiIBuffer* image = images[size_t(round) % images.size()];
        ZuiVHViewer::viewerBlastCBStatic(image, 0, 0, 1, 0, viewer);
        void* deck = f->registerInterest({3, nothing, nullptr, nothing, nullptr});
        ZuiVHViewer::viewerBlastCBStatic(image, 0, 0, 1, 0, viewer); // ignored: no device
        // Given back and taken again at once, before the new worker may have run.
        for (int again = 0; again < 4; again++) {
            f->unregisterInterest(&deck);
            deck = f->registerInterest({3, nothing, nullptr, nothing, nullptr});
        }
        f->unregisterInterest(&deck);
        // Images one after the other: a second worker would convert one beside the other.
        for (ZuiIBuffer* next : images) {
            viewer->damage();
            ZuiVHViewer::viewerBlastCBStatic(next, 0, 0, 1, 0, viewer);
            ZuiSys::sleep(0.0005);
        }
    }
    ASSERT_TRUE(viewer->waitIdle(20));
    ZuiIBuffer* last = makeImage(96, 64, "last", ramp);
    blast(last);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(last, 0, 0, 96, 64));
    // The device goes: no reference is kept.
    void* deck = f->registerInterest({3, nothing, nullptr, nothing, nullptr});
    images.push_back(last);
    for (ZuiIBuffer* image : images) {
        EXPECT_EQ(refs(image), 1);
        image->refAdd(-1, nullptr, nullptr);
    }
    f->unregisterInterest(&deck);
    // Viewers made and deleted at once, each obtaining and yielding the device: a worker left
    // running would read its viewer once it is deleted.
    delete viewer;
    for (int i = 0; i < 20; i++) delete new ZuiVHViewer;
    viewer = nullptr;
    ZuiSys::sleep(0.1);
}

TEST_F(ViewerTest, ImagesDamageAndConformWhileConverting) {
    start([](ZuiScriptedHardware& d) { d.setFrameProperties(180, 120, 4, 2); });
    std::vector<ZuiIBuffer*> images;
    for (int i = 0; i < 3; i++)
        images.push_back(makeImage(256, 194, ("busy" + std::to_string(i)).c_str(), ramp));
    for (int round = 0; round < 300; round++) {
        ZuiVHViewer::viewerBlastCBStatic(images[size_t(round) % 3], 0, 0, 1, 0, viewer);
        if (round % 7 == 0) viewer->damage();
        if (round % 50 == 0) setting("gui._vhViewerConform")->set(round / 50 % 3);
    }
    // The last image, in the last mode, is what the device shows in the end.
    ZuiIBuffer* last = images[299 % 3];
    blast(last);
    EXPECT_EQ(device->lastShownFrame(), expectedFrame(last, 2, 0, 180, 120));
    for (ZuiIBuffer* image : images) image->refAdd(-1, nullptr, nullptr);
}

} // namespace
