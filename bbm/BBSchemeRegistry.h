// The registry of bad-block schemes, as the module and its tools see it.
//
// The registry's index order is fixed by one table in BBSchemeRegistry.cpp:
// each row names a scheme source file, and registering the table calls each
// file's registration in that order. The table is the index a newcomer reads
// to find the file of a scheme ID; `nandprog schemes` prints the same list.
#ifndef BBM_BBSCHEMEREGISTRY_H
#define BBM_BBSCHEMEREGISTRY_H

#include <stdint.h>

#include "BadBlockMgr.h"

// Empties the registry, as a fresh load of the module finds it, and
// registers every scheme built into the module in index order. Returns the
// number of registered schemes. Running it again gives the same registry.
int BBSchemeRegistryInit();

// One registered scheme, as its query function answers, and where it lives.
struct BBSchemeInfo {
    uint32_t id;          // unique ID, the value of "Bad block handling type"
    const char* name;     // display name (not unique)
    const char* file;     // source file text, "..\" and the file name
    const char* path;     // the source file in the repository ("bbm/skip/BBMgr_Skip.cpp"); "" when not recorded
};

// A scheme file's registration (BB_SCHEME): AddBBScheme of its query
// function, and its repository path recorded beside the entry. Returns what
// AddBBScheme returns.
int BBSchemeRegisterFile(BadBlockMgr::BBQueryFunc query, const char* path);

// Entries in the registry (iNumBBQEntries).
int BBSchemeCount();
// Entry `index` (0 .. BBSchemeCount() - 1) in registry order; false when the
// index is out of range or the entry cannot answer all its questions.
bool BBSchemeInfoGet(int index, BBSchemeInfo* info);

#endif
