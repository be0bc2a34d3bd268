// The library loaded on demand: in a process that has not loaded it, opening a ".zui" file
// finds no converter registered, loads lib/libzuxt.so under the installation through the
// type table's entry and reads the file through the ZUIC reader.
#include "convert_kit.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

TEST(ZuxtLoading, OpeningAZuiFileLoadsTheLibrary) {
    const std::string library = std::string(zuTestBuildPath("image")) + "/lib/libzuxt.so";
    ASSERT_EQ(dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "loaded before the test";
    ASSERT_EQ(FLconverter::find("ZUIC Reader"), nullptr);

    zuxtkit::pointAtInstallation();
    TempDir dir;
    const std::string path = dir.write("one.zui", std::string("ZUIC\0\1\0\1\0\1\0\0\xff\x10\x20\x30", 16));
    zuxtkit::ReadBack r = zuxtkit::readThroughLayer(path, /*packed=*/false);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.image.format, "ZUIC");
    EXPECT_EQ(r.image.pixels, std::vector<uint8_t>({0xff, 0x10, 0x20, 0x30}));

    void* loaded = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded) dlclose(loaded);
    std::unique_ptr<FLconverter> c(FLconverter::find("zuic reader"));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name(), "ZUIC Reader");
}
