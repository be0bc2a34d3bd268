// The radio-button row (ZuiRadioPCtrl): one toggle per value a plug may take, each with a
// text or a picture, an animation button when asked, and a field that shows the value's text
// and takes typed text. The buttons are the hints radioButton_0, radioButton_1, ... of the
// plug, each "value text|picture or label"; the button whose value matches the plug's is on.
#pragma once

#include "zuui.h"

#include <memory>
#include <vector>

class ZuiRadioPCtrl : public ZuiPCtrlBase {
public:
    ZUI_CLASS_NAME();
    // Own plug names: "value" (tied to the edited plug), "radio" (tied to the radio group's
    // value), "expr" (tied to the field's text).
    static const ZuiName plugnames[3];
    static const ZuiName radioName, useIconsNm, useLabelNm, animatableNm;
    static const ZuiName stdOnNm, stdOnFNm, stdOffNm, stdOffFNm;
    // The hint name of button n: radioButton_n.
    static ZuiName getButtonName(int n);

    explicit ZuiRadioPCtrl(ZuiPlug* plug);
    ~ZuiRadioPCtrl() override;
    static void buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);
    // As buildPCtrl, with the text field hidden: buttons only.
    static void buildBOPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug);

    void buildGUI(ZuiPlug* plug);
    void synchronize(ZuiPlug* p);
    void setTextFieldVisible(int on);
    int notify(ZuiPlug* p) override;
    // Columns: 0 the label, 1 the box, 2 (minimum only) the toggles' widths together.
    int getNthColMinWidth(int n) override;
    void setNthColWidth(int n, int w) override;

    ZuiPlug* valuePlug() const { return getNthPlug(m_first); }
    ZuiPlug* radioPlug() const { return getNthPlug(m_first + 1); }
    ZuiPlug* exprFPlug() const { return getNthPlug(m_first + 2); }
    ZuiTField* field() const { return m_field; }
    ZuiButton* label() const { return m_label; }
    int buttonCount() const { return int(m_buttons.size()); }
    ZuiToggle* buttonToggle(int i) const { return m_buttons[size_t(i)]->toggle; }
    // The text button beside a toggle (none for a picture button).
    ZuiButton* buttonLabel(int i) const { return m_buttons[size_t(i)]->text; }

private:
    enum { Syncing = 1, UseIcons = 2, UseLabel = 4 };
    struct Button {
        union {
            int i;
            float f;
            double d;
        } value;
        ZuiName name;
        ZuiToggle* toggle;
        ZuiButton* text;
    };
    bool matches(const Button& b, ZuiPlug* changed, bool& typed);
    int m_first;
    unsigned char m_flags = 0;
    int m_animatable = 0;
    ZuiId m_type;
    ZuiButton* m_label = nullptr;
    ZuiTField* m_field = nullptr;
    ZuiRowCol* m_box = nullptr;
    std::vector<std::unique_ptr<Button>> m_buttons;
};
