#include "JobRunner.h"

#include <functional>
#include <vector>

#include "FlashAlg64.h"
#include "ModuleRunner.h"
#include "Programmer.h"
#include "dbgcon.h"

namespace nandprog {

namespace {

const uint32_t kWindowBlocks = 64;

sim::ProgrammerConfig ConfigOf(const JobSpec& spec)
{
    sim::ProgrammerConfig cfg;
    cfg.host.features = spec.features;
    cfg.host.text_features = spec.text_features;
    cfg.host.sockets = spec.sockets;
    cfg.host.on_fail = spec.stop_on_fail ? sim::FailPolicy::Stop : sim::FailPolicy::Continue;
    cfg.host.job_type = JobTypeHostCode(spec.job);
    cfg.host.host_op = spec.job == JobType::Verify ? HOST_OP_VERIFY : HOST_OP_PROGRAM;
    return cfg;
}

// Describes a fatal error for the user; an operation the build refuses
// comes without a text of its own.
std::string Describe(const sim::HostError& e, const std::string& step)
{
    std::string text = e.text;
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

}  // namespace

int RunJob(const JobSpec& spec, const RunOptions& opt, std::ostream& out, std::ostream& err)
{
    EchoGuard echo(opt);
    sim::Programmer prog(ConfigOf(spec));
    sim::SimHost& host = prog.Host();
    if (!spec.image.empty()) {
        std::string why;
        if (!host.Image().Load(spec.image, &why)) {
            err << spec.path << ": \"image\": " << why << "\n";
            return EXIT_BAD_INPUT;
        }
    }

    sim::ModuleRunner module;
    module.Load();
    SvAlgorithm* alg = module.Handshake(&host);
    if (!alg) {
        err << "error: " << module.Error() << "\n";
        module.Unload();
        return EXIT_FATAL;
    }
    FlashAlg* flash = static_cast<FlashAlg*>(alg);
    AlgImagePaging* paging = FlashAlg64::PagingOf(alg);

    int status = EXIT_OK;
    std::string step;
    auto windows = [&](uint32_t blocks, const std::function<int(ImagePageInfo&)>& op) {
        std::vector<uint8_t> buf;
        for (uint32_t b = 0; b < blocks; b += kWindowBlocks) {
            ImagePageInfo w = host.Image().Window(b, std::min(kWindowBlocks, blocks - b), buf);
            int r = op(w);
            if (r != OP_RESULT_OK)
                return r;
        }
        return static_cast<int>(OP_RESULT_OK);
    };
    try {
        step = "Initialize";
        alg->Initialize();
        step = "PowerUp";
        int r = alg->PowerUp();
        for (size_t i = 0; r == OP_RESULT_OK && i < spec.operations.size(); i++) {
            const std::string& op = spec.operations[i];
            uint32_t image_blocks = host.Image().FileBlocks();
            if (op == "id") {
                step = "IDCheck";
                r = flash->IDCheck();
            } else if (op == "erase") {
                step = "Erase";
                r = flash->Erase();
            } else if (op == "blank") {
                step = "BlankCheck";
                r = flash->BlankCheck();
            } else if (op == "program") {
                step = "Program";
                host.SetHostOp(HOST_OP_PROGRAM);
                r = windows(image_blocks, [&](ImagePageInfo& w) { return paging->Program(w); });
            } else if (op == "verify") {
                step = "Verify";
                host.SetHostOp(HOST_OP_VERIFY);
                r = windows(image_blocks, [&](ImagePageInfo& w) { return paging->Verify(w); });
            } else if (op == "read") {
                step = "Read";
                r = windows(host.Image().Geometry().blocks, [&](ImagePageInfo& w) { return paging->Read(w); });
            }
            if (r != OP_RESULT_OK)
                out << step << ": job result " << r << "\n";
        }
        step = "PowerDown";
        int rd = alg->PowerDown();
        if (r == OP_RESULT_OK)
            r = rd;
        if (r != OP_RESULT_OK)
            status = r;
    } catch (const sim::HostError& e) {
        err << Describe(e, step) << "\n";
        status = EXIT_FATAL;
    }

    out << "event log:\n";
    for (const std::string& line : host.EventLog())
        out << "  " << line << "\n";

    if (!module.Destroy())
        err << "error: " << module.Error() << "\n";
    module.Unload();
    for (const std::string& leak : host.ReclaimLeaks())
        err << "warning: " << leak << "\n";
    return status;
}

}  // namespace nandprog
