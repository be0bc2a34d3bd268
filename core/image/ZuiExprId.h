// The part of an identity text that an expression gives. Operators whose pixels follow
// script expressions (expression lookups, range colour correction, per-pixel channel and
// layer expressions, expression warps) put into their identities the text of each
// expression followed, for every plug it reads, by '@' and that plug's current value, so a
// new slider value or a new frame gives a new identity and a new table.
//
// Expression texts have no length limit, while an identity is formatted into a bounded
// buffer (ZuiName::sprintf). So a part longer than MaxKept characters is shortened to its
// first MaxKept characters, '#' and the 48 hexadecimal digits of the digest of the whole
// part: two texts that differ anywhere, even past the cut, still give two parts, and no
// shortened part equals a kept one (it is longer than any). An identity made of a dozen
// parts stays far below the formatting limit.
//
// Typical use, on the evaluating thread once the expression plug is valid:
//     ZuiName part = ZuiExprId::of(exprPlug);            // "x*gain@2"
//     makeIdentity("%s(%s,%s)", name, in, part.text());
// or, to wrap or filter the values (a node's own variable plugs are no values):
//     std::string values;
//     for (ZuiPlug* d : exprPlug->getDependencies())
//         if (!isVariable(d)) ZuiExprId::appendValue(values, d);
//     ZuiName part = ZuiExprId::bound(source + "/*" + values + "*/");
#pragma once

#include "ZuiName.h"

#include <string>

class ZuiPlug;

class ZuiExprId {
public:
    // The longest part kept whole.
    static constexpr unsigned MaxKept = 4096;

    // The identity part of an expression plug: its defining text (ZuiPlug::asExpr) and the
    // values of the plugs it reads (values), bounded.
    static ZuiName of(ZuiPlug* expr);
    // The same with another text in front of the values (a rewritten form of the
    // expression, or its saved form).
    static ZuiName of(const ZuiName& text, ZuiPlug* expr);
    // "@<value>" for each plug expr depends on, in the order of its dependency list.
    static std::string values(ZuiPlug* expr);
    // Appends '@' and the current value of a plug: an int in decimal, a float as %.7g, a
    // double as %.16g, a string as it is, nothing for other types. A plug that is itself a
    // curve of x or never an animation curve (flags XFunction, NoCurve) gives its defining
    // text instead, since its value changes from read to read.
    static void appendValue(std::string& out, ZuiPlug* dep);
    // A part of any length made ready for an identity: kept when at most MaxKept characters
    // long, else shortened with the digest of the whole as above.
    static ZuiName bound(const std::string& part);
    static ZuiName bound(const ZuiName& part);
};
