// What the image input tests share (image inputs, FileIn, the translators' nodes): native
// files of known pixels, and a fixture
// whose stand-in expression compiler knows "autoOutPoint - 1", the default out point of an
// input, with a scratch directory and the statement a node saves.
#pragma once

#include "ILimage.h"
#include "TestDir.h"
#include "ZuiFile.h"
#include "fx_kit.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The value of channel c (alpha, blue, green, red) of pixel (x, y) in the files written here,
// as a 0..1 value exact at every depth.
inline double fileValue(int x, int y, int c) {
    return double((x * 7 + y * 13 + c * 29) % 256) / 255.0;
}

// Writes a native image of w x h pixels at a depth with the given channel flags.
inline void writeImage(const std::string& path, int w, int h, int bytes, unsigned flags) {
    ILimage img;
    ASSERT_EQ(img.open(path.c_str(), "w"), 0) << path;
    ASSERT_EQ(img.set(ILimage::K_SIZE, w, h), 0);
    ASSERT_EQ(img.set(ILimage::K_CHANNELS, flags), 0);
    ASSERT_EQ(img.set(ILimage::K_BYTES, bytes), 0);
    ASSERT_TRUE(zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        std::vector<T> row(size_t(w) * 4);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++)
                for (int c = 0; c < 4; c++)
                    row[size_t(x * 4 + c)] = unitValue<T>(fileValue(x, y, c));
            ASSERT_EQ(img.putline(row.data(), nullptr, nullptr), 0) << img.strerror();
        }
    }));
    ASSERT_EQ(img.close(), 0);
}

class InputTest : public FxTest {
protected:
    void SetUp() override {
        FxTest::SetUp();
        compiler.functions["autoOutPoint-1"] = [](ZuiPlug* u) {
            ZuiPlug* a = u->getOwner()->getPlug(ZuiName("autoOutPoint"));
            u->addDependency(a);
            ZuiPlug::ZuiVPtr::Value v;
            v.bits = 0;
            v.f = a->asFloat() - 1;
            return v;
        };
    }
    // The text n writes when it is saved.
    std::string statement(ZuiNode* n) {
        const std::string path = dir / "statement.txt";
        ZuiFile f;
        EXPECT_EQ(f.open(path.c_str(), "w"), 0);
        EXPECT_EQ(n->serialize(f, 0), 0);
        EXPECT_EQ(f.close(), 0);
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    TestDir dir;
};

} // namespace
