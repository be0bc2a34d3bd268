// The parameter controls' shared frame.
#include "ZuxFrame.h"

#include "ZuiGlobals.h"
#include "ZuiSys.h"
#include "ZuiUIReg.h"

#include <cstdio>

namespace ZuxFrame {

// The format must hold exactly one int conversion, since only v is passed for it. sscanf stops at
// the first character that does not fit, so "12px" gives 12, while "px" or an empty text gives
// def.
int hintInt(ZuiPlug* plug, const ZuiName& hint, int def, const char* format) {
    const ZuiName text = ZuiUIReg::ref(plug, hint);
    int v = def;
    if (text.isNull() || std::sscanf(text.text(), format, &v) != 1) return def;
    return v;
}

// A label passed in has its style and text overwritten. The text must be set before
// fitToContent(), which measures it.
ZuiButton* addLabel(ZuiRowCol* row, const ZuiName& text, ZuiButton* label) {
    if (!label) label = new ZuiButton;
    label->getPlug(ZuiPStyle)->set(0x240);
    label->setLabel(text.text());
    label->getPlug(ZuiPFitW)->set(1);
    label->fitToContent();
    row->addChild(label);
    return label;
}

ZuiRowCol* addBox(ZuiRowCol* row) {
    ZuiRowCol* box = new ZuiRowCol(1);
    box->getPlug(ZuiPFitW)->set(1);
    box->setSize(0, 0);
    row->addChild(box);
    return box;
}

int columnWidth(ZuiWidget* w) {
    return w ? w->width() : 0;
}

void setColumnWidth(ZuiWidget* w, int width) {
    if (w) w->setSize(width, w->height());
}

int labelBoxMinWidth(int n, ZuiWidget* label, ZuiWidget* box) {
    return n == 0 ? columnWidth(label) : n == 1 ? columnWidth(box) : 0;
}

void setLabelBoxWidth(int n, int width, ZuiWidget* label, ZuiWidget* box) {
    if (n == 0) setColumnWidth(label, width);
    if (n == 1) setColumnWidth(box, width);
}

// The label and the pictures go in before the fit, which depends on them. The button is in no row
// yet: the caller adds it.
ZuiButton* iconButton(ZuiButton::Callback fn, void* data, const char* label, const char* normal,
                      const char* focus, const char* pressed) {
    ZuiButton* b = new ZuiButton;
    b->getPlug(ZuiPStyle)->set(0x61);
    b->setCallback(fn, data);
    b->setLabel(label);
    b->setImages(normal, focus, pressed);
    b->fitToContent();
    b->getPlug(ZuiPFitW)->set(1);
    b->getPlug(ZuiPFitH)->set(1);
    return b;
}

ZuiPlug* fontColor() {
    return ZuiGlobals::ref(ZuiName("gui.fontColor"), ZuiPlug::IntType, 1);
}

// A string plug gets int here, so a later tie() to it finds two different types, reports them and
// leaves the control's plug unconnected. A null plug gives int too.
ZuiId numberType(ZuiPlug* plug) {
    const ZuiId t = plug ? plug->getType() : ZuiPlug::IntType;
    return t == ZuiPlug::FloatType || t == ZuiPlug::DoubleType ? t : ZuiPlug::IntType;
}

void tie(ZuiPlug* own, ZuiPlug* edited) {
    // A missing plug is no error: the track row passes nodes' optional plugs through here or skips
    // them itself.
    if (!own || !edited) return;
    if (own->getType() != edited->getType()) {
        ZuiSys::error("%W%P is %s: its control shows %s\n", edited,
                      zuiSimpleTypeName(edited->getType()), zuiSimpleTypeName(own->getType()));
        return;
    }
    // The control's plug takes the edited one as its input, not the other way round.
    own->connect(edited);
}

ZuiName indexedHint(const ZuiName& base, int n) {
    return base.addSep(ZuiName::getString(n), '_');
}

ZuiName pathName(const char* path) {
    return ZuiName::getString(path ? path : "");
}

// Decimal text reads back unchanged through hintInt(): 16 is stored as "16", and with no leading
// zero "%i" cannot take it for octal.
void defHint(const ZuiName& path, int value, const char* hint) {
    ZuiUIReg::def(path, ZuiName::getString(value), ZuiName(hint));
}

void defHint(const ZuiName& path, const char* value, const ZuiName& hint) {
    ZuiUIReg::def(path, ZuiName::getString(value ? value : ""), hint);
}

} // namespace ZuxFrame

namespace {

// The rows draw their text in gui.fontColor: the setting exists once this library is loaded.
[[maybe_unused]] ZuiPlug* const fontColorSetting = ZuxFrame::fontColor();

} // namespace
