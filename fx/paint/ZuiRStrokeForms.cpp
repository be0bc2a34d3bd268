// The paint stroke's saved forms, as the paint node keeps them in scripts: the text form
// (format marker, tool, mask, then the keyframe store's text) and the binary form (format
// marker, the flag bytes, one text line per parameter, then the store's binary form), read
// in the layout of the paint node's "version": "v1.10" and "v1.02" (the same binary layout),
// "v1.01" (a binary layout of words) and the older text layout. Every read is bounded by the
// length given; a store whose points are not three values each is refused.
#include "ZuiRStroke.h"

#include "ZuiBData.h"
#include "ZuiPlug.h"
#include "ZuiRetoucher.h"
#include "ZuiSys.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const ZuiRStroke::Param lineOrder[] = {ZuiRStroke::InPt,  ZuiRStroke::OutPt, ZuiRStroke::Size,
                                       ZuiRStroke::Aspect, ZuiRStroke::Opacity, ZuiRStroke::Spray,
                                       ZuiRStroke::Red,   ZuiRStroke::Green, ZuiRStroke::Blue,
                                       ZuiRStroke::Alpha, ZuiRStroke::Tool,  ZuiRStroke::XOff,
                                       ZuiRStroke::YOff};

float wordAt(const uint8_t* p) {
    const uint32_t w = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

void putWord(uint8_t* p, float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    for (int i = 0; i < 4; i++) p[i] = uint8_t(w >> (24 - 8 * i));
}

// A temporary plug of the paint node, removed when the reading or writing ends.
struct TempPlug {
    ZuiPlug* plug = nullptr;
    TempPlug(ZuiNode* node, const char* name) {
        if (node) plug = node->addPlug(ZuiName(name), ZuiPlug::FloatType, ZuiPlug::Input, 1, 0);
    }
    ~TempPlug() { delete plug; }
};

int truncatedInt(float f) {
    return std::isfinite(f) && f > float(INT_MIN) && f < float(INT_MAX) ? int(f) : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Text form

int ZuiRStroke::getStringSize() {
    char head[128];
    const int n = std::snprintf(head, sizeof head, "%.2f %d %d ", double(formatMarker), tool, mask);
    const long long total = (long long)n + ZuiAnim::getStringSize();
    return total > INT_MAX ? INT_MAX : int(total);
}

int ZuiRStroke::fillString(char* text, int size) {
    if (getStringSize() > size) {
        ZuiSys::error("%Eproblem filling stroke data - string buffer too small.\n");
        return 0;
    }
    const int n = std::snprintf(text, size_t(size) + 1, "%.2f %d %d ", double(formatMarker), tool, mask);
    return ZuiAnim::fillString(text + n, size - n);
}

int ZuiRStroke::loadStoreText(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    if (!ZuiAnim::loadString(copy.data())) return 0;
    // Stroke points are x, y and pressure.
    if (numTimes() && getValid() != 3) {
        ZuiSys::error("%E%N - corrupted input data\n", owner);
        return 0;
    }
    return 1;
}

int ZuiRStroke::loadString(char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length <= 25) {
        ZuiSys::error("%E%N - corrupted input data\n", owner);
        return 0;
    }
    const std::string copy(text, length);
    auto tokens = [](const std::string& s, size_t from) {
        std::vector<std::string> out;
        size_t i = from;
        while (i < s.size()) {
            while (i < s.size() && std::strchr(" \t\n", s[i])) i++;
            size_t j = i;
            while (j < s.size() && !std::strchr(" \t\n", s[j])) j++;
            if (j > i) out.push_back(s.substr(i, j - i));
            i = j;
        }
        return out;
    };
    auto joined = [](const std::vector<std::string>& t, size_t from) {
        std::string s;
        for (size_t k = from; k < t.size(); k++) s += t[k];
        return s;
    };
    const bool current = owner && std::strcmp(owner->version->asString().text(), "v1.10") == 0;
    if (current) {
        const std::vector<std::string> t = tokens(copy, 0);
        if (t.size() < 4) return 0;
        tool = int(std::strtol(t[1].c_str(), nullptr, 10));
        mask = int(std::strtol(t[2].c_str(), nullptr, 10));
        if (!loadStoreText(joined(t, 3))) return 0;
    } else {
        // size, aspect, xOff, yOff, alpha, blue, green, red, each followed by one separator.
        const char* p = copy.c_str();
        const char* end = p + copy.size();
        float* numbers[] = {&size, &aspect, &xOff, &yOff, &alpha, &blue, &green, &red};
        for (float* v : numbers) {
            char* stop = nullptr;
            *v = float(std::strtod(p, &stop));
            p = stop < end ? stop + 1 : end;
        }
        tool = int(std::strtol(p, nullptr, 10));
        const std::vector<std::string> t = tokens(copy, size_t(p - copy.c_str()));
        if (t.size() < 7) return 0;
        continuous = int(std::strtol(t[1].c_str(), nullptr, 10));
        mask = int(std::strtol(t[2].c_str(), nullptr, 10));
        parallel = int(std::strtol(t[3].c_str(), nullptr, 10));
        toolFlag = int(std::strtol(t[4].c_str(), nullptr, 10));
        if (!loadStoreText(joined(t, 6))) return 0;
    }
    initializeTool();
    return 1;
}

// ---------------------------------------------------------------------------------------
// Binary form

void ZuiRStroke::parameterLines(std::string* lines) {
    TempPlug temp(owner, "_tempSave");
    for (int k = 0; k < ParamCount; k++) {
        const Param p = lineOrder[k];
        if (m_own[p]) {
            lines[k] = m_own[p]->asExpr().text();
        } else if (temp.plug) {
            temp.plug->set(value(p));
            lines[k] = temp.plug->asExpr().text();
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.7g", double(value(p)));
            lines[k] = text;
        }
    }
}

int ZuiRStroke::getSize() {
    std::string lines[ParamCount];
    parameterLines(lines);
    long long h = 22;
    for (const std::string& l : lines) h += (long long)l.size();
    h = (h + 3) / 4 * 4;
    const long long total = h + ZuiAnim::getSize();
    return total > INT_MAX ? INT_MAX : int(total);
}

int ZuiRStroke::fillBuffer(int start, int end, ZuiBuffer& buffer) {
    std::string lines[ParamCount];
    parameterLines(lines);
    long long h = 22;
    for (const std::string& l : lines) h += (long long)l.size();
    h = (h + 3) / 4 * 4;
    // The whole form is checked against the room first.
    const long long room = std::min<long long>(end, (long long)buffer.getCapacity()) - 4LL * start;
    if (start < 0 || !buffer.getData() || h + ZuiAnim::getSize() > room) {
        ZuiSys::error("%Eproblem saving anim - buffer too small\n");
        return 0;
    }
    uint8_t* base = static_cast<uint8_t*>(buffer.getData()) + 4 * size_t(start);
    uint8_t* p = base;
    putWord(p, formatMarker);
    p[4] = 0x0D;
    p[5] = uint8_t(continuous);
    p[6] = uint8_t(mask);
    p[7] = uint8_t(parallel);
    p[8] = uint8_t(toolFlag);
    p += 9;
    for (const std::string& l : lines) {
        std::memcpy(p, l.data(), l.size());
        p += l.size();
        *p++ = 0x0A;
    }
    while ((p - base) % 4) *p++ = 0x0A;
    return ZuiAnim::fillBuffer(start + int((p - base) / 4), end, buffer);
}

void ZuiRStroke::readParameterLine(Param p, ZuiPlug* temp, const std::string& line) {
    if (temp) {
        temp->set(ZuiName(line.c_str()));
        if (!temp->isValid()) temp->asVoid();
    }
    if (temp && temp->isExpression()) {
        ZuiPlug* own = makeOwnPlug(p);
        if (own) own->set(ZuiName(line.c_str()));
    } else if (p == Spray || p == Tool) {
        setValue(p, float(std::strtol(line.c_str(), nullptr, 10)));
    } else {
        setValue(p, float(std::strtod(line.c_str(), nullptr)));
    }
}

int ZuiRStroke::loadBuffer(int start, int length, ZuiBuffer& buffer) {
    if (length <= 59) {
        ZuiSys::error("%E%N - corrupted input data - not enough information\n", owner);
        return 0;
    }
    // Every read stays inside the length given and the buffer.
    const long long avail = (long long)buffer.getCapacity() - 4LL * start;
    if (start < 0 || !buffer.getData() || length > avail) {
        ZuiSys::error("%E%N - corrupted input data - not enough information\n", owner);
        return 0;
    }
    TempPlug temp(owner, "_tempLoad");
    const uint8_t* base = static_cast<const uint8_t*>(buffer.getData()) + 4 * size_t(start);
    const uint8_t* end = base + length;
    const char* version = owner ? owner->version->asString().text() : "";
    const uint8_t* p = base;
    if (!std::strcmp(version, "v1.10") || !std::strcmp(version, "v1.02")) {
        formatMarker = wordAt(p);
        if (p[4] != 0x0D) {
            ZuiSys::error("%E%N - corrupted input data - wrong format for version %s\n", owner, version);
            return 0;
        }
        continuous = p[5];
        mask = p[6];
        parallel = p[7];
        toolFlag = p[8];
        p += 9;
        // An empty line leaves its parameter and every later one at its value; the lines
        // are still passed over, so that the store is found after the last.
        bool reading = true;
        for (Param param : lineOrder) {
            const uint8_t* q = static_cast<const uint8_t*>(std::memchr(p, 0x0A, size_t(end - p)));
            if (!q) break;
            if (q == p) reading = false;
            // A parameter line is text: a NUL inside it is corrupted data.
            if (reading && std::memchr(p, 0, size_t(q - p))) {
                ZuiSys::error("%E%N - corrupted input data\n", owner);
                return 0;
            }
            if (reading)
                readParameterLine(param, temp.plug,
                                  std::string(reinterpret_cast<const char*>(p), size_t(q - p)));
            p = q + 1;
        }
        while ((p - base) % 4 && p < end) p++;
    } else if (!std::strcmp(version, "v1.01")) {
        formatMarker = 0.1f;
        float w[14];
        for (int k = 0; k < 14; k++) w[k] = wordAt(p + 4 * k);
        size = w[1];
        // A brush of width 0 keeps the aspect 1.
        aspect = w[1] != 0 ? w[2] / w[1] : 1.0f;
        xOff = w[3];
        yOff = w[4];
        alpha = w[5];
        blue = w[6];
        green = w[7];
        red = w[8];
        tool = truncatedInt(w[9]);
        continuous = truncatedInt(w[10]);
        mask = truncatedInt(w[11]);
        parallel = truncatedInt(w[12]);
        toolFlag = truncatedInt(w[13]);
        p += 56;
    } else {
        ZuiSys::error("%E QuickPaint - corrupted input data - invalid format\n");
        return 0;
    }
    const int word = int((p - static_cast<const uint8_t*>(buffer.getData())) / 4);
    if (!ZuiAnim::loadBuffer(word, int((end - p) / 4), buffer)) return 0;
    if (numTimes() && getValid() != 3) {
        ZuiSys::error("%E%N - corrupted input data\n", owner);
        return 0;
    }
    initializeTool();
    return 1;
}
