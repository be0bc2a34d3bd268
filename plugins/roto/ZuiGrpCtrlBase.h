// What the two group controls of the roto plug-in share (the colour group control and the XY
// pair group control): a row of the parameter panel that lays a group of plugs out in its own
// way, behind a group button (columns 0 and 1) that carries the group's title.
//
// Both are edited by their own plugs, connected to the node's plugs (one shared value) and to
// their widgets, with the notify flag: notify brings every other representation up to date,
// and ignores the notifications of the control's own writes while its busy flag is set.
//
// Both offer a keyboard drag: holding one of the control's letters and pressing a button
// over the control chooses the letter's radio button and starts a drag; each motion to the
// right of the previous one (the first: of the press) steps the chosen coordinate up, to the
// left down; the button's release ends
// the drag (one undo step), and releasing any key forgets the letter.
#pragma once

#include "zuui.h"

#include <initializer_list>

// The plug of a toggle that tells which button of its radio group is chosen.
inline ZuiPlug* zuiRadioPlug(ZuiToggle* t) {
    return t->getPlug(ZuiPRadio);
}

class ZuiGrpCtrlBase : public ZuiPCtrlBase {
public:
    ZuiButton* groupButton() const { return m_button; }
    // Columns 0 and 1 answer the group button's width (fitted to its title); the others 0.
    int getNthColMinWidth(int n) override;
    // Only column 0 is set: the group button's width.
    void setNthColWidth(int n, int w) override;
    int event(ZuiMsg* msg) override;

    // The text a number or text plug shows: an expression as typed, else the value.
    static ZuiName textOf(ZuiPlug* p);
    // Gives the groups of a name a builder, for the registration function `caller` (an
    // empty name is refused with a warning).
    static void registerBuilder(const char* caller, const char* name, ZuiControlGroup::Builder fn);

protected:
    // The group button, titled as the group's tree view.
    explicit ZuiGrpCtrlBase(ZuiTreeView* tree);

    // A plug of the control's own, made as every such plug is (an input, shown nowhere).
    ZuiPlug* makePlug(const char* name, ZuiId type);
    // A toggle made off with two states, each a picture and its focus picture.
    static ZuiToggle* pictureToggle(const char* off, const char* offFocus, const char* on,
                                    const char* onFocus);
    // The title row: horizontal, holding the widgets in order, fitted to them, the group
    // button first (fitted too, as is `alsoFit`).
    void layoutTitle(std::initializer_list<ZuiWidget*> widgets, ZuiWidget* alsoFit = nullptr);
    // Which of the toggles of one radio group is on, as its place in the list: the one whose
    // id the group's shared value holds (whatever order the members heard the change in);
    // -1 when none is.
    static int radioChoice(std::initializer_list<ZuiToggle*> toggles);

    // The radio button a held letter (lower case) chooses; null for a letter that is not
    // the control's.
    virtual ZuiToggle* letterToggle(int letter) = 0;
    // One step of a drag: +1 for a motion to the right, -1 to the left.
    virtual void dragStep(int direction) = 0;

    int m_busy = 0;

private:
    ZuiButton* m_button;
    int m_heldKey = -1;
    int m_dragging = 0;
    int m_lastX = 0;
};
