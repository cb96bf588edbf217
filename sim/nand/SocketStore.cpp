#include "SocketStore.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace sim {

namespace {

const char kMagic[8] = {'N', 'P', 'S', 'O', 'C', 'K', 'E', 'T'};
const uint32_t kVersion = 1;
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

// Buffered output that keeps the running CRC of what it wrote.
class Writer {
public:
    Writer(int fd, const std::string& path) : m_fd(fd), m_path(path) { m_buf.reserve(kIoChunk); }

    void Put(const uint8_t* p, size_t n)
    {
        m_crc = StateCrc32(p, n, m_crc);
        m_bytes += n;
        while (n > 0) {
            size_t room = kIoChunk - m_buf.size();
            size_t k = n < room ? n : room;
            m_buf.insert(m_buf.end(), p, p + k);
            p += k;
            n -= k;
            if (m_buf.size() == kIoChunk)
                Flush();
        }
    }
    void Flush()
    {
        size_t off = 0;
        while (off < m_buf.size()) {
            ssize_t w = ::write(m_fd, m_buf.data() + off, m_buf.size() - off);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                throw StateFileError(m_path, "cannot write: " + Errno());
            off += static_cast<size_t>(w);
        }
        m_buf.clear();
    }
    uint32_t Crc() const { return m_crc; }
    uint64_t Bytes() const { return m_bytes; }

private:
    int m_fd;
    std::string m_path;
    std::vector<uint8_t> m_buf;
    uint32_t m_crc = 0;
    uint64_t m_bytes = 0;
};

// Buffered input that keeps the running CRC of what it consumed.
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
            m_crc = StateCrc32(p, k, m_crc);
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
            m_crc = StateCrc32(m_buf.data() + m_pos, k, m_crc);
            m_pos += k;
            m_consumed += k;
            n -= k;
        }
        return true;
    }
    uint32_t Crc() const { return m_crc; }
    uint64_t Consumed() const { return m_consumed; }

private:
    bool Fill()
    {
        for (;;) {
            ssize_t r = ::read(m_fd, m_buf.data(), m_buf.size());
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                throw StateFileError(m_path, "cannot read: " + Errno());
            m_pos = 0;
            m_len = static_cast<size_t>(r);
            return r > 0;
        }
    }

    int m_fd;
    std::string m_path;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
    uint32_t m_crc = 0;
    uint64_t m_consumed = 0;
};

void CallHook(const std::function<void(const char*)>& hook, const char* stage)
{
    if (hook)
        hook(stage);
}

void Encode(const NandChip& chip, Writer& w, const std::function<void(const char*)>& hook)
{
    const NandGeometry& g = chip.Geometry();
    const uint32_t pb = g.PageBytes();
    uint32_t block_records = 0;
    uint32_t page_records = 0;
    uint64_t data_pages = 0;
    for (uint32_t b = 0; b < g.blocks; b++) {
        if (chip.BlockEraseCount(b) != 0 || chip.BlockFlags(b) != 0)
            block_records++;
        if (!chip.BlockHasPages(b))
            continue;
        for (uint32_t p = 0; p < g.pages_per_block; p++) {
            bool data = chip.PageData(b, p) != nullptr;
            if (data || chip.PageProgramCount(b, p) != 0)
                page_records++;
            if (data)
                data_pages++;
        }
    }
    const uint64_t body = kIdentityBytes + static_cast<uint64_t>(kBlockRecordBytes) * block_records +
                          static_cast<uint64_t>(kPageRecordBytes) * page_records + data_pages * pb;

    uint8_t h[kHeaderBytes] = {};
    memcpy(h, kMagic, sizeof kMagic);
    PutLe32(h, 8, kVersion);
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
            uint8_t r[kPageRecordBytes];
            PutLe32(r, 0, b);
            PutLe16(r, 4, p);
            r[6] = data ? 1 : 0;
            r[7] = 0;
            PutLe32(r, 8, programs);
            w.Put(r, sizeof r);
            if (data)
                w.Put(data, pb);
        }
    }
    uint8_t t[kTrailerBytes];
    PutLe32(t, 0, w.Crc());
    w.Put(t, sizeof t);
    w.Flush();
}

}  // namespace

StateFileError::StateFileError(const std::string& p, const std::string& r)
    : std::runtime_error(p + ": " + r), path(p), reason(r)
{
}

uint32_t StateCrc32(const uint8_t* p, size_t n, uint32_t crc)
{
    uint32_t c = ~crc;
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
    return ~c;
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

std::unique_ptr<NandChip> ReadSocketState(const std::string& path, const NandChipConfig& cfg)
{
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
    if (version != kVersion)
        throw StateFileError(path, "format version " + std::to_string(version) +
                                       " is not supported (this build reads version " +
                                       std::to_string(kVersion) + ")");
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
    if (GetLe64(h, 56) != 0)
        throw StateFileError(path, "reserved header bytes 56..63 are not zero");
    if (block_records > g.blocks)
        throw StateFileError(path, "oversized count: " + std::to_string(block_records) +
                                       " block records for a device of " + std::to_string(g.blocks) +
                                       " blocks");
    if (page_records > g.Pages())
        throw StateFileError(path, "oversized count: " + std::to_string(page_records) +
                                       " page records for a device of " + std::to_string(g.Pages()) + " pages");
    const uint64_t pb = g.PageBytes();
    const uint64_t min_body = kIdentityBytes + static_cast<uint64_t>(kBlockRecordBytes) * block_records +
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
        const std::string what = "page record " + std::to_string(i) + " (block " + std::to_string(b) +
                                 ", page " + std::to_string(p) + "): ";
        const int64_t key = static_cast<int64_t>(b) * g.pages_per_block + p;
        if (b >= g.blocks || p >= g.pages_per_block) {
            fail(what + "outside the device");
        } else if (key <= last_page) {
            fail(what + "not in ascending order");
        } else if (has_data > 1 || r[7] != 0) {
            fail(what + "bad record flags");
        } else if (has_data && in.Consumed() + pb > kHeaderBytes + body) {
            fail(what + "page data runs past the body");
        } else {
            if (has_data && !in.Get(page.data(), page.size()))
                throw StateFileError(path, "truncated in " + what);
            chip->RestorePage(b, p, has_data ? page.data() : nullptr, GetLe32(r, 8));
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
        if (name.compare(0, 6, "socket") == 0 && name.find(".nandstate.") != std::string::npos &&
            name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

}   // namespace

SocketStore::SocketStore(const std::string& dir) : m_dir(dir)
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
        return chip;
    }
    NandChipConfig cfg = setup.chip;
    cfg.socket = socket;
    try {
        std::unique_ptr<NandChip> chip = ReadSocketState(path, cfg);
        m_refused.erase(socket);
        m_opened[socket] = false;
        return chip;
    } catch (const StateFileError& e) {
        m_refused[socket] = e.reason;
        throw;
    }
}

void SocketStore::Save(unsigned socket, const NandChip& chip)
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

    const std::string tmp = StateTempPath(path);
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.Get() < 0)
        throw StateFileError(tmp, "cannot create: " + Errno());
    try {
        Writer w(fd.Get(), tmp);
        Encode(chip, w, m_hook);
        CallHook(m_hook, "sync");
        if (::fsync(fd.Get()) != 0)
            throw StateFileError(tmp, "cannot sync: " + Errno());
        if (fd.Close() != 0)
            throw StateFileError(tmp, "cannot close: " + Errno());
        CallHook(m_hook, "rename");
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            throw StateFileError(path, "cannot rename " + tmp + " over it: " + Errno());
    } catch (const StateFileError&) {
        ::unlink(tmp.c_str());
        throw;
    }
    // The rename is durable once the directory is synced.
    Fd dir(::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
    m_opened[socket] = false;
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
