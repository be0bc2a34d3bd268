// The warp operators' tests share these: the four operators made by their script functions
// from short argument lists, and a tall plate with depth, on which warps that move rows
// read cells far from the strip they fill. Outside any anonymous namespace: several test
// files of one program include it.
#pragma once

#include "ZuiPinCushion.h"
#include "ZuiRBlur.h"
#include "ZuiRandomize.h"
#include "ZuiTurbulate.h"
#include "ZuiTwirl.h"
#include "fx_kit.h"

#include <functional>
#include <string>
#include <vector>

// An operator of the family made on an image by its script function.
struct WarpMaker {
    const char* name;
    std::function<ZuiIPlug*(ZuiPlug*)> make;
};

// Each warp with settings that move pixels by many rows on a 40 x 260 plate.
inline std::vector<WarpMaker> movingWarps() {
    return {
        {"PinCushion", [](ZuiPlug* in) { return PinCushion(in, "1", "0.5", "1"); }},
        {"PinCushion barrel", [](ZuiPlug* in) { return PinCushion(in, "2", "-1", "-2"); }},
        {"RBlur",
         [](ZuiPlug* in) {
             return RBlur(in, "20", "130", "5", "120", "1", "1", "0.8", "0.25", "0", "3");
         }},
        {"RBlur outward mirrored",
         [](ZuiPlug* in) {
             return RBlur(in, "10", "100", "0", "60", "1", "0.5", "-1.5", "0.1", "1", "0");
         }},
        {"Randomize", [](ZuiPlug* in) { return Randomize(in, "1", "7", "6", "90", "0", "0"); }},
        {"Turbulate",
         [](ZuiPlug* in) {
             return Turbulate(in, "1", "3", "30", "40", "8", "100", "2", "5", "1");
         }},
        {"Twirl",
         [](ZuiPlug* in) {
             return Twirl(in, "30", "200", "1", "20", "130", "100", "100", "1", "0");
         }},
        {"Twirl of many turns, shrinking",
         [](ZuiPlug* in) {
             return Twirl(in, "0", "1500", "1.2", "20", "100", "60", "80", "-2", "0.5");
         }},
    };
}

inline GenParams tallPlate(int bytes) {
    GenParams g;
    g.width = 40;
    g.height = 260;
    g.bytes = bytes;
    g.active = 31;
    g.seed = 5;
    g.dod = ZuiIRect(2, 3, 38, 255);
    g.bg = ZuiBPixel(0.5f, 0.25f, 0.75f, 0.125f, 0.5f);
    return g;
}
