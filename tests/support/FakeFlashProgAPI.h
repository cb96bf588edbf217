// A recording host for scheme tests: FlashProgAPI with settings, the event
// log, failure reports with scripted answers, block selections with commit,
// host memory with injectable failure, a work space and an image.
//
// ExceptionThrow throws HostFault, which ends the algorithm's call the way
// the real host unwinds it; tests catch it at their call.
#ifndef TESTS_SUPPORT_FAKEFLASHPROGAPI_H
#define TESTS_SUPPORT_FAKEFLASHPROGAPI_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeRegBus.h"
#include "ProgAPI.h"
#include "RegBus.h"

namespace testsupport {

// A fatal error the algorithm raised.
struct HostFault : public std::exception {
    HostFault(uint32_t c, uint32_t l, const char* f, const char* t)
        : code(c), line(l), file(f ? f : ""), text(t ? t : ""), has_text(t != nullptr)
    {
        m_what = "error " + std::to_string(code) + " at " + file + ":" + std::to_string(line) + ": " + text;
    }
    const char* what() const noexcept override { return m_what.c_str(); }
    uint32_t code;
    uint32_t line;
    std::string file;
    std::string text;
    bool has_text;   // false: raised with no text

private:
    std::string m_what;
};

// Runs f and hands back the fault it raised; code 0 and the text "no fault"
// when it raised none.
template <typename F>
HostFault CatchHostFault(F f)
{
    try {
        f();
    } catch (const HostFault& e) {
        return e;
    }
    return HostFault(0, 0, "", "no fault");
}

struct FailReport {
    uint32_t op;
    uint32_t skt_mask;
    uint64_t address;
    uint32_t info;
    bool answer;   // what the host answered
    bool operator==(const FailReport& o) const
    {
        return op == o.op && skt_mask == o.skt_mask && address == o.address && info == o.info;
    }
};

class FakeFlashProgAPI : public FlashProgAPI {
public:
    ~FakeFlashProgAPI() override { FreeAll(); }

    // ---- Settings ----
    std::map<std::string, uint32_t> features;
    std::map<std::string, std::string> text_features;
    std::vector<std::string> lookups;   // every SFValueGet name, in order
    void Set(const std::string& name, uint32_t v) { features[name] = v; }
    void Unset(const std::string& name) { features.erase(name); }

    // ---- Event log ----
    std::vector<std::string> evtlog;

    // ---- Failure reports: answers are taken from the front of
    // fail_answers, then fail_answer_default. ----
    std::vector<FailReport> fail_reports;
    std::deque<bool> fail_answers;
    bool fail_answer_default = true;

    // ---- Block selections (kind 0 erase, 1 program); every block is
    // selected until a committed BlockSelectSet says otherwise. ----
    std::map<uint64_t, bool> selected;
    std::map<uint64_t, bool> pending;
    int commits = 0;
    bool Selected(uint32_t kind, uint32_t block) const
    {
        std::map<uint64_t, bool>::const_iterator it = selected.find(Key(kind, block));
        return it == selected.end() ? true : it->second;
    }

    // ---- Host memory: the n-th MemAlloc (from 0) answers NULL when
    // mem_fail_at is n; mem_fail_all makes every call answer NULL. ----
    int mem_fail_at = -1;
    bool mem_fail_all = false;
    int mem_calls = 0;
    std::map<void*, uint32_t> mem_blocks;
    size_t MemBlocksInUse() const { return mem_blocks.size(); }

    // ---- Work space ----
    std::vector<uint8_t> work_space = std::vector<uint8_t>(64 * 1024);

    // ---- Image: image_size is the size the host reports (info text 18);
    // ImageRead copies from image and gives 0xFF past it. ----
    std::vector<uint8_t> image;
    uint64_t image_size = 0;
    std::string image_size_text;   // when not empty, reported instead of image_size

    // ---- Other host answers ----
    bool word_order_flag = true;   // HostFlagGet(8)
    uint32_t op_info[8] = {3, 0, 0, 0, 0, 0, 0, 0};
    int job_type = 1;
    uint32_t skt_state[4] = {1, 1, 1, 1};   // by host socket number - 1
    int sys_evt = 0;

    // FlashProgAPI ------------------------------------------------------------
    void Supply1LevelSet(uint32_t, int) override {}
    void Supply2LevelSet(uint32_t, int) override {}
    void Supply3LevelSet(uint32_t, int) override {}
    void PinLevelSet(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    int SysEvtChk() override { return sys_evt; }
    void PinConfigure(uint32_t, uint32_t, uint32_t) override {}
    void DelayFine(uint32_t) override {}
    void DelayCoarse(uint32_t) override {}
    void* SktPortAddrGet() override { return BusPtrOf(FakeRegBus::kFpgaBase + 0x1000); }
    void* GangSktBaseAddrGet() override { return BusPtrOf(FakeRegBus::kFpgaBase + 0x2000); }
    void* GangSktCmpAddrGet() override { return BusPtrOf(FakeRegBus::kFpgaBase + 0x2002); }
    void* GangSktMaskAddrGet() override { return BusPtrOf(FakeRegBus::kFpgaBase + 0x2004); }
    const char* InfoTextGet(uint32_t id) override
    {
        if (id != INFO_TEXT_IMAGE_SIZE)
            return "";
        m_info = image_size_text.empty() ? std::to_string(image_size) : image_size_text;
        return m_info.c_str();
    }
    bool HostFlagGet(uint32_t id) override { return id == HOST_FLAG_WORD_ORDER ? word_order_flag : false; }
    void* SingleSktBaseAddrGet() override { return BusPtrOf(FakeRegBus::kFpgaBase + 0x3000); }
    void NandControlPinsSet(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    bool SocketFailReport(uint32_t op, uint32_t skt_mask, uint64_t address, uint32_t info) override
    {
        bool answer = fail_answer_default;
        if (!fail_answers.empty()) {
            answer = fail_answers.front();
            fail_answers.pop_front();
        }
        fail_reports.push_back(FailReport{op, skt_mask, address, info, answer});
        return answer;
    }
    bool BlockSelectGet(uint32_t kind, uint32_t block) override { return Selected(kind, block); }
    void BlockSelectSet(uint32_t kind, uint32_t block, bool on) override { pending[Key(kind, block)] = on; }
    void AccessTimingSet(uint32_t) override {}
    void* MemAlloc(uint32_t bytes) override
    {
        int call = mem_calls++;
        if (mem_fail_all || call == mem_fail_at)
            return nullptr;
        void* p = ::operator new(bytes ? bytes : 1);
        memset(p, 0xA5, bytes);   // host memory is not cleared
        mem_blocks[p] = bytes;
        return p;
    }
    void MemFree(void* p) override
    {
        std::map<void*, uint32_t>::iterator it = mem_blocks.find(p);
        if (it == mem_blocks.end()) {
            bad_frees++;
            return;
        }
        ::operator delete(p);
        mem_blocks.erase(it);
    }
    int bad_frees = 0;
    bool SFValueGet(const char* name, uint32_t* value) override
    {
        lookups.push_back(name ? name : "");
        std::map<std::string, uint32_t>::const_iterator it = features.find(name ? name : "");
        if (it == features.end())
            return false;
        *value = it->second;
        return true;
    }
    bool SFStringGet(const char* name, char** text) override
    {
        std::map<std::string, std::string>::iterator it = text_features.find(name ? name : "");
        if (it == text_features.end())
            return false;
        *text = &it->second[0];
        return true;
    }
    void EvtLogPost(const char* text) override { evtlog.push_back(text ? text : ""); }
    bool PinValidChk(uint32_t) override { return true; }
    void ExceptionThrow(uint32_t code, uint32_t line, const char* file, const char* text) override
    {
        throw HostFault(code, line, file, text);
    }
    void SocketStateSet(uint32_t state, uint32_t socket) override
    {
        if (socket >= 1 && socket <= 4)
            skt_state[socket - 1] = state;
    }
    const uint32_t* OpInfoGet() override { return op_info; }
    uint32_t SocketStateGet(uint32_t socket) override
    {
        return socket >= 1 && socket <= 4 ? skt_state[socket - 1] : 0;
    }
    uint32_t WorkSpaceGet(void** area) override
    {
        *area = work_space.empty() ? nullptr : work_space.data();
        return static_cast<uint32_t>(work_space.size());
    }
    uint32_t ImageRead(uint64_t offset, void** dst, uint32_t len) override
    {
        uint8_t* d = static_cast<uint8_t*>(*dst);
        for (uint32_t i = 0; i < len; i++)
            d[i] = offset + i < image.size() ? image[static_cast<size_t>(offset + i)] : 0xFF;
        return len;
    }
    void SktAccessModeSet(uint32_t) override {}
    void* HwRegisterPtrGet(uint32_t id) override { return BusPtrOf(FakeRegBus::RegAddr(id)); }
    void BBScanModeSet(bool) override {}
    void DevicePoweredSet(bool) override {}
    void BlockSelectCommit() override
    {
        for (std::map<uint64_t, bool>::iterator it = pending.begin(); it != pending.end(); ++it)
            selected[it->first] = it->second;
        pending.clear();
        commits++;
    }
    int JobTypeGet() override { return job_type; }
    bool ZBStreamCtrl(uint32_t, uint64_t*, uint64_t*, uint64_t*) override { return false; }

private:
    static uint64_t Key(uint32_t kind, uint32_t block) { return (static_cast<uint64_t>(kind) << 32) | block; }
    void FreeAll()
    {
        for (std::map<void*, uint32_t>::iterator it = mem_blocks.begin(); it != mem_blocks.end(); ++it)
            ::operator delete(it->first);
        mem_blocks.clear();
    }
    std::string m_info;
};

// The event log holds the line.
inline bool Logged(const FakeFlashProgAPI& h, const std::string& line)
{
    return std::find(h.evtlog.begin(), h.evtlog.end(), line) != h.evtlog.end();
}

// The blocks selected for programming (kind 1) among 0 .. blocks - 1, as
// ranges [first, last].
inline std::vector<std::pair<uint32_t, uint32_t>> SelectedRanges(const FakeFlashProgAPI& h, uint32_t blocks)
{
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (uint32_t b = 0; b < blocks; b++) {
        if (!h.Selected(1, b))
            continue;
        if (!r.empty() && r.back().second + 1 == b)
            r.back().second = b;
        else
            r.push_back({b, b});
    }
    return r;
}

}  // namespace testsupport

#endif
