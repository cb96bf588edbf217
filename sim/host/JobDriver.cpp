/*
 * Drives the algorithm module through one job on the simulated programmer and records what
 * happened. The job's steps call the algorithm, the windowed operations hand it the image piece by
 * piece, and the parts report page programs and reads back through the observer methods while that
 * goes on. Those methods rely on shared state (the running operation, the window flag and the
 * host's last program selection) to tie a device block to an image block. Finish must run before
 * the programmer goes away, and ExecuteJob wraps the whole sequence with loading the image first
 * and saving the changed sockets last.
 */
#include "JobDriver.h"

#include <stdexcept>
#include <algorithm>
#include <cctype>
#include <set>
#include <cstring>
#include <memory>

#include "SocketNumber.h"
#include "dbgcon.h"
#include "SocketStore.h"

namespace sim {

const char* JobOpName(JobOp op)
{
    switch (op) {
    case JobOp::IdCheck: return "id";
    case JobOp::Erase: return "erase";
    case JobOp::BlankCheck: return "blank";
    case JobOp::Program: return "program";
    case JobOp::Verify: return "verify";
    case JobOp::Read: return "read";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new operation is not named here.
    return "?";
}

const char* BlockUseName(BlockUse use)
{
    switch (use) {
    case BlockUse::Untouched: return "untouched";
    case BlockUse::FactoryBad: return "factory bad";
    case BlockUse::GrownBad: return "grown bad";
    case BlockUse::ImageData: return "image data";
    case BlockUse::SchemePages: return "scheme pages";
    case BlockUse::EarlierData: return "earlier data";
    }
    return "?";
}

namespace {

// The algorithm's name of an operation, as a fatal error names its step.
const char* StepOf(JobOp op)
{
    switch (op) {
    case JobOp::IdCheck: return "IDCheck";
    case JobOp::Erase: return "Erase";
    case JobOp::BlankCheck: return "BlankCheck";
    case JobOp::Program: return "Program";
    case JobOp::Verify: return "Verify";
    case JobOp::Read: return "Read";
    }
    return "?";
}

// The event-log line posted in the step just before the error's own text,
// when the algorithm logged that text; otherwise nothing (a line from
// earlier in the step need not belong to the error).
std::string ReasonBefore(const std::vector<std::string>& log, size_t from, const std::string& error_text)
{
    const std::string own = TrimLine(error_text);
    // Searches from the newest line down to `from`, so if the same text was logged twice, the
    // later one is taken as the error's own.
    for (size_t i = log.size(); i > from; i--) {
        if (TrimLine(log[i - 1]) != own)
            continue;
        // Blank lines are passed over. When nothing else was logged between the step's start and
        // the error, the result is empty.
        for (size_t k = i - 1; k > from; k--) {
            std::string line = TrimLine(log[k - 1]);
            if (!line.empty())
                return line;
        }
        break;
    }
    return std::string();
}

// Levenshtein distance without regard to case, kept in a single row: \"Reserve\" against
// \"reserv\" gives 1.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        // Holds the previous row's value at j - 1, which the write to row[j - 1] has already
        // replaced.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t up = row[j];
            const size_t cost = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                                        std::tolower(static_cast<unsigned char>(b[j - 1]))
                                    ? 0
                                    : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
            diag = up;
        }
    }
    return row[b.size()];
}

// An empty range counts as erased.
bool AllErased(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] != 0xFF)
            return false;
    return true;
}

}   // namespace

JobDriver::JobDriver(Programmer& prog, ose::OSTIME timeout_ms) : m_prog(prog), m_module(timeout_ms)
{
    // Claimed before anything else is touched. A throw here skips the destructor, so the claim of
    // the driver already at work is not released by this one.
    if (!prog.ClaimDriver())
        throw std::logic_error("a job driver is already driving this programmer: end it before starting another");
    // The parts are observed and their starting signature taken before the module is loaded, so
    // whatever the algorithm does to them counts as a change made by this job.
    for (unsigned n = 1; n <= 4; n++) {
        m_record.sockets[n - 1].host_socket = n;
        m_record.sockets[n - 1].took_part = prog.TakesPart(n);
        if (NandChip* chip = prog.Chip(n)) {
            m_track[n - 1].programmed.assign(chip->Geometry().blocks, false);
            chip->SetObserver(this);
            m_before[n - 1] = SignatureOf(*chip);
        }
    }
    m_module.Load();
    m_alg = m_module.Handshake(&prog.Host());
    // A missing answer is recorded, not thrown. The object stays usable for Record and Finish, and
    // Ready tells callers not to call the algorithm.
    if (!m_alg) {
        m_record.fatal = true;
        m_record.fatal_text = m_module.Error();
        m_record.fatal_step = "handshake";
    }
}

// Finish still works on the programmer's host and parts, so the claim is given up only after it.
JobDriver::~JobDriver()
{
    Finish();
    m_prog.ReleaseDriver();
}

// Sums the erase counts and copies the flags of every block. Page programs do not enter here, so
// Changed looks at their count separately.
JobDriver::Signature JobDriver::SignatureOf(const NandChip& chip)
{
    Signature sig;
    const uint32_t blocks = chip.Geometry().blocks;
    sig.flags.resize(blocks);
    for (uint32_t b = 0; b < blocks; b++) {
        sig.erases += chip.BlockEraseCount(b);
        sig.flags[b] = chip.BlockFlags(b);
    }
    return sig;
}

bool JobDriver::Changed(unsigned host_socket)
{
    NandChip* chip = m_prog.Chip(host_socket);
    if (!chip || host_socket < 1 || host_socket > 4)
        return false;
    // A programmed page settles it without walking all the blocks again.
    if (m_track[host_socket - 1].programs > 0)
        return true;
    return !(SignatureOf(*chip) == m_before[host_socket - 1]);
}

// Must run before the algorithm is called: if the call throws, m_step is what the record names as
// the fatal step. The host and the plan's callback get the job's own name for it.
void JobDriver::Step(const char* algorithm_step, const char* job_step)
{
    m_step = algorithm_step;
    m_prog.Host().SetStep(job_step);
    if (m_step_shown)
        m_step_shown(job_step);
}

bool JobDriver::StopAsked()
{
    if (StopRequested() == 0)
        return false;
    // Keeps the signal's number, since a value other than 0 also keeps ExecuteJob from saving the
    // sockets.
    m_record.stopped_by = StopRequested();
    return true;
}

// The image's last block that holds anything but erased bytes (0 when none
// does). Erased bytes past a scheme's range lose nothing: the parts read
// back all ones there, and schemes that keep a reserve area at the image's
// end (replacement blocks) expect it to be so.
uint32_t JobDriver::LastDataBlock() const
{
    const SimImage& image = m_prog.Host().Image();
    const uint64_t size = image.Size();
    if (size == 0)
        return 0;
    const uint64_t bb = image.Geometry().BlockBytes();
    std::vector<uint8_t> block(static_cast<size_t>(bb));
    // Size - 1 keeps an image of exactly two blocks at last = 1 and not 2. Block 0 is never
    // examined, because 0 is the answer either way.
    uint32_t last = static_cast<uint32_t>((size - 1) / bb);
    for (; last > 0; last--) {
        if (!image.BlockHasData(last))
            continue;
        // The last block may be partly filled, so only the bytes really read are judged.
        const uint32_t got = image.Read(bb * last, block.data(), static_cast<uint32_t>(bb));
        if (!AllErased(block.data(), got))
            break;
    }
    return last;
}

// Program stops at the scheme's range; image data past the last block it
// hands to the parts would be left out without a word. `reach` is the
// highest image block the algorithm asks the host to select for programming;
// `before` tells that nothing has been erased or programmed yet.
void JobDriver::CheckImageRange(JobOp op, uint32_t last, int64_t reach, bool before)
{
    const uint64_t size = m_prog.Host().Image().Size();
    if (size == 0)
        return;
    // This scheme programs image block 0 alone, by design.
    if (m_record.scheme == "Block 0 Only") {
        // The range check can run more than once in a job, so the note is added only if it is not
        // there yet.
        const std::string note = "\"Block 0 Only\" programs image block 0 only, as it is meant to: image blocks 1.." +
                                 std::to_string(last) + " of the image are not written";
        if (last > 0 && std::find(m_record.notes.begin(), m_record.notes.end(), note) == m_record.notes.end())
            m_record.notes.push_back(note);
        return;
    }
    // With data up to block 10 and a reach of 7 the text names image blocks 8..10. A reach of -1
    // means that no block was selected, and the loss then starts at block 0.
    if (static_cast<int64_t>(last) <= reach)
        return;
    const std::string scheme = m_record.scheme.empty() ? "the bad-block scheme" : "\"" + m_record.scheme + "\"";
    const std::string range = reach < 0 ? "no image block" : "image blocks 0.." + std::to_string(reach);
    const std::string lost = reach + 1 == static_cast<int64_t>(last)
                                 ? "image block " + std::to_string(last)
                                 : "image blocks " + std::to_string(reach + 1) + ".." + std::to_string(last);
    const std::string text = "the image (" + std::to_string(size) + " bytes, data up to image block " +
                             std::to_string(last) + ") is larger than what " + scheme + " programs: " + range +
                             "; " + lost + (op == JobOp::Verify ? " are not verified" : " would not be written");
    // Setting this text is more than a message: Run starts no further operation while it is set,
    // and ExecuteJob does not save the sockets.
    m_record.image_past_range =
        text + ". The scheme's settings limit its range (\"BB: max allowed\" for the skip schemes, the partition or "
               "area sizes for the others)" +
        (before ? "; nothing was erased or programmed" : "");
}

// Before the parts are touched: a blank check with no block selected walks
// the image blocks below the scheme's program bound, as erase, program and
// verify will, and reads no page. -1 when it could not tell.
int64_t JobDriver::SurveyProgramRange()
{
    SimHost& host = m_prog.Host();
    Step("BlankCheck", "range check");
    dbgprintf("host: range check: a blank check with no block selected, for the scheme's program bound\n");
    host.BeginRangeSurvey();
    int r;
    // The survey mode has to end on the error path too, or the host would stay in it after the
    // exception has left here.
    try {
        r = Flash()->BlankCheck();
    } catch (...) {
        host.EndRangeSurvey();
        throw;
    }
    const int64_t reach = host.EndRangeSurvey();
    // After a failed check the bound may be too low, so it is not used. Run then checks the range
    // after the operation itself.
    return r == OP_RESULT_OK ? reach : -1;
}

// Called by ExecuteJob and again by the destructor, so the flag is set first and the second call
// does nothing.
void JobDriver::Finish()
{
    if (m_finished)
        return;
    m_finished = true;
    // The parts belong to the programmer and outlive this driver, so they must not keep a pointer
    // to it.
    for (unsigned n = 1; n <= 4; n++)
        if (NandChip* chip = m_prog.Chip(n))
            chip->SetObserver(nullptr);
    // The order matters: the algorithm is destroyed while its module is still loaded, the module
    // is unloaded next, and only what is left in the host after both counts as a leak.
    if (m_alg && !m_module.Destroy())
        m_record.warnings.push_back(m_module.Error());
    m_alg = nullptr;
    if (!m_module.Unload())
        m_record.warnings.push_back(m_module.Error());
    for (const std::string& leak : m_prog.Host().ReclaimLeaks())
        m_record.warnings.push_back(leak);
}

int JobDriver::Note(const char* name, int result)
{
    m_record.operations.push_back(OpRecord{name, result});
    // Later failures, such as one at power-down, do not replace the first, which is the one that
    // explains the job.
    if (result != OP_RESULT_OK && m_record.first_failure == OP_RESULT_OK)
        m_record.first_failure = result;
    return result;
}

void JobDriver::Initialize()
{
    Step("Initialize", "set-up");
    m_alg->Initialize();
    const std::string lead = "Bad blocking scheme = ";
    // The scheme's name is known only from the log. If several lines carry the lead, the last one
    // wins. If none does, the name stays empty and CheckImageRange uses general wording.
    for (const std::string& line : m_prog.Host().EventLog())
        if (line.compare(0, lead.size(), lead) == 0)
            m_record.scheme = line.substr(lead.size());
}

int JobDriver::PowerUp()
{
    Step("PowerUp", "power-up");
    int r = m_alg->PowerUp();
    // Taken before the result is looked at, so the bad-block lists are filled even when power-up
    // reports a failure.
    NoteBadBlocks();
    return Note("power-up", r);
}

int JobDriver::PowerDown()
{
    Step("PowerDown", "power-down");
    return Note("power-down", m_alg->PowerDown());
}

int JobDriver::IdCheck()
{
    Step("IDCheck", "id");
    // IDCheck answers 1 for a match, unlike the other operations, so its answer is translated
    // before it is noted.
    return Note("id", Flash()->IDCheck() == 1 ? OP_RESULT_OK : OP_RESULT_ADDR_FAIL);
}

int JobDriver::Erase()
{
    Step("Erase", "erase");
    return Note("erase", Flash()->Erase());
}

int JobDriver::BlankCheck()
{
    Step("BlankCheck", "blank");
    return Note("blank", Flash()->BlankCheck());
}

int JobDriver::Program(const Windows& w) { return Note("program", Windowed(JobOp::Program, w, nullptr)); }

int JobDriver::Verify(const Windows& w) { return Note("verify", Windowed(JobOp::Verify, w, nullptr)); }

int JobDriver::Read(const Windows& w, std::vector<uint8_t>* out) { return Note("read", Windowed(JobOp::Read, w, out)); }

int JobDriver::Run(JobOp op, const Windows& w, std::vector<uint8_t>* out)
{
    switch (op) {
    case JobOp::IdCheck: return IdCheck();
    case JobOp::Erase: return Erase();
    case JobOp::BlankCheck: return BlankCheck();
    case JobOp::Program: return Program(w);
    case JobOp::Verify: return Verify(w);
    case JobOp::Read: return Read(w, out);
    }
    return OP_RESULT_OK;
}

// Hands image blocks to the algorithm window by window and returns the first result that is not
// OK. It does not note the result: Program, Verify and Read do so for one range, while Run notes
// once for all of a plan's ranges.
int JobDriver::Windowed(JobOp op, const Windows& w, std::vector<uint8_t>* out)
{
    SimHost& host = m_prog.Host();
    const SimImage& image = host.Image();
    const ImageGeometry& g = image.Geometry();
    const uint64_t bb = g.BlockBytes();
    // Clamped by subtraction, since adding kToDeviceEnd to a first block would overflow. On a
    // device of 1024 blocks, first 1000 and count 100 give count 24 and end 1024.
    const uint32_t first = std::min(w.first, g.blocks);
    const uint32_t count = std::min(w.count, g.blocks - first);
    const uint32_t end = first + count;
    // A window of 0 blocks would never advance the loop, so it counts as 1.
    const uint32_t per = w.per_window ? w.per_window : 1;
    AlgImagePaging* paging = Paging();
    Step(StepOf(op), JobOpName(op));
    // The observer methods read this to tell programming from verifying.
    m_running = op;
    if (op == JobOp::Program)
        host.SetHostOp(HOST_OP_PROGRAM);
    else if (op == JobOp::Verify)
        host.SetHostOp(HOST_OP_VERIFY);
    if (out)
        out->clear();
    int r = OP_RESULT_OK;
    for (uint32_t b = first; b < end; b += per) {
        if (m_progress)
            m_progress(op, b - first, count);
        const uint32_t n = std::min(per, end - b);
        ImagePageInfo win;
        if (op == JobOp::Read) {
            // Filled anew for each window, so bytes the algorithm leaves alone show read_fill and
            // not the data of the window before.
            m_buf.assign(static_cast<size_t>(bb * n), w.read_fill);
            win = image.WindowOver(m_buf.data(), b, n);
        } else {
            win = image.ReadOnlyWindow(b, n, m_buf);
            if (w.stream) {
                win.src_type = IMG_SRC_STREAM;
                win.seek_pos = IMG_SEEK_USE_OFFSET;
            }
        }
        // Page traffic before this window's first program selection must not be credited to a
        // block of the previous window.
        host.ForgetProgramSelectAsked();
        // Placements are recorded only while this is set. It is cleared on the exception path as
        // well, so later page traffic is not taken for part of a window.
        m_windowed = true;
        try {
            r = op == JobOp::Program  ? paging->Program(win)
                : op == JobOp::Verify ? paging->Verify(win)
                                      : paging->Read(win);
        } catch (...) {
            m_windowed = false;
            throw;
        }
        m_windowed = false;
        // The maximum over all windows and ranges, because the selection is forgotten before each
        // window. Reads leave it alone.
        if (op == JobOp::Program || op == JobOp::Verify)
            m_program_reach = std::max(m_program_reach, host.ProgramSelectAsked());
        // Comes before the result is tested, so the bytes of a window that failed are kept too.
        if (op == JobOp::Read) {
            if (out)
                out->insert(out->end(), m_buf.begin(), m_buf.end());
            else
                AppendReadBack(b, m_buf);
        }
        if (r != OP_RESULT_OK)
            break;
    }
    // Reports the full count even after a failure or an empty range, so a progress display always
    // gets its closing call.
    if (m_progress)
        m_progress(op, count, count);
    return r;
}

void JobDriver::AppendReadBack(uint32_t first_block, const std::vector<uint8_t>& bytes)
{
    const uint64_t bb = m_prog.Host().Image().Geometry().BlockBytes();
    const size_t blocks = static_cast<size_t>(bytes.size() / bb);
    size_t keep = blocks;
    // Only erased blocks at the window's end are dropped; those between data blocks stay, as they
    // hold the position of what follows.
    while (keep > 0 && AllErased(bytes.data() + (keep - 1) * bb, static_cast<size_t>(bb)))
        keep--;
    if (keep == 0)
        return;
    std::vector<uint8_t>& rb = m_record.read_back;
    const size_t at = static_cast<size_t>(bb * first_block);
    // A gap is filled with erased bytes. If a window at block 64 has data in its first two blocks
    // only, the record grows to 66 blocks, and whatever was not read below 64 is 0xFF.
    if (rb.size() < at + keep * bb)
        rb.resize(at + keep * bb, 0xFF);
    std::memcpy(rb.data() + at, bytes.data(), keep * static_cast<size_t>(bb));
}

const JobRecord& JobDriver::Run(const JobPlan& plan)
{
    m_want_map = plan.map;
    // Without an algorithm no step can run; the record already holds the handshake error.
    if (!Ready())
        return Record();
    m_progress = plan.progress;
    m_step_shown = plan.step;
    std::vector<BlockRange> ranges = plan.ranges;
    if (ranges.empty())
        ranges.push_back(BlockRange{0, kToDeviceEnd});
    try {
        Initialize();
        int r = PowerUp();
        // A verify job checks the same range that program writes.
        const auto has = [&](JobOp op) {
            return std::find(plan.operations.begin(), plan.operations.end(), op) != plan.operations.end();
        };
        const bool programs = has(JobOp::Program);
        const bool range_checked = programs || has(JobOp::Verify);
        // Finding the last data block can mean reading the image from its end, so it is done once,
        // and only for jobs that need it.
        const uint32_t last_data = range_checked ? LastDataBlock() : 0;
        int64_t surveyed = -1;
        if (r == OP_RESULT_OK && range_checked && !StopAsked()) {
            surveyed = SurveyProgramRange();
            if (surveyed >= 0)
                CheckImageRange(programs ? JobOp::Program : JobOp::Verify, last_data, surveyed, true);
        }
        // An operation that fails, or an image found too large, ends the loop, but power-down
        // below still runs.
        for (size_t i = 0; r == OP_RESULT_OK && m_record.image_past_range.empty() && i < plan.operations.size();
             i++) {
            // A stop is looked at between operations only, so one that has begun is carried to its
            // end.
            if (StopAsked())
                break;
            const JobOp op = plan.operations[i];
            if (op != JobOp::Program && op != JobOp::Verify && op != JobOp::Read) {
                // These operations take no window and note their own result, hence the continue
                // past the Note below.
                r = Run(op);
                m_prog.StepDone();
                continue;
            }
            for (const BlockRange& range : ranges) {
                Windows w;
                w.first = range.first;
                w.count = range.count;
                w.per_window = plan.per_window;
                w.stream = plan.stream && op != JobOp::Read;
                r = Windowed(op, w, nullptr);
                if (r != OP_RESULT_OK)
                    break;
            }
            // One entry for the operation, whatever the number of ranges; r is the result of the
            // range that ended it.
            Note(JobOpName(op), r);
            m_prog.StepDone();
            // Once the survey has passed the image, only a step that handed
            // over less than it showed can still leave data out.
            const bool checks_range = op == JobOp::Program || (op == JobOp::Verify && !programs);
            // If the survey showed 99 and the windows reached 99, nothing is left to check. If
            // they reached only 79, or the survey gave -1, the image is compared with the real
            // reach.
            if (checks_range && r == OP_RESULT_OK && (surveyed < 0 || m_program_reach < surveyed)) {
                CheckImageRange(op, last_data, m_program_reach, false);
                if (!m_record.image_past_range.empty())
                    break;
            }
        }
        // Catches a stop that came during the last operation. Such a job counts as stopped
        // although no operation was left out.
        StopAsked();
        PowerDown();
    } catch (const HostError& e) {
        m_record.fatal = true;
        m_record.fatal_code = e.code;
        m_record.fatal_text = e.text;
        m_record.fatal_file = e.file;
        m_record.fatal_line = e.line;
        m_record.fatal_step = m_step;
        // Only log lines from the failing step on are searched, so a message from an earlier step
        // is not given as the reason.
        m_record.fatal_reason = ReasonBefore(m_prog.Host().EventLog(), m_prog.Host().StepLogFrom(), e.text);
    }
    // The callbacks belong to this plan; a caller that goes on with single steps must not reach
    // them.
    m_progress = nullptr;
    m_step_shown = nullptr;
    WarnUnaskedFeatures();
    return Record();
}

// A special feature of the job that neither the algorithm nor the scheme
// asked for has no effect: most often a misspelt name.
void JobDriver::WarnUnaskedFeatures()
{
    const SimHost& host = m_prog.Host();
    // Needs the finished job: a feature counts as asked for only once the algorithm or scheme has
    // looked it up.
    const std::set<std::string>& asked = host.FeaturesAsked();
    std::vector<std::string> given;
    for (const auto& kv : host.Config().features)
        given.push_back(kv.first);
    for (const auto& kv : host.Config().text_features)
        given.push_back(kv.first);
    for (const std::string& name : given) {
        if (asked.count(name))
            continue;
        std::string nearest;
        // The limit grows with the name: 20 characters allow up to 5 edits, while names under 12
        // characters allow 2. Beyond that no suggestion is made. On a tie the first name in the
        // set's order stays.
        size_t best = std::max<size_t>(2, name.size() / 4) + 1;
        for (const std::string& a : asked) {
            const size_t d = EditDistance(name, a);
            if (d < best) {
                best = d;
                nearest = a;
            }
        }
        m_record.warnings.push_back("special feature \"" + name +
                                    "\" was not asked for by the algorithm or the scheme and has no effect" +
                                    (nearest.empty() ? std::string() : " (did you mean \"" + nearest + "\"?)"));
    }
}

void JobDriver::NoteBadBlocks()
{
    for (unsigned n = 1; n <= 4; n++) {
        SocketRecord& sr = m_record.sockets[n - 1];
        // Cleared first, so a second power-up replaces the lists and does not add to them.
        sr.bad_blocks.clear();
        sr.factory_bad.clear();
        sr.grown_bad.clear();
        NandChip* chip = m_prog.Chip(n);
        if (!chip)
            continue;
        for (uint32_t b = 0; b < chip->Geometry().blocks; b++) {
            uint32_t f = chip->BlockFlags(b);
            // A factory-bad block whose mark has been erased no longer looks bad to the algorithm,
            // so it is left out unless it has also grown bad.
            bool marked = (f & NandChip::kBlockFactoryBad) && !(f & NandChip::kBlockMarkErased);
            if (marked || (f & NandChip::kBlockGrownBad))
                sr.bad_blocks.push_back(b);
            if (marked)
                sr.factory_bad.push_back(b);
        }
    }
}

// Credits page traffic on a device block to the image block the host was last asked to select.
// Each pair has one entry, so a block that is programmed and then verified carries both flags.
void JobDriver::Place(unsigned host_socket, uint32_t device_block, bool programmed)
{
    const int64_t asked = m_prog.Host().ProgramSelectAsked();
    if (asked < 0)
        return;
    SocketTrack& t = m_track[host_socket - 1];
    const uint32_t image_block = static_cast<uint32_t>(asked);
    // Pages of a block mostly come one after another, so the last entry is tried before the map.
    // Its starting value of -1, as a size_t, fails the bounds test.
    size_t i = t.last;
    if (i >= t.placements.size() || t.placements[i].image_block != image_block ||
        t.placements[i].device_block != device_block) {
        auto key = std::make_pair(image_block, device_block);
        auto it = t.index.find(key);
        if (it == t.index.end()) {
            it = t.index.emplace(key, t.placements.size()).first;
            t.placements.push_back(Placement{image_block, device_block, false, false});
        }
        // Positions stay valid because placements are only ever appended.
        i = t.last = it->second;
    }
    if (programmed)
        t.placements[i].programmed = true;
    else
        t.placements[i].verified = true;
}

void JobDriver::PageProgrammed(const NandChip& chip, uint32_t block, uint32_t)
{
    const unsigned n = chip.Socket();
    if (n < 1 || n > 4)
        return;
    // Counted whether or not a window is open, so that Changed and the map also see pages
    // programmed in other steps.
    SocketTrack& t = m_track[n - 1];
    t.programs++;
    if (block < t.programmed.size())
        t.programmed[block] = true;
    if (m_windowed && m_running == JobOp::Program)
        Place(n, block, true);
}

void JobDriver::PageRead(const NandChip& chip, uint32_t block, uint32_t)
{
    const unsigned n = chip.Socket();
    // Reads made while programming are not a comparison with the image and leave no placement.
    if (n >= 1 && n <= 4 && m_windowed && m_running == JobOp::Verify)
        Place(n, block, false);
}

// Rebuilds the per-socket results from the host and the parts on every call, so it can be asked at
// any point. The returned reference shows the next call's results too.
const JobRecord& JobDriver::Record()
{
    SimHost& host = m_prog.Host();
    m_record.event_log = host.EventLog();
    for (unsigned n = 1; n <= 4; n++) {
        SocketRecord& sr = m_record.sockets[n - 1];
        const SocketTrack& t = m_track[n - 1];
        // The algorithm's reports name sockets by mask, so the host's socket number is first
        // turned into the algorithm's index.
        const uint32_t bit = 1u << SocketIndexOf(n);
        sr.failures.clear();
        for (const FailReport& f : host.FailReports())
            if (f.skt_mask & bit)
                sr.failures.push_back(f);
        sr.active = sr.took_part && host.HostSocketState(n) == 1 && sr.failures.empty();
        sr.pages_programmed = t.programs;
        sr.grown_bad.clear();
        // Wider than the list from power-up: blocks on which a program or erase failed count here
        // as well.
        if (const NandChip* chip = m_prog.Chip(n))
            for (uint32_t b = 0; b < chip->Geometry().blocks; b++)
                if (chip->BlockFlags(b) & (NandChip::kBlockGrownBad | NandChip::kBlockFailed))
                    sr.grown_bad.push_back(b);
        sr.placements.clear();
        // Walking the map and not the vector gives the promised order, by image block and then
        // device block; the vector is in order of first use.
        for (const auto& kv : t.index)
            sr.placements.push_back(t.placements[kv.second]);
        if (m_want_map)
            sr.map = MapOf(n);
    }
    return m_record;
}

// Works in two passes: the placements first name the image block whose data is really found on the
// part, then every block is classed by its flags and contents.
std::vector<BlockCell> JobDriver::MapOf(unsigned host_socket)
{
    NandChip* chip = m_prog.Chip(host_socket);
    if (!chip || host_socket < 1 || host_socket > 4)
        return {};
    const NandGeometry& g = chip->Geometry();
    const SimImage& image = m_prog.Host().Image();
    const SocketTrack& t = m_track[host_socket - 1];
    std::vector<BlockCell> map(g.blocks);
    std::vector<uint8_t> scratch;
    // Only main bytes are compared, and no more than both page sizes hold, since the spare area
    // may differ from the image.
    const uint32_t main = std::min(g.MainBytes(), image.Geometry().page_bytes);
    // A handed-over block holds image data where one of its pages carries the
    // main area of the image's page, and that page is not erased.
    auto holds_image = [&](uint32_t dev, uint32_t img) {
        if (img >= image.Geometry().blocks || !image.BlockHasData(img))
            return false;
        for (uint32_t p = 0; p < g.pages_per_block && p < image.Geometry().pages_per_block; p++) {
            // A null pointer stands for a page that holds no data, so it cannot match.
            const uint8_t* d = chip->PageData(dev, p);
            if (!d)
                continue;
            const uint8_t* want = image.PageBytes(img, p, &scratch);
            if (want && !AllErased(want, main) && std::memcmp(d, want, main) == 0)
                return true;
        }
        return false;
    };
    // The first placement whose data matches keeps the device block. One whose data has since been
    // erased or overwritten does not match and is passed over.
    for (const Placement& pl : t.placements) {
        if (pl.device_block < g.blocks && map[pl.device_block].image_block < 0 &&
            holds_image(pl.device_block, pl.image_block))
            map[pl.device_block].image_block = static_cast<int32_t>(pl.image_block);
    }
    for (uint32_t b = 0; b < g.blocks; b++) {
        BlockCell& c = map[b];
        const uint32_t f = chip->BlockFlags(b);
        bool data = false;
        // Stops at the first page with data, and skips the pages altogether when the block has
        // none.
        for (uint32_t p = 0; p < g.pages_per_block && !data && chip->BlockHasPages(b); p++)
            data = chip->PageData(b, p) != nullptr;
        // The order decides: bad blocks are shown as bad even if they hold data, and the test for
        // data comes before the programmed flag, so a block programmed and then erased again shows
        // as untouched.
        if (f & NandChip::kBlockFactoryBad)
            c.use = BlockUse::FactoryBad;
        else if (f & (NandChip::kBlockGrownBad | NandChip::kBlockFailed))
            c.use = BlockUse::GrownBad;
        else if (!data)
            c.use = BlockUse::Untouched;
        else if (c.image_block >= 0)
            c.use = BlockUse::ImageData;
        else if (b < t.programmed.size() && t.programmed[b])
            c.use = BlockUse::SchemePages;
        else
            c.use = BlockUse::EarlierData;
        if (!data)
            c.image_block = -1;
    }
    return map;
}

// Returns early with bad_input set while the programmer and image are being prepared, so the
// module is loaded only once the input is known to be usable.
JobRecord ExecuteJob(const JobSetup& setup)
{
    JobRecord r;
    std::unique_ptr<Programmer> prog;
    try {
        prog = std::make_unique<Programmer>(setup.programmer);
    } catch (const StateDirBusy& e) {
        r.bad_input = true;
        r.input = "busy";
        r.input_error = e.what();
        return r;
    } catch (const std::exception& e) {
        r.bad_input = true;
        r.input = "state";
        r.input_error = e.what();
        return r;
    }
    SimImage& image = prog->Host().Image();
    std::string why;
    if (!setup.image.empty() && !image.Load(setup.image, &why)) {
        r.bad_input = true;
        r.input = "image";
        r.input_error = why;
        return r;
    }
    for (const ImagePartFile& part : setup.image_parts) {
        if (!image.LoadPart(part.block, part.file, &why)) {
            r.bad_input = true;
            r.input = "image_parts";
            r.input_error = why;
            return r;
        }
    }
    // Declared after the programmer, so it is destroyed first; its destructor still needs the
    // programmer.
    JobDriver driver(*prog);
    driver.Run(setup.plan);
    // Finished before the record is copied, or the warnings about the module's end and leaked
    // memory would be missing from the result.
    driver.Finish();
    r = driver.Record();
    if (!image.ReadFault().empty()) {
        // The image file changed under the job: what went to the sockets is
        // not the image that was checked, and their state is not saved.
        r.bad_input = true;
        r.input = "image";
        r.input_error = image.ReadFault();
        return r;
    }
    r.warnings.insert(r.warnings.begin(), prog->Warnings().begin(), prog->Warnings().end());
    // Without a state directory there is nothing to save, and not_saved stays empty.
    if (setup.programmer.state_dir.empty())
        return r;
    // Only these three reasons hold back the state. An operation that merely failed does not,
    // since the parts have changed all the same.
    if (r.fatal)
        r.not_saved = "a fatal error ended the job";
    else if (!r.image_past_range.empty())
        r.not_saved = "the image does not fit the scheme's range";
    else if (r.stopped_by != 0)
        r.not_saved = "the job was stopped before its end";
    if (!r.not_saved.empty())
        return r;
    std::vector<unsigned> save;
    for (unsigned n = 1; n <= 4; n++)
        if (prog->TakesPart(n) && (driver.Changed(n) || prog->StateIsNew(n)))
            save.push_back(n);
    if (setup.plan.step && !save.empty())
        setup.plan.step("saving the state");
    const std::vector<std::exception_ptr> saved = prog->SaveSockets(save);
    // Results stand in the order of the list passed in, and a null entry means that the socket was
    // saved.
    for (size_t i = 0; i < save.size(); i++) {
        const unsigned n = save[i];
        // Rethrowing is the way to get at the message in an exception_ptr. Each socket is handled
        // by itself, so one failed save does not hide the others.
        try {
            if (saved[i])
                std::rethrow_exception(saved[i]);
            r.saved.push_back(n);
        } catch (const std::exception& e) {
            r.save_error += (r.save_error.empty() ? "" : "; ") + std::string("socket ") + std::to_string(n) + ": " +
                            e.what() + " (its state file keeps the state from before the job)";
        }
    }
    return r;
}

}   // namespace sim
