// Socket state files: the simulated parts keep their contents from job to
// job, one file per host socket in a state directory, and the pages that
// sockets share in page pool files beside them.
//
// <dir>/socket<N>.nandstate, all numbers little-endian:
//
//   header, 64 bytes
//     0..7    magic "NPSOCKET"
//     8..11   format version: 1 when every page's bytes are in the file, 2
//             when some are in the page pool
//     12..15  header bytes, 64
//     16..19  blocks
//     20..23  pages per block
//     24..27  main words per page
//     28..31  spare words per page
//     32..35  bus width, 8 or 16
//     36..39  host socket number, 1..4
//     40..43  block records
//     44..47  page records
//     48..55  body bytes: everything between the header and the trailer
//     56..63  reserved, 0 (version 2: 56..59 pool files listed, 60..63 0)
//   body
//     identity, 16 bytes: maker, device, n = extra ID bytes (0..13), the n
//       bytes, zeros
//     version 2: the pool files the page records use, 8 bytes each: the
//       pool file's number

//     block records, 12 bytes each, blocks ascending: block, erase count,
//       flags (NandChip::kBlock...); only blocks that were erased or carry a flag
//     page records, (block, page) ascending: block u32, page u16, has-data
//       u8 (0 or 1; 2 in version 2), 0 u8, program count u32, then the
//       page's bytes in bus order when has-data is 1, or when it is 2 the
//       page's place in the pool: index into the pool file list u32, page of
//       that pool file u32; only pages that hold data or were programmed
//   trailer, 4 bytes: CRC-32 (reflected 0xEDB88320, initial and final value
//     all ones) of every byte before it
//
// <dir>/pages-<16 hex digits>.nandpages, a page pool file, never changed
// once written:
//   header, 32 bytes: magic "NPPAGES" and a 0 byte, format version 1 u32,
//     page bytes u32, pages u32, 0 u32, the file's number u64 (the hex
//     digits of its name)
//   CRC-32 of each page, u32 each
//   CRC-32 of the header and the page CRCs
//   the pages, in bus order
//
// A page goes to the pool when the part shares it with another part (the
// same data programmed on several sockets in one start), or when a pool
// file holds it already; a page of its own stays in the socket file, so a
// socket programmed alone keeps a file of version 1. The pages a job's
// sockets come to share are written to pool files of up to 32 MiB each
// while the job runs (under temporary names until a save needs them): a
// directory of one image holds it in one pool file per 32 MiB. Pages read from
// several socket files with the same bytes are shared again in memory, so a
// directory of version 1 files of the same image is rewritten into one pool.
//
// A pool file's pages are checked against their CRCs when a socket file
// first uses them; they stay in a read-only mapping of the file (a region of
// the page store) rather than being copied, where PoolFilesMapped().
// A pool file cut short by another process while it is mapped does not end
// the process: the lost pages read as zeros and no socket of the directory
// is saved by that store. A save of an unchanged directory writes no pool
// file again: the pages keep the pool files they came from.
//
// A file is loaded at the start of a job and saved at its end, atomically:
// the pool files the job wrote, and the pages the file needs in a new pool
// file, are written to temporary files, synced and renamed first; then the new state goes to a temporary
// file of its own in the same directory (the directory is locked by one job
// at a time), is synced, and is renamed over the old one, so a job that dies
// leaves the previous state. Pool files that no socket file lists are removed
// after a save. The files are untrusted input: every field is checked before
// it is used, and a file that is refused is never overwritten by this store.
#ifndef SIM_NAND_SOCKETSTORE_H
#define SIM_NAND_SOCKETSTORE_H

#include <stddef.h>
#include <stdint.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "NandChip.h"

namespace sim {

// A state file that cannot be read, refused, or a save that failed.
// what() is "<path>: <reason>".
class StateFileError : public std::runtime_error {
public:
    StateFileError(const std::string& path, const std::string& reason);
    std::string path;
    std::string reason;
};

// The state directory is locked by another job.
class StateDirBusy : public StateFileError {
public:
    using StateFileError::StateFileError;
};

// How a socket's part is made: its behaviour (busy polls, strict mode,
// faults) always comes from here; its geometry must match the file; its
// identity and factory bad blocks are used only for a fresh device.
struct SocketSetup {
    NandChipConfig chip;                   // chip.socket is set by Open
    std::vector<BadBlockMark> factory_bad; // written into a fresh device
};

// CRC-32 as the trailer uses it; pass the previous result to continue.
uint32_t StateCrc32(const uint8_t* data, size_t len, uint32_t crc = 0);

// "socket<N>.nandstate".
std::string StateFileName(unsigned socket);

// "pages-<16 hex digits>.nandpages".
std::string PagePoolFileName(uint64_t pack);

// Whether loaded pool pages stay in a mapping of their file (Linux hosts,
// without AddressSanitizer) rather than being read into the page store.
bool PoolFilesMapped();

// Pages read while a job's sockets are loaded (SocketStore keeps one).
class StatePageCache;
struct PoolPlan;
class SharedPageStream;

// Writes the part's state to `path` as it stands, every page in the file
// (not atomic; SocketStore does the atomic save). Throws StateFileError.
void WriteSocketState(const NandChip& chip, const std::string& path);

// Reads a state file into a new part built from cfg (whose geometry and
// socket number the file must match; its identity is replaced by the
// file's). Pooled pages come from the pool files beside it; cache (may be
// NULL) shares pages between the sockets read through it. Throws
// StateFileError naming the file and what is wrong.
std::unique_ptr<NandChip> ReadSocketState(const std::string& path, const NandChipConfig& cfg,
                                          StatePageCache* cache = nullptr);

// A fresh device: an erased part from setup, with its factory bad blocks.
std::unique_ptr<NandChip> CreateFreshSocket(unsigned socket, const SocketSetup& setup);

class SocketStore {
public:
    // Creates the directory when it does not exist and takes its lock for as
    // long as the store lives: a directory another store holds is refused
    // with StateFileError naming the holder's process id. Temporary files a
    // dead job left are removed. Throws StateFileError.
    explicit SocketStore(const std::string& dir);
    ~SocketStore();
    SocketStore(const SocketStore&) = delete;
    SocketStore& operator=(const SocketStore&) = delete;

    const std::string& Dir() const { return m_dir; }
    // Throws std::invalid_argument for a socket outside 1..4.
    std::string PathOf(unsigned socket) const;
    bool Exists(unsigned socket) const;

    // The socket's part for a job: loaded from its file, or a fresh device
    // when there is none (nothing is written until Save). A file that cannot
    // be used throws StateFileError and is remembered as refused.
    std::unique_ptr<NandChip> Open(unsigned socket, const SocketSetup& setup);
    // True when the last Open of the socket created a fresh device.
    bool Created(unsigned socket) const;

    // Saves the part's state as the socket's file, atomically. Refused (with
    // StateFileError, and the file left alone) when the socket's file was
    // refused by Open, or exists but was not opened by this store, or when
    // the part belongs to another socket.
    void Save(unsigned socket, const NandChip& chip);
    // Saves several parts (host socket, part) as Save saves each, their
    // files written and synced side by side (one after the other when a
    // save hook is set; a hook that throws ends that part's save). For each
    // part, in order, what Save would have thrown, or NULL when it was
    // saved.
    std::vector<std::exception_ptr> SaveAll(const std::vector<std::pair<unsigned, const NandChip*>>& parts);

    // Called at each stage of a save: "pool" (a new page pool file written
    // and synced, before its rename), "write" (header written, body not
    // yet), "sync" (file complete, before fsync), "rename" (synced, before
    // the rename). A hook that throws stands for a job that dies there: the
    // exception passes through and the old file stays.
    void SetSaveHook(std::function<void(const char* stage)> hook) { m_hook = std::move(hook); }

    // Pages the store's parts come to share are written to new pool files
    // while the job runs, by a thread of the store's, a file at a time once
    // it holds `bytes` of pages (32 MiB unless set; set it before Open), and
    // made durable and named by the next Save. This hands over what is not
    // yet in a file, so that it is written while the job goes on (a job
    // calls it at the end of each step).
    void WriteSharedPagesNow();
    void SetPoolFileBytes(uint64_t bytes) { m_pool_file_bytes = bytes; }

private:
    std::string CheckSave(unsigned socket, const NandChip& chip) const;
    void WriteTemp(const NandChip& chip, const std::string& tmp, const PoolPlan& plan) const;
    void StreamSharedPages(NandChip& chip);
    bool PlanPool(const NandChip& chip, bool may_write, PoolPlan* plan) const;
    uint64_t WritePool(const std::vector<uint8_t*>& pages, uint32_t page_bytes) const;
    void DropUnusedPools();
    void SyncDir() const;
    std::string PoolPath(uint64_t pack) const;

    std::string m_dir;
    std::unique_ptr<StatePageCache> m_cache;
    std::map<unsigned, std::string> m_refused;   // socket -> why its file was refused
    std::map<unsigned, bool> m_opened;           // socket -> created fresh
    std::function<void(const char*)> m_hook;
    int m_lock_fd = -1;
    int m_pool_faults = 0;   // mapped pool pages lost to a file cut short, when the store was made
    uint64_t m_pool_file_bytes = 32ull << 20;
    std::shared_ptr<SharedPageStream> m_stream;
};

// The directory's lock file, "<dir>/.lock"; it holds the holder's process id.
std::string StateLockPath(const std::string& dir);
// The temporary file a save of `path` writes first: unique to this process
// and save, "<path>.<pid>.<n>.tmp".
std::string StateTempPath(const std::string& path);

// Writes blocks first_block..last_block of the part as raw pages of
// PageBytes() each, block by block and page by page, in the image's own form
// (bus word k = bytes 2k high and 2k + 1 low; erased pages all 0xFF), so an
// image programmed without bad-block handling dumps back identical. Throws
// std::invalid_argument for a range outside the device or reversed, and
// std::runtime_error when the stream fails.
void DumpSocket(const NandChip& chip, uint32_t first_block, uint32_t last_block, std::ostream& out);

}  // namespace sim

#endif
