// The operating-system layer of libzuio, a class of static operations. This file holds the
// process-wide last error: a code, a prefix naming the family it comes from ("FL" file
// object, "SF" chunk file, "IL" image stream, "R" the C library's errno) and a text.
#pragma once

class XLsymb;

class FLsystem {
public:
    // Records an error; the prefix is cut to 8 characters and the text to 64.
    static void seterror(int code, const char* prefix, const char* text);
    // Records the C library's error: errno, prefix "R", its text.
    static void setrtlerror();
    static void setsyserror();
    static int errorcode();

    // "(" prefix code ") " text, cut as seterror cuts them, in a buffer of the calling
    // thread that the next call overwrites; for example "(SF8) corrupted file structure".
    static const char* fmterror(int code, const char* prefix, const char* text);
    // fmterror of the last error.
    static const char* strerror();
    // Prints s, ": " and strerror() on the standard error stream; without s only the error.
    static void perror(const char* s);

    // Loads a module: an XL script file (".asc") is compiled and run in the scope, once per
    // path. 0 on success (or loaded before), -1 on failure, -2 when a script file does not
    // exist.
    static int loadmodule(const char* name, XLsymb* scope);
};
