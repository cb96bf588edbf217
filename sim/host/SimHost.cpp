/*
 * Plays the host towards the algorithm: it answers calls from the configuration and the image,
 * passes supply, pin and socket changes on to the hardware, and keeps a trace. Socket states are
 * stored by host number 1..4, while the hardware and the failure masks count by index 0..3, so the
 * two are converted where they meet. Block selections are prepared in a pending copy and take
 * effect on commit. SetStep has to be called as a step begins, because the reason given for a
 * failure is searched from the marks it sets. The hardware is held by reference and must outlive
 * the host.
 */
#include "SimHost.h"

#include <csignal>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SimStream.h"
#include "dbgcon.h"
#include "SocketNumber.h"

namespace sim {

HostError::HostError(uint32_t c, uint32_t l, std::string f, std::string t)
    : code(c), line(l), file(std::move(f)), text(std::move(t))
{
    m_what = "error " + std::to_string(code) + ": " + (text.empty() ? std::string("(no text)") : text) + " (" +
             file + " line " + std::to_string(line) + ")";
}

SimHost::SimHost(const HostConfig& cfg, SimHardware& hw) : m_cfg(cfg), m_hw(hw)
{
    // State 1 means the socket is active in the job and 4 that it is out of it. Sockets missing
    // from the configured list stay at 4.
    for (unsigned s = 0; s < 4; s++)
        m_skt_state[s] = 4;
    for (unsigned skt : m_cfg.sockets)
        if (skt >= 1 && skt <= 4)
            m_skt_state[skt - 1] = 1;
    for (unsigned i = 0; i < 4; i++)
        m_hw.SocketActiveSet(i, m_skt_state[HostSocketOf(i) - 1] == 1);
    uint32_t blocks = m_image.Geometry().blocks;
    // Both kinds start with every block selected, in the active and the pending copy, so a job
    // that never touches the selection covers the whole part.
    for (int k = 0; k < 2; k++) {
        m_select[k].assign(blocks, 1);
        m_pending[k].assign(blocks, 1);
    }
    m_work_space.assign(m_cfg.work_space_bytes, 0);
    std::memset(m_op_info, 0, sizeof(m_op_info));
    m_op_info[0] = m_cfg.host_op;
}

SimHost::~SimHost()
{
    ReclaimLeaks();
}

// Frees what the algorithm still holds, so it may run only when the algorithm no longer uses that
// memory. The destructor drops the returned list; a caller that wants to report leaks must call
// this earlier.
std::vector<std::string> SimHost::ReclaimLeaks()
{
    std::vector<std::string> leaks;
    for (auto& kv : m_mem_blocks) {
        leaks.push_back("memory not freed by the algorithm: " + std::to_string(kv.second) + " bytes");
        std::free(kv.first);
    }
    m_mem_blocks.clear();
    m_mem_in_use = 0;
    return leaks;
}

void SimHost::TraceLine(const char* fmt, ...)
{
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    // Longer lines are cut to 159 characters plus the terminator.
    std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    m_trace.emplace_back(buf);
}

bool SimHost::Selected(uint32_t kind, uint32_t block) const
{
    // Kind 0 has its own list and every other value shares the second. A block past the end counts
    // as not selected.
    const std::vector<uint8_t>& sel = m_select[kind ? 1 : 0];
    return block < sel.size() && sel[block] != 0;
}

uint32_t SimHost::HostSocketState(unsigned socket) const
{
    return socket >= 1 && socket <= 4 ? m_skt_state[socket - 1] : 4;
}

void SimHost::Supply1LevelSet(uint32_t level, int settle)
{
    TraceLine("supply1 %u settle %d", level, settle);
    m_hw.SupplySet(1, level);
}

void SimHost::Supply2LevelSet(uint32_t level, int settle)
{
    TraceLine("supply2 %u settle %d", level, settle);
    m_hw.SupplySet(2, level);
}

void SimHost::Supply3LevelSet(uint32_t level, int settle)
{
    TraceLine("supply3 %u settle %d", level, settle);
    m_hw.SupplySet(3, level);
}

void SimHost::PinLevelSet(uint32_t pin, uint32_t level, uint32_t arg3, uint32_t arg4)
{
    TraceLine("pin %u level %u %u %u", pin, level, arg3, arg4);
    m_hw.PinLevel(pin, level);
}

namespace {
// This is the type that a signal handler may write to portably.
volatile std::sig_atomic_t s_stop_signal = 0;
}

// A request with number 0 is stored as -1, since 0 means that no stop was asked for.
void RequestStop(int signal_number) { s_stop_signal = signal_number ? signal_number : -1; }

int StopRequested() { return static_cast<int>(s_stop_signal); }

void SimHost::SetStep(const std::string& step)
{
    // The marks limit ReasonNow to what is logged or printed from here on, so a failure is not
    // blamed on an earlier step's message.
    m_step = step;
    m_step_log_from = m_evtlog.size();
    m_console_mark = dbgcon::Size();
}

int SimHost::SysEvtChk()
{
    // A stop request comes before the configured abort and does not use up its count. A negative
    // abort_after never aborts; with 2, the first two calls return 0 and those from the third on
    // return 1.
    if (s_stop_signal != 0)
        return 1;
    if (m_cfg.abort_after < 0)
        return 0;
    if (m_evt_calls >= m_cfg.abort_after)
        return 1;
    m_evt_calls++;
    return 0;
}

void SimHost::PinConfigure(uint32_t pin, uint32_t mode, uint32_t level)
{
    TraceLine("pin %u configure %u %u", pin, mode, level);
}

void SimHost::DelayFine(uint32_t) {}

void SimHost::DelayCoarse(uint32_t) {}

void* SimHost::SktPortAddrGet() { return BusPtrOf(m_hw.SktPortAddr()); }
void* SimHost::GangSktBaseAddrGet() { return BusPtrOf(m_hw.GangSktBaseAddr()); }
void* SimHost::GangSktCmpAddrGet() { return BusPtrOf(m_hw.GangSktCmpAddr()); }
void* SimHost::GangSktMaskAddrGet() { return BusPtrOf(m_hw.GangSktMaskAddr()); }
void* SimHost::SingleSktBaseAddrGet() { return BusPtrOf(m_hw.SingleSktBaseAddr()); }

const char* SimHost::InfoTextGet(uint32_t id)
{
    // The returned pointer refers to m_info_text, so its text holds until the next call.
    if (id == INFO_TEXT_IMAGE_SIZE)
        m_info_text = std::to_string(m_image.Size());
    else
        m_info_text.clear();
    return m_info_text.c_str();
}

bool SimHost::HostFlagGet(uint32_t id)
{
    if (id == HOST_FLAG_WORD_ORDER)
        return m_cfg.word_order_flag;
    return false;
}

void SimHost::NandControlPinsSet(uint32_t mode, uint32_t we, uint32_t oe, uint32_t ale, uint32_t cle)
{
    TraceLine("nand control pins %u we %u oe %u ale %u cle %u", mode, we, oe, ale, cle);
}

bool SimHost::SocketFailReport(uint32_t op, uint32_t skt_mask, uint64_t address, uint32_t info)
{
    // During a survey a failure is neither reported nor allowed to change socket states; it just
    // makes the survey's result invalid.
    if (m_survey) {
        m_survey_spoilt = true;
        return false;
    }
    // The report is stored before the states change, with the step and reason of this moment.
    // Under Continue a mask of 0x5 takes the sockets of indexes 0 and 2 out of the job; otherwise
    // the states stay and the false result tells the algorithm not to go on.
    bool go_on = m_cfg.on_fail == FailPolicy::Continue;
    m_fail_reports.push_back(FailReport{op, skt_mask, address, info, go_on, m_step, ReasonNow()});
    if (go_on) {
        // The failed sockets take no further part in the job.
        for (unsigned s = 0; s < 4; s++)
            if (skt_mask & (1u << s))
                SocketStateSet(4, HostSocketOf(s));
    }
    return go_on;
}

bool SimHost::BlockSelectGet(uint32_t kind, uint32_t block)
{
    // The answer is always no during a survey, while the run of kind 1 blocks asked for in
    // sequence is followed. Queries for 10, 11, 12 and then 40 leave 12, because 40 does not
    // continue the run.
    if (m_survey) {
        if (kind == 1) {
            if (m_survey_last < 0 || static_cast<int64_t>(block) == m_survey_last + 1)
                m_survey_last = block;
        }
        return false;
    }
    if (kind == 1)
        m_program_select_asked = block;
    return Selected(kind, block);
}

void SimHost::BeginRangeSurvey()
{
    m_survey = true;
    m_survey_spoilt = false;
    m_survey_last = -1;
}

int64_t SimHost::EndRangeSurvey()
{
    m_survey = false;
    // The result is -1 both after a reported failure and when no kind 1 block was asked for.
    return m_survey_spoilt ? -1 : m_survey_last;
}

void SimHost::BlockSelectSet(uint32_t kind, uint32_t block, bool on)
{
    std::vector<uint8_t>& p = m_pending[kind ? 1 : 0];
    if (block < p.size())
        p[block] = on ? 1 : 0;
}

void SimHost::BlockSelectCommit()
{
    // The pending copies are kept, so the next round of changes starts from the committed
    // selection.
    m_select[0] = m_pending[0];
    m_select[1] = m_pending[1];
}

void SimHost::AccessTimingSet(uint32_t value) { TraceLine("access timing %u", value); }

void* SimHost::MemAlloc(uint32_t bytes)
{
    // Refused calls count too, and counting starts at 0: mem_fail_at = 0 makes the first
    // allocation fail.
    int call = m_mem_calls++;
    if (call == m_cfg.mem_fail_at)
        return nullptr;
    if (m_mem_in_use + bytes > m_cfg.mem_limit)
        return nullptr;
    // malloc(0) may return null, which the algorithm could not tell from a failure, so at least
    // one byte is requested. The books still show 0 bytes.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        return nullptr;
    m_mem_blocks[p] = bytes;
    m_mem_in_use += bytes;
    if (m_mem_in_use > m_mem_peak)
        m_mem_peak = m_mem_in_use;
    return p;
}

void SimHost::MemFree(void* p)
{
    if (!p)
        return;
    // A pointer that is not in the table, such as one freed twice, is traced and left alone, as
    // passing it to free would corrupt the heap.
    auto it = m_mem_blocks.find(p);
    if (it == m_mem_blocks.end()) {
        TraceLine("MemFree of a block the host did not hand out");
        return;
    }
    m_mem_in_use -= it->second;
    m_mem_blocks.erase(it);
    std::free(p);
}

bool SimHost::SFValueGet(const char* name, uint32_t* value)
{
    if (!name)
        return false;
    // The name is noted before the lookup, so features the configuration lacks are recorded as
    // asked for too.
    m_features_asked.insert(name);
    auto it = m_cfg.features.find(name);
    if (it == m_cfg.features.end())
        return false;
    if (value)
        *value = it->second;
    return true;
}

bool SimHost::SFStringGet(const char* name, char** text)
{
    if (!name)
        return false;
    m_features_asked.insert(name);
    auto it = m_cfg.text_features.find(name);
    if (it == m_cfg.text_features.end())
        return false;
    // The caller gets a writable pointer to this copy, which keeps the configuration unchanged.
    // The next successful call overwrites it.
    m_string_feature = it->second;
    if (text)
        *text = &m_string_feature[0];
    return true;
}

void SimHost::EvtLogPost(const char* text)
{
    m_evtlog.emplace_back(text ? text : "");
    // Console output from before this entry no longer counts in ReasonNow.
    m_console_mark = dbgcon::Size();
}

std::string TrimLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::string SimHost::ReasonNow() const
{
    // Console lines printed since the mark come first, and the last one containing "error" in
    // upper or lower case wins. Without one, the newest log line of this step that is not blank is
    // taken, and failing that an empty string.
    const std::string console = dbgcon::Since(m_console_mark);
    std::string said;
    for (size_t begin = 0; begin < console.size();) {
        size_t end = console.find('\n', begin);
        if (end == std::string::npos)
            end = console.size();
        std::string line = TrimLine(console.substr(begin, end - begin));
        std::string low = line;
        for (char& c : low)
            c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (low.find("error") != std::string::npos)
            said = line;
        // For a last line without a newline, end is the text's size, so this step goes past it and
        // ends the loop.
        begin = end + 1;
    }
    if (!said.empty())
        return said;
    // Counting down with i - 1 as the index keeps the unsigned value from wrapping at 0. With 5
    // entries and a step that began at 3, entries 4 and 3 are looked at.
    for (size_t i = m_evtlog.size(); i > m_step_log_from; i--) {
        std::string line = TrimLine(m_evtlog[i - 1]);
        if (!line.empty())
            return line;
    }
    return std::string();
}

bool SimHost::PinValidChk(uint32_t) { return true; }

void SimHost::ExceptionThrow(uint32_t code, uint32_t line, const char* file, const char* text)
{
    // Null texts become empty strings, because a std::string must not be built from a null
    // pointer.
    throw HostError(code, line, file ? file : "", text ? text : "");
}

void SimHost::SocketStateSet(uint32_t state, uint32_t socket)
{
    if (socket < 1 || socket > 4)
        return;
    m_skt_state[socket - 1] = state;
    TraceLine("socket %u state %u", socket, state);
    // Any state other than 1 switches the socket off in the hardware.
    m_hw.SocketActiveSet(SocketIndexOf(socket), state == 1);
}

const uint32_t* SimHost::OpInfoGet() { return m_op_info; }

uint32_t SimHost::SocketStateGet(uint32_t socket)
{
    return socket >= 1 && socket <= 4 ? m_skt_state[socket - 1] : 4;
}

uint32_t SimHost::WorkSpaceGet(void** area)
{
    // The pointer goes straight into the host's buffer, which the host keeps and frees.
    if (area)
        *area = m_work_space.empty() ? nullptr : m_work_space.data();
    return static_cast<uint32_t>(m_work_space.size());
}

uint32_t SimHost::ImageRead(uint64_t offset, void** dst, uint32_t len)
{
    if (!dst || !*dst)
        return 0;
    // The configured read, counted from 0, is asked for one byte less, for example 511 instead of
    // 512, to play a short image read. Calls without a destination return earlier and are not
    // counted.
    if (m_image_reads++ == m_cfg.image_read_short_at && len > 0)
        len--;
    return m_image.Read(offset, static_cast<uint8_t*>(*dst), len);
}

void SimHost::SktAccessModeSet(uint32_t mode) { TraceLine("socket access mode %u", mode); }

void* SimHost::HwRegisterPtrGet(uint32_t id) { return BusPtrOf(m_hw.RegisterAddr(id)); }

void SimHost::BBScanModeSet(bool on) { TraceLine("bad-block scan mode %d", on ? 1 : 0); }

void SimHost::DevicePoweredSet(bool on)
{
    TraceLine("device powered %d", on ? 1 : 0);
    m_hw.PowerSet(on);
}

int SimHost::JobTypeGet() { return m_cfg.job_type; }

bool SimHost::ZBStreamCtrl(uint32_t command, uint64_t* kind, uint64_t* position, uint64_t* aux)
{
    // Saved first because the control call can overwrite *position. The trace shows the position
    // answered for a query and the one passed in for other commands.
    uint64_t asked = position ? *position : 0;
    bool ok = StreamControl(m_hw, m_image, command, kind, position, aux);
    TraceLine("zb stream %u position %llu -> %d", command,
              static_cast<unsigned long long>(command == ZB_STREAM_QUERY && position ? *position : asked), ok ? 1 : 0);
    return ok;
}

}  // namespace sim
