// The library's font loaders, one static object each, registered when the library loads. They
// are made here, in one file, so that their order is fixed: the newest loader is asked first
// about a file, so TrueType, made last, is asked first, then the .pfb and the .pfa loaders.
#include "ZuiTrueType.h"
#include "ZuiType1.h"

namespace {

ZuiType1ALoader s_type1ALoader;
ZuiType1BLoader s_type1BLoader;
ZuiTrueTypeLoader s_trueTypeLoader;

} // namespace
