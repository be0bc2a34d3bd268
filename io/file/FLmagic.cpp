// File-type recognition on opening. The file-type table and its match language are not
// part of the library yet: until they are, no type is recognised and every file is served
// as it is.
#include "FLfile.h"

int FLfile::magic(const char*) {
    return 0;
}
