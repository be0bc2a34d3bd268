// The part of a group's saved form that its scopes give: the files its text included, the
// external functions it declared, grouped by library, and the functions it defined, with
// their source text, ahead of its variables and nodes.
#include "ZuiEval.h"
#include "ZuiFile.h"
#include "ZuiScope.h"
#include "capture.h"
#include "graph_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// A file whose text stays in memory.
class TextFile : public ZuiFile {
public:
    size_t write(const void* buf, size_t n) override {
        text.append(static_cast<const char*>(buf), n);
        return n;
    }
    int vprintf(const char* fmt, va_list args) override {
        char buf[4096];
        int n = vsnprintf(buf, sizeof buf, fmt, args);
        if (n > 0) text.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
        return n;
    }
    int close() override { return 0; }
    std::string text;
};

TEST(ScopeSave, IncludesExternBlocksAndFunctionsComeFirst) {
    char dir[] = "/tmp/zuscopeXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string header = std::string(dir) + "/defs.h";
    FILE* h = fopen(header.c_str(), "w");
    ASSERT_NE(h, nullptr);
    fputs("extern \"C\" double hidden(double x);\nfloat helper(float a) { return a; }\n", h);
    fclose(h);

    TestNode* group = new TestNode("Group");
    const std::string text = "#include \"" + header +
                             "\"\n"
                             "extern \"C\" {\n"
                             "double zt_scale(double x, double k = 2);\n"
                             "const char* zt_format(const char* format, ...);\n"
                             "}\n"
                             "extern \"libzt.so\" int zt_count(int n, ....);\n"
                             "float twice(float v, float k = 2) { return v * k; }\n"
                             "int clampInt(int v) { if (v < 0) return 0; return v; }\n";
    MessageCapture cap;
    {
        ZuiEval eval(group->getScope(), -1);
        eval.setSource(ZuiName(text.c_str()), ZuiName("group text"));
        ZuiValue v;
        EXPECT_EQ(eval.eval(v), 0);
    }
    EXPECT_EQ(cap.text(), "");
    // A variable and a node follow what the scopes give.
    group->add("gain", ZuiPlug::FloatType)->set(1.5f);
    group->getPlug("gain")->setFlag(ZuiPlug::Declared, 1);
    TestNode* child = new TestNode("Blur");
    child->setParent(group);
    child->setName(ZuiName("Blur1"));

    // The included file's own declarations stay with it. The externs are grouped by
    // library, ordered by name, and name only implicit parameters; the script functions
    // keep their statements (as token texts once the text they came from is gone).
    const std::string expected = "#include \"" + header +
                                 "\"\n"
                                 "\n"
                                 "extern \"C\" {\n"
                                 "const char * zt_format(const char *, ...);\n"
                                 "double zt_scale(double, double = 2);\n"
                                 "}\n"
                                 "\n"
                                 "extern \"libzt.so\" {\n"
                                 "int zt_count(int, ....);\n"
                                 "}\n"
                                 "\n"
                                 "int clampInt(int v)\n"
                                 "{\n"
                                 "    if ( v < 0 ) return 0 ; return v ;\n"
                                 "}\n"
                                 "\n"
                                 "float twice(float v, float k = 2)\n"
                                 "{\n"
                                 "    return v * k ;\n"
                                 "}\n"
                                 "\n"
                                 "curve float gain = 1.5;\n"
                                 "Blur1 = Blur();\n";
    TextFile f;
    EXPECT_EQ(group->save(f, nullptr, 0), 0);
    EXPECT_EQ(f.text, expected);

    // A node whose scopes declare nothing writes only its variables and nodes.
    TextFile plain;
    EXPECT_EQ(child->save(plain, nullptr, 0), 0);
    EXPECT_EQ(plain.text, "");
    delete group;
    unlink(header.c_str());
    rmdir(dir);
}

} // namespace
