// The settings that name the current project and the project server that the interface and
// the video capture reach. They are defined when the library loads; the library itself never
// reads them. sys.project starts from the environment variable ZU_PROJECT, read once, here.
// The server's password is a secret setting: listings mask it and it is never saved.
#include "ZuiGlobals.h"

#include <cstdlib>

namespace {

struct Loader {
    Loader() {
        const ZuiId S = ZuiPlug::StringType;
        const char* project = getenv("ZU_PROJECT");
        ZuiGlobals::def(ZuiName("sys.project"), project ? project : "", S);
        ZuiGlobals::def(ZuiName("sys.crateURL"), "/crate", S);
        ZuiGlobals::def(ZuiName("sys.crateServer"), "localhost", S);
        ZuiGlobals::def(ZuiName("sys.cratePort"), 80);
        ZuiGlobals::def(ZuiName("sys.crateUser"), "admin", S);
        ZuiGlobals::setSecret(ZuiName("sys.cratePassword"));
        ZuiGlobals::def(ZuiName("sys.cratePassword"), "", S);
    }
} loader;

} // namespace
