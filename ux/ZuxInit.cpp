// The parameter-control library's entry. The controls register themselves from the
// library's static initialisation; the call only makes the program load the library.
#include "ZuxInit.h"

extern "C" int initUX() {
    return 0;
}
