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
// and of its saved statement, in table order (after those of the base class's table), and the
// public image inputs are its images. The tables make the script function: ZUI_CREATOR_DECL
// in the operator's header declares it and ZUI_CREATOR in its source defines it, from the
// tables of the class and of its bases, base first:
//
//     ZUI_CREATOR_DECL(Resize, ZUI_MONADIC_PLUGS, ZUI_RESIZE_PLUGS);
//     ZUI_CREATOR(Resize, ZuiResize, ZUI_MONADIC_PLUGS, ZUI_RESIZE_PLUGS)
//
// declare and define ZuiIPlug* Resize(ZuiPlug* imageIn, const char* textXSize, ...), which
// makes a ZuiResize under the current root, connects the images and sets the arguments from
// the texts (ZuiFx::create). A creator that does more writes its own body around
// ZUI_CREATOR_PARAMS, ZUI_CREATOR_IMAGES and ZUI_CREATOR_TEXTS. The declaration in
// include/startup/<family>.h lists the same arguments in the same order with the table's
// defaults, which a test checks.
//
// The class writes ZUI_PLUG_TABLE(list) at the top of its public section and calls addPlugs()
// in its constructor where its plugs go. A table may join another list, so that two
// operators share rows without a copy:
//
//     #define ZUI_BLUR_PLUGS(P) ZUI_BLUR_SIZE_PLUGS(P) P(Channels, "channels", String, "rgba", 0)
#pragma once

#include "ZuiIPlug.h"
#include "ZuiPlug.h"

#include <initializer_list>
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

// What a row is to the script function, told apart by the preprocessor: a public input (flags
// beginning with 0 or Id) is an image parameter when its type is Image and a text parameter
// otherwise; hidden rows and outputs (flags beginning with Hidden or Output) are neither.
// ZUI_ROW_IF_TEXT_(type, flags)(tokens) keeps the tokens for a text parameter only, and
// ZUI_ROW_IF_IMAGE_ for an image parameter only.
#define ZUI_PP_CAT_(a, b) ZUI_PP_CAT2_(a, b)
#define ZUI_PP_CAT2_(a, b) a##b
#define ZUI_PP_FIRST_(...) ZUI_PP_FIRST2_(__VA_ARGS__)
#define ZUI_PP_FIRST2_(a, ...) a
#define ZUI_PP_TAIL_(...) ZUI_PP_TAIL2_(__VA_ARGS__)
#define ZUI_PP_TAIL2_(a, ...) __VA_ARGS__
#define ZUI_PP_KEEP_(...) __VA_ARGS__
#define ZUI_PP_DROP_(...)
#define ZUI_ROW_PUBLIC_0 1,
#define ZUI_ROW_PUBLIC_Id 1,
#define ZUI_ROW_PUBLIC_Hidden 0,
#define ZUI_ROW_PUBLIC_Output 0,
#define ZUI_ROW_IMAGE_Int 0
#define ZUI_ROW_IMAGE_Float 0
#define ZUI_ROW_IMAGE_String 0
#define ZUI_ROW_IMAGE_Pointer 0
#define ZUI_ROW_IMAGE_Image 1
#define ZUI_ROW_KIND_(type, flags)                                                                 \
    ZUI_PP_CAT_(ZUI_PP_FIRST_(ZUI_ROW_PUBLIC_##flags), ZUI_ROW_IMAGE_##type)
#define ZUI_ROW_TEXT_00 ZUI_PP_DROP_
#define ZUI_ROW_TEXT_01 ZUI_PP_DROP_
#define ZUI_ROW_TEXT_10 ZUI_PP_KEEP_
#define ZUI_ROW_TEXT_11 ZUI_PP_DROP_
#define ZUI_ROW_IMAGE_00 ZUI_PP_DROP_
#define ZUI_ROW_IMAGE_01 ZUI_PP_DROP_
#define ZUI_ROW_IMAGE_10 ZUI_PP_DROP_
#define ZUI_ROW_IMAGE_11 ZUI_PP_KEEP_
#define ZUI_ROW_IF_TEXT_(type, flags) ZUI_PP_CAT_(ZUI_ROW_TEXT_, ZUI_ROW_KIND_(type, flags))
#define ZUI_ROW_IF_IMAGE_(type, flags) ZUI_PP_CAT_(ZUI_ROW_IMAGE_, ZUI_ROW_KIND_(type, flags))

// A text row as a creator's parameter (", const char* text<id>") and as that text handed on to
// ZuiFx::create ("text<id>,"); an image row likewise (", ZuiPlug* image<id>", "image<id>,").
// Other rows give nothing.
#define ZUI_PLUG_TEXT_PARAM_(id, name, type, value, flags)                                         \
    ZUI_ROW_IF_TEXT_(type, flags)(, const char* text##id)
#define ZUI_PLUG_TEXT_ARG_(id, name, type, value, flags) ZUI_ROW_IF_TEXT_(type, flags)(text##id, )
#define ZUI_PLUG_IMAGE_PARAM_(id, name, type, value, flags)                                        \
    ZUI_ROW_IF_IMAGE_(type, flags)(, ZuiPlug * image##id)
#define ZUI_PLUG_IMAGE_ARG_(id, name, type, value, flags)                                          \
    ZUI_ROW_IF_IMAGE_(type, flags)(image##id, )

// F applied to every row of the tables given (up to six), in order.
#define ZUI_PLUG_LISTS_(F, ...)                                                                    \
    ZUI_PLUG_LISTS2_(ZUI_PP_CAT_(ZUI_PLUG_LISTS_, ZUI_PLUG_COUNT_(__VA_ARGS__)), F, __VA_ARGS__)
#define ZUI_PLUG_LISTS2_(M, F, ...) M(F, __VA_ARGS__)
#define ZUI_PLUG_COUNT_(...) ZUI_PLUG_COUNT2_(__VA_ARGS__, 6, 5, 4, 3, 2, 1, 0)
#define ZUI_PLUG_COUNT2_(a, b, c, d, e, f, n, ...) n
#define ZUI_PLUG_LISTS_1(F, a) a(F)
#define ZUI_PLUG_LISTS_2(F, a, b) a(F) b(F)
#define ZUI_PLUG_LISTS_3(F, a, b, c) a(F) b(F) c(F)
#define ZUI_PLUG_LISTS_4(F, a, b, c, d) a(F) b(F) c(F) d(F)
#define ZUI_PLUG_LISTS_5(F, a, b, c, d, e) a(F) b(F) c(F) d(F) e(F)
#define ZUI_PLUG_LISTS_6(F, a, b, c, d, e, f) a(F) b(F) c(F) d(F) e(F) f(F)

// The parameters of the script function made from the tables given: the images, then the
// texts; and the images and the texts as the lists ZuiFx::create takes.
#define ZUI_CREATOR_PARAMS(...)                                                                    \
    ZUI_PP_TAIL_(~ZUI_PLUG_LISTS_(ZUI_PLUG_IMAGE_PARAM_, __VA_ARGS__)                              \
                     ZUI_PLUG_LISTS_(ZUI_PLUG_TEXT_PARAM_, __VA_ARGS__))
#define ZUI_CREATOR_IMAGES(...)                                                                    \
    { ZUI_PLUG_LISTS_(ZUI_PLUG_IMAGE_ARG_, __VA_ARGS__) }
#define ZUI_CREATOR_TEXTS(...)                                                                     \
    { ZUI_PLUG_LISTS_(ZUI_PLUG_TEXT_ARG_, __VA_ARGS__) }
// An argument list, for operators that share one table and each take a chosen subset of its
// rows as arguments (the transforms show the rows their command takes): a list macro naming
// those rows by id (an enumerator or a row's position), in table order,
//
//     #define ZUI_PAN_ARGS(A) A(XPan) A(YPan) ZUI_MOVE_SHUTTER_ARGS(A)
//
// The constructor shows them (showRows(ZUI_ARG_IDS(list)), the braced list of their ids), and
// ZUI_CREATOR_OF_ARGS(Name, Class, imageTable, list) (ZuiFx.h) makes the script function: the
// images of the table, then one text per row of the list. A creator whose arguments are not
// rows of one table (a plug a constructor adds, a plug renamed) names them in such a list all
// the same, each by a name of its own: the list is then the one statement of its signature,
// which the declaration and the definition share. ZUI_NO_PLUGS is the empty table or list.
#define ZUI_NO_PLUGS(P)
#define ZUI_ARG_ID_(id) int(id),
#define ZUI_ARG_ROW_(id) id,
#define ZUI_ARG_PARAM_(id) , const char* text##id
#define ZUI_ARG_TEXT_(id) text##id,
#define ZUI_ARG_IDS(ARGS)                                                                          \
    { ARGS(ZUI_ARG_ID_) }
#define ZUI_ARG_PARAMS(IMAGES, ARGS)                                                               \
    ZUI_PP_TAIL_(~ZUI_PLUG_LISTS_(ZUI_PLUG_IMAGE_PARAM_, IMAGES) ARGS(ZUI_ARG_PARAM_))
#define ZUI_ARG_TEXTS(ARGS)                                                                        \
    { ARGS(ZUI_ARG_TEXT_) }
#define ZUI_PLUG_GETTER_(id, name, type, value, flags)                                             \
    ZuiPlugSpec::PlugOf<ZuiPlugSpec::type> get##id() const {                                       \
        return ZuiPlugSpec::as<ZuiPlugSpec::type>(m_table[id]);                                    \
    }

// The rows of a list where no table is in scope (a base that places its plugs itself): a
// pointer to them, in order.
#define ZUI_PLUG_ROWS(LIST)                                                                        \
    [] {                                                                                           \
        struct Rows : ZuiPlugSpec {                                                                \
            static const ZuiPlugSpec* rows() {                                                     \
                static const ZuiPlugSpec table[] = {LIST(ZUI_PLUG_ROW_)};                          \
                return table;                                                                      \
            }                                                                                      \
        };                                                                                         \
        return Rows::rows();                                                                       \
    }()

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
    /* Makes the rows given public inputs (an argument list's, ZUI_ARG_IDS). */                    \
    void showRows(std::initializer_list<int> rows) {                                               \
        for (int k : rows) m_table[k]->setFlag(ZuiPlug::Hidden, 0);                                \
    }                                                                                              \
    ZuiPlug* m_table[PlugCount];                                                                   \
                                                                                                   \
public:
