// ZuiTest::SavedState: the toolkit's process-wide state as a test found it, put back after
// the test, so that the tests of a program can share one process in any order.
#include "zuui.h"
#define ZUUI_NO_FIXTURE
#include "zuui_test.h"

#include "driver.h"

#include "ZuiGlobals.h"
#include "ZuiPlug.h"

#include <link.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace ZuiTest {

namespace {

// The settings under "gui" and "script" that hold a plain value (no expression, no connection)
// of a number, a text or a pointer: the viewed node, the current viewer, the current frame
// and the like.
bool plainSetting(ZuiPlug* p) {
    switch (p->getType()) {
    case ZuiPlug::IntType:
    case ZuiPlug::FloatType:
    case ZuiPlug::DoubleType:
    case ZuiPlug::StringType:
    case ZuiPlug::PointerType:
        return !p->getInput() && !p->isDefined();
    default:
        return false;
    }
}

template <class F> void eachSetting(ZuiNode* n, F&& f) {
    if (!n) return;
    for (int i = 0; i < n->getNbPlugs(); i++)
        if (plainSetting(n->getNthPlug(i))) f(n->getNthPlug(i));
    for (int i = 0; i < n->getNbChildren(); i++) eachSetting(n->getNthChild(i), f);
}

template <class F> void eachToolkitSetting(F&& f) {
    for (const char* root : {"gui", "script"}) eachSetting(ZuiGlobals::globalNode(ZuiName(root)), f);
}

// A setting's value.
struct Value {
    ZuiId type = 0;
    double number = 0;
    ZuiName text;
    void* pointer = nullptr;

    static Value of(ZuiPlug* p) {
        Value v;
        v.type = p->getType();
        if (p->getType() == ZuiPlug::PointerType)
            v.pointer = p->asPtr();
        else if (p->getType() == ZuiPlug::StringType)
            v.text = p->asString();
        else
            v.number = p->asDouble();
        return v;
    }
    bool operator==(const Value& o) const {
        return type == o.type && number == o.number && text == o.text && pointer == o.pointer;
    }
    void setInto(ZuiPlug* p) const {
        if (p->getType() == ZuiPlug::PointerType)
            p->set(pointer);
        else if (p->getType() == ZuiPlug::StringType)
            p->set(text);
        else if (p->getType() == ZuiPlug::IntType)
            p->set(int(number));
        else if (p->getType() == ZuiPlug::FloatType)
            p->set(float(number));
        else
            p->set(number);
    }
};

// The address ranges of the program and of every library loaded now.
using Ranges = std::vector<std::pair<uintptr_t, uintptr_t>>;
Ranges loadedCode() {
    Ranges out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            for (int i = 0; i < info->dlpi_phnum; i++) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                if (h.p_type != PT_LOAD) continue;
                const uintptr_t from = uintptr_t(info->dlpi_addr + h.p_vaddr);
                static_cast<Ranges*>(data)->emplace_back(from, from + h.p_memsz);
            }
            return 0;
        },
        &out);
    return out;
}

} // namespace

struct SavedState::Data {
    std::function<void(const ZuiNewCode&)> panels = zuiPanelRegistriesRestorer();
    std::function<void(const ZuiNewCode&)> overlays = zuiOverlayFactoriesRestorer();
    std::map<ZuiPlug*, Value> settings;
    Ranges code = loadedCode();
};

SavedState::SavedState() : m_data(new Data) {
    eachToolkitSetting([this](ZuiPlug* p) { m_data->settings[p] = Value::of(p); });
}

SavedState::~SavedState() {
    delete m_data;
}

void SavedState::restore() {
    // A function outside the code loaded when the state was saved is a library's loaded since.
    const ZuiNewCode isNew = [this](const void* fn) {
        const uintptr_t at = uintptr_t(fn);
        if (!at) return false;
        for (const auto& r : m_data->code)
            if (at >= r.first && at < r.second) return false;
        return true;
    };
    m_data->panels(isNew);
    m_data->overlays(isNew);
    // A pointer setting made since points at nothing the test did not make; the other
    // settings made since keep their values (a library's defaults).
    eachToolkitSetting([this](ZuiPlug* p) {
        const auto it = m_data->settings.find(p);
        if (it == m_data->settings.end() || it->second.type != p->getType()) {
            if (p->getType() == ZuiPlug::PointerType && p->asPtr()) p->set(static_cast<void*>(nullptr));
        } else if (!(Value::of(p) == it->second)) {
            it->second.setInto(p);
        }
    });
}

} // namespace ZuiTest
