// The shape of a scheme file, and the template and the macro that give it.
//
// A scheme source file is its layout comment, its class and one registration
// line. The smallest one, bbm/skip/BBMgr_Thales_Nav_Skip.cpp:
//
//   // "Thales Navigation Skip": writes nothing of its own; image block n
//   // lands on the good block with n good blocks before it, as in "Skip Bad
//   // Blocks".
//   #include "skip/BBMgr_Skip.h"
//
//   class BBMgr_Thales_Nav_Skip : public SchemeClass<BBMgr_Thales_Nav_Skip, BBMgr_Skip> {
//   public:
//       using SchemeClass::SchemeClass;
//       static constexpr const char* kDtorText = "BBMgr_Thales_Nav_Skip: dtor\n";
//   };
//
//   BB_SCHEME(BBMgr_Thales_Nav_Skip, BBMgr_Thales_Nav_Skip, 23, "Thales Navigation Skip");
//
// The layout comment draws what the scheme writes: which device blocks and
// pages, a small table of fields (offset, width, byte order, meaning), then
// the placement rule in a sentence or two. The class overrides the
// operations of the contract it changes (BadBlockMgr.h), with their bodies in
// the class; it reads its bad blocks, refuses sockets, reads settings and
// selects blocks through BadBlockMgr's services, and writes its table pages
// through TablePage (TablePage.h) into buffers of its own (SocketPages.h).
// A class has a header only when another scheme derives from it or
// registers it.
//
// SchemeClass<Derived, Base, MarkOffset> stands between the class and its
// base (BadBlockMgr, BBMgr_Skip or any scheme class) and gives the class
//   - the constructor from the fourteen values, passed on unchanged to Base:
//     `using SchemeClass::SchemeClass;` makes it the class's own. A class
//     that must do more while it is built writes its own, still from the
//     fourteen values:
//         BBMgr_X(BB_SCHEME_CTOR_PARAMS) : SchemeClass(BB_SCHEME_CTOR_ARGS) { ... }
//     Members take their first values from their initializers; pool memory
//     is not cleared, so every pointer member has one.
//   - static Construct(BB_SCHEME_PARAMS*): the object in the aligned buffer
//     pool, built from the record's thirteen values in order and MarkOffset
//     (the bad-block mark offset, 0 unless the class names another);
//   - the destructor trace: after the class's own destructor (if it has one)
//     and its members, kDtorText goes to the debug console (NULL: nothing),
//     then Base's destructor runs. Every class names its kDtorText, the build
//     refuses one that does not. A scheme whose constructor failed prints
//     "BadBlockMgr: dtor\n" alone.
//
// BB_SCHEME(token, Class, id, "display name"); is the file's registration:
// the statics the registry asks for (_BBSchemeName, _BBFileName "..\" and the
// file name, _BBUniqueID, _fpBBSchemeCtr = Class::Construct), the file's
// query function and BBSchemeRegister_<token>, which the registry's index
// (BBSchemeIndex.inc, one row per file in index order) calls and which
// records the file's repository path (`nandprog schemes --json` prints it).
// token is the file name without ".cpp", a '-' written as '_'; the build
// checks it against the file. Class is the class the file builds, as a rule
// its own; a row that only gives another scheme a new name and ID registers
// that scheme's class:
//   BB_SCHEME(BBMgr_Skip_Atmel_Largepage, BBMgr_Skip, 181, "Skip with Atmel BBM Largepage");
#ifndef BBM_SCHEMECLASS_H
#define BBM_SCHEMECLASS_H

#include <stddef.h>
#include <stdint.h>

#include <type_traits>

#include "BBSchemeRegistry.h"
#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "dbgcon.h"

// The fourteen constructor values, for a class that writes its own
// constructor.
#define BB_SCHEME_CTOR_PARAMS                                                                                    \
    uint32_t dev_blocks, uint32_t img_blocks, uint32_t pages_per_blk, uint32_t blk_bad_max, uint32_t main_words, \
        uint32_t spare_words, FlashProgAPI *api_p, uint8_t data_width, uint32_t die_avail_start,                 \
        uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end, uint32_t dev_avail_size,           \
        uint32_t bb_mark_offset

#define BB_SCHEME_CTOR_ARGS                                                                                          \
    dev_blocks, img_blocks, pages_per_blk, blk_bad_max, main_words, spare_words, api_p, data_width, die_avail_start, \
        die_img_start, die_avail_end, die_img_end, dev_avail_size, bb_mark_offset

template <class Derived, class Base, uint32_t MarkOffset = 0>
class SchemeClass : public Base {
public:
    SchemeClass(BB_SCHEME_CTOR_PARAMS) : Base(BB_SCHEME_CTOR_ARGS) {}
    // The fourteen values and what else Base's constructor takes (a layout
    // of a family base such as ZoneSkip's zone 0 extra).
    template <class... Extra>
    SchemeClass(BB_SCHEME_CTOR_PARAMS, Extra... extra) : Base(BB_SCHEME_CTOR_ARGS, extra...)
    {
    }

    static BadBlockMgr* Construct(BadBlockMgr::BB_SCHEME_PARAMS* p)
    {
        return new (BadBlockMgr::ALIGNED_BUF)
            Derived(p->dev_blocks, p->img_blocks, p->pages_per_blk, p->blk_bad_max, p->main_words, p->spare_words,
                    p->api_p, static_cast<uint8_t>(p->data_width), p->die_avail_start, p->die_img_start,
                    p->die_avail_end, p->die_img_end, p->dev_avail_size, MarkOffset);
    }

    ~SchemeClass() override
    {
        // Derived::kDtorText is this template's own marker unless the class
        // names its trace.
        static_assert(!std::is_same<decltype(Derived::kDtorText), const TraceNotNamed>::value,
                      "a scheme class names its destructor trace: static constexpr const char* kDtorText");
        if (this->m_built && Derived::kDtorText)
            dbgprintf("%s", Derived::kDtorText);
    }

private:
    // Hides Base's trace, so that a class without its own does not build.
    struct TraceNotNamed {};
    static constexpr TraceNotNamed kDtorText{};
};

// ---- Registration ---------------------------------------------------------

// The registry's file-name text of a source file: "..\" and the last part
// of its path.
template <size_t N>
struct SchemeFileText {
    char text[N + 3];
    constexpr explicit SchemeFileText(const char (&path)[N]) : text()
    {
        size_t from = 0;
        for (size_t i = 0; i < N; i++)
            if (path[i] == '/' || path[i] == '\\')
                from = i + 1;
        text[0] = '.';
        text[1] = '.';
        text[2] = '\\';
        for (size_t i = from, k = 3; i < N; i++, k++)
            text[k] = path[i];
    }
};

// True when `token` is the file name of `path` without ".cpp", each '-' of
// the name written as '_'.
constexpr bool SchemeTokenNamesFile(const char* path, const char* token)
{
    const char* name = path;
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    size_t i = 0;
    for (; token[i]; i++) {
        char f = name[i] == '-' ? '_' : name[i];
        if (f != token[i])
            return false;
    }
    return name[i] == '.' && name[i + 1] == 'c' && name[i + 2] == 'p' && name[i + 3] == 'p' && name[i + 4] == 0;
}

// One line registers a scheme: the four registration statics, the
// registry's file-name text taken from the source file's name, and the
// file's repository path (nandprog schemes --json).
#define BB_SCHEME(token, Class, id, name)                                       \
    static constexpr SchemeFileText<sizeof(__FILE__)> _BBFileText(__FILE__);    \
    BB_SCHEME_FILED(token, Class, id, name, _BBFileText.text)

// The same for a source file named apart from the registry's file-name text,
// which stays as the registry has always shown it ("..\\<name>.cpp").
#define BB_SCHEME_FILED(token, Class, id, name, registry_file)                                               \
    static const char* _BBSchemeName = name;                                                                 \
    static const char* _BBFileName = registry_file;                                                          \
    static uint32_t _BBUniqueID = id;                                                                        \
    static BadBlockMgr::BBSchemeCtor _fpBBSchemeCtr = Class::Construct;                                      \
    static int _BBDummy;                                                                                     \
    static bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** answer)                              \
    {                                                                                                        \
        return BadBlockMgr::AnswerQuery(q, answer, _BBSchemeName, _BBUniqueID, _BBFileName, _fpBBSchemeCtr); \
    }                                                                                                        \
    int BBSchemeRegister_##token();                                                                          \
    int BBSchemeRegister_##token()                                                                           \
    {                                                                                                        \
        _BBDummy = BBSchemeRegisterFile(QueryBBScheme, __FILE__);                                            \
        return _BBDummy;                                                                                     \
    }                                                                                                        \
    static_assert(SchemeTokenNamesFile(__FILE__, #token),                                                    \
                  "BB_SCHEME: the token is the file name without .cpp, '-' written as '_'")

#endif
