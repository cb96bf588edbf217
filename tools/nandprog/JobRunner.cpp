#include "JobRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "AlgorithmTypes.h"
#include "DeviceDef.h"
#include "Programmer.h"
#include "SocketNumber.h"
#include "dbgcon.h"

namespace nandprog {

namespace {
const uint64_t kPagesPerBlock = sim::ImageGeometry().pages_per_block;   // of the device built in
}

const char* DevOpName(uint32_t op)
{
    switch (op) {
    case AlgorithmTypes::DEV_OP_IDCHECK: return "id check";
    case AlgorithmTypes::DEV_OP_BLANKCHECK: return "blank check";
    case AlgorithmTypes::DEV_OP_ERASE: return "erase";
    case AlgorithmTypes::DEV_OP_PROGRAM: return "program";
    case AlgorithmTypes::DEV_OP_VERIFY: return "verify";
    case AlgorithmTypes::DEV_OP_READ: return "read";
    case AlgorithmTypes::DEV_OP_BBDETECT: return "bad-block detection";
    default: return "operation";
    }
}

const char* JobResultName(int result)
{
    switch (result) {
    case OP_RESULT_OK: return "ok";
    case OP_RESULT_ABORTED: return "aborted";
    case OP_RESULT_ADDR_FAIL: return "address or ID failed";
    case OP_RESULT_BLANK_FAIL: return "blank check failed";
    case OP_RESULT_PROG_FAIL: return "program failed";
    case OP_RESULT_ERASE_FAIL: return "erase failed";
    case OP_RESULT_VERIFY_FAIL: return "verify failed";
    case OP_RESULT_READ_FAIL: return "read failed";
    default: return "failed";
    }
}

int JobResultOf(uint32_t op)
{
    switch (op) {
    case AlgorithmTypes::DEV_OP_BLANKCHECK: return OP_RESULT_BLANK_FAIL;
    case AlgorithmTypes::DEV_OP_ERASE: return OP_RESULT_ERASE_FAIL;
    case AlgorithmTypes::DEV_OP_PROGRAM: return OP_RESULT_PROG_FAIL;
    case AlgorithmTypes::DEV_OP_VERIFY: return OP_RESULT_VERIFY_FAIL;
    case AlgorithmTypes::DEV_OP_IDCHECK:
    case AlgorithmTypes::DEV_OP_BBDETECT: return OP_RESULT_ADDR_FAIL;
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

sim::JobOp OpOf(const std::string& name)
{
    if (name == "id")
        return sim::JobOp::IdCheck;
    if (name == "erase")
        return sim::JobOp::Erase;
    if (name == "blank")
        return sim::JobOp::BlankCheck;
    if (name == "program")
        return sim::JobOp::Program;
    if (name == "verify")
        return sim::JobOp::Verify;
    return sim::JobOp::Read;
}

sim::JobSetup SetupOf(const JobSpec& request, bool want_map)
{
    sim::JobSetup setup;
    sim::ProgrammerConfig& cfg = setup.programmer;
    cfg.host.features = request.features;
    cfg.host.text_features = request.text_features;
    cfg.host.sockets = request.sockets;
    cfg.host.on_fail = request.stop_on_fail ? sim::FailPolicy::Stop : sim::FailPolicy::Continue;
    cfg.host.job_type = JobTypeHostCode(request.job);
    cfg.host.host_op = request.job == JobType::Verify ? HOST_OP_VERIFY : HOST_OP_PROGRAM;
    cfg.host.work_space_bytes = request.work_space;
    cfg.host.word_order_flag = request.host_flag_8;
    cfg.fpga = FpgaOf(request.fpga);
    cfg.state_dir = request.state;
    cfg.factory_mark_words = request.factory_mark_words;
    for (int s = 0; s < 4; s++) {
        cfg.sockets[s].factory_bad = request.socket[s].factory_bad;
        cfg.sockets[s].faults = request.socket[s].faults;
    }
    setup.image = request.image;
    for (const ImagePart& part : request.image_parts)
        setup.image_parts.push_back(sim::ImagePartFile{part.block, part.file});
    for (const std::string& op : request.operations)
        setup.plan.operations.push_back(OpOf(op));
    setup.plan.per_window = request.window_blocks;
    setup.plan.stream = request.stream;
    setup.plan.map = want_map;
    return setup;
}

// Describes a fatal error for the user; an operation the build refuses
// comes without a text of its own.
std::string Describe(const sim::JobRecord& rec)
{
    std::string text = rec.fatal_text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (rec.fatal_step == "handshake")
        return "error: " + text;
    if (text.empty() && rec.fatal_code == EXC_NOT_SUPPORTED)
        text = rec.fatal_step + " is not supported by this build";
    else if (text.empty())
        text = "(no text)";
    return "error " + std::to_string(rec.fatal_code) + ": " + text + " [" + rec.fatal_step + ", " + rec.fatal_file +
           " line " + std::to_string(rec.fatal_line) + "]";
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
    void Step(const std::string& step)
    {
        if (!m_on)
            return;
        m_err << "\r" << std::string(60, ' ') << "\r" << step << "..." << std::flush;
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

}   // namespace

// A fatal error of the set-up that the job file's special features caused:
// one missing, misspelt or refused.
bool SetUpErrorFromJobFile(const sim::JobRecord& rec)
{
    if (rec.fatal_step != "Initialize")
        return false;
    for (const std::string& t : {rec.fatal_text, rec.fatal_reason}) {
        std::string low;
        for (char c : t)
            low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (low.find("parameter") != std::string::npos || low.find("feature") != std::string::npos ||
            low.find("setting") != std::string::npos)
            return true;
    }
    return false;
}

std::string SignalName(int sig)
{
    switch (sig) {
    case 2: return "SIGINT";
    case 15: return "SIGTERM";
    default: return "signal " + std::to_string(sig);
    }
}

JobReport ExecuteJob(const JobSpec& request, const RunOptions& opt, std::ostream& err)
{
    JobReport r;
    r.job = JobTypeName(request.job);
    r.device = DeviceName();
    auto type = request.features.find("Bad block handling type");
    if (type != request.features.end())
        r.scheme_id = type->second;
    r.image = request.image;
    if (!request.image.empty()) {
        std::error_code ec;
        const uintmax_t bytes = std::filesystem::file_size(request.image, ec);
        r.image_bytes = ec ? 0 : static_cast<uint64_t>(bytes);
    }
    if (!opt.debug_file.empty() && !dbgcon::EchoToFile(opt.debug_file.c_str())) {
        r.fatal = true;
        r.exit_status = EXIT_IO;
        r.fatal_text = "error: " + opt.debug_file + ": cannot open the debug log for writing; nothing was run";
        dbgcon::EchoToFile(nullptr);
        return r;
    }
    dbgcon::EchoToFile(nullptr);
    EchoGuard echo(opt);
    Progress progress(opt.progress, err);

    sim::JobSetup setup = SetupOf(request, !opt.map_file.empty());
    const unsigned active = static_cast<unsigned>(request.sockets.size());
    setup.plan.progress = [&](sim::JobOp op, uint32_t done, uint32_t total) {
        progress.Show(sim::JobOpName(op), done, total, active);
        if (done == total)
            progress.Done();
    };
    setup.plan.step = [&](const std::string& step) { progress.Step(step); };
    const sim::JobRecord rec = sim::ExecuteJob(setup);
    progress.Done();

    for (int i = 0; i < 4; i++) {
        SocketReport& sr = r.sockets[i];
        const sim::SocketRecord& ss = rec.sockets[i];
        sr.number = static_cast<unsigned>(i + 1);
        sr.took_part = ss.took_part;
    }
    if (rec.bad_input) {
        r.fatal = true;
        r.exit_status = rec.input == "busy" ? EXIT_BUSY : EXIT_BAD_INPUT;
        r.fatal_text = rec.input == "state" || rec.input == "busy" ? "error: " + rec.input_error
                                            : request.path + ": \"" + rec.input + "\": " + rec.input_error;
        return r;
    }
    r.notes = rec.notes;
    r.stopped_by = rec.stopped_by;
    r.scheme = rec.scheme;
    for (const sim::OpRecord& op : rec.operations)
        r.operations.push_back({op.name, op.result});
    for (const std::string& line : rec.event_log)
        r.event_log.push_back(sim::TrimLine(line));
    r.warnings = rec.warnings;
    if (rec.fatal) {
        r.fatal = true;
        r.fatal_code = rec.fatal_code;
        r.fatal_text = Describe(rec);
        if (!rec.fatal_reason.empty())
            r.fatal_text += "\n  reason (event log): " + rec.fatal_reason;
        r.setup_error = SetUpErrorFromJobFile(rec);
        if (r.setup_error)
            r.fatal_text = request.path + ": [features]: " + r.fatal_text +
                           "\n  (the job file's special features do not suit the algorithm or the scheme)";
    }

    for (int i = 0; i < 4; i++) {
        SocketReport& sr = r.sockets[i];
        const sim::SocketRecord& ss = rec.sockets[i];
        sr.bad_blocks = ss.bad_blocks;
        sr.factory_bad = ss.factory_bad;
        sr.grown_bad = ss.grown_bad;
        for (const sim::FailReport& f : ss.failures)
            sr.failures.push_back({f.op, DevOpName(f.op), f.address, f.info, f.step, f.reason});
        if (rec.fatal && (rec.fatal_step == "Initialize" || rec.fatal_step == "handshake"))
            sr.state.clear();   // the job ended before the sockets were powered
        else if (!sr.took_part)
            sr.state = "off";
        else if (ss.active)
            sr.state = "active";
        else
            sr.state = "failed";
        sr.map = ss.map;
    }

    // An operation in which a socket failed did not succeed.
    for (OperationReport& op : r.operations) {
        if (op.result != OP_RESULT_OK)
            continue;
        for (const SocketReport& sr : r.sockets)
            for (const SocketFailure& f : sr.failures)
                if (f.step == op.name && op.result == OP_RESULT_OK)
                    op.result = JobResultOf(f.op);
    }

    if (!rec.fatal && rec.stopped_by == 0 && request.job == JobType::Read && !request.output.empty()) {
        std::ofstream out(request.output, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(rec.read_back.data()),
                      static_cast<std::streamsize>(rec.read_back.size()));
        if (out)
            out.close();
        if (!out)
            r.io_errors.push_back(request.output + ": cannot write the image read back");
    }

    if (!request.state.empty()) {
        if (!rec.save_error.empty()) {
            r.io_errors.push_back("socket state not saved: " + rec.save_error);
        } else if (!rec.not_saved.empty()) {
            r.state_note = "socket state not saved (" + rec.not_saved + "): the state files in " + request.state +
                           " are as they were before the job";
        } else {
            std::string saved;
            for (unsigned n : rec.saved)
                saved += (saved.empty() ? "" : ", ") + std::to_string(n);
            size_t taking_part = 0;
            for (const sim::SocketRecord& ss : rec.sockets)
                taking_part += ss.took_part ? 1 : 0;
            r.state_note = saved.empty() ? "socket state unchanged: nothing to save"
                                         : "socket state saved for socket" + std::string(rec.saved.size() > 1 ? "s " : " ") +
                                               saved + (rec.saved.size() < taking_part ? " (the others are unchanged)" : "");
        }
    }

    if (!rec.image_past_range.empty()) {
        r.fatal = true;
        r.exit_status = EXIT_BAD_INPUT;
        r.fatal_text = "error: " + (request.image.empty() ? std::string("image_parts") : request.image) + ": " +
                       rec.image_past_range;
    } else if (rec.stopped_by != 0) {
        r.exit_status = EXIT_SIGNAL + rec.stopped_by;
    } else if (r.fatal) {
        r.exit_status = r.setup_error ? EXIT_BAD_INPUT : EXIT_FATAL;
    } else if (rec.first_failure != OP_RESULT_OK) {
        r.exit_status = rec.first_failure;
    } else {
        for (const SocketReport& sr : r.sockets)
            if (sr.took_part && !sr.failures.empty() && r.exit_status == EXIT_OK)
                r.exit_status = JobResultOf(sr.failures.front().op);
    }
    if (r.exit_status == EXIT_OK && !r.io_errors.empty())
        r.exit_status = EXIT_IO;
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
        out << "  " << line << "\n";
    for (const OperationReport& op : r.operations)
        out << "operation " << op.name << ": "
            << (op.result == 0 ? std::string("ok")
                               : "job result " + std::to_string(op.result) + " (" + JobResultName(op.result) + ")")
            << "\n";
    for (const SocketReport& sr : r.sockets) {
        if (sr.state.empty())
            continue;   // the job ended before the sockets were set up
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
            const uint64_t page = f.address & 0xFFF;
            const std::string step = f.step.empty() ? f.what : f.step;
            out << "  failed in " << step << " at block " << (f.address >> 12);
            if (page < kPagesPerBlock)
                out << " page " << page;
            out << " (address " << addr;
            if (step != f.what)
                out << ", reported as " << f.what;
            out << ")";
            if (!f.reason.empty())
                out << ": " << f.reason;
            out << "\n";
        }
    }
    for (const std::string& n : r.notes)
        out << "note: " << n << "\n";
    for (const std::string& w : r.warnings)
        out << "warning: " << w << "\n";
    if (!r.state_note.empty())
        out << r.state_note << "\n";
    for (const std::string& e : r.io_errors)
        out << "error: " << e << "\n";
    if (r.stopped_by != 0)
        out << "stopped by " << SignalName(r.stopped_by) << " at a safe point\n";
    if (r.fatal)
        out << r.fatal_text << "\n";
    out << "result: " << r.exit_status << "\n";
}

void WriteJsonReport(const JobReport& r, std::ostream& out)
{
    nlohmann::json j;
    j["job"] = r.job;
    j["device"] = r.device;
    j["scheme"] = r.scheme;
    j["scheme_id"] = r.scheme_id >= 0 ? nlohmann::json(r.scheme_id) : nlohmann::json(nullptr);
    if (r.scheme_id >= 0) {
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%02X", static_cast<unsigned>(r.scheme_id));
        j["scheme_id_hex"] = hex;
    }
    j["image"] = r.image.empty() ? nlohmann::json(nullptr) : nlohmann::json{{"file", r.image}, {"bytes", r.image_bytes}};
    j["result"] = r.exit_status;
    j["fatal"] = r.fatal ? nlohmann::json{{"code", r.fatal_code}, {"text", r.fatal_text}} : nlohmann::json(nullptr);
    j["operations"] = nlohmann::json::array();
    for (const OperationReport& op : r.operations)
        j["operations"].push_back(
            {{"name", op.name}, {"result", op.result}, {"result_name", JobResultName(op.result)}});
    j["event_log"] = r.event_log;
    j["warnings"] = r.warnings;
    j["notes"] = r.notes;
    j["errors"] = r.io_errors;
    j["state"] = r.state_note;
    j["stopped_by_signal"] = r.stopped_by;
    j["sockets"] = nlohmann::json::array();
    for (const SocketReport& sr : r.sockets) {
        nlohmann::json s;
        s["socket"] = sr.number;
        s["took_part"] = sr.took_part;
        s["state"] = sr.state;
        s["bad_blocks"] = sr.bad_blocks;
        s["factory_bad"] = sr.factory_bad;
        s["grown_bad"] = sr.grown_bad;
        s["failures"] = nlohmann::json::array();
        for (const SocketFailure& f : sr.failures)
            s["failures"].push_back({{"operation", f.step.empty() ? f.what : f.step},
                                     {"reported_as", f.what},
                                     {"reason", f.reason},
                                     {"op_code", f.op},
                                     {"block", f.address >> 12},
                                     {"page", f.address & 0xFFF},
                                     {"address", f.address},
                                     {"info", f.info}});
        j["sockets"].push_back(s);
    }
    out << j.dump(2) << "\n";
}

namespace {

// The map's classes: one calm colour for image data, distinct ones for the
// rest, so the picture reads at a glance.
struct CellStyle {
    sim::BlockUse use;
    const char* css;   // class name
    const char* fill;
    const char* legend;
};

const CellStyle kCellStyles[] = {
    {sim::BlockUse::ImageData, "img", "#5b8fc9", "image data (the block number on hover)"},
    {sim::BlockUse::SchemePages, "sch", "#f0a030", "scheme pages (tables, headers)"},
    {sim::BlockUse::FactoryBad, "fbad", "#202020", "factory bad"},
    {sim::BlockUse::GrownBad, "gbad", "#d03030", "grown bad"},
    {sim::BlockUse::EarlierData, "old", "#a890c8", "data from an earlier job"},
    {sim::BlockUse::Untouched, "era", "#ececec", "untouched (erased)"},
};

const CellStyle& StyleOf(sim::BlockUse use)
{
    for (const CellStyle& c : kCellStyles)
        if (c.use == use)
            return c;
    return kCellStyles[5];
}

std::string XmlText(const std::string& in)
{
    std::string out;
    for (char c : in) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}   // namespace

void WriteSvgMap(const JobReport& r, std::ostream& out)
{
    // The four sockets two by two, each 64 blocks a row, under the legend.
    const int cols = 64, cell = 8, gap = 24, label = 20, margin = 10, legend_col = 300;
    const int kinds = static_cast<int>(sizeof(kCellStyles) / sizeof(kCellStyles[0]));
    const int legend_h = 24 + ((kinds + 2) / 3) * 18 + 12;
    size_t blocks = 0;
    for (const SocketReport& sr : r.sockets)
        blocks = std::max(blocks, sr.map.size());
    const int rows = static_cast<int>((blocks + cols - 1) / cols);
    const int panel_w = cols * cell + gap;
    const int panel_h = label + rows * cell + gap;
    const int width = std::max(2 * panel_w + 2 * margin, 3 * legend_col + 2 * margin);
    const int height = legend_h + 2 * panel_h + margin;
    const std::string title = "Block map: job " + r.job + (r.scheme.empty() ? "" : ", scheme " + r.scheme);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    out << "<title>" << XmlText(title) << "</title>\n";
    out << "<style>rect.c{stroke:#ffffff;stroke-width:0.5}";
    for (const CellStyle& c : kCellStyles)
        out << " ." << c.css << "{fill:" << c.fill << "}";
    out << "</style>\n";
    out << "<rect x=\"0\" y=\"0\" width=\"" << width << "\" height=\"" << height << "\" fill=\"#ffffff\"/>\n";
    // The legend, on the picture.
    out << "<g id=\"legend\">\n";
    out << "<text x=\"" << margin << "\" y=\"" << (margin + 8) << "\" font-weight=\"bold\">" << XmlText(title)
        << "</text>\n";
    int k = 0;
    for (const CellStyle& c : kCellStyles) {
        int x = margin + (k % 3) * legend_col;
        int y = margin + 20 + (k / 3) * 18;
        out << "<rect class=\"" << c.css << "\" x=\"" << x << "\" y=\"" << y << "\" width=\"12\" height=\"12\""
            << " stroke=\"#808080\" stroke-width=\"0.5\"/>\n";
        out << "<text x=\"" << (x + 18) << "\" y=\"" << (y + 10) << "\">" << c.legend << "</text>\n";
        k++;
    }
    out << "</g>\n";
    int panel = 0;
    for (const SocketReport& sr : r.sockets) {
        const int x0 = margin + (panel % 2) * panel_w;
        const int y = legend_h + (panel / 2) * panel_h;
        panel++;
        out << "<g id=\"socket" << sr.number << "\">\n";
        // The socket's state and how many blocks of each kind it has.
        std::string counts;
        for (const CellStyle& c : kCellStyles) {
            if (c.use == sim::BlockUse::Untouched)
                continue;
            size_t n = 0;
            for (const sim::BlockCell& cell_of : sr.map)
                n += cell_of.use == c.use ? 1 : 0;
            if (n)
                counts += ", " + std::to_string(n) + " " + sim::BlockUseName(c.use);
        }
        out << "<text x=\"" << x0 << "\" y=\"" << (y + 14) << "\">socket " << sr.number << " (" << sr.state << ")"
            << counts << "</text>\n";
        const int y0 = y + label;
        for (size_t b = 0; b < sr.map.size(); b++) {
            const sim::BlockCell& c = sr.map[b];
            const CellStyle& st = StyleOf(c.use);
            std::string what = c.use == sim::BlockUse::ImageData ? "image block " + std::to_string(c.image_block)
                                                                 : std::string(sim::BlockUseName(c.use));
            const int x = x0 + static_cast<int>(b % cols) * cell;
            const int yy = y0 + static_cast<int>(b / cols) * cell;
            out << "<rect class=\"c " << st.css << "\" x=\"" << x << "\" y=\"" << yy << "\" width=\"" << cell
                << "\" height=\"" << cell << "\"><title>block " << b << ": " << what << "</title></rect>\n";
        }
        out << "</g>\n";
    }
    out << "</svg>\n";
}

int RunJob(const JobSpec& request, const RunOptions& opt, std::ostream& out, std::ostream& err)
{
    JobReport r = ExecuteJob(request, opt, err);
    // The report files come first, so that one that cannot be written is in
    // the printed report and its exit status.
    std::vector<std::string> late;
    auto write = [&](const std::string& path, const char* what, void (*writer)(const JobReport&, std::ostream&)) {
        if (path.empty())
            return;
        std::ofstream f(path, std::ios::trunc);
        if (f)
            writer(r, f);
        if (f)
            f.close();
        if (!f)
            late.push_back(path + ": cannot write " + what);
    };
    write(opt.json_file, "the JSON report", WriteJsonReport);
    write(opt.map_file, "the map", WriteSvgMap);
    for (const std::string& e : late)
        r.io_errors.push_back(e);
    if (!late.empty() && r.exit_status == EXIT_OK)
        r.exit_status = EXIT_IO;
    PrintReport(r, out);
    if (r.fatal)
        err << r.fatal_text << "\n";
    for (const std::string& e : r.io_errors)
        err << "error: " << e << "\n";
    return r.exit_status;
}

}   // namespace nandprog
