// The text of animation curves: recognising a curve call, splitting its keys, and the
// number format that reads back exactly. Used by the curve node and the curve translators.
#pragma once

#include "ZuiCurveType.h"
#include "ZuiName.h"

#include <string>
#include <vector>

struct ZuiCurveText {
    // Recognises "{T}V(variable,data" or "{T}(data" of a registered type (the first match in
    // registration order, the V form of each type tried first); the call must close the
    // text. The variable ends at the first comma; data holds the rest, closing ")"
    // included.
    bool match(const ZuiName& text);

    const ZuiCurveType* type = nullptr;
    bool vForm = false;
    ZuiName variable;
    ZuiName data;

    // A number as the shortest text that reads back as the same double.
    static std::string number(double v);
    // A token that is a whole finite number (blanks around it allowed).
    static bool parseNumber(const char* begin, const char* end, double& out);
};

// The cycle and keys of a curve call's data ("1,[0,50,50]@0,[100,50,50]@100)").
struct ZuiCurveKeys {
    enum Shape {
        Numbers,     // every cycle and key number is a plain number: read here
        Expressions, // keys of the right shape holding expressions: for the interpreter
        Malformed    // keys of another shape than the kind, or no closing parenthesis
    };
    struct Key {
        double numbers[4]; // frame, value, left and right tangent
    };
    Shape parse(const char* data, int kind);

    int cycle = 0;
    std::vector<Key> keys;
};
