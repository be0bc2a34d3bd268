// The file object of libzuio. This file holds what reads a whole file into memory.
#pragma once

class FLfile {
public:
    // The whole content of the named file in a malloc'ed buffer ended by a zero byte that is
    // not counted; the length goes to *length when length is not null. On any failure null
    // and length 0, with the reason recorded as the last error (FLsystem).
    static char* load(const char* name, int* length);
};
