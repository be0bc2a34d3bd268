// The pull with a depth plane that the keyers of depth (DepthKey, DepthSlice) and the focus
// map serve their requests through: a request without a depth plane gets a temporary one for
// the depth they read, and the caller's request is left as it was.
#pragma once

#include "ZuiIBuf.h"
#include "ZuiIPlug.h"

#include <vector>

// Pulls `in` into the request `req` of `width` columns with a depth plane: the request's
// own, or `plane`, lent for the pull. `desc` is the descriptor handed to the input, which
// must outlive the pull. Answers the input's answer.
ZuiIBuf* zuiPullWithDepth(ZuiIPlug* in, const ZuiIBuf& req, int width, ZuiIBuf& desc,
                          std::vector<float>& plane);
