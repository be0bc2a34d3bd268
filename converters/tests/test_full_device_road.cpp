// Every writer converter writing to a full device (/dev/full), through the file layer as
// FileOut and the line pipeline write: the write or the close that fails says why in the
// system's words, "No space left on device", whether the converter's own write failed while
// the image still went in (the caller's writes into the pipe come up short) or only when it
// closed its file; nothing is printed behind the caller's back.
#include "FLconverter.h"
#include "convert_kit.h"
#include "stderr_capture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using zuxtkit::ConverterTest;

TEST_F(ConverterTest, EveryWriterOnAFullDeviceNamesTheSystemsError) {
    const struct {
        const char* type; // the type the file is written as
        const char* writer;
        int width, height, flags, bytes;
    } cases[] = {
        {"als", "ALIAS Writer", 300, 200, 3, 1},
        {"bmp", "BMP Writer", 300, 200, 3, 1},
        {"cin", "CIN Writer", 300, 200, 3, 2},
        {"jpg", "JPG Writer", 300, 200, 3, 1},
        {"ct", "MENTAL RAY Writer", 300, 200, 3, 1},
        {"ppm", "PBM Writer", 300, 200, 3, 1},
        {"png", "PNG Writer", 300, 200, 3, 1},
        {"rla", "RLA Writer", 300, 200, 3, 1},
        {"rpf", "RPF Writer", 300, 200, 3, 1},
        {"sgi", "SGI Writer", 300, 200, 3, 1},
        {"sgiraw", "SGI Raw Writer", 300, 200, 3, 1},
        {"pic", "Softimage Writer", 300, 200, 3, 1},
        {"tdx", "TDX Writer", 300, 200, 3, 1},
        {"tga", "TGA Writer", 300, 200, 3, 1},
        {"tif", "TIFF Writer", 300, 200, 3, 1},
        {"xpm", "XPM Writer", 300, 200, 3, 1},
        {"yuv", "YUV Writer", 720, 486, 3, 1},
        {"qnt", "QNT Writer", 720, 576, 3, 1},
        {"zui", "ZUIC Writer", 300, 200, 3, 1},
    };
    // The table holds every writer the library registers.
    std::set<std::string> registered, tried;
    for (FLconverter* c = FLconverter::first(); c; c = c->following()) {
        const std::string name = c->name();
        if (name.size() > 7 && name.compare(name.size() - 7, 7, " Writer") == 0)
            registered.insert(name);
    }
    for (const auto& c : cases) tried.insert(c.writer);
    EXPECT_EQ(tried, registered);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        StderrCapture err;
        std::string said;
        {
            FLfile::setext(c.type);
            ILimage img;
            const int opened = img.open("/dev/full", "w");
            FLfile::setext(nullptr);
            ASSERT_EQ(opened, 0) << img.strerror();
            const zuxtkit::Native n = zuxtkit::generated(c.width, c.height, unsigned(c.flags), c.bytes);
            if (zuxtkit::putNative(img, n) != 0)
                said = img.strerror();
            else if (img.close() != 0)
                said = img.strerror();
            else
                said = "nothing failed";
        }
        EXPECT_EQ(said, "(R28) No space left on device");
        EXPECT_EQ(err.text(), "");
    }
}

} // namespace
