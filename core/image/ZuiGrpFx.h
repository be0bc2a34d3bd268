// Group operators: image operators whose body is a group of nodes built from script text
// (ZuiGrpNode). The body's result feeds the image output "Out", whose description the
// operator takes from it (its identity passes through), and whose requests reach the body.
//
// Building the body also wires what the body leaves open: an inner output nobody reads (and
// an input of the operator that no inner node reads) is muted, asked for nothing at the
// operator's frame; an inner input left unconnected (and "Out" itself when the body gives no
// result) serves a black image of the script's default size, whose identity is
// "Black(width,height,bytes)" and whose strips come back as they were asked for: the
// operators reading it complete the channels it lacks from its zero background pixel.
#pragma once

#include "ZuiBData.h"
#include "ZuiGrpNode.h"
#include "ZuiIPlug.h"
#include "ZuiSPlug.h"

class ZuiGrpFx : public ZuiGrpNode {
public:
    ZuiGrpFx();
    ~ZuiGrpFx() override;

    int eval(ZuiPlug* p) override;
    ZuiIPlug* getInput(int i) override;
    ZuiIPlug* getOutput() override;
    ZuiNode* instantiate() const override;
    int buildBody() override;

    ZuiIPlug* getOut() const { return m_out; }
    ZuiSPlug* getSettings() const { return m_settings; }

    // The black image's description: the zero rectangle and background pixel, the empty
    // attachment set and the null time range.
    static const ZuiIRect zeroRect;
    static const ZuiBPixel zeroPixel;
    static const ZuiBData emptyBData;
    static const ZuiTimeRange nullRange;

private:
    void mute(ZuiIPlug* p);
    void makeBlack(ZuiIPlug* p, int width, int height, const ZuiName& id);

    ZuiIPlug* m_out;
    ZuiSPlug* m_settings;
};
