// Small Type 1 fonts written by the tests: glyph programs written as charstring text
// ("0 500 hsbw 30 60 rlineto endchar"), assembled, encrypted with lenIV leading bytes, put in
// a private part encrypted for eexec, as the ASCII form (.pfa, hexadecimal private part) or
// the segmented binary form (.pfb).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace t1kit {

// Assembles charstring text: integers, operator names, and "#n" for a raw byte n.
inline std::string assemble(const std::string& program) {
    // Two-byte operators start with the escape byte 12, so div is 12 12. A word is looked up here
    // before it is tried as a number, and the listed bytes go out unchanged.
    static const std::map<std::string, std::vector<int>> ops = {
        {"hstem", {1}},        {"vstem", {3}},          {"vmoveto", {4}},     {"rlineto", {5}},
        {"hlineto", {6}},      {"vlineto", {7}},        {"rrcurveto", {8}},   {"closepath", {9}},
        {"callsubr", {10}},    {"return", {11}},        {"hsbw", {13}},       {"endchar", {14}},
        {"rmoveto", {21}},     {"hmoveto", {22}},       {"vhcurveto", {30}},  {"hvcurveto", {31}},
        {"dotsection", {12, 0}}, {"vstem3", {12, 1}},   {"hstem3", {12, 2}},  {"seac", {12, 6}},
        {"sbw", {12, 7}},      {"div", {12, 12}},       {"callothersubr", {12, 16}},
        {"pop", {12, 17}},     {"setcurrentpoint", {12, 33}}};
    std::string out;
    std::istringstream in(program);
    std::string w;
    while (in >> w) {
        auto op = ops.find(w);
        if (op != ops.end()) {
            for (int b : op->second) out.push_back(char(b));
        } else if (w[0] == '#') {
            out.push_back(char(std::atoi(w.c_str() + 1)));
        } else {
            // A word that does not start with a number reads as 0, so a misspelt operator name
            // becomes the byte 139 with no error.
            const long v = std::strtol(w.c_str(), nullptr, 10);
            if (v >= -107 && v <= 107) {
                // One byte covers -107 to 107 with zero at 139: 30 becomes 169.
                out.push_back(char(v + 139));
            } else if (v >= 108 && v <= 1131) {
                // The distance from 108 is split into a first byte of 247 to 250 and a remainder:
                // 500 leaves 392, written as 248 and 136.
                out.push_back(char(247 + (v - 108) / 256));
                out.push_back(char((v - 108) % 256));
            } else if (v <= -108 && v >= -1131) {
                // The negative range mirrors this with first bytes 251 to 254: -500 becomes 252
                // and 136.
                out.push_back(char(251 + (-v - 108) / 256));
                out.push_back(char((-v - 108) % 256));
            } else {
                // Larger values take the byte 255 and four bytes, highest first; int32_t gives
                // negative ones their two's complement bits. 2000 becomes 255 0 0 7 208.
                const uint32_t u = uint32_t(int32_t(v));
                out.push_back(char(255));
                for (int s = 24; s >= 0; s -= 8) out.push_back(char((u >> s) & 0xFF));
            }
        }
    }
    return out;
}

// The Type 1 cipher, encrypting.
inline std::string encrypt(const std::string& plain, uint16_t r) {
    std::string out;
    for (unsigned char p : plain) {
        const uint8_t c = uint8_t(p ^ (r >> 8));
        // The next key is made from the cipher byte, which a decoder has too, and wraps at 16
        // bits. With key 4330 an 'x' (120) becomes 104 and the next key is 46249.
        r = uint16_t((c + r) * 52845u + 22719u);
        out.push_back(char(c));
    }
    return out;
}

} // namespace t1kit

// The counts and lenIV are written separately from the data they describe, so a test can declare a
// count that differs from the entries. lenIV always shapes the encryption, but the font text
// states it only when writeLenIV is set.
struct T1Spec {
    std::string fullName = "(Test Roman)";      // the text after /FullName
    std::string encoding = "StandardEncoding";  // or the lines of an array (after the size)
    int encodingSize = 256;
    std::string fontMatrix = "[0.001 0 0 0.001 0 0]";
    std::string privateMatrix;                  // a /FontMatrix inside the private part
    int lenIV = 4;
    bool writeLenIV = false;
    std::vector<std::string> subrs;             // programs
    int subrsCount = -1;                        // the declared count (-1: the number given)
    std::vector<std::pair<std::string, std::string>> chars; // name, program
    int charsCount = -1;
    std::string afterChars;                     // bytes that follow the last entry
    bool charStrings = true;                    // false: no /CharStrings section at all
};

namespace t1kit {

// One entry's encrypted bytes: lenIV leading bytes and the program (unencrypted for a
// negative lenIV).
inline std::string entry(const std::string& program, int lenIV) {
    const std::string code = assemble(program);
    if (lenIV < 0) return code;
    return encrypt(std::string(size_t(lenIV), 'x') + code, 4330);
}

// The text must end with the eexec line, because the callers append the encrypted part directly
// after it. An empty encoding leaves /Encoding out; array lines must end in white space, since
// "readonly def" follows them at once.
inline std::string clearPart(const T1Spec& s) {
    std::string t = "%!PS-AdobeFont-1.0: TestRoman 001.000\n"
                    "11 dict begin\n/FontInfo 8 dict dup begin\n/FullName " +
                    s.fullName + " readonly def\nend readonly def\n/FontName /TestRoman def\n";
    if (s.encoding == "StandardEncoding")
        t += "/Encoding StandardEncoding def\n";
    else if (!s.encoding.empty())
        t += "/Encoding " + std::to_string(s.encodingSize) +
             " array\n0 1 255 {1 index exch /.notdef put} for\n" + s.encoding + "readonly def\n";
    t += "/FontMatrix " + s.fontMatrix + " readonly def\ncurrentdict end\ncurrentfile eexec\n";
    return t;
}

// The first four bytes, "abcd", are the random lead that eexec decryption discards; the font
// program proper starts after them.
inline std::string privatePart(const T1Spec& s) {
    std::string t = "abcd dup /Private 8 dict dup begin\n/RD{string currentfile exch readstring "
                    "pop}executeonly def\n";
    if (!s.privateMatrix.empty()) t += "/FontMatrix " + s.privateMatrix + " def\n";
    if (s.writeLenIV) t += "/lenIV " + std::to_string(s.lenIV) + " def\n";
    if (!s.subrs.empty() || s.subrsCount > 0) {
        t += "/Subrs " + std::to_string(s.subrsCount < 0 ? int(s.subrs.size()) : s.subrsCount) +
             " array\n";
        for (size_t i = 0; i < s.subrs.size(); i++) {
            const std::string e = entry(s.subrs[i], s.lenIV);
            // The size counts the encrypted bytes with their lenIV lead. Exactly one space
            // separates RD from the data, which may hold any byte value, so a reader has to go by
            // the size.
            t += "dup " + std::to_string(i) + " " + std::to_string(e.size()) + " RD " + e + " NP\n";
        }
        t += "ND\n";
    }
    // This early return also leaves out charsCount and afterChars, which have no effect without
    // the section.
    if (!s.charStrings) return t + "end\nmark currentfile closefile\n";
    t += "2 index /CharStrings " +
         std::to_string(s.charsCount < 0 ? int(s.chars.size()) : s.charsCount) +
         " dict dup begin\n";
    for (const auto& c : s.chars) {
        const std::string e = entry(c.second, s.lenIV);
        t += "/" + c.first + " " + std::to_string(e.size()) + " RD " + e + " ND\n";
    }
    t += s.afterChars;
    t += "end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
         "mark currentfile closefile\n";
    return t;
}

inline std::string hex(const std::string& bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i++) {
        // The cast to uint8_t keeps bytes from 128 up from becoming negative indexes where char is
        // signed.
        out.push_back(d[uint8_t(bytes[i]) >> 4]);
        out.push_back(d[uint8_t(bytes[i]) & 15]);
        if (i % 32 == 31) out.push_back('\n');
    }
    return out + "\n";
}

// A segment is the byte 128, its type and a four-byte length, lowest byte first, so 300 bytes give
// 44 1 0 0. Type 3 marks the end and has neither length nor data.
inline void segment(std::string& out, int type, const std::string& bytes) {
    out.push_back(char(0x80));
    out.push_back(char(type));
    if (type == 3) return;
    const uint32_t n = uint32_t(bytes.size());
    for (int s = 0; s < 32; s += 8) out.push_back(char((n >> s) & 0xFF));
    out += bytes;
}

} // namespace t1kit

inline std::string buildPfa(const T1Spec& s) {
    return t1kit::clearPart(s) + t1kit::hex(t1kit::encrypt(t1kit::privatePart(s), 55665)) +
           std::string(8, '0') + "\ncleartomark\n";
}

// The private part stays binary here, in a type 2 segment between two text segments, while
// buildPfa writes the same encrypted bytes as hexadecimal.
inline std::string buildPfb(const T1Spec& s) {
    std::string out;
    t1kit::segment(out, 1, t1kit::clearPart(s));
    t1kit::segment(out, 2, t1kit::encrypt(t1kit::privatePart(s), 55665));
    t1kit::segment(out, 1, std::string(64, '0') + "\ncleartomark\n");
    t1kit::segment(out, 3, "");
    return out;
}
