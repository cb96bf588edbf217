/*
 * Formats each trace outside the lock, then appends it to g_buf and echoes it under g_mu, so texts
 * from different threads do not mix. The functions in dbgcon take the same mutex to read, clear or
 * redirect the console.
 */
#include "dbgcon.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex g_mu;
std::string g_buf;
bool g_stderr = false;
FILE* g_file = nullptr;
}  // namespace

int dbgprintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The measuring pass uses up ap, so the second pass needs its own copy. For "abc" the first
    // pass returns 3 and the buffer gets 4 bytes, one for the terminator.
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    std::vector<char> text(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, ap2);
    va_end(ap2);
    std::lock_guard<std::mutex> lk(g_mu);
    g_buf.append(text.data(), static_cast<size_t>(n));
    if (g_stderr)
        std::fwrite(text.data(), 1, static_cast<size_t>(n), stderr);
    if (g_file) {
        std::fwrite(text.data(), 1, static_cast<size_t>(n), g_file);
        std::fflush(g_file);
    }
    return n;
}

namespace dbgcon {

std::string Contents()
{
    std::lock_guard<std::mutex> lk(g_mu);
    return g_buf;
}

size_t Size()
{
    std::lock_guard<std::mutex> lk(g_mu);
    return g_buf.size();
}

std::string Since(size_t from)
{
    std::lock_guard<std::mutex> lk(g_mu);
    // With from = 10 and only 4 characters printed after a Clear(), all 4 are returned; substr(10)
    // would throw.
    return from <= g_buf.size() ? g_buf.substr(from) : g_buf;
}

void Clear()
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_buf.clear();
}

void EchoToStderr(bool on)
{
    std::lock_guard<std::mutex> lk(g_mu);
    g_stderr = on;
}

bool EchoToFile(const char* path)
{
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_file) {
        std::fclose(g_file);
        g_file = nullptr;
    }
    // Any earlier file is closed by now, so a null or empty path has done its work.
    if (path == nullptr || *path == '\0')
        return true;
    g_file = std::fopen(path, "a");
    return g_file != nullptr;
}

}  // namespace dbgcon
