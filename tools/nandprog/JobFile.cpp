#include "JobFile.h"

#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "DeviceDef.h"

namespace nandprog {

JobFileError::JobFileError(const std::string& f, unsigned l, const std::string& k, const std::string& msg)
    : std::runtime_error(f + ":" + std::to_string(l) + ": " + (k.empty() ? "" : "\"" + k + "\": ") + msg),
      file(f),
      line(l),
      key(k)
{
}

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

class Parser {
public:
    Parser(const toml::table& root, const std::string& path) : m_root(root), m_path(path) {}

    JobSpec Parse();

private:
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
    uint32_t U32(const toml::node& n, const std::string& key) const
    {
        if (!n.is_integer())
            Fail(n, key, "must be an integer");
        int64_t v = n.as_integer()->get();
        if (v < 0 || v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
            Fail(n, key, "must lie in 0..4294967295");
        return static_cast<uint32_t>(v);
    }

    const toml::table& m_root;
    std::string m_path;
};

std::string Folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

JobSpec Parser::Parse()
{
    JobSpec spec;
    spec.path = m_path;
    static const std::set<std::string> known = {"device", "job", "operations", "image", "state",
                                                "sockets", "on_fail", "features"};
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
            spec.device = String(n, key);
            if (spec.device != DeviceName())
                Fail(n, key, "unknown device (this build programs " + std::string(DeviceName()) + ")");
        } else if (key == "job") {
            std::string j = String(n, key);
            if (j == "program")
                spec.job = JobType::Program;
            else if (j == "verify")
                spec.job = JobType::Verify;
            else if (j == "blank")
                spec.job = JobType::Blank;
            else if (j == "erase")
                spec.job = JobType::Erase;
            else if (j == "read")
                spec.job = JobType::Read;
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
                spec.operations.push_back(op);
            }
            have_ops = true;
        } else if (key == "image") {
            std::string img = String(n, key);
            if (img.empty())
                Fail(n, key, "must name the image file");
            spec.image = (img[0] == '/') ? img : Folder(m_path) + img;
            image_node = &n;
        } else if (key == "state") {
            std::string st = String(n, key);
            if (st.empty())
                Fail(n, key, "must name the socket state directory");
            spec.state = (st[0] == '/') ? st : Folder(m_path) + st;
        } else if (key == "sockets") {
            if (!n.is_array())
                Fail(n, key, "must be an array of socket numbers 1..4");
            spec.sockets.clear();
            std::set<unsigned> seen;
            for (const toml::node& e : *n.as_array()) {
                if (!e.is_integer())
                    Fail(e, key, "socket numbers must be integers 1..4");
                int64_t s = e.as_integer()->get();
                if (s < 1 || s > 4)
                    Fail(e, key, "socket " + std::to_string(s) + " does not exist (sockets are 1..4)");
                if (!seen.insert(static_cast<unsigned>(s)).second)
                    Fail(e, key, "socket " + std::to_string(s) + " is listed twice");
                spec.sockets.push_back(static_cast<unsigned>(s));
            }
        } else if (key == "on_fail") {
            std::string p = String(n, key);
            if (p == "continue")
                spec.stop_on_fail = false;
            else if (p == "stop")
                spec.stop_on_fail = true;
            else
                Fail(n, key, "must be \"continue\" or \"stop\"");
        } else if (key == "features") {
            if (!n.is_table())
                Fail(n, key, "must be a table of special features");
            for (const auto& f : *n.as_table()) {
                std::string name(f.first.str());
                if (f.second.is_string())
                    spec.text_features[name] = f.second.as_string()->get();
                else
                    spec.features[name] = U32(f.second, name);
            }
        }
    }
    if (!have_ops)
        spec.operations = DefaultOperations(spec.job);
    if (!spec.image.empty()) {
        std::ifstream probe(spec.image, std::ios::binary);
        if (!probe)
            Fail(*image_node, "image", "image file '" + spec.image + "' cannot be read");
    } else {
        bool needs_image = false;
        for (const std::string& op : spec.operations)
            if (op == "program" || op == "verify")
                needs_image = true;
        if (needs_image)
            throw JobFileError(m_path, 1, "image", "missing: the operations program and verify need an image");
    }
    return spec;
}

}  // namespace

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
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw JobFileError(path, 0, "", "cannot open the job file");
    std::stringstream ss;
    ss << in.rdbuf();
    return ParseJob(ss.str(), path);
}

}  // namespace nandprog
