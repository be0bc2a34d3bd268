// An operator's plugs as data: one table beside its class states each plug once (name, type,
// default, flags, whether the image's identity depends on it), and the plugs, their getters
// and the arguments of the operator's script function all come from it.
//
// A table is a list macro, one row per plug in the order the plugs are added:
//
//     #define ZUI_RESIZE_PLUGS(P)   (each line but the last ending in a backslash)
//         P(XSize, "xSize", Float, "width", 0)
//         P(Filter, "filter", String, "default", 0)
//         P(Xs, "_xs", Int, nullptr, Hidden)
//
//  - id: the row's enumerator (ZuiResize::XSize) and its getter's name (getXSize());
//  - name: the plug's name;
//  - type: Int, Float, String, Pointer, or Image for an image plug (its getter answers a
//    ZuiIPlug*);
//  - default: a number, which the plug takes as its value; any other text, an expression of a
//    number plug or the text of a text plug ("" is the empty text); nullptr for none: the
//    node computes the plug, or leaves it to a connection; any default of a pointer plug sets
//    it to the null pointer;
//  - flags, joined with |: 0 for a public input; Hidden for a plug that is neither shown nor
//    saved; Output for a plug the node computes; Id when the identity of the node's image
//    (its result's cacheId) depends on the plug.
//
// The public inputs that are not images are the arguments of the operator's script function
// and of its saved statement, in table order (after those of the base class's table): the
// creator sets them from its texts with ZuiFx::create, and the declaration in
// include/startup/<family>.h lists them in the same order with the table's defaults, which a
// test checks.
//
// The class writes ZUI_PLUG_TABLE(list) at the top of its public section and calls addPlugs()
// in its constructor where its plugs go. A table may join another list, so that two
// operators share rows without a copy:
//
//     #define ZUI_BLUR_PLUGS(P) ZUI_BLUR_SIZE_PLUGS(P) P(Channels, "channels", String, "rgba", 0)
#pragma once

#include "ZuiIPlug.h"
#include "ZuiPlug.h"

#include <type_traits>

struct ZuiPlugSpec {
    enum Type { Int, Float, String, Image, Pointer };
    enum Flag : unsigned { Hidden = 1, Output = 2, Id = 4 };

    const char* id; // the enumerator, for messages
    const char* name;
    Type type;
    const char* value;
    unsigned flags;

    // The plug type of a row's getter.
    template <Type t> using PlugOf = std::conditional_t<t == Image, ZuiIPlug*, ZuiPlug*>;
    template <Type t> static PlugOf<t> as(ZuiPlug* p) { return static_cast<PlugOf<t>>(p); }

    // The value type id of a plain plug.
    static ZuiId typeId(Type t) {
        return t == Int       ? ZuiPlug::IntType
               : t == Float   ? ZuiPlug::FloatType
               : t == Pointer ? ZuiPlug::PointerType
                              : ZuiPlug::StringType;
    }
    // Gives a plug the default of a row: a number as a value, any other text as it stands; a
    // pointer plug the null pointer.
    static void setDefault(ZuiPlug* p, Type t, const char* value);
};

#define ZUI_PLUG_ID_(id, name, type, value, flags) id,
#define ZUI_PLUG_ROW_(id, name, type, value, flags) {#id, name, type, value, flags},
// A row as a creator's text parameter (", const char* text<id>", after the image) and as that
// text handed on to ZuiFx::create ("text<id>,"): a creator whose script arguments are rows of a
// table lists them once, in the table, for its declaration, its definition and its call.
#define ZUI_PLUG_TEXT_PARAM_(id, name, type, value, flags) , const char* text##id
#define ZUI_PLUG_TEXT_ARG_(id, name, type, value, flags) text##id,
#define ZUI_PLUG_GETTER_(id, name, type, value, flags)                                             \
    ZuiPlugSpec::PlugOf<ZuiPlugSpec::type> get##id() const {                                       \
        return ZuiPlugSpec::as<ZuiPlugSpec::type>(m_table[id]);                                    \
    }

// The enumerators, the rows (PlugTable::rows(), PlugCount of them), a getter per row and the
// plugs the rows made (m_table, filled by addPlugs). Leaves the section public.
#define ZUI_PLUG_TABLE(LIST)                                                                       \
    enum PlugId : int { LIST(ZUI_PLUG_ID_) PlugCount };                                            \
    struct PlugTable : ZuiPlugSpec {                                                               \
        static const ZuiPlugSpec* rows() {                                                         \
            static const ZuiPlugSpec table[] = {LIST(ZUI_PLUG_ROW_)};                              \
            return table;                                                                          \
        }                                                                                          \
    };                                                                                             \
    LIST(ZUI_PLUG_GETTER_)                                                                         \
                                                                                                   \
protected:                                                                                         \
    void addPlugs() {                                                                              \
        addPlugTable(PlugTable::rows(), PlugCount, m_table);                                       \
    }                                                                                              \
    ZuiPlug* m_table[PlugCount];                                                                   \
                                                                                                   \
public:
