// The controller's debug console: developer traces of the algorithm.
//
// dbgprintf() never writes to the tool's normal output. The console keeps
// what was printed in a buffer that the host reads; on request it also
// echoes every line to stderr or to a file.
#ifndef PLATFORM_OSE_DBGCON_H
#define PLATFORM_OSE_DBGCON_H

#include <string>

int dbgprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

namespace dbgcon {

std::string Contents();          // everything printed since the last Clear()
size_t Size();                   // the length of Contents()
std::string Since(size_t from);  // Contents() from `from` on (all of it after a Clear() that cut below)
void Clear();
void EchoToStderr(bool on);
bool EchoToFile(const char* path);   // NULL or "" closes the file; false when it cannot be opened

}  // namespace dbgcon

#endif
