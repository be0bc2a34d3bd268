// The names the converter library answers to: every converter built is found by its name
// in any case, as a fresh copy off the registry; the names the type table routes to but no
// converter registers fail the open with the file layer's own errors.
#include "convert_kit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuxtkit::ConverterTest;

// Every converter of the library and the name its copies answer to; each converter's issue
// adds its rows. The raw SGI writer hands out a copy of the SGI writer with run-length
// coding off.
const struct Built {
    const char* name;
    const char* copy;
} kBuilt[] = {
    {"ZUIC Reader", "ZUIC Reader"}, {"ZUIC Writer", "ZUIC Writer"},   {"TDX Writer", "TDX Writer"},
    {"TIFF Reader", "TIFF Reader"}, {"TIFF Writer", "TIFF Writer"},   {"JPG Reader", "JPG Reader"},
    {"JPG Writer", "JPG Writer"},   {"PNG Reader", "PNG Reader"},     {"PNG Writer", "PNG Writer"},
    {"SGI Reader", "SGI Reader"},   {"SGI Writer", "SGI Writer"},     {"SGI Raw Writer", "SGI Writer"},
    {"CIN Reader", "CIN Reader"},   {"CIN Writer", "CIN Writer"},     {"ALIAS Reader", "ALIAS Reader"},
    {"ALIAS Writer", "ALIAS Writer"}, {"ALIAS Z Reader", "ALIAS Z Reader"},
    {"YUV Reader", "YUV Reader"},   {"QNT Reader", "QNT Reader"},     {"YUV Writer", "YUV Writer"},
    {"QNT Writer", "QNT Writer"},
    {"Softimage Reader", "Softimage Reader"}, {"Softimage Writer", "Softimage Writer"},
    {"PBM Reader", "PBM Reader"},   {"PBM Writer", "PBM Writer"},     {"BMP Reader", "BMP Reader"},
    {"BMP Writer", "BMP Writer"},   {"TGA Reader", "TGA Reader"},     {"TGA Writer", "TGA Writer"},
    {"MENTAL RAY Reader", "MENTAL RAY Reader"}, {"MENTAL RAY Writer", "MENTAL RAY Writer"},
    {"SIDEFX Reader", "SIDEFX Reader"}, {"DLI Reader", "DLI Reader"},
    {"RLA Reader", "RLA Reader"},   {"RLA Writer", "RLA Writer"},     {"RPF Writer", "RPF Writer"},
    {"GIF Reader", "GIF Reader"},   {"XPM Reader", "XPM Reader"},     {"XPM Writer", "XPM Writer"},
};

std::string inCase(const char* name, bool upper) {
    std::string s = name;
    for (char& c : s) c = char(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool registered(const FLconverter* c) {
    for (FLconverter* r = FLconverter::first(); r; r = r->following())
        if (r == c) return true;
    return false;
}

TEST_F(ConverterTest, EveryBuiltNameIsFoundInAnyCase) {
    for (const Built& built : kBuilt) {
        const char* name = built.name;
        SCOPED_TRACE(name);
        int templates = 0;
        for (FLconverter* r = FLconverter::first(); r; r = r->following())
            if (std::string(r->name()) == name) templates++;
        EXPECT_EQ(templates, 1);
        for (const std::string& asked : {std::string(name), inCase(name, false), inCase(name, true)}) {
            auto a = zuxtkit::converter(asked.c_str());
            auto b = zuxtkit::converter(asked.c_str());
            ASSERT_NE(a, nullptr) << asked;
            ASSERT_NE(b, nullptr) << asked;
            EXPECT_STREQ(a->name(), built.copy);
            // Each look-up makes its own object, which later look-ups never find.
            EXPECT_NE(a.get(), b.get());
            EXPECT_FALSE(registered(a.get()));
            EXPECT_FALSE(registered(b.get()));
        }
    }
}

TEST_F(ConverterTest, RoutedButUnregisteredNamesFailTheOpen) {
    const std::string type1 = dir.write(
        "font.pfa", "%!PS-AdobeFont-1.0: Test\n/FontInfo 10 dict dup begin\n" + std::string(300, ' '));
    const std::string rle = dir.write("in.rle", std::string("\x52\xcc\x00\x00\x00\x00", 6));
    struct Case {
        std::string path;
        const char* mode;
        int error;
        const char* text;
    } const cases[] = {
        {dir / "x.gif", "w", FLfile::E_NOPLUGIN, "(FL11) plugin not installed"},
        {dir / "x.sfx", "w", FLfile::E_NOPLUGIN, "(FL11) plugin not installed"},
        {rle, "r", FLfile::E_NOPLUGIN, "(FL11) plugin not installed"},
        {dir / "x.rle", "w", FLfile::E_NOPLUGIN, "(FL11) plugin not installed"},
        {dir / "x.lrect", "w", FLfile::E_NOPLUGIN, "(FL11) plugin not installed"},
        {type1, "r", FLfile::E_NOBUILTIN, "(FL10) builtin converter not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FLfile f;
        EXPECT_EQ(f.open(c.path.c_str(), c.mode), -1);
        EXPECT_EQ(f.lasterror(), c.error);
        EXPECT_STREQ(f.strerror(), c.text);
    }
}

} // namespace
