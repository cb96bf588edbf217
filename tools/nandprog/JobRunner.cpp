#include "JobRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "BadBlockMgr.h"
#include "FlashAlg64.h"
#include "ModuleRunner.h"
#include "Programmer.h"
#include "dbgcon.h"
#include "stdnand.h"

namespace nandprog {

const char* DevOpName(uint32_t op)
{
    switch (op) {
    case 0: return "id check";
    case 1: return "blank check";
    case 2: return "erase";
    case 3: return "program";
    case 5: return "verify";
    case 6: return "read";
    case 7: return "bad-block detection";
    default: return "operation";
    }
}

int JobResultOf(uint32_t op)
{
    switch (op) {
    case 1: return OP_RESULT_BLANK_FAIL;
    case 2: return OP_RESULT_ERASE_FAIL;
    case 3: return OP_RESULT_PROG_FAIL;
    case 5: return OP_RESULT_VERIFY_FAIL;
    case 0:
    case 7: return OP_RESULT_ADDR_FAIL;
    default: return OP_RESULT_READ_FAIL;
    }
}

namespace {

sim::FpgaChoice FpgaOf(FpgaClass c)
{
    switch (c) {
    case FpgaClass::Standard: return sim::FpgaChoice::Standard;
    case FpgaClass::Tsop16: return sim::FpgaChoice::Tsop16;
    case FpgaClass::Accelerated: return sim::FpgaChoice::Accelerated;
    case FpgaClass::ZipBurst: return sim::FpgaChoice::NandZB;
    }
    return sim::FpgaChoice::NandZB;
}

sim::ProgrammerConfig ConfigOf(const JobSpec& request)
{
    sim::ProgrammerConfig cfg;
    cfg.host.features = request.features;
    cfg.host.text_features = request.text_features;
    cfg.host.sockets = request.sockets;
    cfg.host.on_fail = request.stop_on_fail ? sim::FailPolicy::Stop : sim::FailPolicy::Continue;
    cfg.host.job_type = JobTypeHostCode(request.job);
    cfg.host.host_op = request.job == JobType::Verify ? HOST_OP_VERIFY : HOST_OP_PROGRAM;
    cfg.fpga = FpgaOf(request.fpga);
    cfg.state_dir = request.state;
    for (int s = 0; s < 4; s++) {
        cfg.sockets[s].factory_bad = request.socket[s].factory_bad;
        cfg.sockets[s].faults = request.socket[s].faults;
    }
    return cfg;
}

// Describes a fatal error for the user; an operation the build refuses
// comes without a text of its own.
std::string Describe(const sim::HostError& e, const std::string& step)
{
    std::string text = e.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.empty() && e.code == EXC_NOT_SUPPORTED)
        text = step + " is not supported by this build";
    else if (text.empty())
        text = "(no text)";
    return "error " + std::to_string(e.code) + ": " + text + " [" + step + ", " + e.file + " line " +
           std::to_string(e.line) + "]";
}

struct EchoGuard {
    explicit EchoGuard(const RunOptions& opt)
    {
        dbgcon::EchoToStderr(opt.debug_to_stderr);
        if (!opt.debug_file.empty())
            dbgcon::EchoToFile(opt.debug_file.c_str());
    }
    ~EchoGuard()
    {
        dbgcon::EchoToStderr(false);
        dbgcon::EchoToFile(nullptr);
    }
};

class Progress {
public:
    Progress(bool on, std::ostream& err) : m_on(on), m_err(err) {}
    void Show(const std::string& op, uint32_t done, uint32_t total, unsigned sockets)
    {
        if (!m_on)
            return;
        m_err << "\r" << op << ": " << done << "/" << total << " blocks, " << sockets << " socket"
              << (sockets == 1 ? "" : "s") << "   " << std::flush;
        m_dirty = true;
    }
    void Done()
    {
        if (m_on && m_dirty)
            m_err << "\r" << std::string(60, ' ') << "\r" << std::flush;
        m_dirty = false;
    }

private:
    bool m_on;
    std::ostream& m_err;
    bool m_dirty = false;
};

void FillMap(JobReport& r, StdNand* nand, sim::Programmer& prog, const uint8_t* bad_info)
{
    BadBlockMgr* bbm = nand ? nand->Scheme() : nullptr;
    uint32_t dev_blocks = nand ? nand->DevBlocks() : 4096;
    for (int i = 0; i < 4; i++) {
        SocketReport& sr = r.sockets[i];
        sr.map.assign(dev_blocks, MapCell());
        unsigned s = 4 - sr.number;   // socket index
        if (bad_info)
            for (uint32_t b = 0; b < dev_blocks; b++)
                if ((bad_info[b] >> s) & 1)
                    sr.map[b].kind = CellKind::FactoryBad;
    }
    uint32_t nprog = 0;
    if (bbm) {
        nprog = bbm->NumBlocksProgGet();
        for (uint32_t ib = 0; ib < nprog; ib++) {
            uint32_t dev[4] = {ib, ib, ib, ib};
            try {
                bbm->BlockNumTranslate(ib, dev);
            } catch (const sim::HostError&) {
                break;
            }
            for (int i = 0; i < 4; i++) {
                unsigned s = 4 - r.sockets[i].number;
                if (dev[s] < dev_blocks && r.sockets[i].map[dev[s]].kind == CellKind::Untouched) {
                    r.sockets[i].map[dev[s]].kind = CellKind::ImageBlock;
                    r.sockets[i].map[dev[s]].image_block = static_cast<int32_t>(ib);
                }
            }
        }
    }
    for (int i = 0; i < 4; i++) {
        sim::NandChip* chip = prog.Chip(r.sockets[i].number);
        for (uint32_t b = 0; b < dev_blocks; b++) {
            MapCell& c = r.sockets[i].map[b];
            bool written = false;
            if (chip) {
                for (uint32_t p = 0; p < chip->Geometry().pages_per_block && !written; p++)
                    written = chip->PageProgramCount(b, p) > 0;
            }
            if (c.kind == CellKind::Untouched && written)
                c.kind = CellKind::SchemePage;
            else if (c.kind == CellKind::Untouched && b >= nprog)
                c.kind = CellKind::Reserve;
        }
    }
}

}  // namespace

JobReport ExecuteJob(const JobSpec& request, const RunOptions& opt, std::ostream& err)
{
    JobReport r;
    r.job = JobTypeName(request.job);
    for (int i = 0; i < 4; i++) {
        r.sockets[i].number = static_cast<unsigned>(i + 1);
        r.sockets[i].took_part =
            std::find(request.sockets.begin(), request.sockets.end(), static_cast<unsigned>(i + 1)) != request.sockets.end();
    }
    EchoGuard echo(opt);
    Progress progress(opt.progress, err);

    std::unique_ptr<sim::Programmer> owned;
    try {
        owned = std::make_unique<sim::Programmer>(ConfigOf(request));
    } catch (const std::exception& e) {
        r.fatal = true;
        r.exit_status = EXIT_BAD_INPUT;
        r.fatal_text = std::string("error: ") + e.what();
        return r;
    }
    sim::Programmer& prog = *owned;
    sim::SimHost& host = prog.Host();
    if (!request.image.empty()) {
        std::string why;
        if (!host.Image().Load(request.image, &why)) {
            r.fatal = true;
            r.exit_status = EXIT_BAD_INPUT;
            r.fatal_text = request.path + ": \"image\": " + why;
            return r;
        }
    }

    sim::ModuleRunner module;
    module.Load();
    SvAlgorithm* alg = module.Handshake(&host);
    if (!alg) {
        r.fatal = true;
        r.exit_status = EXIT_FATAL;
        r.fatal_text = "error: " + module.Error();
        module.Unload();
        return r;
    }
    FlashAlg* flash = static_cast<FlashAlg*>(alg);
    AlgImagePaging* paging = FlashAlg64::PagingOf(alg);
    StdNand* nand = static_cast<StdNand*>(FlashAlg64::FromSv(alg));
    std::vector<uint8_t> bad_info;

    unsigned active = static_cast<unsigned>(request.sockets.size());
    std::string step;
    std::vector<uint8_t> buf;
    std::vector<uint8_t> readback;
    auto windows = [&](const std::string& name, uint32_t blocks, bool reading,
                       const std::function<int(ImagePageInfo&)>& op) {
        uint32_t wb = request.window_blocks;
        for (uint32_t b = 0; b < blocks; b += wb) {
            progress.Show(name, b, blocks, active);
            uint32_t n = std::min(wb, blocks - b);
            ImagePageInfo w = reading ? host.Image().Window(b, n, buf) : host.Image().ReadOnlyWindow(b, n, buf);
            if (request.stream && !reading) {
                w.src_type = IMG_SRC_STREAM;
                w.seek_pos = IMG_SEEK_USE_OFFSET;
            }
            int res = op(w);
            if (reading)
                readback.insert(readback.end(), buf.begin(), buf.end());
            if (res != OP_RESULT_OK)
                return res;
        }
        progress.Show(name, blocks, blocks, active);
        progress.Done();
        return static_cast<int>(OP_RESULT_OK);
    };

    int first_fail = OP_RESULT_OK;
    try {
        step = "Initialize";
        alg->Initialize();
        for (const std::string& line : host.EventLog())
            if (line.rfind("Bad blocking scheme = ", 0) == 0)
                r.scheme = line.substr(22);
        step = "PowerUp";
        int res = alg->PowerUp();
        r.operations.push_back({"power-up", res});
        if (nand->PrimaryBadBlockInfo())
            bad_info.assign(nand->PrimaryBadBlockInfo(), nand->PrimaryBadBlockInfo() + nand->DevBlocks());
        uint32_t image_blocks = host.Image().FileBlocks();
        for (size_t i = 0; res == OP_RESULT_OK && i < request.operations.size(); i++) {
            const std::string& op = request.operations[i];
            if (op == "id") {
                step = "IDCheck";
                res = flash->IDCheck() == 1 ? OP_RESULT_OK : OP_RESULT_ADDR_FAIL;
            } else if (op == "erase") {
                step = "Erase";
                res = flash->Erase();
            } else if (op == "blank") {
                step = "BlankCheck";
                res = flash->BlankCheck();
            } else if (op == "program") {
                step = "Program";
                host.SetHostOp(HOST_OP_PROGRAM);
                res = windows("program", image_blocks, false, [&](ImagePageInfo& w) { return paging->Program(w); });
            } else if (op == "verify") {
                step = "Verify";
                host.SetHostOp(HOST_OP_VERIFY);
                res = windows("verify", image_blocks, false, [&](ImagePageInfo& w) { return paging->Verify(w); });
            } else if (op == "read") {
                step = "Read";
                readback.clear();
                uint32_t n = nand->Scheme() ? nand->Scheme()->NumBlocksReadGet() : host.Image().Geometry().blocks;
                res = windows("read", n, true, [&](ImagePageInfo& w) { return paging->Read(w); });
            }
            r.operations.push_back({op, res});
            if (res != OP_RESULT_OK && first_fail == OP_RESULT_OK)
                first_fail = res;
        }
        step = "PowerDown";
        int rd = alg->PowerDown();
        r.operations.push_back({"power-down", rd});
        if (rd != OP_RESULT_OK && first_fail == OP_RESULT_OK)
            first_fail = rd;
    } catch (const sim::HostError& e) {
        progress.Done();
        r.fatal = true;
        r.fatal_code = e.code;
        r.fatal_text = Describe(e, step);
    }

    // Per-socket results.
    for (int i = 0; i < 4; i++) {
        SocketReport& sr = r.sockets[i];
        unsigned s = 4 - sr.number;
        for (uint32_t b = 0; b < bad_info.size(); b++)
            if ((bad_info[b] >> s) & 1)
                sr.bad_blocks.push_back(b);
        for (const sim::FailReport& f : host.FailReports())
            if (f.skt_mask & (1u << s))
                sr.failures.push_back({f.op, DevOpName(f.op), f.address, f.info});
        if (!sr.took_part)
            sr.state = "off";
        else if (host.HostSocketState(sr.number) == 1 && sr.failures.empty())
            sr.state = "active";
        else
            sr.state = "failed";
    }
    if (!opt.map_file.empty())
        FillMap(r, r.fatal ? nullptr : nand, prog, bad_info.empty() ? nullptr : bad_info.data());

    if (!module.Destroy())
        r.warnings.push_back(module.Error());
    module.Unload();
    for (const std::string& leak : host.ReclaimLeaks())
        r.warnings.push_back(leak);
    r.event_log = host.EventLog();

    if (!r.fatal) {
        try {
            prog.SaveState();
        } catch (const std::exception& e) {
            r.warnings.push_back(std::string("socket state not saved: ") + e.what());
        }
        if (request.job == JobType::Read && !request.output.empty() && !readback.empty()) {
            std::ofstream out(request.output, std::ios::binary | std::ios::trunc);
            if (!out || !out.write(reinterpret_cast<const char*>(readback.data()),
                                   static_cast<std::streamsize>(readback.size())))
                r.warnings.push_back(request.output + ": cannot write the image read back");
        }
    }

    if (r.fatal) {
        r.exit_status = EXIT_FATAL;
    } else if (first_fail != OP_RESULT_OK) {
        r.exit_status = first_fail;
    } else {
        for (const SocketReport& sr : r.sockets)
            if (sr.took_part && !sr.failures.empty() && r.exit_status == EXIT_OK)
                r.exit_status = JobResultOf(sr.failures.front().op);
    }
    return r;
}

void PrintReport(const JobReport& r, std::ostream& out)
{
    out << "job: " << r.job;
    if (!r.scheme.empty())
        out << ", scheme " << r.scheme;
    out << "\n";
    out << "event log:\n";
    for (const std::string& line : r.event_log)
        out << "  " << line << (line.empty() || line.back() != '\n' ? "\n" : "");
    for (const OperationReport& op : r.operations)
        out << "operation " << op.name << ": " << (op.result == 0 ? "ok" : "job result " + std::to_string(op.result))
            << "\n";
    for (const SocketReport& sr : r.sockets) {
        out << "socket " << sr.number << ": " << sr.state;
        if (sr.took_part) {
            out << ", bad blocks:";
            if (sr.bad_blocks.empty())
                out << " none";
            for (size_t k = 0; k < sr.bad_blocks.size(); k++)
                out << (k ? ", " : " ") << sr.bad_blocks[k];
        }
        out << "\n";
        for (const SocketFailure& f : sr.failures) {
            char addr[32];
            std::snprintf(addr, sizeof(addr), "0x%llX", static_cast<unsigned long long>(f.address));
            out << "  failed: " << f.what << " at block " << (f.address >> 12) << " page " << (f.address & 0xFFF)
                << " (address " << addr << ")\n";
        }
    }
    for (const std::string& w : r.warnings)
        out << "warning: " << w << "\n";
    if (r.fatal)
        out << r.fatal_text << "\n";
    out << "result: " << r.exit_status << "\n";
}

void WriteJsonReport(const JobReport& r, std::ostream& out)
{
    nlohmann::json j;
    j["job"] = r.job;
    j["scheme"] = r.scheme;
    j["result"] = r.exit_status;
    j["fatal"] = r.fatal ? nlohmann::json{{"code", r.fatal_code}, {"text", r.fatal_text}} : nlohmann::json(nullptr);
    j["operations"] = nlohmann::json::array();
    for (const OperationReport& op : r.operations)
        j["operations"].push_back({{"name", op.name}, {"result", op.result}});
    j["event_log"] = r.event_log;
    j["warnings"] = r.warnings;
    j["sockets"] = nlohmann::json::array();
    for (const SocketReport& sr : r.sockets) {
        nlohmann::json s;
        s["socket"] = sr.number;
        s["took_part"] = sr.took_part;
        s["state"] = sr.state;
        s["bad_blocks"] = sr.bad_blocks;
        s["failures"] = nlohmann::json::array();
        for (const SocketFailure& f : sr.failures)
            s["failures"].push_back({{"operation", f.what},
                                     {"op_code", f.op},
                                     {"block", f.address >> 12},
                                     {"page", f.address & 0xFFF},
                                     {"address", f.address},
                                     {"info", f.info}});
        j["sockets"].push_back(s);
    }
    out << j.dump(2) << "\n";
}

void WriteSvgMap(const JobReport& r, std::ostream& out)
{
    const int cols = 64, cell = 8, gap = 24, label = 20;
    size_t blocks = r.sockets[0].map.size();
    int rows = static_cast<int>((blocks + cols - 1) / cols);
    int height = 4 * (rows * cell + label + gap) + 40;
    int width = cols * cell + 20;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<title>Block map: job " << r.job << (r.scheme.empty() ? "" : ", scheme " + r.scheme) << "</title>\n";
    int y = 10;
    for (const SocketReport& sr : r.sockets) {
        out << "<g id=\"socket" << sr.number << "\">\n";
        out << "<text x=\"10\" y=\"" << (y + 14) << "\">socket " << sr.number << " (" << sr.state << ")</text>\n";
        int y0 = y + label;
        for (size_t b = 0; b < sr.map.size(); b++) {
            const MapCell& c = sr.map[b];
            std::string fill, what;
            switch (c.kind) {
            case CellKind::Untouched: fill = "#f4f4f4"; what = "untouched"; break;
            case CellKind::FactoryBad: fill = "#000000"; what = "factory bad"; break;
            case CellKind::GrownBad: fill = "#7f0000"; what = "grown bad"; break;
            case CellKind::SchemePage: fill = "#ff9900"; what = "scheme page (table, header)"; break;
            case CellKind::Reserve: fill = "#c8e6ff"; what = "reserve"; break;
            case CellKind::ImageBlock: {
                char col[24];
                unsigned h = (static_cast<unsigned>(c.image_block) * 47u) % 360u;
                std::snprintf(col, sizeof(col), "hsl(%u,60%%,55%%)", h);
                fill = col;
                what = "image block " + std::to_string(c.image_block);
                break;
            }
            }
            int x = 10 + static_cast<int>(b % cols) * cell;
            int yy = y0 + static_cast<int>(b / cols) * cell;
            out << "<rect x=\"" << x << "\" y=\"" << yy << "\" width=\"" << cell << "\" height=\"" << cell
                << "\" fill=\"" << fill << "\"><title>block " << b << ": " << what << "</title></rect>\n";
        }
        out << "</g>\n";
        y = y0 + rows * cell + gap;
    }
    out << "</svg>\n";
}

int RunJob(const JobSpec& request, const RunOptions& opt, std::ostream& out, std::ostream& err)
{
    JobReport r = ExecuteJob(request, opt, err);
    PrintReport(r, out);
    if (r.fatal)
        err << r.fatal_text << "\n";
    if (!opt.json_file.empty()) {
        std::ofstream j(opt.json_file, std::ios::trunc);
        if (!j) {
            err << opt.json_file << ": cannot write the report\n";
        } else {
            WriteJsonReport(r, j);
        }
    }
    if (!opt.map_file.empty()) {
        std::ofstream m(opt.map_file, std::ios::trunc);
        if (!m)
            err << opt.map_file << ": cannot write the map\n";
        else
            WriteSvgMap(r, m);
    }
    return r.exit_status;
}

}  // namespace nandprog
