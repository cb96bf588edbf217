#include "SocketStore.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <pthread.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace sim {

// Where the pages of a socket file go: the pool files it lists, and for
// each page with data, in the order of the page records, its pool file (an
// index into packs, or -1 when the page's bytes go into the socket file)
// and its page there. Worked out once, so that writing the file reads no
// page's bookkeeping again (it lies beside the page's bytes, all over the
// store).
struct PoolPlan {
    struct Place {
        int32_t pack;
        uint32_t index;
    };
    std::vector<uint64_t> packs;
    std::vector<Place> places;
};

namespace {

const char kMagic[8] = {'N', 'P', 'S', 'O', 'C', 'K', 'E', 'T'};
const uint32_t kVersion = 1;          // every page's bytes in the file
const uint32_t kPoolVersion = 2;      // pages shared through the page pool
const uint32_t kPackRefBytes = 8;     // pack list entry; a pooled page's reference
const char kPackMagic[8] = {'N', 'P', 'P', 'A', 'G', 'E', 'S', 0};
const uint32_t kPackVersion = 1;
const uint32_t kPackHeaderBytes = 32;
const uint32_t kHeaderBytes = 64;
const uint32_t kIdentityBytes = 16;
const uint32_t kBlockRecordBytes = 12;
const uint32_t kPageRecordBytes = 12;
const uint32_t kTrailerBytes = 4;
const size_t kIoChunk = 1u << 20;

// ---------------------------------------------------------------------------
// CRC-32, eight bytes a step (the tables are built at compile time).

struct CrcTables {
    uint32_t t[8][256];
};

constexpr CrcTables MakeCrcTables()
{
    CrcTables c{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t r = i;
        for (int k = 0; k < 8; k++)
            r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1u)));
        c.t[0][i] = r;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (int s = 1; s < 8; s++)
            c.t[s][i] = (c.t[s - 1][i] >> 8) ^ c.t[0][c.t[s - 1][i] & 0xFF];
    }
    return c;
}

constexpr CrcTables kCrc = MakeCrcTables();

// ---------------------------------------------------------------------------
// Little-endian fields, byte by byte.

void PutLe16(uint8_t* b, size_t off, uint32_t v)
{
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLe64(uint8_t* b, size_t off, uint64_t v)
{
    for (int i = 0; i < 8; i++)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe16(const uint8_t* b, size_t off)
{
    return static_cast<uint32_t>(b[off]) | static_cast<uint32_t>(b[off + 1]) << 8;
}

uint32_t GetLe32(const uint8_t* b, size_t off)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--)
        v = v << 8 | b[off + i];
    return v;
}

uint64_t GetLe64(const uint8_t* b, size_t off)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | b[off + i];
    return v;
}

std::string Hex32(uint32_t v)
{
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

std::string Errno()
{
    return strerror(errno);
}

// Closes a descriptor when the scope ends, however it ends.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Close()
    {
        int rc = 0;
        if (m_fd >= 0)
            rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

// A thread of the store's own: it takes none of the signals a job handles
// (those stay with the job's threads); faults it causes are its own.
template <typename F>
std::thread QuietThread(F&& f)
{
    sigset_t mask, old;
    sigfillset(&mask);
    for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP})
        sigdelset(&mask, sig);
    pthread_sigmask(SIG_BLOCK, &mask, &old);
    try {
        std::thread t(std::forward<F>(f));
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return t;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        throw;
    }
}

// Output gathered for writev: small pieces are copied into a buffer, page
// bytes are written from where they are (they stay put until Flush). Keeps
// the running CRC of what it wrote unless told the file needs none. Large
// files are handed to the kernel's write-back as they go, so that the final
// sync waits for less.
class Writer {
public:
    Writer(int fd, const std::string& path, bool crc = true) : m_fd(fd), m_path(path), m_keep_crc(crc)
    {
        m_small.reserve(kSmallBytes);
    }

    void Put(const uint8_t* p, size_t n)
    {
        if (n == 0)
            return;
        m_bytes += n;
        if (n >= kDirectBytes) {
            TakeCrc();
            if (m_keep_crc)
                m_crc = StateCrc32(p, n, m_crc);
            Add(p, n);
        } else {
            if (m_small.size() + n > kSmallBytes)
                Flush();
            const uint8_t* at = m_small.data() + m_small.size();
            m_small.insert(m_small.end(), p, p + n);
            if (!m_iov.empty() && static_cast<const uint8_t*>(m_iov.back().iov_base) + m_iov.back().iov_len == at) {
                m_iov.back().iov_len += n;
                m_pending += n;
            } else {
                Add(at, n);
            }
        }
        if (m_iov.size() >= kMaxIov || m_pending >= kIoChunk)
            Flush();
    }
    void Flush()
    {
        TakeCrc();
        size_t first = 0;
        while (first < m_iov.size()) {
            const int count = static_cast<int>(std::min<size_t>(m_iov.size() - first, kMaxIov));
            ssize_t w = ::writev(m_fd, m_iov.data() + first, count);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                throw StateFileError(m_path, "cannot write: " + Errno());
            size_t done = static_cast<size_t>(w);
            while (done > 0 && done >= m_iov[first].iov_len) {
                done -= m_iov[first].iov_len;
                first++;
            }
            if (done > 0) {
                m_iov[first].iov_base = static_cast<uint8_t*>(m_iov[first].iov_base) + done;
                m_iov[first].iov_len -= done;
            }
        }
        m_written += m_pending;
        m_iov.clear();
        m_small.clear();
        m_crc_pos = 0;
        m_pending = 0;
#ifdef SYNC_FILE_RANGE_WRITE
        if (m_written - m_started >= kWriteBackBytes) {
            // Only starts the write-back; durability is still the caller's fsync.
            ::sync_file_range(m_fd, static_cast<off_t>(m_started), static_cast<off_t>(m_written - m_started),
                              SYNC_FILE_RANGE_WRITE);
            m_started = m_written;
        }
#endif
    }
    uint32_t Crc()
    {
        TakeCrc();
        return m_crc;
    }
    uint64_t Bytes() const { return m_bytes; }

private:
    static constexpr size_t kSmallBytes = 1u << 20;

    // The small pieces join the CRC in one run, in their order among the rest.
    void TakeCrc()
    {
        if (m_keep_crc && m_crc_pos < m_small.size())
            m_crc = StateCrc32(m_small.data() + m_crc_pos, m_small.size() - m_crc_pos, m_crc);
        m_crc_pos = m_small.size();
    }

    static constexpr size_t kDirectBytes = 512;
    static constexpr size_t kMaxIov = 1024;
    static constexpr uint64_t kWriteBackBytes = 16u << 20;

    void Add(const uint8_t* p, size_t n)
    {
        struct iovec v;
        v.iov_base = const_cast<uint8_t*>(p);
        v.iov_len = n;
        m_iov.push_back(v);
        m_pending += n;
    }

    int m_fd;
    std::string m_path;
    bool m_keep_crc;
    std::vector<uint8_t> m_small;
    size_t m_crc_pos = 0;
    std::vector<struct iovec> m_iov;
    size_t m_pending = 0;
    uint64_t m_written = 0;
    uint64_t m_started = 0;
    uint32_t m_crc = 0;
    uint64_t m_bytes = 0;
};

// Buffered input that keeps the running CRC of what it consumed, taken over
// the buffer in long runs rather than record by record.
class Reader {
public:
    Reader(int fd, const std::string& path) : m_fd(fd), m_path(path), m_buf(kIoChunk) {}

    // False when the file ends first.
    bool Get(uint8_t* p, size_t n)
    {
        while (n > 0) {
            if (m_pos == m_len && !Fill())
                return false;
            size_t k = m_len - m_pos;
            if (k > n)
                k = n;
            memcpy(p, m_buf.data() + m_pos, k);
            m_pos += k;
            m_consumed += k;
            p += k;
            n -= k;
        }
        return true;
    }
    // Consumes n bytes into the CRC without keeping them.
    bool Skip(uint64_t n)
    {
        while (n > 0) {
            if (m_pos == m_len && !Fill())
                return false;
            size_t k = m_len - m_pos;
            if (k > n)
                k = static_cast<size_t>(n);
            m_pos += k;
            m_consumed += k;
            n -= k;
        }
        return true;
    }
    uint32_t Crc()
    {
        TakeCrc();
        return m_crc;
    }
    uint64_t Consumed() const { return m_consumed; }

private:
    void TakeCrc()
    {
        m_crc = StateCrc32(m_buf.data() + m_crc_pos, m_pos - m_crc_pos, m_crc);
        m_crc_pos = m_pos;
    }
    bool Fill()
    {
        TakeCrc();
        for (;;) {
            ssize_t r = ::read(m_fd, m_buf.data(), m_buf.size());
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                throw StateFileError(m_path, "cannot read: " + Errno());
            m_pos = 0;
            m_crc_pos = 0;
            m_len = static_cast<size_t>(r);
            return r > 0;
        }
    }

    int m_fd;
    std::string m_path;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
    size_t m_crc_pos = 0;
    uint32_t m_crc = 0;
    uint64_t m_consumed = 0;
};

void CallHook(const std::function<void(const char*)>& hook, const char* stage)
{
    if (hook)
        hook(stage);
}

void Encode(const NandChip& chip, Writer& w, const std::function<void(const char*)>& hook,
            const PoolPlan* pool = nullptr)
{
    const NandGeometry& g = chip.Geometry();
    const uint32_t pb = g.PageBytes();
    const bool pooled = pool && !pool->packs.empty();
    uint32_t block_records = 0;
    uint32_t page_records = 0;
    uint64_t data_pages = 0;
    uint64_t pool_pages = 0;
    for (uint32_t b = 0; b < g.blocks; b++) {
        if (chip.BlockEraseCount(b) != 0 || chip.BlockFlags(b) != 0)
            block_records++;
        if (!chip.BlockHasPages(b))
            continue;
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            const uint8_t* data = chip.PageData(b, p);
            if (data || chip.PageProgramCount(b, p) != 0)
                page_records++;
            if (data)
                data_pages++;
        }
    }
    if (pooled) {
        if (pool->places.size() != data_pages)
            throw std::logic_error("socket state: the pool plan does not match the part");
        for (const PoolPlan::Place& pl : pool->places)
            if (pl.pack >= 0)
                pool_pages++;
        data_pages -= pool_pages;
    }
    size_t next_place = 0;
    const uint64_t packs = pooled ? pool->packs.size() : 0;
    const uint64_t body = kIdentityBytes + kPackRefBytes * packs +
                          static_cast<uint64_t>(kBlockRecordBytes) * block_records +
                          static_cast<uint64_t>(kPageRecordBytes) * page_records + data_pages * pb +
                          pool_pages * kPackRefBytes;

    uint8_t h[kHeaderBytes] = {};
    memcpy(h, kMagic, sizeof kMagic);
    PutLe32(h, 8, pooled ? kPoolVersion : kVersion);
    PutLe32(h, 12, kHeaderBytes);
    PutLe32(h, 16, g.blocks);
    PutLe32(h, 20, g.pages_per_block);
    PutLe32(h, 24, g.main_words);
    PutLe32(h, 28, g.spare_words);
    PutLe32(h, 32, g.bus_width);
    PutLe32(h, 36, chip.Socket());
    PutLe32(h, 40, block_records);
    PutLe32(h, 44, page_records);
    PutLe64(h, 48, body);
    if (pooled)
        PutLe32(h, 56, static_cast<uint32_t>(packs));
    w.Put(h, sizeof h);
    CallHook(hook, "write");

    uint8_t id[kIdentityBytes] = {};
    const NandIdentity& ident = chip.Identity();
    id[0] = ident.maker;
    id[1] = ident.device;
    id[2] = static_cast<uint8_t>(ident.extra.size());
    for (size_t i = 0; i < ident.extra.size(); i++)
        id[3 + i] = ident.extra[i];
    w.Put(id, sizeof id);
    for (uint64_t i = 0; i < packs; i++) {
        uint8_t r[kPackRefBytes];
        PutLe64(r, 0, pool->packs[i]);
        w.Put(r, sizeof r);
    }

    for (uint32_t b = 0; b < g.blocks; b++) {
        uint32_t erases = chip.BlockEraseCount(b);
        uint32_t flags = chip.BlockFlags(b);
        if (erases == 0 && flags == 0)
            continue;
        uint8_t r[kBlockRecordBytes];
        PutLe32(r, 0, b);
        PutLe32(r, 4, erases);
        PutLe32(r, 8, flags);
        w.Put(r, sizeof r);
    }
    for (uint32_t b = 0; b < g.blocks; b++) {
        if (!chip.BlockHasPages(b))
            continue;
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            const uint8_t* data = chip.PageData(b, p);
            uint32_t programs = chip.PageProgramCount(b, p);
            if (data == nullptr && programs == 0)
                continue;
            PoolPlan::Place place = {-1, 0};
            if (data && pooled)
                place = pool->places[next_place++];
            const bool ref = place.pack >= 0;
            uint8_t r[kPageRecordBytes];
            PutLe32(r, 0, b);
            PutLe16(r, 4, p);
            r[6] = ref ? 2 : data ? 1 : 0;
            r[7] = 0;
            PutLe32(r, 8, programs);
            w.Put(r, sizeof r);
            if (ref) {
                uint8_t q[kPackRefBytes];
                PutLe32(q, 0, static_cast<uint32_t>(place.pack));
                PutLe32(q, 4, place.index);
                w.Put(q, sizeof q);
            } else if (data) {
                w.Put(data, pb);
            }
        }
    }
    uint8_t t[kTrailerBytes];
    PutLe32(t, 0, w.Crc());
    w.Put(t, sizeof t);
    w.Flush();
}

bool AllOnes(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0xFF)
            return false;
    return true;
}

// A fast 64-bit hash of a page's bytes, to find equal pages read from
// different socket files (equality is then checked byte for byte).
uint64_t PageHash(const uint8_t* p, size_t n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        memcpy(&w, p + i, 8);   // host order is fine: the hash never leaves the process
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; i < n; i++)
        h = (h ^ p[i]) * 0x100000001B3ull;
    return h ^ (h >> 31);
}

// ---------------------------------------------------------------------------
// Mapped pool files. A pool file that another process cuts short while the
// job runs would end the process with SIGBUS at the next touch of a page
// past the new end. The guard catches that fault for the mapped ranges
// alone: the touched memory page reads as zeros from then on, and the fault
// is remembered, so that no state made from those pages is saved. Any other
// SIGBUS goes on to the handler there was before.

const size_t kGuardSlots = 64;
std::atomic<uintptr_t> g_guard_start[kGuardSlots];
std::atomic<uintptr_t> g_guard_end[kGuardSlots];
std::atomic<int> g_guard_faults{0};
struct sigaction g_guard_previous;
std::atomic<bool> g_guard_installed{false};
uintptr_t g_guard_page = 4096;

void GuardHandler(int sig, siginfo_t* info, void* ctx)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr);
    for (size_t i = 0; i < kGuardSlots; i++) {
        const uintptr_t start = g_guard_start[i].load();
        if (start == 0 || at < start || at >= g_guard_end[i].load())
            continue;
        const uintptr_t page = at & ~(g_guard_page - 1);
        void* m = ::mmap(reinterpret_cast<void*>(page), static_cast<size_t>(g_guard_page), PROT_READ,
                         MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            g_guard_faults.fetch_add(1);
            return;
        }
        break;
    }
    if (g_guard_previous.sa_flags & SA_SIGINFO) {
        g_guard_previous.sa_sigaction(sig, info, ctx);
    } else if (g_guard_previous.sa_handler != SIG_DFL && g_guard_previous.sa_handler != SIG_IGN) {
        g_guard_previous.sa_handler(sig);
    } else {
        // The fault comes back at once under the default action.
        ::signal(sig, SIG_DFL);
    }
}

// Watches [base, base + len); false when every slot is taken (the caller
// then reads the file instead of mapping it).
bool GuardMapping(const void* base, size_t len)
{
    if (!g_guard_installed.exchange(true)) {
        g_guard_page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = GuardHandler;
        sa.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&sa.sa_mask);
        if (::sigaction(SIGBUS, &sa, &g_guard_previous) != 0) {
            g_guard_installed = false;
            return false;
        }
    }
    for (size_t i = 0; i < kGuardSlots; i++) {
        uintptr_t expected = 0;
        if (g_guard_start[i].load() != 0)
            continue;
        g_guard_end[i].store(reinterpret_cast<uintptr_t>(base) + len);
        if (g_guard_start[i].compare_exchange_strong(expected, reinterpret_cast<uintptr_t>(base)))
            return true;
    }
    return false;
}

void UnguardMapping(const void* base)
{
    for (size_t i = 0; i < kGuardSlots; i++) {
        if (g_guard_start[i].load() == reinterpret_cast<uintptr_t>(base)) {
            g_guard_start[i].store(0);
            g_guard_end[i].store(0);
        }
    }
}

std::string PackHex(uint64_t id)
{
    char buf[24];
    snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(id));
    return buf;
}

}  // namespace

bool PoolFilesMapped()
{
#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
    return PageArena::TakesRegions();
#else
    // Elsewhere (the PowerPC build runs under an emulator whose signals
    // cannot repair the fault of a file cut short) the pages are read.
    return false;
#endif
}

std::string PagePoolFileName(uint64_t pack)
{
    return "pages-" + PackHex(pack) + ".nandpages";
}

namespace {

// Pool file `pack` of the state directory `dir`.
std::string PoolFilePath(const std::string& dir, uint64_t pack)
{
    return (std::filesystem::path(dir) / PagePoolFileName(pack)).string();
}

}   // namespace

namespace {

// A pool file's header, page CRCs and the CRC of both, for `pages` of
// page_bytes each as file number `pack`.
std::vector<uint8_t> PoolHead(const std::vector<uint8_t*>& pages, uint32_t page_bytes, uint64_t pack)
{
    const uint32_t n = static_cast<uint32_t>(pages.size());
    std::vector<uint8_t> head(kPackHeaderBytes + 4ull * n + 4);
    memcpy(head.data(), kPackMagic, sizeof kPackMagic);
    PutLe32(head.data(), 8, kPackVersion);
    PutLe32(head.data(), 12, page_bytes);
    PutLe32(head.data(), 16, n);
    PutLe32(head.data(), 20, 0);
    PutLe64(head.data(), 24, pack);
    for (uint32_t i = 0; i < n; i++)
        PutLe32(head.data(), kPackHeaderBytes + 4ull * i, StateCrc32(pages[i], page_bytes));
    PutLe32(head.data(), head.size() - 4, StateCrc32(head.data(), head.size() - 4));
    return head;
}

// Writes a pool file's bytes to fd (not synced); throws StateFileError.
void WritePoolBytes(int fd, const std::string& path, const std::vector<uint8_t*>& pages, uint32_t page_bytes,
                    uint64_t pack)
{
    const std::vector<uint8_t> head = PoolHead(pages, page_bytes, pack);
    Writer w(fd, path, false);
    w.Put(head.data(), head.size());
    for (const uint8_t* p : pages)
        w.Put(p, page_bytes);
    w.Flush();
}

// A number for a new pool file of dir whose name is free.
uint64_t NewPackNumber(const std::string& dir)
{
    std::random_device rd;
    for (;;) {
        const uint64_t pack = (static_cast<uint64_t>(rd()) << 32 | rd()) ^ static_cast<uint64_t>(::getpid()) << 17;
        struct stat st;
        if (pack != 0 && pack != ~0ull &&
            ::lstat(PoolFilePath(dir, pack).c_str(), &st) != 0)
            return pack;
    }
}

}   // namespace

// The pages a job's sockets come to share, written to new pool files while
// the job runs, so that the save at its end finds most of them on disk: the
// state of a directory of sockets programmed with one image is mostly that
// image, and writing and syncing it after the job would double the job's
// time. Each file holds up to a set number of bytes of pages and is written
// by a thread of its own as soon as it is full (or when the job asks), and
// handed to the kernel's write-back; it keeps a temporary name until a save
// needs it, when it is synced and renamed (Seal), so a job that dies or is
// not saved leaves nothing but temporary files, which the next job removes.
//
// Each page taken is held with a reference of the stream's own until the
// file holding it is sealed or given up: a shared page is immutable, so the
// writer thread reads bytes no one changes (a part that changes the page
// takes a private copy) and that no one gives back. The page's origin names
// its place in the file from the start; a file that could not be written
// takes its pages' origins back. Everything but the writing itself is done
// on the job's thread.
class SharedPageStream : public SharedPageSink {
public:
    SharedPageStream(const std::string& dir, std::shared_ptr<PageArena> arena, uint64_t file_bytes)
        : m_dir(dir), m_arena(std::move(arena))
    {
        m_per_file = std::max<uint64_t>(1, file_bytes / m_arena->PageBytes());
    }
    ~SharedPageStream() override { Cancel(); }
    SharedPageStream(const SharedPageStream&) = delete;
    SharedPageStream& operator=(const SharedPageStream&) = delete;

    const PageArena* Arena() const { return m_arena.get(); }

    void PageShared(uint8_t* page) override
    {
        if (m_closed || m_arena->OriginOf(page).pack != 0)
            return;
        if (!m_open) {
            m_open.reset(new File);
            m_open->pack = NewPackNumber(m_dir);
            m_open->path = PoolFilePath(m_dir, m_open->pack);
            m_open->tmp = StateTempPath(m_open->path);
        }
        m_arena->Ref(page);
        PageOrigin o;
        o.pack = m_open->pack;
        o.index = static_cast<uint32_t>(m_open->pages.size());
        m_arena->SetOrigin(page, o);
        m_open->pages.push_back(page);
        if (m_open->pages.size() >= m_per_file)
            Submit();
    }

    // Hands the pages taken so far to the writer.
    void Submit()
    {
        if (!m_open)
            return;
        if (!m_thread.joinable()) {
            m_stop = false;
            try {
                m_thread = QuietThread([this] { Run(); });
            } catch (const std::system_error&) {
                // No writer: the save writes these pages itself.
                m_open->error = "cannot start the writer";
                std::lock_guard<std::mutex> lock(m_mu);
                m_files.push_back(std::move(m_open));
                m_written = m_files.size();
                return;
            }
        }
        std::lock_guard<std::mutex> lock(m_mu);
        m_files.push_back(std::move(m_open));
        m_cv.notify_one();
    }

    // The files written so far, synced and under their names, the directory
    // synced; the hook is called at "pool" before the renames. A file that
    // could not be written or synced is removed and its pages forget their
    // place (the save writes them as it would without the stream). When the
    // hook throws, every file goes and the exception passes through.
    void Seal(const std::function<void(const char*)>& hook)
    {
        Submit();
        Join();
        bool any = false;
        for (auto& f : m_files) {
            if (f->error.empty() && ::fsync(f->fd) != 0)
                f->error = f->tmp + ": cannot sync: " + Errno();
            if (f->fd >= 0 && ::close(f->fd) != 0 && f->error.empty())
                f->error = f->tmp + ": cannot close: " + Errno();
            f->fd = -1;
            any = any || f->error.empty();
        }
        try {
            if (any)
                CallHook(hook, "pool");
        } catch (...) {
            GiveUp();
            throw;
        }
        bool renamed = false;
        for (auto& f : m_files) {
            if (f->error.empty() && ::rename(f->tmp.c_str(), f->path.c_str()) != 0)
                f->error = f->path + ": cannot rename " + f->tmp + " over it: " + Errno();
            if (!f->error.empty()) {
                ::unlink(f->tmp.c_str());
                Forget(*f);
            } else {
                renamed = true;
            }
        }
        if (renamed) {
            Fd d(::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (d.Get() >= 0)
                ::fsync(d.Get());
        }
        Release();
    }

    // Stops the writer and removes what it wrote; no page keeps a place in
    // a file of the stream. No page is taken after this.
    void Cancel()
    {
        m_closed = true;
        if (m_open) {
            Forget(*m_open);
            for (uint8_t* page : m_open->pages)
                m_arena->Unref(page);
            m_open.reset();
        }
        if (m_thread.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mu);
                m_stop = true;
            }
            m_cv.notify_one();
        }
        Join();
        GiveUp();
    }

private:
    struct File {
        uint64_t pack = 0;
        std::string path;
        std::string tmp;
        std::vector<uint8_t*> pages;   // with the stream's reference
        int fd = -1;
        std::string error;
    };

    // The writer thread: each file handed over, in order.
    void Run()
    {
        const uint32_t pb = m_arena->PageBytes();
        std::unique_lock<std::mutex> lock(m_mu);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stop || m_written < m_files.size() || m_finish; });
            if (m_written == m_files.size()) {
                if (m_stop || m_finish)
                    return;
                continue;
            }
            File* f = m_files[m_written].get();
            const bool skip = m_stop;
            lock.unlock();
            if (skip) {
                f->error = "given up";
            } else if (f->error.empty()) {
                f->fd = ::open(f->tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (f->fd < 0) {
                    f->error = f->tmp + ": cannot create: " + Errno();
                } else {
                    try {
                        WritePoolBytes(f->fd, f->tmp, f->pages, pb, f->pack);
                        // Synced here, while the job goes on: the disk's cache
                        // is flushed a file at a time, and the save's sync of
                        // the file finds nothing left to do.
                        if (::fdatasync(f->fd) != 0)
                            f->error = f->tmp + ": cannot sync: " + Errno();
                    } catch (const std::exception& e) {
                        f->error = e.what();
                    }
                }
            }
            lock.lock();
            m_written++;
        }
    }

    void Join()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            m_finish = true;
        }
        m_cv.notify_one();
        m_thread.join();
        m_finish = false;
    }

    void Forget(const File& f)
    {
        for (uint8_t* page : f.pages)
            if (m_arena->OriginOf(page).pack == f.pack)
                m_arena->SetOrigin(page, PageOrigin());
    }

    // Every file handed over removed, its pages' places forgotten.
    void GiveUp()
    {
        for (auto& f : m_files) {
            if (f->fd >= 0)
                ::close(f->fd);
            f->fd = -1;
            ::unlink(f->tmp.c_str());
            Forget(*f);
        }
        Release();
    }

    // The stream's references go; the files are the save's now.
    void Release()
    {
        for (auto& f : m_files)
            for (uint8_t* page : f->pages)
                m_arena->Unref(page);
        m_files.clear();
        m_written = 0;
    }

    std::string m_dir;
    std::shared_ptr<PageArena> m_arena;
    uint64_t m_per_file = 1;
    std::unique_ptr<File> m_open;                 // being filled
    std::vector<std::unique_ptr<File>> m_files;   // handed over; m_written of them are done
    size_t m_written = 0;
    bool m_closed = false;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_finish = false;
    std::thread m_thread;
};

// Pages read from one state directory while a job's sockets are opened.
class StatePageCache {
public:
    explicit StatePageCache(const std::string& dir) : m_dir(dir) {}
    ~StatePageCache() { Clear(); }
    StatePageCache(const StatePageCache&) = delete;
    StatePageCache& operator=(const StatePageCache&) = delete;

    void Clear()
    {
        for (auto& e : m_packs) {
            if (!e.second)
                continue;
            for (uint8_t* page : e.second->pages)
                m_arena->Unref(page);
            if (e.second->mapped)
                m_arena->DropRegionIfUnused(e.second->region);
        }
        for (auto& e : m_inline)
            m_arena->Unref(e.second.page);
        m_inline.clear();
        m_packs.clear();
        m_pack_errors.clear();
    }

    void Use(const std::shared_ptr<PageArena>& arena)
    {
        if (m_arena != arena) {
            Clear();
            m_arena = arena;
        }
    }

    // A page read from socket `socket`'s file: the copy read from another
    // socket's file when one has the same bytes, else a new one.
    uint8_t* Inline(const uint8_t* bytes, unsigned socket)
    {
        const size_t pb = m_arena->PageBytes();
        const uint64_t h = PageHash(bytes, pb);
        auto range = m_inline.equal_range(h);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second.socket != socket && memcmp(it->second.page, bytes, pb) == 0)
                return it->second.page;
        }
        uint8_t* page = m_arena->Alloc();
        memcpy(page, bytes, pb);
        m_inline.emplace(h, Entry{page, socket});
        return page;
    }

    // Page `index` of pool file `pack`; NULL with *err set when the pool
    // file cannot give it. Each page's checksum is checked when it is first
    // asked for; the pages stay in the file's mapping where the store takes
    // regions (a later change to the file is not this job's input), else
    // they are read into the store.
    uint8_t* Pooled(uint64_t pack, uint32_t index, std::string* err)
    {
        Pack* pk = OpenPack(pack, err);
        if (!pk)
            return nullptr;
        const uint32_t pb = m_arena->PageBytes();
        if (index >= pk->count) {
            *err = pk->name + " holds " + std::to_string(pk->count) + " pages, not page " + std::to_string(index);
            return nullptr;
        }
        if (pk->pages[index])
            return pk->pages[index];
        const uint8_t* bytes = nullptr;
        if (pk->mapped) {
            bytes = pk->map + pk->data_start + static_cast<uint64_t>(index) * pb;
        } else {
            if (index < pk->buf_first || index >= pk->buf_first + pk->buf_count) {
                const uint32_t n = std::min<uint32_t>(kPackReadPages, pk->count - index);
                pk->buf.resize(static_cast<size_t>(n) * pb);
                const uint64_t at = pk->data_start + static_cast<uint64_t>(index) * pb;
                size_t got = 0;
                while (got < pk->buf.size()) {
                    ssize_t r = ::pread(pk->fd.Get(), pk->buf.data() + got, pk->buf.size() - got,
                                        static_cast<off_t>(at + got));
                    if (r < 0 && errno == EINTR)
                        continue;
                    if (r <= 0) {
                        *err = pk->name + ": cannot read page " + std::to_string(index) + ": " +
                               (r < 0 ? Errno() : std::string("the file ends first"));
                        pk->buf_count = 0;
                        return nullptr;
                    }
                    got += static_cast<size_t>(r);
                }
                pk->buf_first = index;
                pk->buf_count = n;
            }
            bytes = pk->buf.data() + static_cast<size_t>(index - pk->buf_first) * pb;
        }
        const uint32_t crc = StateCrc32(bytes, pb);
        if (crc != pk->crcs[index]) {
            *err = pk->name + ": bad checksum of page " + std::to_string(index) + ": the file says " +
                   Hex32(pk->crcs[index]) + ", its content gives " + Hex32(crc);
            return nullptr;
        }
        uint8_t* page;
        if (pk->mapped) {
            page = m_arena->RegionPage(pk->region, index);
        } else {
            page = m_arena->Alloc();
            memcpy(page, bytes, pb);
        }
        PageOrigin o;
        o.pack = pack;
        o.index = index;
        m_arena->SetOrigin(page, o);
        pk->pages[index] = page;
        return page;
    }

private:
    static constexpr uint32_t kPackReadPages = 256;
    struct Entry {
        uint8_t* page;
        unsigned socket;
    };
    struct Pack {
        explicit Pack(int f) : fd(f) {}
        Fd fd;
        std::string name;
        uint32_t count = 0;
        uint64_t data_start = 0;
        std::vector<uint32_t> crcs;
        std::vector<uint8_t*> pages;   // the pages given out, with the cache's reference
        bool mapped = false;           // the pages are in the store's region
        uint32_t region = 0;
        const uint8_t* map = nullptr;
        std::vector<uint8_t> buf;
        uint32_t buf_first = 0;
        uint32_t buf_count = 0;
    };

    Pack* OpenPack(uint64_t pack, std::string* err)
    {
        auto it = m_packs.find(pack);
        if (it != m_packs.end()) {
            if (!it->second)
                *err = m_pack_errors[pack];
            return it->second.get();
        }
        std::unique_ptr<Pack> pk = ReadPackHead(pack, err);
        if (!pk)
            m_pack_errors[pack] = *err;
        Pack* raw = pk.get();
        m_packs[pack] = std::move(pk);
        return raw;
    }

    std::unique_ptr<Pack> ReadPackHead(uint64_t pack, std::string* err)
    {
        const std::string name = "page pool file " + PagePoolFileName(pack);
        const std::string path = PoolFilePath(m_dir, pack);
        std::unique_ptr<Pack> pk(new Pack(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
        pk->name = name;
        if (pk->fd.Get() < 0) {
            *err = name + ": cannot open: " + Errno();
            return nullptr;
        }
        struct stat st;
        if (fstat(pk->fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            *err = name + ": not a regular file";
            return nullptr;
        }
        uint8_t h[kPackHeaderBytes];
        if (::pread(pk->fd.Get(), h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
            *err = name + ": truncated in the header";
            return nullptr;
        }
        if (memcmp(h, kPackMagic, sizeof kPackMagic) != 0) {
            *err = name + ": not a page pool file (bad magic)";
            return nullptr;
        }
        if (GetLe32(h, 8) != kPackVersion) {
            *err = name + ": format version " + std::to_string(GetLe32(h, 8)) + " is not supported";
            return nullptr;
        }
        if (GetLe32(h, 12) != m_arena->PageBytes()) {
            *err = name + ": pages of " + std::to_string(GetLe32(h, 12)) + " bytes, the device has " +
                   std::to_string(m_arena->PageBytes());
            return nullptr;
        }
        if (GetLe32(h, 20) != 0 || GetLe64(h, 24) != pack) {
            *err = name + ": the header does not belong to this file name";
            return nullptr;
        }
        const uint64_t pb = m_arena->PageBytes();
        pk->count = GetLe32(h, 16);
        const uint64_t table = 4ull * pk->count;
        pk->data_start = kPackHeaderBytes + table + 4;
        if (static_cast<uint64_t>(st.st_size) != pk->data_start + pb * pk->count) {
            *err = name + ": " + std::to_string(st.st_size) + " bytes do not fit " + std::to_string(pk->count) +
                   " pages";
            return nullptr;
        }
        std::vector<uint8_t> t(static_cast<size_t>(table) + 4);
        if (::pread(pk->fd.Get(), t.data(), t.size(), kPackHeaderBytes) != static_cast<ssize_t>(t.size())) {
            *err = name + ": truncated in the page checksums";
            return nullptr;
        }
        uint32_t crc = StateCrc32(h, sizeof h);
        crc = StateCrc32(t.data(), static_cast<size_t>(table), crc);
        if (crc != GetLe32(t.data(), static_cast<size_t>(table))) {
            *err = name + ": bad checksum of the header and the page checksums";
            return nullptr;
        }
        pk->crcs.resize(pk->count);
        for (uint32_t i = 0; i < pk->count; i++)
            pk->crcs[i] = GetLe32(t.data(), 4ull * i);
        pk->pages.assign(pk->count, nullptr);
        if (PoolFilesMapped() && pk->count > 0) {
            const size_t len = static_cast<size_t>(st.st_size);
            void* m = ::mmap(nullptr, len, PROT_READ, MAP_PRIVATE, pk->fd.Get(), 0);
            if (m != MAP_FAILED && !GuardMapping(m, len)) {
                ::munmap(m, len);
                m = MAP_FAILED;
            }
            if (m != MAP_FAILED) {
                ::madvise(m, len, MADV_WILLNEED);
                pk->map = static_cast<const uint8_t*>(m);
                pk->region = m_arena->AddRegion(pk->map + pk->data_start, pk->count, [m, len]() {
                    UnguardMapping(m);
                    ::munmap(m, len);
                });
                pk->mapped = true;
            }
        }
        return pk;
    }

    std::string m_dir;
    std::shared_ptr<PageArena> m_arena;
    std::unordered_multimap<uint64_t, Entry> m_inline;
    std::map<uint64_t, std::unique_ptr<Pack>> m_packs;
    std::map<uint64_t, std::string> m_pack_errors;
};

StateFileError::StateFileError(const std::string& p, const std::string& r)
    : std::runtime_error(p + ": " + r), path(p), reason(r)
{
}

namespace {

// Eight bytes a step through the tables, on the register (not inverted).
uint32_t CrcTable(const uint8_t* p, size_t n, uint32_t c)
{
    while (n >= 8) {
        uint32_t one = c ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
        uint32_t two = static_cast<uint32_t>(p[4]) | static_cast<uint32_t>(p[5]) << 8 |
                       static_cast<uint32_t>(p[6]) << 16 | static_cast<uint32_t>(p[7]) << 24;
        c = kCrc.t[7][one & 0xFF] ^ kCrc.t[6][(one >> 8) & 0xFF] ^ kCrc.t[5][(one >> 16) & 0xFF] ^
            kCrc.t[4][one >> 24] ^ kCrc.t[3][two & 0xFF] ^ kCrc.t[2][(two >> 8) & 0xFF] ^
            kCrc.t[1][(two >> 16) & 0xFF] ^ kCrc.t[0][two >> 24];
        p += 8;
        n -= 8;
    }
    while (n-- > 0)
        c = kCrc.t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define NP_CRC_CLMUL 1

// The same CRC by carry-less multiplication, for processors that have it:
// four 16-byte lanes are folded forward 64 bytes at a time, folded into
// one, then reduced to 32 bits (Barrett). The constants are powers of x
// modulo the polynomial, bit-reflected: x^(4*128+32) and x^(4*128-32) for
// the four-lane fold, x^(128+32) and x^(128-32) for one lane, x^64 for the
// last 64 bits, then the polynomial and floor(x^64 / P). n is at least 64;
// returns the register (not inverted) after the first n & ~15 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

inline __m128i Load16(const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

__attribute__((target("pclmul,sse4.1"))) uint32_t CrcClmul(const uint8_t* p, size_t n, uint32_t c)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596ll, 0x154442bd4ll);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009ell, 0x1751997d0ll);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124ll);
    const __m128i poly_mu = _mm_set_epi64x(0x1F7011641ll, 0x1DB710641ll);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(Load16(p), _mm_cvtsi32_si128(static_cast<int>(c)));
    __m128i x2 = Load16(p + 16);
    __m128i x3 = Load16(p + 32);
    __m128i x4 = Load16(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x1 = Fold(x1, k1k2, Load16(p));
        x2 = Fold(x2, k1k2, Load16(p + 16));
        x3 = Fold(x3, k1k2, Load16(p + 32));
        x4 = Fold(x4, k1k2, Load16(p + 48));
        p += 64;
        n -= 64;
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    while (n >= 16) {
        x1 = Fold(x1, k3k4, Load16(p));
        p += 16;
        n -= 16;
    }
    // 128 bits to 64, appending the 32 zero bits of the message's end.
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), t);
    // Barrett reduction to 32 bits.
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly_mu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly_mu, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasClmul()
{
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

}   // namespace

uint32_t StateCrc32(const uint8_t* p, size_t n, uint32_t crc)
{
    uint32_t c = ~crc;
#ifdef NP_CRC_CLMUL
    if (n >= 64 && HasClmul()) {
        c = CrcClmul(p, n, c);
        p += n & ~static_cast<size_t>(15);
        n &= 15;
    }
#endif
    return ~CrcTable(p, n, c);
}

std::string StateFileName(unsigned socket)
{
    return "socket" + std::to_string(socket) + ".nandstate";
}

void WriteSocketState(const NandChip& chip, const std::string& path)
{
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        throw StateFileError(path, "cannot create: " + Errno());
    Writer w(fd.Get(), path);
    Encode(chip, w, nullptr);
    if (fd.Close() != 0)
        throw StateFileError(path, "cannot close: " + Errno());
}

std::unique_ptr<NandChip> ReadSocketState(const std::string& path, const NandChipConfig& cfg,
                                          StatePageCache* cache)
{
    std::unique_ptr<StatePageCache> own;
    if (!cache) {
        own.reset(new StatePageCache(std::filesystem::path(path).parent_path().string()));
        cache = own.get();
    }
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        throw StateFileError(path, "cannot open: " + Errno());
    struct stat st;
    if (fstat(fd.Get(), &st) != 0)
        throw StateFileError(path, "cannot stat: " + Errno());
    if (!S_ISREG(st.st_mode))
        throw StateFileError(path, "not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < kHeaderBytes + kTrailerBytes)
        throw StateFileError(path, "truncated: " + std::to_string(size) + " bytes, less than the " +
                                       std::to_string(kHeaderBytes) + "-byte header and the checksum");
    Reader in(fd.Get(), path);
    uint8_t h[kHeaderBytes];
    if (!in.Get(h, sizeof h))
        throw StateFileError(path, "truncated while reading the header");

    // The header: refuse a foreign file before reading any further.
    if (memcmp(h, kMagic, sizeof kMagic) != 0)
        throw StateFileError(path, "not a socket state file (bad magic, expected \"NPSOCKET\")");
    const uint32_t version = GetLe32(h, 8);
    if (version != kVersion && version != kPoolVersion)
        throw StateFileError(path, "format version " + std::to_string(version) +
                                       " is not supported (this build reads versions " +
                                       std::to_string(kVersion) + " and " + std::to_string(kPoolVersion) + ")");
    const bool pooled = version == kPoolVersion;
    if (GetLe32(h, 12) != kHeaderBytes)
        throw StateFileError(path, "header size " + std::to_string(GetLe32(h, 12)) + ", expected " +
                                       std::to_string(kHeaderBytes));
    NandGeometry fg;
    fg.blocks = GetLe32(h, 16);
    fg.pages_per_block = GetLe32(h, 20);
    fg.main_words = GetLe32(h, 24);
    fg.spare_words = GetLe32(h, 28);
    fg.bus_width = GetLe32(h, 32);
    const NandGeometry& g = cfg.geometry;
    if (fg != g)
        throw StateFileError(path, "foreign geometry: the file holds " + fg.Describe() + ", the device is " +
                                       g.Describe());
    const uint32_t socket = GetLe32(h, 36);
    if (socket != cfg.socket)
        throw StateFileError(path, "holds host socket " + std::to_string(socket) + ", not socket " +
                                       std::to_string(cfg.socket));
    const uint32_t block_records = GetLe32(h, 40);
    const uint32_t page_records = GetLe32(h, 44);
    const uint64_t body = GetLe64(h, 48);
    const uint32_t packs = pooled ? GetLe32(h, 56) : 0;
    if (pooled ? GetLe32(h, 60) != 0 : GetLe64(h, 56) != 0)
        throw StateFileError(path, pooled ? "reserved header bytes 60..63 are not zero"
                                          : "reserved header bytes 56..63 are not zero");
    if (packs > GetLe32(h, 44))
        throw StateFileError(path, "oversized count: " + std::to_string(packs) + " page pool files for " +
                                       std::to_string(GetLe32(h, 44)) + " page records");
    if (block_records > g.blocks)
        throw StateFileError(path, "oversized count: " + std::to_string(block_records) +
                                       " block records for a device of " + std::to_string(g.blocks) +
                                       " blocks");
    if (page_records > g.Pages())
        throw StateFileError(path, "oversized count: " + std::to_string(page_records) +
                                       " page records for a device of " + std::to_string(g.Pages()) + " pages");
    const uint64_t pb = g.PageBytes();
    const uint64_t min_body = kIdentityBytes + static_cast<uint64_t>(kPackRefBytes) * packs +
                              static_cast<uint64_t>(kBlockRecordBytes) * block_records +
                              static_cast<uint64_t>(kPageRecordBytes) * page_records;
    const uint64_t max_body = min_body + pb * page_records;
    const uint64_t have = size - kHeaderBytes - kTrailerBytes;
    if (body < min_body || body > max_body)
        throw StateFileError(path, "sizes do not fit: " + std::to_string(body) + " body bytes cannot hold " +
                                       std::to_string(block_records) + " block records and " +
                                       std::to_string(page_records) + " page records");
    if (have < body)
        throw StateFileError(path, "truncated: the header announces " + std::to_string(body) +
                                       " body bytes, the file holds " + std::to_string(have));
    if (have > body)
        throw StateFileError(path, "sizes do not fit: " + std::to_string(have - body) +
                                       " bytes more than the header announces");

    // The body. The first inconsistency is kept; the CRC is still taken over
    // the whole body so that a damaged file is reported as damaged.
    std::unique_ptr<NandChip> chip(new NandChip(cfg));
    cache->Use(PageArena::For(g.PageBytes()));
    std::string bad;
    auto fail = [&bad](const std::string& why) {
        if (bad.empty())
            bad = why;
    };
    uint8_t id[kIdentityBytes];
    if (!in.Get(id, sizeof id))
        throw StateFileError(path, "truncated while reading the identity");
    NandIdentity ident;
    ident.maker = id[0];
    ident.device = id[1];
    if (id[2] > kIdentityBytes - 3) {
        fail("identity holds " + std::to_string(id[2]) + " extra ID bytes, at most 13 fit");
    } else {
        ident.extra.assign(id + 3, id + 3 + id[2]);
        for (uint32_t i = 3u + id[2]; i < kIdentityBytes; i++) {
            if (id[i] != 0)
                fail("identity fill bytes are not zero");
        }
        if (bad.empty())
            chip->SetIdentity(ident);
    }

    std::vector<uint64_t> pack_ids;
    for (uint32_t i = 0; i < packs; i++) {
        uint8_t r[kPackRefBytes];
        if (!in.Get(r, sizeof r))
            throw StateFileError(path, "truncated in the page pool list");
        const uint64_t id = GetLe64(r, 0);
        if (id == 0 || std::find(pack_ids.begin(), pack_ids.end(), id) != pack_ids.end())
            fail("page pool list entry " + std::to_string(i) + " is 0 or named twice");
        pack_ids.push_back(id);
    }

    int64_t last_block = -1;
    for (uint32_t i = 0; i < block_records && bad.empty(); i++) {
        uint8_t r[kBlockRecordBytes];
        if (!in.Get(r, sizeof r))
            throw StateFileError(path, "truncated in block record " + std::to_string(i));
        uint32_t b = GetLe32(r, 0);
        uint32_t flags = GetLe32(r, 8);
        if (b >= g.blocks)
            fail("block record " + std::to_string(i) + ": block " + std::to_string(b) + " is past the device");
        else if (static_cast<int64_t>(b) <= last_block)
            fail("block record " + std::to_string(i) + ": block " + std::to_string(b) +
                 " is not in ascending order");
        else if (flags & ~NandChip::kBlockFlagsKnown)
            fail("block record " + std::to_string(i) + ": unknown flags " + Hex32(flags));
        else
            chip->RestoreBlock(b, GetLe32(r, 4), flags);
        last_block = b;
    }
    int64_t last_page = -1;
    std::vector<uint8_t> page(static_cast<size_t>(pb));
    for (uint32_t i = 0; i < page_records && bad.empty(); i++) {
        uint8_t r[kPageRecordBytes];
        if (in.Consumed() + sizeof r > kHeaderBytes + body || !in.Get(r, sizeof r)) {
            fail("page record " + std::to_string(i) + " runs past the body");
            break;
        }
        const uint32_t b = GetLe32(r, 0);
        const uint32_t p = GetLe16(r, 4);
        const uint8_t has_data = r[6];
        // Named only when something is wrong with the record.
        auto what = [&]() {
            return "page record " + std::to_string(i) + " (block " + std::to_string(b) + ", page " +
                   std::to_string(p) + "): ";
        };
        const int64_t key = static_cast<int64_t>(b) * g.pages_per_block + p;
        if (b >= g.blocks || p >= g.pages_per_block) {
            fail(what() + "outside the device");
        } else if (key <= last_page) {
            fail(what() + "not in ascending order");
        } else if (has_data > (pooled ? 2 : 1) || r[7] != 0) {
            fail(what() + "bad record flags");
        } else if (has_data == 1 && in.Consumed() + pb > kHeaderBytes + body) {
            fail(what() + "page data runs past the body");
        } else if (has_data == 2 && in.Consumed() + kPackRefBytes > kHeaderBytes + body) {
            fail(what() + "page pool reference runs past the body");
        } else if (has_data == 2) {
            uint8_t q[kPackRefBytes];
            if (!in.Get(q, sizeof q))
                throw StateFileError(path, "truncated in " + what());
            const uint32_t k = GetLe32(q, 0);
            std::string err;
            uint8_t* shared = nullptr;
            if (k >= pack_ids.size())
                err = "page pool " + std::to_string(k) + " is not in the file's list";
            else
                shared = cache->Pooled(pack_ids[k], GetLe32(q, 4), &err);
            if (shared)
                chip->RestoreSharedPage(b, p, shared, GetLe32(r, 8));
            else
                fail(what() + err);
        } else {
            if (has_data && !in.Get(page.data(), page.size()))
                throw StateFileError(path, "truncated in " + what());
            if (has_data && !AllOnes(page.data(), page.size()))
                chip->RestoreSharedPage(b, p, cache->Inline(page.data(), cfg.socket), GetLe32(r, 8));
            else
                chip->RestorePage(b, p, nullptr, GetLe32(r, 8));
        }
        last_page = key;
    }
    if (bad.empty() && in.Consumed() != kHeaderBytes + body)
        fail("the records end at body byte " + std::to_string(in.Consumed() - kHeaderBytes) + ", the body has " +
             std::to_string(body));
    if (in.Consumed() < kHeaderBytes + body && !in.Skip(kHeaderBytes + body - in.Consumed()))
        throw StateFileError(path, "truncated in the body");
    const uint32_t crc = in.Crc();
    uint8_t t[kTrailerBytes];
    if (!in.Get(t, sizeof t))
        throw StateFileError(path, "truncated: the checksum is missing");
    if (GetLe32(t, 0) != crc)
        throw StateFileError(path, "bad checksum: the file says " + Hex32(GetLe32(t, 0)) + ", its content gives " +
                                       Hex32(crc));
    if (!bad.empty())
        throw StateFileError(path, bad);
    return chip;
}

std::unique_ptr<NandChip> CreateFreshSocket(unsigned socket, const SocketSetup& setup)
{
    NandChipConfig cfg = setup.chip;
    cfg.socket = socket;
    std::unique_ptr<NandChip> chip(new NandChip(cfg));
    for (const BadBlockMark& m : setup.factory_bad)
        chip->ApplyFactoryMark(m);
    return chip;
}

// ---------------------------------------------------------------------------
// The store

std::string StateLockPath(const std::string& dir) { return (std::filesystem::path(dir) / ".lock").string(); }

std::string StateTempPath(const std::string& path)
{
    static unsigned s_saves = 0;
    return path + "." + std::to_string(::getpid()) + "." + std::to_string(++s_saves) + ".tmp";
}

namespace {

// Takes the directory's lock without waiting; the holder's process id is
// written into the lock file for whoever is refused.
int LockStateDir(const std::string& dir)
{
    const std::string path = StateLockPath(dir);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw StateFileError(dir, "cannot open the lock file " + path + ": " + Errno());
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        char pid[32] = {0};
        ssize_t n = ::pread(fd, pid, sizeof(pid) - 1, 0);
        ::close(fd);
        std::string holder = n > 0 ? std::string(pid, static_cast<size_t>(n)) : std::string();
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
            holder.pop_back();
        if (e == EWOULDBLOCK)
            throw StateDirBusy(dir, "the state directory is in use by another job" +
                                          (holder.empty() ? std::string() : " (process " + holder + ")"));
        throw StateFileError(dir, "cannot lock the state directory: " + std::string(std::strerror(e)));
    }
    const std::string me = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, me.data(), me.size(), 0) != static_cast<ssize_t>(me.size())) {
        // The lock holds without the id; only the message of a refused job is poorer.
    }
    return fd;
}

// Removes the temporary files of saves that never finished (the lock is ours,
// so no save of another job is under way).
void RemoveLeftovers(const std::string& dir)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const std::string tail = ".tmp";
        const bool ours = (name.compare(0, 6, "socket") == 0 && name.find(".nandstate.") != std::string::npos) ||
                          (name.compare(0, 6, "pages-") == 0 && name.find(".nandpages.") != std::string::npos);
        if (ours && name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

}   // namespace

SocketStore::SocketStore(const std::string& dir)
    : m_dir(dir), m_cache(new StatePageCache(dir)), m_pool_faults(g_guard_faults.load())
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw StateFileError(dir, "cannot create the state directory: " + ec.message());
    if (!std::filesystem::is_directory(dir, ec))
        throw StateFileError(dir, "not a directory");
    m_lock_fd = LockStateDir(dir);
    RemoveLeftovers(dir);
}

SocketStore::~SocketStore()
{
    // Pages shared by a job that is not saved leave no pool file.
    if (m_stream)
        m_stream->Cancel();
    if (m_lock_fd >= 0)
        ::close(m_lock_fd);
}

std::string SocketStore::PathOf(unsigned socket) const
{
    if (socket < 1 || socket > 4)
        throw std::invalid_argument("host socket " + std::to_string(socket) + " is not 1..4");
    return (std::filesystem::path(m_dir) / StateFileName(socket)).string();
}

bool SocketStore::Exists(unsigned socket) const
{
    struct stat st;
    return ::lstat(PathOf(socket).c_str(), &st) == 0;
}

bool SocketStore::Created(unsigned socket) const
{
    auto it = m_opened.find(socket);
    return it != m_opened.end() && it->second;
}

std::unique_ptr<NandChip> SocketStore::Open(unsigned socket, const SocketSetup& setup)
{
    const std::string path = PathOf(socket);
    m_opened.erase(socket);
    if (!Exists(socket)) {
        std::unique_ptr<NandChip> chip = CreateFreshSocket(socket, setup);
        m_refused.erase(socket);
        m_opened[socket] = true;
        StreamSharedPages(*chip);
        return chip;
    }
    NandChipConfig cfg = setup.chip;
    cfg.socket = socket;
    try {
        std::unique_ptr<NandChip> chip = ReadSocketState(path, cfg, m_cache.get());
        m_refused.erase(socket);
        m_opened[socket] = false;
        StreamSharedPages(*chip);
        return chip;
    } catch (const StateFileError& e) {
        m_refused[socket] = e.reason;
        throw;
    }
}

void SocketStore::Save(unsigned socket, const NandChip& chip)
{
    const std::vector<std::exception_ptr> r = SaveAll({{socket, &chip}});
    if (r[0])
        std::rethrow_exception(r[0]);
}

// Why the socket's part may not be saved (StateFileError); its file's path.
std::string SocketStore::CheckSave(unsigned socket, const NandChip& chip) const
{
    const std::string path = PathOf(socket);
    auto refused = m_refused.find(socket);
    if (refused != m_refused.end())
        throw StateFileError(path, "not saved: the file was refused when it was loaded (" + refused->second +
                                       ") and is left as it is");
    if (chip.Socket() != socket)
        throw StateFileError(path, "not saved: the part belongs to socket " + std::to_string(chip.Socket()));
    if (!m_opened.count(socket) && Exists(socket))
        throw StateFileError(path, "not saved: the file exists and was not loaded by this job");
    if (g_guard_faults.load() != m_pool_faults)
        throw StateFileError(path, "not saved: a page pool file of the directory was cut short while the job "
                                   "ran, so pages the job read from it are lost; the state files are left as "
                                   "they are");
    return path;
}

// The part's new state in the temporary file tmp, synced. A failure removes
// the file and throws StateFileError; a hook that throws leaves it, as a job
// that dies there would.
void SocketStore::WriteTemp(const NandChip& chip, const std::string& tmp, const PoolPlan& plan) const
{
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        throw StateFileError(tmp, "cannot create: " + Errno());
    try {
        Writer w(fd.Get(), tmp);
        Encode(chip, w, m_hook, &plan);
        CallHook(m_hook, "sync");
        if (::fsync(fd.Get()) != 0)
            throw StateFileError(tmp, "cannot sync: " + Errno());
        if (fd.Close() != 0)
            throw StateFileError(tmp, "cannot close: " + Errno());
    } catch (const StateFileError&) {
        ::unlink(tmp.c_str());
        throw;
    }
}

std::vector<std::exception_ptr> SocketStore::SaveAll(const std::vector<std::pair<unsigned, const NandChip*>>& parts)
{
    struct Part {
        unsigned socket;
        const NandChip* chip;
        std::string path;
        std::string tmp;
        PoolPlan plan;
        std::exception_ptr error;
    };
    std::vector<Part> todo(parts.size());
    size_t ok = 0;
    for (size_t i = 0; i < parts.size(); i++) {
        Part& p = todo[i];
        p.socket = parts[i].first;
        p.chip = parts[i].second;
        try {
            p.path = CheckSave(p.socket, *p.chip);
            ok++;
        } catch (const StateFileError&) {
            p.error = std::current_exception();
        }
    }
    if (ok > 0) {
        // The job's loading is over: the pages the sockets share are theirs now.
        m_cache->Clear();
        // The pool files written while the job ran are made durable first.
        if (m_stream)
            m_stream->Seal(m_hook);
        std::vector<Part*> writing;
        for (Part& p : todo) {
            if (!p.error) {
                p.tmp = StateTempPath(p.path);
                writing.push_back(&p);
            }
        }
        // A part whose plan needs no new pool file is planned, written and
        // synced side by side with the others; the rest (and every part,
        // with a hook, whose stages stand for one job's) one after the other
        // on this thread, since a plan that writes a pool file gives pages
        // their places in it.
        std::vector<Part*> in_turn;
        if (m_hook || writing.size() < 2) {
            in_turn = writing;
        } else {
            std::vector<uint8_t> deferred(writing.size(), 0);
            std::vector<std::thread> threads;
            threads.reserve(writing.size());
            for (size_t k = 0; k < writing.size(); k++) {
                Part* p = writing[k];
                uint8_t* defer = &deferred[k];
                auto write = [this, p, defer] {
                    try {
                        if (!PlanPool(*p->chip, false, &p->plan)) {
                            *defer = 1;
                            return;
                        }
                        WriteTemp(*p->chip, p->tmp, p->plan);
                    } catch (...) {
                        p->error = std::current_exception();
                    }
                };
                try {
                    threads.push_back(QuietThread(write));
                } catch (const std::system_error&) {
                    deferred[k] = 1;
                }
            }
            for (std::thread& t : threads)
                t.join();
            for (size_t k = 0; k < writing.size(); k++)
                if (deferred[k])
                    in_turn.push_back(writing[k]);
        }
        for (Part* p : in_turn) {
            try {
                PlanPool(*p->chip, true, &p->plan);
                WriteTemp(*p->chip, p->tmp, p->plan);
            } catch (...) {
                p->error = std::current_exception();
            }
        }
        bool renamed = false;
        for (Part* p : writing) {
            if (p->error)
                continue;
            try {
                CallHook(m_hook, "rename");
            } catch (...) {
                p->error = std::current_exception();
                continue;
            }
            if (::rename(p->tmp.c_str(), p->path.c_str()) != 0) {
                p->error = std::make_exception_ptr(
                    StateFileError(p->path, "cannot rename " + p->tmp + " over it: " + Errno()));
                ::unlink(p->tmp.c_str());
                continue;
            }
            m_opened[p->socket] = false;
            renamed = true;
        }
        if (renamed) {
            // The renames are durable once the directory is synced.
            SyncDir();
            DropUnusedPools();
        }
    }
    std::vector<std::exception_ptr> result;
    for (Part& p : todo)
        result.push_back(p.error);
    return result;
}

// The pages the part comes to share with the store's other parts go to pool
// files while the job runs.
void SocketStore::StreamSharedPages(NandChip& chip)
{
    if (!m_stream)
        m_stream = std::make_shared<SharedPageStream>(m_dir, PageArena::For(chip.Geometry().PageBytes()),
                                                      m_pool_file_bytes);
    if (m_stream->Arena() == &chip.Pages())
        chip.SetSharedPageSink(m_stream);
}

void SocketStore::WriteSharedPagesNow()
{
    if (m_stream)
        m_stream->Submit();
}

void SocketStore::SyncDir() const
{
    Fd dir(::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

std::string SocketStore::PoolPath(uint64_t pack) const
{
    return PoolFilePath(m_dir, pack);
}

// Which of the part's pages the file references in the page pool: those a
// pool file holds already, and those the part shares with other parts,
// which go to a new pool file first. The others stay in the socket file.
// The plan is the pages' origins: a page already pooled keeps its own, a
// page for the new pool file is given its place there. Each page's
// bookkeeping is read once. Unless may_write, the plan only reads (parts
// may be planned side by side) and answers false when the part has pages
// that need a new pool file or have lost theirs.
bool SocketStore::PlanPool(const NandChip& chip, bool may_write, PoolPlan* out) const
{
    PoolPlan& plan = *out;
    plan = PoolPlan();
    PageArena& arena = chip.Pages();
    const NandGeometry& g = chip.Geometry();
    // Pool files by number: whether the directory holds it, and its index
    // in plan.packs when it does.
    std::map<uint64_t, int32_t> known;
    uint64_t last_pack = 0;
    int32_t last_index = -1;
    std::vector<uint8_t*> fresh;
    // Marks a page taken for the new pool file (a page the part holds twice
    // is met twice) until the file has its number.
    const uint64_t kTaken = ~0ull;
    const int32_t kNew = -2;
    try {
        for (uint32_t b = 0; b < g.blocks; b++) {
            if (!chip.BlockHasPages(b))
                continue;
            for (uint32_t p = 0; p < g.pages_per_block; p++) {
                uint8_t* data = const_cast<uint8_t*>(chip.PageData(b, p));
                if (!data)
                    continue;
                const PageOrigin o = arena.OriginOf(data);
                PoolPlan::Place place = {-1, 0};
                if (o.pack == kTaken) {
                    place = {kNew, o.index};
                } else if (o.pack != 0) {
                    if (o.pack != last_pack) {
                        auto e = known.find(o.pack);
                        if (e == known.end()) {
                            struct stat st;
                            int32_t at = -1;
                            if (::stat(PoolPath(o.pack).c_str(), &st) == 0) {
                                at = static_cast<int32_t>(plan.packs.size());
                                plan.packs.push_back(o.pack);
                            }
                            e = known.emplace(o.pack, at).first;
                        }
                        last_pack = o.pack;
                        last_index = e->second;
                    }
                    if (last_index >= 0)
                        place = {last_index, o.index};
                }
                if (place.pack == -1) {
                    if (!may_write && (o.pack != 0 || arena.Refs(data) > 1))
                        return false;
                    if (arena.Refs(data) > 1) {
                        PageOrigin t;
                        t.pack = kTaken;
                        t.index = static_cast<uint32_t>(fresh.size());
                        arena.SetOrigin(data, t);
                        place = {kNew, t.index};
                        fresh.push_back(data);
                    } else if (o.pack != 0) {
                        // Its pool file is gone: the page goes into the socket file.
                        arena.SetOrigin(data, PageOrigin());
                    }
                }
                plan.places.push_back(place);
            }
        }
        if (fresh.empty())
            return true;
        const uint64_t pack = WritePool(fresh, g.PageBytes());
        const int32_t at = static_cast<int32_t>(plan.packs.size());
        plan.packs.push_back(pack);
        for (uint32_t i = 0; i < fresh.size(); i++) {
            PageOrigin o;
            o.pack = pack;
            o.index = i;
            arena.SetOrigin(fresh[i], o);
        }
        for (PoolPlan::Place& pl : plan.places)
            if (pl.pack == kNew)
                pl.pack = at;
    } catch (...) {
        for (uint8_t* page : fresh)
            arena.SetOrigin(page, PageOrigin());
        throw;
    }
    return true;
}

// A new pool file holding `pages`, durable under its final name; returns
// its number. Each page's CRC is taken once, for the file's table; the
// pages are written from the page store as they are.
uint64_t SocketStore::WritePool(const std::vector<uint8_t*>& pages, uint32_t page_bytes) const
{
    const uint64_t pack = NewPackNumber(m_dir);
    const std::string path = PoolPath(pack);
    const std::string tmp = StateTempPath(path);
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        throw StateFileError(tmp, "cannot create: " + Errno());
    try {
        WritePoolBytes(fd.Get(), tmp, pages, page_bytes, pack);
        if (::fsync(fd.Get()) != 0)
            throw StateFileError(tmp, "cannot sync: " + Errno());
        if (fd.Close() != 0)
            throw StateFileError(tmp, "cannot close: " + Errno());
        CallHook(m_hook, "pool");
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            throw StateFileError(path, "cannot rename " + tmp + " over it: " + Errno());
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    SyncDir();
    return pack;
}

// Removes the pool files that no socket file references any more. Only
// when every socket file present can be read far enough to list its pool
// files: anything unexpected leaves the directory as it is.
void SocketStore::DropUnusedPools()
{
    std::set<uint64_t> used;
    for (unsigned n = 1; n <= 4; n++) {
        const std::string path = PathOf(n);
        Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) {
            if (errno == ENOENT)
                continue;
            return;
        }
        uint8_t h[kHeaderBytes];
        if (::pread(fd.Get(), h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) ||
            memcmp(h, kMagic, sizeof kMagic) != 0)
            return;
        const uint32_t version = GetLe32(h, 8);
        if (version == kVersion)
            continue;
        if (version != kPoolVersion)
            return;
        const uint32_t packs = GetLe32(h, 56);
        if (packs > (1u << 20))
            return;
        std::vector<uint8_t> list(static_cast<size_t>(packs) * kPackRefBytes);
        if (!list.empty() && ::pread(fd.Get(), list.data(), list.size(), kHeaderBytes + kIdentityBytes) !=
                                 static_cast<ssize_t>(list.size()))
            return;
        for (uint32_t i = 0; i < packs; i++)
            used.insert(GetLe64(list.data(), 8ull * i));
    }
    std::error_code ec;
    std::vector<std::string> unused;
    for (const auto& e : std::filesystem::directory_iterator(m_dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() != 6 + 16 + 10 || name.compare(0, 6, "pages-") != 0 ||
            name.compare(22, 10, ".nandpages") != 0)
            continue;
        const std::string hex = name.substr(6, 16);
        if (hex.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        if (!used.count(std::stoull(hex, nullptr, 16)))
            unused.push_back(e.path().string());
    }
    if (ec)
        return;
    for (const std::string& p : unused)
        ::unlink(p.c_str());
    if (!unused.empty())
        SyncDir();
}

// ---------------------------------------------------------------------------
// Dump

void DumpSocket(const NandChip& chip, uint32_t first_block, uint32_t last_block, std::ostream& out)
{
    const NandGeometry& g = chip.Geometry();
    if (first_block > last_block || last_block >= g.blocks)
        throw std::invalid_argument("dump of blocks " + std::to_string(first_block) + "-" +
                                    std::to_string(last_block) + ": the device has blocks 0-" +
                                    std::to_string(g.blocks - 1));
    const std::vector<char> erased(g.PageBytes(), static_cast<char>(0xFF));
    for (uint32_t b = first_block; b <= last_block; b++) {
        const bool touched = chip.BlockHasPages(b);
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            const uint8_t* data = touched ? chip.PageData(b, p) : nullptr;
            out.write(data ? reinterpret_cast<const char*>(data) : erased.data(),
                      static_cast<std::streamsize>(g.PageBytes()));
        }
        if (!out)
            throw std::runtime_error("dump of block " + std::to_string(b) + ": the output failed");
    }
}

}  // namespace sim
