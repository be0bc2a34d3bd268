// What the system's messages printed while a piece of code ran, for the in-process tests of
// the main program.
#pragma once

#include "ZuiSys.h"

#include <cstdio>
#include <string>

template <class F> std::string captured(F&& fn) {
    FILE* f = std::tmpfile();
    ZuiSys::pushErrorFile(f);
    fn();
    ZuiSys::popErrorFile();
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
    std::fclose(f);
    return text;
}
