/*
 * Turns the text of a TOML job file into a checked JobSpec, and throws JobFileError at the first
 * thing it cannot accept. LoadJobFile reads the file and passes the text to ParseJob, which builds
 * the TOML tree and runs Parser over it. Parse converts the keys one at a time and only then makes
 * the checks that need several keys together, such as default operations, overlapping image parts
 * and an output that would overwrite an input. Image files are looked up on disk during parsing,
 * so they must already exist by then.
 */
#include "JobFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "DeviceDef.h"
#include "SimImage.h"
#include "SocketStore.h"

namespace nandprog {

// Builds the text as file:line: "key": message, for instance job.toml:7: "fpga": must be a string.
// An empty key drops the quoted part, which suits errors that concern the file as a whole. File,
// line and key are also kept apart so that a handler need not take the text to pieces.
JobFileError::JobFileError(const std::string& f, unsigned l, const std::string& k, const std::string& msg)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + (k.empty() ? "" : "\"" + k + "\": ") + msg),
      file(f),
      line(l),
      key(k)
{
}

// These are the spellings that the "fpga" key accepts in Parser::Parse, so the two lists must
// change together. Note that Tsop16 is written "tsop" and ZipBurst "zb".
const char* FpgaClassName(FpgaClass c)
{
    switch (c) {
    case FpgaClass::Standard: return "standard";
    case FpgaClass::Tsop16: return "tsop";
    case FpgaClass::Accelerated: return "accelerated";
    case FpgaClass::ZipBurst: return "zb";
    }
    return "?";
}

// Gives the same words that the "job" key accepts in Parser::Parse. A value outside the
// enumeration falls through the switch and yields "?" instead of a null pointer.
const char* JobTypeName(JobType t)
{
    switch (t) {
    case JobType::Program: return "program";
    case JobType::Verify: return "verify";
    case JobType::Blank: return "blank";
    case JobType::Erase: return "erase";
    case JobType::Read: return "read";
    }
    return "?";
}

// The codes are written out here rather than taken from the enumerators, so reordering JobType
// does not change them. 0 is used by none of the five job types and marks a value outside the
// enumeration.
int JobTypeHostCode(JobType t)
{
    switch (t) {
    case JobType::Program: return 1;
    case JobType::Verify: return 2;
    case JobType::Blank: return 3;
    case JobType::Erase: return 4;
    case JobType::Read: return 5;
    }
    return 0;
}

// Parse uses this list when the job file has no "operations" key. The order matters for Program:
// NAND cells must be erased before they are written, the blank check looks at the erased state,
// and verify needs the data in place. The names must stay within the set that Parse accepts for
// "operations".
std::vector<std::string> DefaultOperations(JobType t)
{
    switch (t) {
    case JobType::Program: return {"erase", "blank", "program", "verify"};
    case JobType::Verify: return {"verify"};
    case JobType::Blank: return {"blank"};
    case JobType::Erase: return {"erase"};
    case JobType::Read: return {"read"};
    }
    return {};
}

namespace {

// The host's work space a job may ask for.
const uint32_t kMaxWorkSpace = 256u << 20;

// Walks one parsed TOML tree. It holds the root by reference, so the table must outlive the
// parser. The path is used both in error messages and to resolve relative file names.
class Parser {
public:
    Parser(const toml::table& root, const std::string& path) : m_root(root), m_path(path) {}

    JobSpec Parse();

private:
    // Takes the line number from the node, so callers pass the most precise node they have.
    // Because it never returns, the helpers below can use a value straight after their type check
    // without an else branch.
    [[noreturn]] void Fail(const toml::node& n, const std::string& key, const std::string& msg) const
    {
        throw JobFileError(m_path, static_cast<unsigned>(n.source().begin.line), key, msg);
    }
    std::string String(const toml::node& n, const std::string& key) const
    {
        if (!n.is_string())
            Fail(n, key, "must be a string");
        return n.as_string()->get();
    }
    // An integer in lo..hi; the message names the range the key takes.
    uint32_t U32(const toml::node& n, const std::string& key, uint32_t lo = 0,
                 uint32_t hi = std::numeric_limits<uint32_t>::max()) const
    {
        if (!n.is_integer())
            Fail(n, key, "must be an integer");
        int64_t v = n.as_integer()->get();
        // The comparison is done in 64 bits before narrowing. A value of -1 is therefore rejected
        // here, where a cast first would have turned it into 4294967295.
        if (v < static_cast<int64_t>(lo) || v > static_cast<int64_t>(hi))
            Fail(n, key, "must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
        return static_cast<uint32_t>(v);
    }

    void ParseSocket(const toml::table& t, const std::string& where, SocketSpec* out) const;
    // A device block: "block N is past the device (0..last)" otherwise.
    uint32_t Block(const toml::node& n, const std::string& key, uint32_t blocks) const
    {
        if (!n.is_integer())
            Fail(n, key, "must be an integer");
        int64_t v = n.as_integer()->get();
        if (v < 0 || v >= static_cast<int64_t>(blocks))
            Fail(n, key, "block " + std::to_string(v) + " is past the device (0.." + std::to_string(blocks - 1) + ")");
        return static_cast<uint32_t>(v);
    }
    // Looks up a number inside a table and reports it under its dotted name, such as
    // socket.2.bitflips.bits. A missing required field has no node of its own, so the error points
    // at the enclosing table.
    uint32_t Field(const toml::table& t, const char* name, const std::string& where, bool required,
                   uint32_t dflt, uint32_t lo = 0, uint32_t hi = std::numeric_limits<uint32_t>::max()) const
    {
        const toml::node* n = t.get(name);
        if (!n) {
            if (required)
                Fail(t, where + "." + name, "missing");
            // The default is returned without a range check, so it may lie outside lo..hi, as a
            // sentinel can.
            return dflt;
        }
        return U32(*n, where + "." + name, lo, hi);
    }
    // Turns a misspelled key into an error at that key's own line. Without this an optional field
    // with a typing mistake would silently fall back to its default.
    void OnlyKeys(const toml::table& t, const std::string& where, const std::set<std::string>& keys) const
    {
        for (const auto& kv : t) {
            std::string k(kv.first.str());
            if (!keys.count(k))
                Fail(kv.second, where + "." + k, "unknown key");
        }
    }
    const toml::array& Array(const toml::node& n, const std::string& key) const
    {
        if (!n.is_array())
            Fail(n, key, "must be an array");
        return *n.as_array();
    }
    bool Flag(const toml::node& n, const std::string& key) const
    {
        if (!n.is_boolean())
            Fail(n, key, "must be true or false");
        return n.as_boolean()->get();
    }
    std::string Path(const std::string& name) const;
    // Bytes of an image file that must start at image block `block`.
    uint64_t ImageFileBytes(const toml::node& n, const std::string& key, const std::string& path,
                            uint32_t block) const;

    // Ties a range of image blocks to the place in the job file that asked for it, so an overlap
    // can be reported there. Both ends are inclusive. The node pointer is borrowed from the TOML
    // tree.
    struct PartAt {
        const toml::node* node;
        std::string key;
        uint32_t first, last;   // image blocks covered
        bool whole_image;
    };
    void CheckOverlaps(std::vector<PartAt> parts) const;

    const toml::table& m_root;
    std::string m_path;
};

// Reads one [socket.N] table into the spec for that socket. Lists are appended to and single
// values are set only when their key is present, so whatever the caller's SocketSpec already holds
// stays in force for the rest.
void Parser::ParseSocket(const toml::table& t, const std::string& where, SocketSpec* out) const
{
    OnlyKeys(t, where, {"factory_bad", "program_fail", "erase_fail", "bitflips", "stuck_busy", "wrong_id",
                        "goes_bad", "seed"});
    const uint32_t blocks = 4096;
    // Every fault entry must name its block, whereas the other fields of an entry have defaults.
    // This reports a missing block before Block gets to dereference the node.
    auto block_of = [&](const toml::table& e, const std::string& k) {
        if (!e.get("block"))
            Fail(e, k + ".block", "missing");
        return Block(*e.get("block"), k + ".block", blocks);
    };
    for (const auto& kv : t) {
        std::string k(kv.first.str());
        std::string key = where + "." + k;
        const toml::node& n = kv.second;
        if (k == "factory_bad") {
            for (const toml::node& e : Array(n, key)) {
                out->factory_bad.push_back(Block(e, key, blocks));
            }
        } else if (k == "stuck_busy") {
            out->faults.stuck_busy.enabled = Flag(n, key);
        } else if (k == "seed") {
            out->faults.seed = U32(n, key);
        } else if (k == "wrong_id") {
            if (!n.is_table())
                Fail(n, key, "must be a table { maker = ..., device = ... }");
            const toml::table& e = *n.as_table();
            OnlyKeys(e, key, {"maker", "device"});
            // Presence is tested first because 0 is a valid ID byte and cannot double as "not
            // given". Each half can be overridden alone, and the one left out keeps its earlier
            // value.
            if (e.get("maker"))
                out->faults.wrong_id.maker = static_cast<int>(Field(e, "maker", key, false, 0, 0, 0xFF));
            if (e.get("device"))
                out->faults.wrong_id.device = static_cast<int>(Field(e, "device", key, false, 0, 0, 0xFF));
        } else {
            // OnlyKeys has already limited the names, so just the four fault lists arrive here:
            // program_fail, erase_fail, bitflips and goes_bad. A new key added to that set needs
            // its own branch, or its entries would be read and dropped.
            for (const toml::node& en : Array(n, key)) {
                if (!en.is_table())
                    Fail(en, key, "entries must be tables { block = ... }");
                const toml::table& e = *en.as_table();
                if (k == "program_fail") {
                    OnlyKeys(e, key, {"block", "page", "after"});
                    sim::NandFaults::ProgramFail f;
                    f.block = block_of(e, key);
                    f.page = Field(e, "page", key, false, sim::NandFaults::kAnyPage);
                    // An entry without "page" carries kAnyPage, which has to be exempt from the
                    // 0..63 test.
                    if (f.page != sim::NandFaults::kAnyPage && f.page >= 64)
                        Fail(e, key + ".page", "must lie in 0..63");
                    f.after = Field(e, "after", key, false, 0);
                    out->faults.program_fail.push_back(f);
                } else if (k == "erase_fail") {
                    OnlyKeys(e, key, {"block", "after"});
                    sim::NandFaults::EraseFail f;
                    f.block = block_of(e, key);
                    f.after = Field(e, "after", key, false, 0);
                    out->faults.erase_fail.push_back(f);
                } else if (k == "bitflips") {
                    OnlyKeys(e, key, {"block", "page", "bits"});
                    sim::NandFaults::BitFlips f;
                    f.block = block_of(e, key);
                    f.page = Field(e, "page", key, false, sim::NandFaults::kAnyPage);
                    if (f.page != sim::NandFaults::kAnyPage && f.page >= 64)
                        Fail(e, key + ".page", "must lie in 0..63");
                    // Leaving out "bits" means one flipped bit; a written value must lie in 1..64,
                    // so an entry that flips nothing is refused.
                    f.count = Field(e, "bits", key, false, 1, 1, 64);
                    out->faults.bit_flips.push_back(f);
                } else if (k == "goes_bad") {
                    OnlyKeys(e, key, {"block", "after_erases", "on_read"});
                    sim::NandFaults::GoesBad f;
                    f.block = block_of(e, key);
                    f.after_erases = Field(e, "after_erases", key, false, 0);
                    f.on_read = Field(e, "on_read", key, false, 0);
                    // Zero stands for "not used" in both fields, so an entry like { block = 5 }
                    // would never trigger and is refused. Either trigger is enough on its own, and
                    // both may be given.
                    if (f.after_erases == 0 && f.on_read == 0)
                        Fail(e, key, "needs after_erases or on_read");
                    out->faults.goes_bad.push_back(f);
                }
            }
        }
    }
}

// Keeps the trailing slash so that a name can be appended directly: "jobs/a.toml" gives "jobs/",
// and a bare "a.toml" gives an empty string, meaning the current directory.
std::string Folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Relative names are resolved against the job file's folder and not the working directory, so a
// job and its images can be moved together. The name must not be empty because its first character
// is read; callers check that first.
std::string Parser::Path(const std::string& name) const { return name[0] == '/' ? name : Folder(m_path) + name; }

// Checks that the file exists, is a regular file, can be opened, holds data and fits between its
// start block and the end of the device. It returns a size greater than zero or throws, and the
// caller passes a block already known to lie on the device.
uint64_t Parser::ImageFileBytes(const toml::node& n, const std::string& key, const std::string& path,
                                uint32_t block) const
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
        Fail(n, key, "image file '" + path + "' cannot be read");
    if (!fs::is_regular_file(st))
        Fail(n, key, "image file '" + path + "' is not a regular file");
    uint64_t bytes = fs::file_size(path, ec);
    // Reading the size does not need read permission on the file itself, so a trial open finds an
    // unreadable image now and not halfway through a job. The size is used only after both results
    // have been checked.
    std::ifstream probe(path, std::ios::binary);
    if (ec || !probe)
        Fail(n, key, "image file '" + path + "' cannot be read");
    if (bytes == 0)
        Fail(n, key, "image file '" + path + "' is empty: the image is empty");
    const sim::ImageGeometry g;
    // Space left from the start block to the end of the device. A file that fills it exactly is
    // accepted, and one byte more is refused.
    const uint64_t room = g.DeviceBytes() - g.BlockBytes() * block;
    if (bytes > room)
        Fail(n, key, "image file '" + path + "' (" + std::to_string(bytes) + " bytes) runs past the device: " +
                         std::to_string(room) + " bytes from image block " + std::to_string(block));
    return bytes;
}

// Takes the list by value because it sorts it. After sorting by first block, comparing neighbours
// is enough: as long as no pair has overlapped, each part starts after the end of the one before,
// and so after all earlier ones.
void Parser::CheckOverlaps(std::vector<PartAt> parts) const
{
    std::sort(parts.begin(), parts.end(), [](const PartAt& a, const PartAt& b) { return a.first < b.first; });
    auto what = [](const PartAt& p) {
        std::string blocks = "blocks " + std::to_string(p.first) + ".." + std::to_string(p.last);
        return p.whole_image ? "the image (" + blocks + ")"
                             : "the part at image block " + std::to_string(p.first) + " (" + blocks + ")";
    };
    for (size_t i = 1; i < parts.size(); i++) {
        // Both ends are inclusive, so 0..3 followed by 4..7 passes while 0..3 followed by 3..5
        // fails.
        if (parts[i].first <= parts[i - 1].last) {
            // When the whole image is one of the pair, the error is placed on the part, whichever
            // of them sorted first. Otherwise it is placed on the part with the higher start
            // block, or either one if they start together.
            const PartAt& later = parts[i].whole_image ? parts[i - 1] : parts[i];
            const PartAt& other = parts[i].whole_image ? parts[i] : parts[i - 1];
            Fail(*later.node, later.key, what(later) + " overlaps " + what(other));
        }
    }
}

// Works in three passes: names of top-level keys, then values, then rules that span several keys.
// The middle pass must not rely on the order in which keys arrive, so anything that depends on
// another key belongs after the loop.
JobSpec Parser::Parse()
{
    JobSpec request;
    request.path = m_path;
    static const std::set<std::string> known = {"device", "job", "operations", "image", "image_parts", "state",
                                                "sockets", "on_fail", "features", "fpga", "image_source",
                                                "window_blocks", "output", "socket", "factory_mark_words",
                                                "work_space", "host_flag_8"};
    const sim::ImageGeometry geo;
    std::vector<PartAt> covered;
    // Unknown names are looked for before any value is read, so a misspelled key is reported ahead
    // of a bad value elsewhere. A key added to the set also needs a branch in the loop below.
    for (const auto& kv : m_root) {
        std::string key(kv.first.str());
        if (!known.count(key))
            Fail(kv.second, key, "unknown key");
    }
    bool have_ops = false;
    const toml::node* image_node = nullptr;
    for (const auto& kv : m_root) {
        std::string key(kv.first.str());
        const toml::node& n = kv.second;
        if (key == "device") {
            request.device = String(n, key);
            if (request.device != DeviceName())
                Fail(n, key, "unknown device (this build programs " + std::string(DeviceName()) + ")");
        } else if (key == "job") {
            std::string j = String(n, key);
            if (j == "program")
                request.job = JobType::Program;
            else if (j == "verify")
                request.job = JobType::Verify;
            else if (j == "blank")
                request.job = JobType::Blank;
            else if (j == "erase")
                request.job = JobType::Erase;
            else if (j == "read")
                request.job = JobType::Read;
            else
                Fail(n, key, "unknown job type '" + j + "' (program, verify, blank, erase or read)");
        } else if (key == "operations") {
            if (!n.is_array())
                Fail(n, key, "must be an array of operation names");
            static const std::set<std::string> ops = {"id", "erase", "blank", "program", "verify", "read"};
            for (const toml::node& e : *n.as_array()) {
                std::string op = String(e, key);
                if (!ops.count(op))
                    Fail(e, key, "unknown operation '" + op + "' (id, erase, blank, program, verify or read)");
                request.operations.push_back(op);
            }
            if (request.operations.empty())
                Fail(n, key, "is empty: no operation to run");
            // An explicit list replaces the job type's default completely. It is kept in the order
            // written, and a name may appear more than once.
            have_ops = true;
        } else if (key == "image") {
            std::string img = String(n, key);
            if (img.empty())
                Fail(n, key, "must name the image file");
            request.image = Path(img);
            // Remembered so that the file check after the loop can still point at the line that
            // named the image.
            image_node = &n;
        } else if (key == "state") {
            std::string st = String(n, key);
            if (st.empty())
                Fail(n, key, "must name the socket state directory");
            request.state = Path(st);
        } else if (key == "sockets") {
            if (!n.is_array())
                Fail(n, key, "must be an array of socket numbers 1..4");
            // The listed sockets replace whatever JobSpec starts with. The order written is kept,
            // and the set serves only to catch a number given twice.
            request.sockets.clear();
            std::set<unsigned> seen;
            for (const toml::node& e : *n.as_array()) {
                if (!e.is_integer())
                    Fail(e, key, "socket numbers must be integers 1..4");
                int64_t s = e.as_integer()->get();
                if (s < 1 || s > 4)
                    Fail(e, key, "socket " + std::to_string(s) + " does not exist (sockets are 1..4)");
                if (!seen.insert(static_cast<unsigned>(s)).second)
                    Fail(e, key, "socket " + std::to_string(s) + " is listed twice");
                request.sockets.push_back(static_cast<unsigned>(s));
            }
            if (request.sockets.empty())
                Fail(n, key, "is empty: no socket takes part");
        } else if (key == "on_fail") {
            std::string p = String(n, key);
            if (p == "continue")
                request.stop_on_fail = false;
            else if (p == "stop")
                request.stop_on_fail = true;
            else
                Fail(n, key, "must be \"continue\" or \"stop\"");
        } else if (key == "fpga") {
            std::string f = String(n, key);
            if (f == "standard")
                request.fpga = FpgaClass::Standard;
            else if (f == "tsop")
                request.fpga = FpgaClass::Tsop16;
            else if (f == "accelerated")
                request.fpga = FpgaClass::Accelerated;
            else if (f == "zb")
                request.fpga = FpgaClass::ZipBurst;
            else
                Fail(n, key, "unknown FPGA class '" + f + "' (standard, tsop, accelerated or zb)");
        } else if (key == "image_source") {
            std::string src = String(n, key);
            if (src == "window")
                request.stream = false;
            else if (src == "stream")
                request.stream = true;
            else
                Fail(n, key, "must be \"window\" or \"stream\"");
        } else if (key == "window_blocks") {
            request.window_blocks = U32(n, key, 1, 4096);
        } else if (key == "output") {
            std::string o = String(n, key);
            if (o.empty())
                Fail(n, key, "must name the file that receives the image read back");
            request.output = Path(o);
        } else if (key == "socket") {
            if (!n.is_table())
                Fail(n, key, "must be tables [socket.1] to [socket.4]");
            for (const auto& st : *n.as_table()) {
                std::string num(st.first.str());
                std::string where = "socket." + num;
                // TOML table names are text, so the socket number is checked as a single character
                // from '1' to '4'. That bounds the index used below: "3" selects element 2.
                if (num.size() != 1 || num[0] < '1' || num[0] > '4')
                    Fail(st.second, where, "socket " + num + " does not exist (sockets are 1..4)");
                if (!st.second.is_table())
                    Fail(st.second, where, "must be a table");
                ParseSocket(*st.second.as_table(), where, &request.socket[num[0] - '1']);
            }
        } else if (key == "image_parts") {
            if (!n.is_array())
                Fail(n, key, "must be an array of tables { block = ..., file = ... }");
            for (const toml::node& en : *n.as_array()) {
                if (!en.is_table())
                    Fail(en, key, "entries must be tables { block = ..., file = ... }");
                const toml::table& e = *en.as_table();
                OnlyKeys(e, key, {"block", "file"});
                if (!e.get("block"))
                    Fail(e, key + ".block", "missing");
                uint32_t block = Block(*e.get("block"), key + ".block", geo.blocks);
                const toml::node* fn = e.get("file");
                if (!fn)
                    Fail(e, key + ".file", "missing");
                std::string file = String(*fn, key + ".file");
                if (file.empty())
                    Fail(*fn, key + ".file", "must name the image file");
                std::string path = Path(file);
                uint64_t bytes = ImageFileBytes(*fn, key + ".file", path, block);
                if (bytes > 0) {
                    // Last block touched, counting a partly filled one as covered. For a start at
                    // block 10, a file of exactly one block gives 10 and one byte more gives 11.
                    // Without the -1 the exact fit would wrongly claim block 11.
                    uint32_t last = block + static_cast<uint32_t>((bytes - 1) / geo.BlockBytes());
                    covered.push_back(PartAt{&en, key, block, last, false});
                }
                request.image_parts.push_back(ImagePart{block, path});
            }
            // Orders the parts by image block whatever their order in the job file. Parts with the
            // same start block may land either way round, but the overlap check below then rejects
            // them.
            std::sort(request.image_parts.begin(), request.image_parts.end(),
                      [](const ImagePart& a, const ImagePart& b) { return a.block < b.block; });
        } else if (key == "factory_mark_words") {
            const toml::array& a = Array(n, key);
            if (a.empty())
                Fail(n, key, "must name at least one spare word");
            // Drops the words JobSpec starts with, so the job's list replaces them and does not
            // add to them.
            request.factory_mark_words.clear();
            for (const toml::node& e : a) {
                uint32_t w = U32(e, key);
                if (w >= 32)
                    Fail(e, key, "spare word " + std::to_string(w) + " is past the spare area (words 0..31)");
                if (std::find(request.factory_mark_words.begin(), request.factory_mark_words.end(), w) !=
                    request.factory_mark_words.end())
                    Fail(e, key, "spare word " + std::to_string(w) + " is listed twice");
                request.factory_mark_words.push_back(w);
            }
        } else if (key == "work_space") {
            request.work_space = U32(n, key, 0, kMaxWorkSpace);
        } else if (key == "host_flag_8") {
            request.host_flag_8 = Flag(n, key);
        } else if (key == "features") {
            if (!n.is_table())
                Fail(n, key, "must be a table of special features");
            for (const auto& f : *n.as_table()) {
                std::string name(f.first.str());
                // Strings and numbers go to separate maps. Names are not checked against a list
                // here, and a value that is not a string must pass as an unsigned 32-bit integer,
                // so a boolean is refused.
                if (f.second.is_string())
                    request.text_features[name] = f.second.as_string()->get();
                else
                    request.features[name] = U32(f.second, name);
            }
        }
    }
    // Has to wait until the loop is over, because the default depends on "job", which may not have
    // been read when the other keys were.
    if (!have_ops)
        request.operations = DefaultOperations(request.job);
    // A whole image always starts at image block 0. It may be combined with image_parts, provided
    // the blocks they cover do not meet.
    if (!request.image.empty()) {
        uint64_t bytes = ImageFileBytes(*image_node, "image", request.image, 0);
        if (bytes > 0)
            covered.push_back(
                PartAt{image_node, "image", 0, static_cast<uint32_t>((bytes - 1) / geo.BlockBytes()), true});
    } else if (request.image_parts.empty()) {
        bool needs_image = false;
        for (const std::string& op : request.operations)
            if (op == "program" || op == "verify")
                needs_image = true;
        if (needs_image)
            throw JobFileError(m_path, 1, "image",
                               "missing: the operations program and verify need an image or image_parts");
    }
    CheckOverlaps(covered);
    // Reading back writes to the output file, so it must not be one of the files this job takes
    // its data from. The comparison goes through SameFile because the same file can be spelled in
    // different ways.
    if (!request.output.empty()) {
        const toml::node* on = m_root.get("output");
        std::vector<std::string> inputs{request.image};
        for (const ImagePart& p : request.image_parts)
            inputs.push_back(p.file);
        for (const std::string& in : inputs)
            if (!in.empty() && SameFile(request.output, in))
                Fail(*on, "output", "'" + request.output + "' is the job's image '" + in +
                                        "': the image read back would overwrite it");
        // The state files of all four sockets are protected, including sockets that this job does
        // not list.
        if (!request.state.empty())
            for (unsigned s = 1; s <= 4; s++)
                if (SameFile(request.output, request.state + "/" + sim::StateFileName(s)))
                    Fail(*on, "output", "'" + request.output + "' is the state file of socket " + std::to_string(s));
    }
    return request;
}

}  // namespace

// Accepts "first-last" in decimal, both ends inclusive and at most max: "10-20" and "7-7" pass,
// while "5-3", "-5", "4" and "1-2-3" fail. The outputs are written only on success, so a caller's
// earlier values survive a bad text.
bool ParseBlockRange(const std::string& text, uint32_t max, uint32_t* first, uint32_t* last)
{
    const size_t dash = text.find('-');
    if (dash == std::string::npos)
        return false;
    auto number = [max](const std::string& digits, uint32_t* out) {
        // Ten digits are enough for 4294967295, and the largest ten-digit number fits easily in 64
        // bits, so the sum below cannot overflow before it is compared with max. Leading zeros
        // count towards the ten.
        if (digits.empty() || digits.size() > 10)
            return false;
        uint64_t v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        if (v > max)
            return false;
        *out = static_cast<uint32_t>(v);
        return true;
    };
    uint32_t a = 0, b = 0;
    if (!number(text.substr(0, dash), &a) || !number(text.substr(dash + 1), &b) || a > b)
        return false;
    *first = a;
    *last = b;
    return true;
}

// If both files exist, the file system decides, which also recognises links to the same file. An
// output often does not exist yet, so otherwise the absolute paths are compared after resolving
// "..", "." and the links in the part that does exist.
bool SameFile(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(fs::absolute(a, ec), ec) == fs::weakly_canonical(fs::absolute(b, ec), ec);
}

// Works on text already in memory; the path serves for messages and for resolving relative names,
// and is not opened here. Syntax errors from the TOML library are rethrown as JobFileError, so
// callers have one exception type to handle for a bad job.
JobSpec ParseJob(const std::string& text, const std::string& path)
{
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& e) {
        throw JobFileError(path, static_cast<unsigned>(e.source().begin.line), "",
                           std::string(e.description()));
    }
    return Parser(root, path).Parse();
}

JobSpec LoadJobFile(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        throw JobFileError(path, 0, "", "is a directory, not a job file");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw JobFileError(path, 0, "", std::string("cannot open the job file: ") + std::strerror(errno));
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseJob(ss.str(), path);
}

}  // namespace nandprog
