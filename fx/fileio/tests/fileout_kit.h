// What the file output tests share: the name "bytes" for the stand-in expression compiler,
// as the script language resolves it in a plug expression (the depth converter's default):
// the depth of the node's input image.
#pragma once

#include "ZuiFx.h"
#include "graph_fixtures.h"

inline void addBytesFunction(StandInCompiler& compiler) {
    compiler.functions["bytes"] = [](ZuiPlug* u) {
        ZuiPlug::ZuiVPtr::Value v;
        v.bits = 0;
        ZuiIPlug* in = ZuiFx::findImagePlug(u->getOwner(), 0, ZuiPlug::Input);
        if (!in) return v;
        u->addDependency(in->bytes());
        v.i = in->getBytes();
        return v;
    };
}
