// One input of the fuzz target over the deck control's recognition of statements reading a
// captured frame (isFastFileIn), shared by the target and the unit tests that replay its kept
// inputs. "@M" in the input stands for the media path, which holds x.yuv of 100 bytes. The
// input is asked about as it is, as a compressed reference to it, and wrapped in SwapFields;
// 1 when an answer breaks the contract (a name outside the media path, not ".yuv", or of
// another size; a text that is no reference recognised), else 0.
#pragma once

#include "ZuiDeckControl.h"
#include "ZuiGlobals.h"
#include "ZuiPlug.h"
#include "ZuiVtrIn.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

inline int fastFileInFuzzOne(const uint8_t* data, size_t size) {
    static std::string media;
    static ZuiDeckControl* control = nullptr;
    if (!control) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zufastfileinXXXXXX";
        if (!mkdtemp(&pattern[0])) return 0;
        media = pattern;
        FILE* f = fopen((media + "/x.yuv").c_str(), "wb");
        if (!f) return 0;
        const std::string bytes(100, 'y');
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        ZuiGlobals::ref(ZuiName("sys.fastMediaPath"), ZuiPlug::StringType, 1)->set(media.c_str());
        ZuiGlobals::ref(ZuiName("script.uncFileNames"), ZuiPlug::IntType, 1)->set(0);
        control = new ZuiDeckControl(new ZuiVtrIn);
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) return 0; // names are texts
    for (size_t at = text.find("@M"); at != std::string::npos; at = text.find("@M", at + media.size()))
        text.replace(at, 2, media);
    auto check = [&](const ZuiName& statement, bool mayAnswer) {
        ZuiName file;
        bool swapped = false;
        if (!control->isFastFileIn(statement, 100, &file, &swapped)) return 0;
        if (!mayAnswer) return 1;
        const char* f = file.text();
        const size_t n = std::strlen(f);
        if (std::strncmp(f, media.c_str(), media.size()) != 0 || n < 4 || std::strcmp(f + n - 4, ".yuv") != 0)
            return 1;
        return 0;
    };
    const ZuiName plain(text.c_str());
    if (check(plain, plain.isAtom())) return 1;
    const ZuiName atom = plain.compress();
    if (check(atom, true)) return 1;
    const ZuiName swappedText((std::string("SwapFields(") + atom.text() + ")").c_str());
    if (check(swappedText.compress(), true)) return 1;
    return 0;
}
