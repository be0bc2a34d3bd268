// The disk-recorder driver against a loopback recorder: the requests it sends, frames read
// at each video standard and picture width, line order, the integer stretch to 640 and 768
// pixels, frames written through each conforming mode and compared with the YUV writer's
// frame of the same image, the acknowledgements it waits for with their messages, retried
// connections, and the names and hosts it refuses before connecting. Host names resolve
// through the file layer's look-up, answered here: no name service is asked.
#include "FLurl.h"
#include "convert_kit.h"
#include "recorder_peer.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <utility>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using zuxtkit::ConverterTest;
using zuxtkit::Native;
using zuxtkit::RecorderPeer;

std::string accomPeerAddress;

// "recorder.test" is the peer; no other name resolves.
bool accomResolver(const char* host, std::string* official, uint32_t* address) {
    if (std::strcmp(host, "recorder.test") != 0) return false;
    if (official) *official = "recorder.test";
    if (address) inet_pton(AF_INET, accomPeerAddress.c_str(), address);
    return true;
}

// A frame of `lines` lines, line 0 (the first on the wire) white and the others black;
// `pixels` when given sets the luma of the first line pixel by pixel.
std::string accomFrame(int lines, const std::vector<uint8_t>& pixels = {}) {
    std::string s;
    for (int y = 0; y < lines; y++)
        for (int k = 0; k < 360; k++) {
            uint8_t y0 = y == 0 ? 235 : 16, y1 = y0;
            if (y == 0 && !pixels.empty()) y0 = pixels[size_t(2 * k)], y1 = pixels[size_t(2 * k + 1)];
            s += {char(128), char(y0), char(128), char(y1)};
        }
    return s;
}

class AccomTest : public ConverterTest {
protected:
    void SetUp() override {
        ConverterTest::SetUp();
        previous = FLsystem::sethostresolver(accomResolver);
    }
    void TearDown() override {
        FLsystem::sethostresolver(previous);
        aliases.clear();
    }
    // An alias "rec<n>" of the driver with these settings, the peer's address as "IP"
    // unless a setting names another.
    std::string alias(const std::vector<std::string>& settings, int peer) {
        const std::string name = "rec" + std::to_string(aliases.size());
        std::vector<const char*> texts;
        const std::string driver = "driver=Velar Works's Accom Driver v1.0";
        const std::string ip = "IP=" + RecorderPeer::address(peer);
        texts.push_back(driver.c_str());
        texts.push_back(ip.c_str());
        for (const std::string& s : settings) texts.push_back(s.c_str());
        aliases.emplace_back(FLurldriver::defdriver(name.c_str(), texts.data(), int(texts.size())));
        return name;
    }
    // The image the driver reads for the URL, and what it printed.
    zuxtkit::ReadBack fetch(const std::string& url, std::string* printed) {
        StderrCapture capture;
        zuxtkit::ReadBack r;
        FLfile f;
        if (f.open_url(url.c_str(), "r", 1) == 0) {
            {
                ILimage img(&f);
                r = zuxtkit::getNative(img);
            }
            if (f.isopen()) f.close();
        }
        if (printed) *printed = capture.text();
        return r;
    }
    // Sends an image through the driver: what it printed.
    std::string send(const std::string& url, const Native& n) {
        StderrCapture capture;
        FLfile f;
        EXPECT_EQ(f.open_url(url.c_str(), "w", 1), 0);
        {
            ILimage img(&f);
            zuxtkit::putNative(img, n);
        }
        // Closing the image closed the file, which waits for the transfer.
        if (f.isopen()) f.close();
        return capture.text();
    }
    FLsystem::HostResolver previous = nullptr;
    std::vector<std::unique_ptr<FLurldriver>> aliases;
};

// A grey picture: rows y of value f(x, y) in blue, green and red.
template <class F> Native accomPicture(int width, int height, F f) {
    Native n;
    n.width = width, n.height = height, n.flags = ILimage::C_COLOR, n.bytes = 1;
    n.pixels.resize(size_t(height) * n.rowBytes());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = n.row(y) + size_t(x) * 3;
            p[0] = p[1] = p[2] = uint8_t(f(x, y));
        }
    return n;
}

// Reading: exactly "recv <name>\n", one acknowledgement, the frame; the size by "video"
// ("pal" in any case 576 lines) and "xstretch" (a lower-case 'y' only), the line order by
// "orientation" ("topdown" in any case puts the recorder's first line on top).
TEST_F(AccomTest, FramesReadBySettings) {
    struct Case {
        std::vector<std::string> settings;
        int width, height;
        bool firstOnTop;
    } const cases[] = {
        {{}, 720, 486, true},
        {{"video=pal"}, 720, 576, true},
        {{"video=PaL", "orientation=TopDown"}, 720, 576, true},
        {{"video=secam"}, 720, 486, true},
        {{"xstretch=yes"}, 640, 486, true},
        {{"xstretch=y", "video=PAL"}, 768, 576, true},
        {{"xstretch=Yes"}, 720, 486, true},
        {{"orientation=bottomup"}, 720, 486, false},
    };
    int peer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.empty() ? std::string("defaults") : c.settings[0]);
        RecorderPeer recorder(RecorderPeer::address(peer), {true, accomFrame(c.height)});
        ASSERT_TRUE(recorder.listening());
        const std::string name = alias(c.settings, peer++);
        std::string printed;
        zuxtkit::ReadBack r = fetch("//" + name + "/clips/take 1", &printed);
        recorder.finish();
        EXPECT_EQ(printed, "");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(recorder.requests(), std::vector<std::string>{"recv clips/take 1\n"});
        EXPECT_EQ(r.image.width, c.width);
        EXPECT_EQ(r.image.height, c.height);
        EXPECT_EQ(r.image.format, "YUV");
        EXPECT_EQ(r.image.flags & 0xff, unsigned(ILimage::C_COLOR));
        const int white = c.firstOnTop ? 0 : c.height - 1;
        for (int y : {0, 1, c.height - 2, c.height - 1})
            for (int x : {0, c.width - 1}) {
                EXPECT_EQ(r.image.sample(x, y, 1), y == white ? 255 : 0) << x << "," << y;
            }
    }
}

// The driver's name and defaults, found by name in any case; a protocol other than "socket"
// is named in a message and the default used.
TEST_F(AccomTest, DefaultsAndProtocol) {
    std::unique_ptr<FLurldriver> d(FLurldriver::find("velar works's accom driver v1.0"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name(), "Velar Works's Accom Driver v1.0");
    const std::pair<const char*, const char*> defaults[] = {
        {"filter", "auto"}, {"IP", "127.0.0.1"}, {"mode", "fit"},   {"orientation", "topdown"},
        {"protocol", "socket"}, {"video", "NTSC"}, {"xstretch", "no"},
    };
    for (const auto& [key, value] : defaults) {
        EXPECT_STREQ(d->get(key), value) << key;
    }

    RecorderPeer recorder(RecorderPeer::address(5), {true, accomFrame(486)});
    const std::string name = alias({}, 5);
    std::string printed;
    EXPECT_TRUE(fetch("tape://" + name + "/reel", &printed).ok);
    EXPECT_EQ(printed, name + ": unsupported protocol (tape), using default\n");
}

// The stretch to square pixels by the integer filters: alternate black and white pixels
// give, per group, ((8 - j) s_j + (j + 1) s_j+1 + 4) / 9 for 640 pixels and
// (j s_j-1 + (15 - j) s_j + 7) / 15 for 768, the group's ends kept.
TEST_F(AccomTest, StretchedLinesByValue) {
    std::vector<uint8_t> stripes(720);
    for (int x = 0; x < 720; x++) stripes[size_t(x)] = x % 2 ? 235 : 16;
    struct Case {
        const char* video;
        int width;
        std::vector<int> first; // the first group's outputs
    } const cases[] = {
        {"ntsc", 640, {28, 198, 85, 142, 142, 85, 198, 28}},
        {"pal", 768, {0, 238, 34, 204, 68, 170, 102, 136, 136, 102, 170, 68, 204, 34, 238, 0}},
    };
    int peer = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        const int lines = c.width == 640 ? 486 : 576;
        RecorderPeer recorder(RecorderPeer::address(peer), {true, accomFrame(lines, stripes)});
        ASSERT_TRUE(recorder.listening());
        const std::string name = alias({std::string("video=") + c.video, "xstretch=yes"}, peer++);
        zuxtkit::ReadBack r = fetch("//" + name + "/f", nullptr);
        recorder.finish();
        ASSERT_TRUE(r.ok);
        ASSERT_EQ(r.image.width, c.width);
        std::vector<int> got;
        for (size_t x = 0; x < c.first.size(); x++) got.push_back(int(r.image.sample(int(x), 0, 0)));
        EXPECT_EQ(got, c.first);
    }
}

// Failures while reading: a short frame gives an image without lines and no message; an
// unacknowledged request its message; a file name with a control character is refused
// before connecting.
TEST_F(AccomTest, ReadFailures) {
    {
        RecorderPeer recorder(RecorderPeer::address(20), {true, accomFrame(486).substr(0, 1440 * 100)});
        const std::string name = alias({}, 20);
        std::string printed;
        zuxtkit::ReadBack r = fetch("//" + name + "/short", &printed);
        recorder.finish();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(printed, "");
    }
    {
        RecorderPeer::Script silent;
        silent.ackRequest = false;
        RecorderPeer recorder(RecorderPeer::address(21), silent);
        const std::string name = alias({}, 21);
        std::string printed;
        EXPECT_FALSE(fetch("//" + name + "/silent", &printed).ok);
        recorder.finish();
        EXPECT_EQ(printed, name + ": recv request not acknowledged\n");
    }
    {
        RecorderPeer::Script none;
        none.connections = 0;
        RecorderPeer recorder(RecorderPeer::address(22), none);
        const std::string name = alias({}, 22);
        std::string printed;
        EXPECT_FALSE(fetch("//" + name + "/a\nsend b", &printed).ok);
        EXPECT_EQ(printed, name + ": bad file name\n");
        EXPECT_EQ(recorder.accepted(), 0);
    }
}

// Writing: the frame is the YUV writer's frame of the same image whatever the orientation
// asks (both put the top of the picture first when "topdown"), preceded by
// "send <name>\n", and acknowledged twice. Conforming: "CROP" keeps the bottom-left
// 720 × 486 pixels, "fit" scales the whole picture in, "resize" stretches it.
TEST_F(AccomTest, FramesWrittenThroughEachMode) {
    const Native picture = accomPicture(720, 486, [](int x, int y) { return (x * 7 + y * 3) % 256; });
    ASSERT_TRUE(zuxtkit::writeNativeFile(dir / "picture.iff", picture));
    ASSERT_TRUE(zuxtkit::writeFile("YUV Writer", dir / "picture.iff", dir / "picture.yuv").ok());
    const std::string yuvFrame = TempDir::read(dir / "picture.yuv");
    ASSERT_EQ(yuvFrame.size(), 699840u);

    {
        RecorderPeer::Script take;
        take.receive = 699840;
        RecorderPeer recorder(RecorderPeer::address(30), take);
        const std::string name = alias({}, 30);
        EXPECT_EQ(send("//" + name + "/out/frame", picture), "");
        recorder.finish();
        EXPECT_EQ(recorder.requests(), std::vector<std::string>{"send out/frame\n"});
        EXPECT_TRUE(recorder.received() == yuvFrame);
    }

    // 720 × 600: its top 114 rows white, the rest black (rows are given top first here).
    const Native tall = accomPicture(720, 600, [](int, int y) { return y < 114 ? 255 : 0; });
    struct Case {
        const char* mode;
        bool topWhite, middleWhite;
    } const cases[] = {{"CROP", false, false}, {"fit", true, false}, {"Resize", true, false}, {"other", true, false}};
    int peer = 31;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        RecorderPeer::Script take;
        take.receive = 699840;
        RecorderPeer recorder(RecorderPeer::address(peer), take);
        const std::string name = alias({std::string("mode=") + c.mode}, peer++);
        EXPECT_EQ(send("//" + name + "/t", tall), "");
        recorder.finish();
        const std::string frame = recorder.received();
        ASSERT_EQ(frame.size(), 699840u);
        // Luma of the middle pixel of the frame's first line (the top) and middle line.
        EXPECT_EQ(uint8_t(frame[720 + 1]) > 200, c.topWhite);
        EXPECT_EQ(uint8_t(frame[243 * 1440 + 720 + 1]) > 200, c.middleWhite);
    }
}

// Acknowledgements missing while writing, with their messages; a name that does not resolve
// and a dotted quad that does not convert print at each of the ten attempts and never
// connect; a recorder that comes up late is reached by a later attempt.
TEST_F(AccomTest, WriteAcknowledgementsAndConnections) {
    const Native small = accomPicture(8, 6, [](int x, int) { return x * 30; });
    {
        RecorderPeer::Script noAck;
        noAck.ackRequest = false;
        RecorderPeer recorder(RecorderPeer::address(40), noAck);
        const std::string name = alias({}, 40);
        EXPECT_EQ(send("//" + name + "/x", small), name + ": send request not acknowledged\n");
    }
    {
        RecorderPeer::Script noSecond;
        noSecond.receive = 699840;
        noSecond.ackTransfer = false;
        RecorderPeer recorder(RecorderPeer::address(41), noSecond);
        const std::string name = alias({}, 41);
        EXPECT_EQ(send("//" + name + "/x", small), name + ": transfert not acknowledged\n");
        recorder.finish();
        EXPECT_EQ(recorder.received().size(), 699840u);
    }
    for (const char* ip : {"nowhere.test", "999.1.2.3"}) {
        const std::string name = alias({std::string("IP=") + ip}, 42);
        std::string expected;
        for (int i = 0; i < 10; i++) expected += name + ": unknown host " + ip + "\n";
        const std::string printed = send("//" + name + "/x", small);
        EXPECT_EQ(printed.substr(0, expected.size()), expected);
        EXPECT_EQ(printed.find("unknown host", expected.size()), std::string::npos);
    }
    {
        // Resolved by name through the look-up; the recorder listens only after 300 ms.
        accomPeerAddress = RecorderPeer::address(43);
        const std::string name = alias({"IP=recorder.test"}, 43);
        RecorderPeer::Script take;
        take.receive = 699840;
        std::unique_ptr<RecorderPeer> recorder;
        std::thread late([&] {
            FLsystem::usleep(300);
            recorder.reset(new RecorderPeer(accomPeerAddress, take));
        });
        EXPECT_EQ(send("//" + name + "/late", small), "");
        late.join();
        recorder->finish();
        EXPECT_EQ(recorder->received().size(), 699840u);
    }
    {
        // Nobody listens: ten refused attempts, then the system's error once.
        const std::string name = alias({}, 44);
        EXPECT_EQ(send("//" + name + "/x", small), name + ": Connection refused\n");
    }
}

} // namespace
