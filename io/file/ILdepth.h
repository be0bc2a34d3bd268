// The depth dispatcher of libzuio's pixel loops (the line operators, the native image
// stream): the shared zuWithDepth (common/ZuDepth.h), once per line, so that each loop is
// written once as a template over the sample type. The stream and the line descriptors hold
// 1, 2 or 4 bytes a sample; any other depth is taken as float, as they always have been.
#pragma once

#include "ZuDepth.h"

template <class F> void ILbydepth(int bytes, F&& f) {
    if (!zuWithDepth(bytes, f)) f(float{});
}
