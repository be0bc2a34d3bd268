// Dialogs a person answers on a display: questions with buttons (and a text line), and the
// file browser. They run as modal windows: keys go to them wherever the pointer is, and the
// loop handles the display's events until they are answered or closed. With no display, or
// with a driver, the answer queue answers instead (dialogs.cpp).
#include "dialogs.h"

#include "zuui.h"

#include "ZuiFile.h"
#include "ZuiPlug.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

// Shows questions and a file browser to a person and blocks until there is a result. Both go
// through zuiRunModal, which pumps events while button callbacks and key handlers set a finished
// flag on the window; the caller then reads the result from the window. A question builds its
// widgets in its constructor and is deleted after use, while the browser builds them on the first
// showPerson and refills them. In the browser, showFolder reads a folder into m_listed, and
// rebuildList turns the visible part of it into buttons that carry their index back to clickEntry.
ZUI_DEFINE_NODE_CLASS(ZuiFileBrowserWin, "ZuiFileBrowserWin", ZuiWin);

namespace {

// -1 lets zuiDialogsWaitForPerson decide from the event source and environment; 0 and 1 force the
// answer.
int personMode = -1;

bool isDirectory(const std::string& path) {
    // stat follows links, so a link to a folder counts as a folder. A path that can't be examined
    // counts as not one.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string withSlash(std::string dir) {
    // An empty folder means the current one: "" gives "./", "/a" gives "/a/", and "/" stays as it
    // is.
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

// The folder above a folder ("/a/b/" gives "/a/").
std::string parentOf(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The loop above leaves a lone "/" alone, and its slash is at 0, so going up from the root
    // gives "/" again.
    const size_t slash = dir.rfind('/');
    if (slash == std::string::npos) return "../";
    return dir.substr(0, slash + 1);
}

// The extensions a mode lists: scripts, settings files or images.
std::vector<std::string> extensionsOf(int mode) {
    if (mode == 4 || mode == 5) return {"orv"};
    if (mode == 8 || mode == 9) return {"h"};
    if (mode == 2 || mode == 3)
        return {"tif", "tiff", "jpg", "jpeg", "png", "cin", "dpx", "rla", "rpf", "sgi", "rgb", "rgba",
                "bw", "tga", "yuv", "pal", "iff"};
    // An empty list means no filter: hasExtension then accepts every name, and showPerson leaves
    // out the "all files" button.
    return {};
}

bool hasExtension(const std::string& name, const std::vector<std::string>& exts) {
    if (exts.empty()) return true;
    // Only the part after the last dot counts, in lower case: "A.TIF" passes for "tif", and
    // "a.tif.bak" is tested as "bak". A name without a dot fails unless there is no filter.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    std::string e = name.substr(dot + 1);
    for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::find(exts.begin(), exts.end(), e) != exts.end();
}

int isPrintable(int key) {
    return key >= 32 && key < 127;
}

// Buttons of the dialogs call back with the window and their index.
struct ButtonTarget {
    // The button keeps a bare pointer to this record, so the record has to stay at its address for
    // as long as the button can be pressed.
    void (*fn)(ZuiWin*, int);
    ZuiWin* win;
    int index;
};

ZuiButton* dialogButton(const std::string& label, ButtonTarget* target) {
    ZuiButton* b = new ZuiButton;
    b->setLabel(label.c_str());
    // The lambda captures nothing because the target travels through the callback's data pointer.
    b->setCallback([](void* d, int) {
        ButtonTarget* t = static_cast<ButtonTarget*>(d);
        t->fn(t->win, t->index);
    }, target);
    b->fitToContent();
    return b;
}

ZuiButton* dialogButton(const std::string& label, void (*fn)(ZuiWin*, int), ZuiWin* win, int index,
                        std::vector<std::unique_ptr<ButtonTarget>>& targets) {
    // Each target is allocated on its own, so the pointer given to the button stays good when the
    // vector grows.
    targets.emplace_back(new ButtonTarget{fn, win, index});
    return dialogButton(label, targets.back().get());
}

ZuiRowCol* fixedRow() {
    ZuiRowCol* r = new ZuiRowCol(1);
    r->getPlug(ZuiPFitH)->set(1);
    r->getPlug(ZuiPSpacing)->set(4);
    return r;
}

// The browsers' button targets live as long as the program (a browser window is made per
// question and deleted by its caller, which never sees them): one per window and button, so
// that the entry buttons a scrolled list makes again reuse theirs.
ButtonTarget* browserTarget(void (*fn)(ZuiWin*, int), ZuiWin* win, int index) {
    // The key is the very window and index stored in the target, so a window later made at the
    // same address finds records that fit it. Only the function can differ, and it is set again
    // below.
    static std::map<std::pair<ZuiWin*, int>, std::unique_ptr<ButtonTarget>> targets;
    std::unique_ptr<ButtonTarget>& t = targets[{win, index}];
    if (!t) t.reset(new ButtonTarget{fn, win, index});
    t->fn = fn;
    return t.get();
}

} // namespace

bool zuiDialogsWaitForPerson() {
    // A mode set by zuiSetDialogsForPerson wins. Otherwise a person is expected when there is an
    // event source with a display and ZUUI_DRIVER is unset or empty.
    if (personMode >= 0) return personMode != 0;
    const char* driver = std::getenv("ZUUI_DRIVER");
    return ZuiEvSrc::theEvSrc && !ZuiEvSrc::theEvSrc->headless() && !(driver && *driver);
}

void zuiSetDialogsForPerson(int on) {
    personMode = on;
}

void zuiRunModal(ZuiWin* win, const std::function<bool()>& done) {
    ZuiEvSrc* src = ZuiEvSrc::theEvSrc;
    // With no event source the window is not shown and done() is not asked, so the caller finds
    // the window's starting state: no button, or no path.
    if (!src) return;
    if (!win->isMapped()) src->addNow(win);
    // The previous modal window is put back at the end, so one dialog can open another and get its
    // keys back afterwards.
    ZuiWin* was = src->setModal(win);
    // Ends on an answer or when the window is unmapped. Closing it therefore leaves the result
    // unset, which callers have to treat as a cancel.
    while (!done() && win->isMapped()) {
        if (src->headless()) {
            // Headless (a test), the messages queued before answer it; none left cancels.
            bool empty;
            {
                // The lock covers just the look at the queue and is released at the end of this
                // block, before update() handles messages.
                ZuiLockGuard guard(src->qlock());
                empty = src->head() == nullptr;
            }
            if (empty) break;
        } else {
            src->waitNext(200);
        }
        src->update();
    }
    src->setModal(was);
    win->unmap();
}

// ---------------------------------------------------------------------------------------
// Questions

namespace {

class QuestionWin : public ZuiWin {
public:
    QuestionWin(const char* title, const char* message, const std::vector<std::pair<std::string, int>>& buttons,
                const char* initial)
        : m_buttons(buttons) {
        setTitle(title);
        ZuiRowCol* column = new ZuiRowCol(0);
        column->getPlug(ZuiPSpacing)->set(6);
        column->getPlug(ZuiPMargin)->set(8);
        std::string m = message ? message : "";
        // One button that can't be pressed per line of text. For "a\nb", at is 0, then 2, then 4,
        // past the size of 3, giving "a" and "b". The <= makes an empty message, or a trailing
        // newline, still give an empty line.
        for (size_t at = 0; at <= m.size();) {
            const size_t nl = std::min(m.find('\n', at), m.size());
            ZuiButton* line = new ZuiButton;
            line->getPlug(ZuiPPress)->set(0);
            line->setLabel(m.substr(at, nl - at).c_str());
            line->fitToContent();
            line->getPlug(ZuiPFitW)->set(0);
            column->addChild(line);
            at = nl + 1;
        }
        if (initial) {
            m_field = new ZuiTField;
            m_field->personEdits = false; // the window's key handler edits it
            m_field->setText(initial);
            m_field->setSize(360, ZuiLineHeight + 2 * ZuiPad);
            m_field->getPlug(ZuiPFitH)->set(1);
            column->addChild(m_field);
        }
        ZuiRowCol* row = fixedRow();
        // The lambda casts back to QuestionWin, which holds because the window passed with it is
        // this one.
        for (size_t i = 0; i < buttons.size(); i++)
            row->addChild(dialogButton(buttons[i].first, [](ZuiWin* w, int i) { static_cast<QuestionWin*>(w)->answer(i); },
                                       this, int(i), m_targets));
        column->addChild(row);
        addChild(column);
        int w, h;
        // The size is asked of the finished column, so this has to follow the last addChild. The
        // window gets 24 more each way and is at least 380 wide.
        column->preferredSize(w, h);
        setSize(std::max(w + 24, 380), h + 24);
        screenCenter();
        // Layout goes from the outside in: the window places the column, the column its lines, and
        // then each nested container, such as the button row, places its own children within the
        // size it was given.
        layout();
        column->layout();
        for (int i = 0; ZuiWidget* k = column->widgetAt(i); i++)
            if (ZuiContainer* c = dynamic_cast<ZuiContainer*>(k)) c->layout();
        setKeyHandler([](ZuiMsg* m, void* d) { return static_cast<QuestionWin*>(d)->key(m); }, this);
    }
    // Only records the choice. The window is unmapped by zuiRunModal, which sees m_done on its
    // next pass.
    void answer(int i) {
        m_answer = i;
        m_done = true;
    }
    int key(ZuiMsg* msg) {
        // Every path returns 1, so no key message is passed on from here.
        if (msg->type != ZuiMsg::KeyPress) return 1;
        const int k = msg->key();
        for (size_t i = 0; i < m_buttons.size(); i++) {
            // Buttons are tried in order and the first match answers. Letters match in either
            // case, so 'Y' presses a button with key 'y', and the keypad's Enter counts as Return.
            const int want = m_buttons[i].second;
            const bool letter = want > 0 && want < 128 && std::isalpha(want);
            if (k == want || (letter && std::tolower(k) == std::tolower(want)) ||
                (k == ZuiKeyKPEnter && want == ZuiKeyReturn)) {
                // A letter typed into the text line is text, not an answer.
                if (!(m_field && letter)) {
                    answer(int(i));
                    return 1;
                }
            }
        }
        // Reached when no button took the key. With a text line, BackSpace removes the last
        // character, printable ASCII is added at the end, and other keys leave the text as it was.
        if (m_field) {
            std::string t = m_field->text().text();
            if (k == ZuiKeyBackSpace && !t.empty()) t.pop_back();
            else if (isPrintable(k)) t += char(k);
            m_field->setText(t.c_str());
            m_field->damage();
        }
        return 1;
    }
    bool m_done = false;
    // Stays -1 when the window is closed without a button; otherwise it is the index in the list
    // of buttons.
    int m_answer = -1;
    ZuiTField* m_field = nullptr;

private:
    std::vector<std::pair<std::string, int>> m_buttons;
    std::vector<std::unique_ptr<ButtonTarget>> m_targets;
};

} // namespace

int zuiAskPerson(const char* title, const char* message, const std::vector<std::pair<std::string, int>>& buttons,
                 std::string* text) {
    // A null text means a question without a text line. Otherwise its content is the starting
    // text, and an empty string still gives a line.
    QuestionWin* win = new QuestionWin(title, message, buttons, text ? text->c_str() : nullptr);
    zuiRunModal(win, [win] { return win->m_done; });
    const int answer = win->m_answer;
    // The typed text is handed back whichever button was chosen, and also when the window was
    // closed, so the caller has to look at the answer before using it. It is copied out before the
    // window is deleted.
    if (text && win->m_field) *text = win->m_field->text().text();
    delete win;
    return answer;
}

// ---------------------------------------------------------------------------------------
// The file browser

ZuiFileBrowser::ZuiFileBrowser() {
    beginOwnPlugs();
    addPropPtr("entries", false);
    addPropText("directory", "");
    addPropText("typedName", "");
}

ZuiFileBrowserWin::ZuiFileBrowserWin(int mode) : m_mode(mode), m_browser(new ZuiFileBrowser) {
    beginOwnPlugs();
    addPropText("fileName", "");
    addProp("option", 0);
    setTitle("File Browser");
    addChild(m_browser);
}

namespace {

void browserButton(ZuiWin* w, int which) {
    ZuiFileBrowserWin* b = static_cast<ZuiFileBrowserWin*>(w);
    // Numbers 0 to 3 are the fixed buttons and entries start at 100, so 103 is entry 3 of
    // m_listed. A new fixed button needs a number below 100.
    switch (which) {
    case 0: b->up(); break;
    case 1: b->setShowAll(true); break;
    case 2: b->confirm(); break;
    case 3: b->cancel(); break;
    default: b->clickEntry(which - 100); break;
    }
}

} // namespace

void ZuiFileBrowserWin::showPerson(const std::string& start) {
    // Reset on each showing, or the modal loop would end at once with the path of the time before.
    m_finished = false;
    m_chosen.clear();
    // The widgets are built on the first showing and kept, with m_list as the sign that they
    // exist. The key handler is set here too, once per window.
    if (!m_list) {
        const char* what = m_mode == 4 ? "Load a script" : m_mode == 5 ? "Save the script as"
                         : m_mode == 2 ? "Read an image" : m_mode == 3 ? "Write an image"
                         : m_mode == 8 ? "Load interface settings" : m_mode == 9 ? "Save interface settings"
                         : "Choose a file";
        setTitle(what);
        ZuiRowCol* column = new ZuiRowCol(0);
        column->getPlug(ZuiPSpacing)->set(4);
        ZuiRowCol* top = fixedRow();
        top->addChild(dialogButton("Up", browserTarget(browserButton, this, 0)));
        m_dirField = new ZuiTField;
        m_dirField->getPlug(ZuiPReadOnly)->set(1);
        top->addChild(m_dirField);
        column->addChild(top);
        m_list = new ZuiRowCol(0);
        column->addChild(m_list);
        // Where the rows shown lie in the folder's list.
        m_position = new ZuiButton;
        m_position->getPlug(ZuiPPress)->set(0);
        m_position->getPlug(ZuiPFitH)->set(1);
        m_position->setSize(0, ZuiLineHeight + 2 * ZuiPad);
        column->addChild(m_position);
        ZuiRowCol* nameRow = fixedRow();
        ZuiButton* nameLabel = new ZuiButton;
        nameLabel->getPlug(ZuiPPress)->set(0);
        nameLabel->setLabel("name");
        nameLabel->fitToContent();
        nameRow->addChild(nameLabel);
        m_name = new ZuiTField;
        m_name->personEdits = false; // the window's key handler edits it
        nameRow->addChild(m_name);
        column->addChild(nameRow);
        ZuiRowCol* buttons = fixedRow();
        if (!extensionsOf(m_mode).empty())
            buttons->addChild(dialogButton("all files", browserTarget(browserButton, this, 1)));
        buttons->addChild(dialogButton("OK", browserTarget(browserButton, this, 2)));
        buttons->addChild(dialogButton("Cancel", browserTarget(browserButton, this, 3)));
        column->addChild(buttons);
        m_browser->addChild(column);
        setSize(640, 480);
        screenCenter();
        setKeyHandler([](ZuiMsg* m, void* d) {
            return m->type == ZuiMsg::KeyPress ? static_cast<ZuiFileBrowserWin*>(d)->personKey(m->key()) : 1;
        }, this);
    }
    std::string dir = start;
    std::string name;
    // A start that isn't a folder is split at its last slash: "/a/b/c.orv" opens "/a/b/" with
    // "c.orv" typed. An existing folder opens with no name, and a name without a slash is taken in
    // the current folder.
    if (!isDirectory(dir)) {
        const size_t slash = start.rfind('/');
        dir = slash == std::string::npos ? "." : start.substr(0, slash + 1);
        name = slash == std::string::npos ? start : start.substr(slash + 1);
    }
    // The folder part may not exist either; the current folder stands in for it.
    if (!isDirectory(dir)) dir = ".";
    const ZuiName last = getSettings()->getPlug("path") ? getSettings()->getPlug("path")->asString() : ZuiName();
    // With nothing asked for, the browser opens where the settings' last path lies, if that folder
    // still exists: "/x/y.tif" gives "/x/".
    if (start.empty() && last.text()[0]) {
        const std::string l = last.text();
        const size_t slash = l.rfind('/');
        if (slash != std::string::npos && isDirectory(l.substr(0, slash + 1))) dir = l.substr(0, slash + 1);
    }
    // This already fills the list, on a first showing with an assumed height. The rebuild at the
    // end corrects the number of rows.
    showFolder(dir);
    m_name->setText(name.c_str());
    layout();
    // The browser's column fills the window, the list taking the height the other lines
    // leave; the rows that fit are known once the list is laid out.
    if (ZuiRowCol* column = dynamic_cast<ZuiRowCol*>(m_list->parentWidget())) {
        column->setGeometry(0, 0, m_browser->width(), m_browser->height());
        column->layout();
    }
    // Needed although showFolder has just built the list: only now does m_list have its real
    // height, which sets how many entries get a button.
    rebuildList();
}

bool ZuiFileBrowserWin::showFolder(const std::string& path) {
    DIR* d = opendir(path.c_str());
    // Nothing has been changed yet, so a folder that can't be opened leaves the present folder,
    // list and selection on show.
    if (!d) return false;
    // path may be m_folder itself, as when setShowAll reads the folder again. withSlash works on
    // its own copy, and path is not used after this line.
    m_folder = withSlash(path);
    std::vector<Listed> folders, files;
    ZuiArray<ZuiName> names;
    const std::vector<std::string> exts = m_showAll ? std::vector<std::string>() : extensionsOf(m_mode);
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        // Leaves out hidden entries and with them "." and "..", so going up is left to the Up
        // button.
        if (n.empty() || n[0] == '.') continue;
        // Folders are listed whatever the filter, so that a person can always walk through them.
        // Files are filtered before they are grouped into sequences.
        if (isDirectory(m_folder + n))
            folders.push_back({n + "/", n, true});
        else if (hasExtension(n, exts))
            names.append(ZuiName(n.c_str()));
    }
    closedir(d);
    // Sequences once, through the core's grouping: "img.1-50#.tif" lists as "img.#.tif 1-50".
    ZuiFile::sequencify(names, nullptr,
                        [](void* arg, ZuiName name, const ZuiArray<ZuiName>* members, const ZuiPArray<void>*, void*) {
                            auto* out = static_cast<std::vector<Listed>*>(arg);
                            // Without members the name is a single file, shown and chosen under
                            // the same text.
                            if (!members) {
                                out->push_back({name.text(), name.text(), false});
                                return;
                            }
                            ZuiName prefix, suffix, range, format, offset, placeholder;
                            ZuiFile::splitFileName(name, prefix, suffix, range, format, offset, placeholder);
                            // What is chosen leaves out the range: the row reads "img.#.tif 1-50",
                            // but a click types "img.#.tif".
                            const std::string chosen = std::string(prefix.text()) + placeholder.text() + suffix.text();
                            out->push_back({chosen + " " + range.text(), chosen, false});
                        },
                        &files);
    // Plain string order, in which capitals come before small letters: "Zoo" before "abc". Folders
    // and files are sorted apart and folders put first.
    auto byShown = [](const Listed& a, const Listed& b) { return a.shown < b.shown; };
    std::sort(folders.begin(), folders.end(), byShown);
    std::sort(files.begin(), files.end(), byShown);
    m_listed = folders;
    m_listed.insert(m_listed.end(), files.begin(), files.end());
    // Positions from the old list mean nothing in the new one. Clearing m_clicked also keeps a
    // click on the same row of the next folder from counting as a second click.
    m_first = 0;
    m_clicked = m_selected = -1;
    rebuildList();
    return true;
}

int ZuiFileBrowserWin::rowsShown() const {
    // Before the first layout the list has no height, and 360 stands in for it. At least one row
    // is returned, so paging still moves in a very low window.
    const int h = m_list && m_list->height() > 0 ? m_list->height() : 360;
    return std::max(1, h / (ZuiLineHeight + 2 * ZuiPad));
}

void ZuiFileBrowserWin::scrollBy(int rows) {
    // May run past either end; rebuildList brings it back into range.
    m_first += rows;
    rebuildList();
}

void ZuiFileBrowserWin::select(int index) {
    if (m_listed.empty()) return;
    // Moves past the ends stop there: with 10 entries, 12 becomes 9 and -3 becomes 0.
    index = std::max(0, std::min(index, int(m_listed.size()) - 1));
    m_selected = index;
    // The list follows the selection.
    const int rows = rowsShown();
    // Scrolls no further than needed. With 10 rows from entry 0, selecting 12 makes 3 the first
    // row, so 12 is the last one shown.
    if (index < m_first)
        m_first = index;
    else if (index >= m_first + rows)
        m_first = index - rows + 1;
    if (m_name) {
        m_name->setText(m_listed[size_t(index)].name.c_str());
        m_name->damage();
    }
    rebuildList();
}

void ZuiFileBrowserWin::rebuildList() {
    if (!m_list) return;
    if (m_dirField) m_dirField->setText(m_folder.c_str());
    while (ZuiWidget* k = m_list->widgetAt(0)) delete k;
    const int rows = rowsShown(), n = int(m_listed.size());
    // The last page stays full: 30 entries and 10 rows allow a first row up to 20. With 5 entries
    // the limit is -5, and the outer max makes it 0.
    m_first = std::max(0, std::min(m_first, n - rows));
    for (int i = m_first; i < n && i < m_first + rows; i++) {
        // The button carries its index in the whole list, not its row on screen, so clickEntry
        // needs no knowledge of the scrolling.
        ZuiButton* b = dialogButton(m_listed[size_t(i)].shown, browserTarget(browserButton, this, 100 + i));
        b->getPlug(ZuiPFitW)->set(0);
        if (i == m_selected) b->getNthPlug(ZuiPHighlight)->set(1);
        m_list->addChild(b);
    }
    if (m_position) {
        // Counted from 1 for the reader: a first row of 20 with 10 rows of 30 entries reads "21-30
        // of 30". When everything fits, only the number of entries is shown.
        const std::string where =
            n > rows ? std::to_string(m_first + 1) + "-" + std::to_string(std::min(n, m_first + rows)) + " of " +
                           std::to_string(n) + " (wheel, Up, Down, Page Up, Page Down)"
                     : std::to_string(n) + (n == 1 ? " entry" : " entries");
        m_position->setLabel(where.c_str());
    }
    if (m_listed.empty()) {
        ZuiButton* none = new ZuiButton;
        none->getPlug(ZuiPPress)->set(0);
        none->setLabel(m_showAll || extensionsOf(m_mode).empty() ? "(no files)" : "(no files of this kind: all files shows every file)");
        none->fitToContent();
        none->getPlug(ZuiPFitW)->set(0);
        m_list->addChild(none);
    }
    m_list->layout();
    damage();
}

void ZuiFileBrowserWin::setShowAll(bool on) {
    m_showAll = on;
    // The filter is applied while the folder is read, so changing it means reading the folder
    // again, which also drops the selection and scroll position.
    showFolder(m_folder);
}

void ZuiFileBrowserWin::clickEntry(int index) {
    if (index < 0 || size_t(index) >= m_listed.size()) return;
    const Listed& e = m_listed[size_t(index)];
    if (e.folder) {
        // The path is put together as a new string before the call. showFolder replaces m_listed,
        // so e must not be used after it.
        showFolder(m_folder + e.name);
        return;
    }
    // A second click on the same entry takes it, however long after the first. The name must still
    // be the entry's: if something else was typed in between, the click selects again.
    if (m_clicked == index && m_name->text().text() == e.name) {
        confirm();
        return;
    }
    m_clicked = index;
    select(index);
}

void ZuiFileBrowserWin::up() {
    showFolder(parentOf(m_folder));
}

void ZuiFileBrowserWin::confirm() {
    const std::string typed = m_name->text().text();
    // Return or OK with no name does nothing and keeps the browser open.
    if (typed.empty()) return;
    // An absolute name stands by itself and another is taken in the folder shown: "b.orv" in "/a/"
    // gives "/a/b.orv".
    const std::string path = typed[0] == '/' ? typed : m_folder + typed;
    // A folder is entered rather than chosen. The name is cleared once it has opened; if it can't
    // be opened, the typed text stays.
    if (isDirectory(path)) {
        if (showFolder(path)) m_name->setText("");
        return;
    }
    // The file need not exist, which lets a new name be saved to and a sequence name with its
    // placeholder be chosen.
    m_chosen = path;
    m_finished = true;
}

void ZuiFileBrowserWin::cancel() {
    // The empty path is what marks a cancel for zuiBrowsePerson, since m_finished is set by OK and
    // Cancel alike.
    m_chosen.clear();
    m_finished = true;
}

int ZuiFileBrowserWin::personKey(int key) {
    std::string t = m_name->text().text();
    if (key == ZuiKeyReturn || key == ZuiKeyKPEnter) {
        confirm();
    } else if (key == ZuiKeyEscape) {
        cancel();
    } else if (key == ZuiKeyBackSpace) {
        if (!t.empty()) t.pop_back();
        m_name->setText(t.c_str());
    } else if (key == ZuiKeyUp || key == ZuiKeyDown || key == ZuiKeyPageUp || key == ZuiKeyPageDown) {
        // The selection moves by an entry or a page, its name taken as typed; Return takes it.
        const int by = key == ZuiKeyUp ? -1 : key == ZuiKeyDown ? 1 : key == ZuiKeyPageUp ? -rowsShown() : rowsShown();
        // With nothing selected, a move down starts at the first entry and a move up at the last:
        // of 20 entries, Up gives 19. In an empty folder select() returns without doing anything.
        select(m_selected < 0 ? (by > 0 ? 0 : int(m_listed.size()) - 1) : m_selected + by);
        return 1;
    } else if (isPrintable(key)) {
        t += char(key);
        m_name->setText(t.c_str());
    }
    m_name->damage();
    return 1;
}

// The wheel scrolls the list, three entries a step.
int ZuiFileBrowserWin::event(ZuiMsg* msg) {
    // m_list is null until showPerson has built the widgets. Button 3 is the wheel turned up and 4
    // turned down; other presses go on to the window.
    if (m_list && msg->type == ZuiMsg::ButtonPress && (msg->button() == 3 || msg->button() == 4)) {
        scrollBy(msg->button() == 3 ? -3 : 3);
        return 1;
    }
    return ZuiWin::event(msg);
}

// The person's answer as the queue would give it: the path chosen, which is also the name
// typed (no entry selected).
bool zuiBrowsePerson(ZuiFileBrowserWin* win, const std::string& start, ZuiAnswer& a) {
    // Has to come before the modal loop: it builds the widgets and clears the finished flag that
    // the loop waits for.
    win->showPerson(start);
    zuiRunModal(win, [win] { return win->finished(); });
    // Empty after Cancel, Escape or closing the window; a is then left as the caller passed it.
    if (win->chosenPath().empty()) return false;
    a.kind = ZuiAnswer::File;
    a.path = win->chosenPath();
    a.option = win->optionPlug()->asInt();
    return true;
}
