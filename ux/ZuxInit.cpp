// The parameter-control library's entry. The controls register themselves from the
// library's static initialisation; the call only makes the program load the library.
#include "ZuxInit.h"

void initUX() {}
