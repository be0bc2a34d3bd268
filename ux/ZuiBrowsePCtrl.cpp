// The browse row.
#include "ZuiBrowsePCtrl.h"

#include "ZuxFrame.h"

#include "ZuiFile.h"
#include "ZuiLex.h"
#include "ZuiMemPool.h"
#include "ZuiPlug.h"

ZUI_DEFINE_CLASS_NAME(ZuiBrowsePCtrl, "ZuiBrowsePCtrl", ZuiTreeView);

namespace {

// The size of the buffer a network name is made local in.
const size_t kLocalNameSize = 16385;

} // namespace

ZuiBrowsePCtrl::ZuiBrowsePCtrl(ZuiNode*, ZuiPlug* plug) {
    m_mode = ZuxFrame::hintInt(plug, ZuiName("browse"), 10, "%d");
    ZuiRowCol* row = titleRowCol();
    m_label = ZuxFrame::addLabel(row, plug->getName());
    m_browse = ZuxFrame::iconButton(browseCB, this, "browse", "ux/folder.zui", "ux/folder.focus.zui",
                                    "ux/folder.down.zui");
    m_browse->setHelp("Launch file browser to choose file");
    m_box = ZuxFrame::addBox(row);
    m_box->addChild(m_browse);
    m_box->fitContent();
    m_field = new ZuiTField(0, 0, 0);
    m_field->fitToContent();
    row->addChild(m_field);
    ZuiPlug* value = addPlug(ZuiName("value"), ZuiPlug::StringType, ZuiPlug::Input);
    ZuiPlug* text = addPlug(ZuiName("textField"), ZuiPlug::StringType, ZuiPlug::Input);
    text->connect(m_field->getPlug(ZuiPText));
    ZuiPlug::setFlag(ZuiPlug::Notify | ZuiPlug::Forward, 1, 0, {value, text});
    ZuxFrame::tie(value, plug);
    notify(value);
    row->setSize(row->width(), m_field->height());
    row->getPlug(ZuiPFitH)->set(1);
}

void ZuiBrowsePCtrl::buildPCtrl(ZuiWidget*& out, ZuiNode* node, ZuiPlug* plug) {
    out = new ZuiBrowsePCtrl(node, plug);
}

int ZuiBrowsePCtrl::notify(ZuiPlug* p) {
    ZuiPlug* value = valuePlug();
    ZuiPlug* text = textFieldPlug();
    if (highlightLabel(p, m_label) || !value || !text || m_syncing) return ZuiTreeView::notify(p);
    m_syncing++;
    if (p == value) {
        text->set(value->isExpression() ? value->asExpr() : ZuiLex::unprocessString(value->asString()));
        m_field->getPlug(ZuiPError)->set(value->hasError() ? 1 : 0);
    } else if (p == text) {
        // Typed text with its escapes made into the characters they stand for.
        const ZuiToken literal(ZuiToken::StringConst, ZuiSrc(), m_field->text());
        ZuiName plain;
        ZuiLex::processString(plain, literal);
        value->set(plain);
        value->update();
        m_field->getPlug(ZuiPError)->set(value->hasError() ? 1 : 0);
    }
    m_syncing--;
    return ZuiTreeView::notify(p);
}

// Opens the file browser at the field's name (a network name made local first) and takes
// the name chosen into the field, as if typed (escaped, so that the value is the name).
void ZuiBrowsePCtrl::browseCB(void* data, int) {
    ZuiBrowsePCtrl* row = static_cast<ZuiBrowsePCtrl*>(data);
    ZuiEvSrc* src = static_cast<ZuiEvSrc*>(row->getPlug(ZuiPEvSrc)->asPtr());
    if (!src) return;
    ZuiFileBrowserWin* browser = new ZuiFileBrowserWin(row->m_mode);
    browser->optionPlug()->set(0);
    ZuiName start = row->m_field->text();
    const char* t = start.text();
    if ((t[0] == '/' || t[0] == '\\') && (t[1] == '/' || t[1] == '\\')) {
        char* local = static_cast<char*>(ZuiMemPool::t_malloc(kLocalNameSize));
        // A name too long to be made local is given as it is.
        if (local && ZuiFile::localFileName(local, t)) start = ZuiName(local);
        ZuiMemPool::t_free(local);
    }
    browser->fileNamePlug()->set(start);
    if (browser->wait(src))
        row->textFieldPlug()->set(ZuiLex::unprocessString(browser->fileNamePlug()->asString()));
    ZuiUpdater::cycleInteraction();
    delete browser;
}

int ZuiBrowsePCtrl::getNthColMinWidth(int n) {
    return ZuxFrame::labelBoxMinWidth(n, m_label, m_box);
}

void ZuiBrowsePCtrl::setNthColWidth(int n, int w) {
    ZuxFrame::setLabelBoxWidth(n, w, m_label, m_box);
}
