// The scheme registry: a fixed table of query functions in registration
// order, filled once at start-up, and the construction of the scheme the
// user chose by its unique ID.
//
// The registration order is the index of BBSchemeIndex.inc, made explicit
// here rather than left to the order of static initialisation across files
// (which C++ does not fix, and a static library would drop a file that only
// registers). The module's static initialisers call BBSchemeRegistryInit().
#include "BBSchemeRegistry.h"

#include <stdio.h>
#include <string.h>

#include "LM_Phapi.h"
#include "dbgcon.h"

static const char* const kFile = "BBSchemeRegistry.cpp";

BadBlockMgr::BBQueryFunc BBQ_Ptrs[BBQ_MAX_ENTRIES];
int iNumBBQEntries;

// The repository path of each entry's source file, beside BBQ_Ptrs.
static const char* s_paths[BBQ_MAX_ENTRIES];

// Each scheme file's registration, in index order.
#define BB_SCHEME_ROW(token) int BBSchemeRegister_##token();
#include "BBSchemeIndex.inc"
#undef BB_SCHEME_ROW

typedef int (*BBSchemeRegisterFunc)();

// The row list is expanded twice, above into declarations and here into function addresses, so a
// row's position in the .inc is its call order. Moving a row moves the registry index of every
// scheme between its old and its new place.
static const BBSchemeRegisterFunc kSchemeIndex[] = {
#define BB_SCHEME_ROW(token) BBSchemeRegister_##token,
#include "BBSchemeIndex.inc"
#undef BB_SCHEME_ROW
};

// The table is emptied before the rows run, because each registration appends at iNumBBQEntries.
// Without the reset a second run would add the same schemes again behind the first set.
int BBSchemeRegistryInit()
{
    for (int i = 0; i < BBQ_MAX_ENTRIES; i++) {
        BBQ_Ptrs[i] = 0;
        s_paths[i] = 0;
    }
    iNumBBQEntries = 0;
    // The registrations' own results are dropped. A row that finds the table full gets -1 from
    // AddBBScheme and shows only as a count smaller than the number of rows.
    for (size_t i = 0; i < sizeof(kSchemeIndex) / sizeof(kSchemeIndex[0]); i++)
        kSchemeIndex[i]();
    return iNumBBQEntries;
}

int BBSchemeCount() { return iNumBBQEntries; }

// The struct is filled only after all three questions are answered, so a false result leaves the
// caller's info as it was. The texts are not copied: info points at the strings the query function
// handed out.
bool BBSchemeInfoGet(int index, BBSchemeInfo* info)
{
    if (info == 0 || index < 0 || index >= iNumBBQEntries || BBQ_Ptrs[index] == 0)
        return false;
    BadBlockMgr::BBQueryFunc q = BBQ_Ptrs[index];
    void* name = 0;
    void* id = 0;
    void* file = 0;
    if (!q(BadBlockMgr::BB_QUERY_NAME, &name) || !q(BadBlockMgr::BB_QUERY_ID, &id) ||
        !q(BadBlockMgr::BB_QUERY_FILENAME, &file) || name == 0)
        return false;
    info->name = static_cast<const char*>(name);
    // The ID is the pointer's value, not something it points at, so it is converted back and must
    // not be dereferenced.
    info->id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id));
    // A missing file text or path becomes an empty string so that callers can print it without a
    // test. A missing name makes the whole query fail instead.
    info->file = file ? static_cast<const char*>(file) : "";
    info->path = s_paths[index] ? s_paths[index] : "";
    return true;
}

int BBSchemeRegisterFile(BadBlockMgr::BBQueryFunc query, const char* path)
{
    int n = BadBlockMgr::AddBBScheme(query);
    // AddBBScheme returns the new count, so the entry just added is n - 1: the first registration
    // returns 1 and its path goes to s_paths[0]. The path has to be stored after that call, which
    // clears the slot, and -1 stores nothing.
    if (n > 0)
        s_paths[n - 1] = path;
    return n;
}

// ---------------------------------------------------------------------------

bool BadBlockMgr::AnswerQuery(BB_SUPPORT_QUERY_E q, void** answer, const char* name, uint32_t id, const char* file,
                              BBSchemeCtor ctor)
{
    // One void pointer carries three kinds of answer, a text, a number or a function, and the
    // question alone tells the reader which cast to use. A question outside the four cases returns
    // false and leaves *answer untouched.
    if (answer == 0)
        return false;
    switch (q) {
    case BB_QUERY_NAME:
        *answer = const_cast<char*>(name);
        return true;
    case BB_QUERY_ID:
        // The ID itself travels in the pointer.
        *answer = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        return true;
    case BB_QUERY_FILENAME:
        *answer = const_cast<char*>(file);
        return true;
    case BB_QUERY_CTOR:
        *answer = reinterpret_cast<void*>(ctor);
        return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(BBQueryFunc query)
{
    // A full table has iNumBBQEntries equal to BBQ_MAX_ENTRIES, which is refused before the write.
    // The last accepted call fills slot BBQ_MAX_ENTRIES - 1.
    if (iNumBBQEntries > BBQ_MAX_ENTRIES - 1) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries] = query;
    s_paths[iNumBBQEntries] = 0;
    iNumBBQEntries++;
    return iNumBBQEntries;
}

int BadBlockMgr::GetAllBBSchemes()
{
    // Lines are collected and printed in blocks. Before each append the text is shorter than 1024
    // characters and a line has at most 255, so the longest text is 1023 + 255 = 1278 and fits in
    // 2048.
    enum { TEXT_SIZE = 2048, FLUSH_AT = 1024 };
    static const char kHead[] = "Registered Bad Blocking schemes are:\n";
    char text[TEXT_SIZE];
    size_t len = static_cast<size_t>(snprintf(text, sizeof(text), "%s", kHead));
    for (int i = 0; i < iNumBBQEntries; i++) {
        BBQueryFunc q = BBQ_Ptrs[i];
        if (q == 0) {
            ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: fpQuery!=NULL");
            return iNumBBQEntries;
        }
        void* answer[4] = {0, 0, 0, 0};
        bool all = true;
        // The loop counter serves as the question, so the query values 0 to 2 must stay name, ID
        // and file name, the order in which answer[] is read below. The first refused question
        // ends the loop and gives the error line.
        for (int k = 0; k < 4 && all; k++)
            all = q(static_cast<BB_SUPPORT_QUERY_E>(k), &answer[k]);
        char line[256];
        if (all)
            snprintf(line, sizeof(line), "    %-30s\tID=0x%2X  FileName=%-20s\n",
                     answer[0] ? static_cast<const char*>(answer[0]) : "",
                     static_cast<unsigned>(reinterpret_cast<uintptr_t>(answer[1])),
                     answer[2] ? static_cast<const char*>(answer[2]) : "");
        else
            snprintf(line, sizeof(line), "Error querying BadBlocking Scheme\n");
        size_t n = strlen(line);
        if (len + n >= sizeof(text)) {
            // Cannot happen with lines this short after a flush at 1024;
            // printed first rather than cut.
            dbgprintf("%s", text);
            len = 0;
            text[0] = '\0';
        }
        memcpy(text + len, line, n + 1);
        len += n;
        if (len >= FLUSH_AT) {
            dbgprintf("%s", text);
            len = 0;
            text[0] = '\0';
        }
    }
    if (len > 0)
        dbgprintf("%s", text);
    return iNumBBQEntries;
}

// The first entry with the ID wins, so of two schemes with one ID only the lower index can be
// reached. The comparison is unsigned: an id of -1 looks for 0xFFFFFFFF.
bool BadBlockMgr::GetBBSchemeCallBack(int id, BBQueryFunc* query)
{
    if (query == 0)
        return false;
    *query = 0;
    for (int i = 0; i < iNumBBQEntries; i++) {
        BBQueryFunc q = BBQ_Ptrs[i];
        void* answer = 0;
        if (q && q(BB_QUERY_ID, &answer) &&
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer)) == static_cast<uint32_t>(id)) {
            *query = q;
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BBQueryFunc query, const char** name)
{
    if (name == 0)
        return false;
    *name = 0;
    if (query == 0)
        return false;
    void* answer = 0;
    bool ok = query(BB_QUERY_NAME, &answer);
    *name = static_cast<const char*>(answer);
    return ok && *name != 0;
}

// True means that a constructor function was found and called, not that it made an object: *made
// holds whatever that function returned, and the caller has to test it.
bool BadBlockMgr::BBSchemeContruct(BBQueryFunc query, BB_SCHEME_PARAMS* p, BadBlockMgr** made)
{
    if (query == 0 || made == 0)
        return false;
    void* answer = 0;
    if (!query(BB_QUERY_CTOR, &answer) || answer == 0)
        return false;
    *made = reinterpret_cast<BBSchemeCtor>(answer)(p);
    return true;
}

// Turns the ID in the job's settings into a scheme object: read the setting, find the entry, log
// its name, call its constructor function. Each step that fails reports its own error and returns
// null.
BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* p, const char* feature)
{
    if (p == 0 || p->api_p == 0) {
        ExcErrorMsg(EXC_ASSERT, __LINE__, kFile, "assert failed: pParams != NULL && pParams->api_p != NULL");
        return 0;
    }
    FlashProgAPI* api = p->api_p;
    char name[100];
    // A caller may name another setting to take the ID from; without one it is "Bad block handling
    // type". The same name then appears in the error texts.
    snprintf(name, sizeof(name), "%s", feature ? feature : m_spec_func_BB_type);

    char text[160];
    uint32_t id = 0;
    if (!api->SFValueGet(name, &id)) {
        snprintf(text, sizeof(text), "Missing parameter: %s", name);
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
        return 0;
    }

    BBQueryFunc query = 0;
    for (int i = 0; i < iNumBBQEntries && query == 0; i++) {
        void* answer = 0;
        if (BBQ_Ptrs[i] && BBQ_Ptrs[i](BB_QUERY_ID, &answer) &&
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer)) == id)
            query = BBQ_Ptrs[i];
    }
    if (query == 0) {
        snprintf(text, sizeof(text), "Unsupported %s ID=0x%2X", name, id);
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, text);
        return 0;
    }

    void* scheme_name = 0;
    if (!query(BB_QUERY_NAME, &scheme_name) || scheme_name == 0) {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Error querying BadBlocking Scheme");
        return 0;
    }
    // Logged before the constructor function runs, so the event log names the chosen scheme even
    // when construction fails.
    snprintf(text, sizeof(text), "Bad blocking scheme = %s", static_cast<const char*>(scheme_name));
    api->EvtLogPost(text);

    void* ctor = 0;
    if (!query(BB_QUERY_CTOR, &ctor) || ctor == 0) {
        api->ExceptionThrow(EXC_SETUP, __LINE__, kFile, "Error constructing BadBlocking Scheme");
        return 0;
    }
    return reinterpret_cast<BBSchemeCtor>(ctor)(p);
}
