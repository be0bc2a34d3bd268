// What the image input tests share (image inputs, FileIn, the translators' nodes): a fixture
// whose stand-in expression compiler knows "autoOutPoint - 1", the default out point of an
// input, with a scratch directory and the statement a node saves.
#pragma once

#include "TestDir.h"
#include "ZuiFile.h"
#include "fx_kit.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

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
