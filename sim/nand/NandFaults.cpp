#include "NandFaults.h"

#include <errno.h>
#include <stdlib.h>

#include <map>
#include <sstream>

namespace sim {

bool NandFaults::Empty() const
{
    return program_fail.empty() && erase_fail.empty() && bit_flips.empty() &&
           random_flips.per_million == 0 && !stuck_busy.enabled && wrong_id.maker < 0 &&
           wrong_id.device < 0 && goes_bad.empty();
}

const char* NandAreaName(NandFaults::Area a)
{
    switch (a) {
    case NandFaults::Area::Page:
        return "page";
    case NandFaults::Area::Main:
        return "main";
    case NandFaults::Area::Spare:
        return "spare";
    }
    return "?";
}

namespace {

std::string Hex(int v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << v;
    return s.str();
}

void PutPage(std::ostringstream& s, uint32_t page)
{
    if (page != NandFaults::kAnyPage)
        s << " page=" << page;
}

// One entry of the text form: its name and its key=value pairs.
struct Entry {
    std::string name;
    std::map<std::string, std::string> keys;
    std::string text;   // as written, for messages
};

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool SplitEntry(const std::string& raw, Entry* e, std::string* err)
{
    e->text = Trim(raw);
    std::istringstream in(e->text);
    in >> e->name;
    std::string tok;
    while (in >> tok) {
        size_t eq = tok.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == tok.size()) {
            *err = "fault entry '" + e->text + "': '" + tok + "' is not key=value";
            return false;
        }
        std::string key = tok.substr(0, eq);
        if (e->keys.count(key)) {
            *err = "fault entry '" + e->text + "': key '" + key + "' given twice";
            return false;
        }
        e->keys[key] = tok.substr(eq + 1);
    }
    // "seed=42" is an entry whose name carries the value.
    size_t eq = e->name.find('=');
    if (eq != std::string::npos) {
        e->keys[e->name.substr(0, eq)] = e->name.substr(eq + 1);
        e->name = e->name.substr(0, eq);
    }
    return true;
}

bool ParseU64(const std::string& v, uint64_t max, uint64_t* out)
{
    if (v.empty() || v[0] == '-' || v[0] == '+')
        return false;
    errno = 0;
    char* end = nullptr;
    bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
    unsigned long long n = strtoull(v.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == v.c_str() || *end != '\0' || n > max)
        return false;
    *out = n;
    return true;
}

// Reads the keys of one entry; every key must be known and every value fit.
class KeyReader {
public:
    KeyReader(const Entry& e, std::string* err) : m_e(e), m_err(err) {}

    bool U32(const char* key, uint32_t* out, bool required = false)
    {
        uint64_t v = 0;
        if (!Value(key, 0xFFFFFFFFull, &v, required))
            return false;
        if (m_found)
            *out = static_cast<uint32_t>(v);
        return true;
    }
    bool U64(const char* key, uint64_t* out)
    {
        uint64_t v = 0;
        if (!Value(key, ~0ull, &v, false))
            return false;
        if (m_found)
            *out = v;
        return true;
    }
    bool Byte(const char* key, int* out)
    {
        uint64_t v = 0;
        if (!Value(key, 0xFF, &v, false))
            return false;
        if (m_found)
            *out = static_cast<int>(v);
        return true;
    }
    bool AreaKey(NandFaults::Area* out)
    {
        m_used["area"] = true;
        auto it = m_e.keys.find("area");
        if (it == m_e.keys.end())
            return true;
        if (it->second == "page")
            *out = NandFaults::Area::Page;
        else if (it->second == "main")
            *out = NandFaults::Area::Main;
        else if (it->second == "spare")
            *out = NandFaults::Area::Spare;
        else
            return Fail("area", "must be page, main or spare");
        return true;
    }
    // Fails on any key the entry's reader did not ask for.
    bool NoOthers()
    {
        for (const auto& kv : m_e.keys) {
            if (!m_used.count(kv.first))
                return Fail(kv.first.c_str(), "is not a key of " + m_e.name);
        }
        return true;
    }
    bool Fail(const char* key, const std::string& what)
    {
        *m_err = "fault entry '" + m_e.text + "': " + key + " " + what;
        return false;
    }

private:
    bool Value(const char* key, uint64_t max, uint64_t* v, bool required)
    {
        m_used[key] = true;
        m_found = false;
        auto it = m_e.keys.find(key);
        if (it == m_e.keys.end()) {
            if (required)
                return Fail(key, "is required");
            return true;
        }
        if (!ParseU64(it->second, max, v))
            return Fail(key, "'" + it->second + "' is not a number in 0.." + std::to_string(max));
        m_found = true;
        return true;
    }

    const Entry& m_e;
    std::string* m_err;
    std::map<std::string, bool> m_used;
    bool m_found = false;
};

}  // namespace

std::string DescribeNandFaults(const NandFaults& f)
{
    std::ostringstream s;
    const char* sep = "";
    for (const auto& p : f.program_fail) {
        s << sep << "program_fail block=" << p.block;
        PutPage(s, p.page);
        if (p.after)
            s << " after=" << p.after;
        sep = "; ";
    }
    for (const auto& e : f.erase_fail) {
        s << sep << "erase_fail block=" << e.block;
        if (e.after)
            s << " after=" << e.after;
        sep = "; ";
    }
    for (const auto& b : f.bit_flips) {
        s << sep << "bit_flips block=" << b.block;
        PutPage(s, b.page);
        s << " count=" << b.count << " area=" << NandAreaName(b.area);
        sep = "; ";
    }
    if (f.random_flips.per_million) {
        s << sep << "random_flips per_million=" << f.random_flips.per_million
          << " count=" << f.random_flips.count << " area=" << NandAreaName(f.random_flips.area);
        sep = "; ";
    }
    if (f.stuck_busy.enabled) {
        s << sep << "stuck_busy after=" << f.stuck_busy.after;
        sep = "; ";
    }
    if (f.wrong_id.maker >= 0 || f.wrong_id.device >= 0) {
        s << sep << "wrong_id";
        if (f.wrong_id.maker >= 0)
            s << " maker=" << Hex(f.wrong_id.maker);
        if (f.wrong_id.device >= 0)
            s << " device=" << Hex(f.wrong_id.device);
        sep = "; ";
    }
    for (const auto& g : f.goes_bad) {
        s << sep << "goes_bad block=" << g.block;
        if (g.after_erases)
            s << " after_erases=" << g.after_erases;
        if (g.on_read)
            s << " on_read=" << g.on_read;
        sep = "; ";
    }
    if (f.Empty())
        s << "none";
    s << "; seed=" << f.seed;
    return s.str();
}

bool ParseNandFaults(const std::string& text, NandFaults* out, std::string* err)
{
    std::string dummy;
    if (err == nullptr)
        err = &dummy;
    NandFaults f;
    std::string rest = text;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t semi = rest.find(';', pos);
        std::string raw = rest.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
        pos = semi == std::string::npos ? rest.size() + 1 : semi + 1;
        Entry e;
        if (!SplitEntry(raw, &e, err))
            return false;
        if (e.name.empty() || e.name == "none") {
            if (!e.keys.empty()) {
                *err = "fault entry '" + e.text + "': none takes no keys";
                return false;
            }
            continue;
        }
        KeyReader r(e, err);
        bool ok = true;
        if (e.name == "program_fail") {
            NandFaults::ProgramFail p;
            ok = r.U32("block", &p.block, true) && r.U32("page", &p.page) && r.U32("after", &p.after);
            f.program_fail.push_back(p);
        } else if (e.name == "erase_fail") {
            NandFaults::EraseFail x;
            ok = r.U32("block", &x.block, true) && r.U32("after", &x.after);
            f.erase_fail.push_back(x);
        } else if (e.name == "bit_flips") {
            NandFaults::BitFlips b;
            ok = r.U32("block", &b.block, true) && r.U32("page", &b.page) && r.U32("count", &b.count) &&
                 r.AreaKey(&b.area);
            if (ok && b.count == 0)
                ok = r.Fail("count", "must be at least 1");
            f.bit_flips.push_back(b);
        } else if (e.name == "random_flips") {
            ok = r.U32("per_million", &f.random_flips.per_million, true) &&
                 r.U32("count", &f.random_flips.count) && r.AreaKey(&f.random_flips.area);
            if (ok && f.random_flips.per_million > 1000000)
                ok = r.Fail("per_million", "must be at most 1000000");
            if (ok && f.random_flips.count == 0)
                ok = r.Fail("count", "must be at least 1");
        } else if (e.name == "stuck_busy") {
            f.stuck_busy.enabled = true;
            ok = r.U32("after", &f.stuck_busy.after);
        } else if (e.name == "wrong_id") {
            ok = r.Byte("maker", &f.wrong_id.maker) && r.Byte("device", &f.wrong_id.device);
            if (ok && f.wrong_id.maker < 0 && f.wrong_id.device < 0)
                ok = r.Fail("maker", "or device is required");
        } else if (e.name == "goes_bad") {
            NandFaults::GoesBad g;
            ok = r.U32("block", &g.block, true) && r.U32("after_erases", &g.after_erases) &&
                 r.U32("on_read", &g.on_read);
            if (ok && g.after_erases == 0 && g.on_read == 0)
                ok = r.Fail("after_erases", "or on_read is required");
            f.goes_bad.push_back(g);
        } else if (e.name == "seed") {
            ok = r.U64("seed", &f.seed);
        } else {
            *err = "fault entry '" + e.text + "': unknown fault '" + e.name +
                   "' (program_fail, erase_fail, bit_flips, random_flips, stuck_busy, wrong_id, "
                   "goes_bad, seed)";
            return false;
        }
        if (!ok || !r.NoOthers())
            return false;
    }
    *out = f;
    return true;
}

}  // namespace sim
