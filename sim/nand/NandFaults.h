// Faults of one simulated NAND part, as data.
//
// A socket's faults are one NandFaults value: a test fixture fills the
// fields, a job file gives the same thing as text (ParseNandFaults), and a
// failure message prints DescribeNandFaults so the run can be reproduced.
// The text form is a list of entries separated by ';', each a name followed
// by key=value pairs separated by blanks, for example:
//
//   program_fail block=5 page=3 after=2; erase_fail block=7;
//   bit_flips block=9 page=1 count=3 area=main; random_flips per_million=500 count=1;
//   stuck_busy after=10; wrong_id maker=0xEC; goes_bad block=12 on_read=3; seed=42
//
// Every counter a fault uses ("after N programs", "the k-th read") counts
// what happened on this chip instance, i.e. within one job: a fault file
// means the same thing whatever the socket went through before.
#ifndef SIM_NAND_NANDFAULTS_H
#define SIM_NAND_NANDFAULTS_H

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

struct NandFaults {
    static constexpr uint32_t kAnyPage = 0xFFFFFFFFu;

    // Where flipped bits may land within a page.
    enum class Area { Page, Main, Spare };

    // The page programs of `block` (only of `page` unless kAnyPage) fail once
    // `after` of them have succeeded: the first `after` succeed, every later
    // one fails. A failing program writes only the first half of the page
    // and reports FAIL in the status.
    struct ProgramFail {
        uint32_t block = 0;
        uint32_t page = kAnyPage;
        uint32_t after = 0;
    };

    // The erases of `block` fail once `after` of them have succeeded; a
    // failing erase leaves the block as it was and reports FAIL.
    struct EraseFail {
        uint32_t block = 0;
        uint32_t after = 0;
    };

    // Every read of the page (of any page of the block with kAnyPage) hands
    // out `count` flipped bits at distinct positions within `area`; the
    // array keeps the true data. Positions come from the seeded generator.
    struct BitFlips {
        uint32_t block = 0;
        uint32_t page = kAnyPage;
        uint32_t count = 1;
        Area area = Area::Main;
    };

    // Any page read is hit with probability per_million / 1e6 and then hands
    // out `count` flipped bits within `area`. 0 switches it off.
    struct RandomFlips {
        uint32_t per_million = 0;
        uint32_t count = 1;
        Area area = Area::Main;
    };

    // The operation that starts busy after `after` earlier ones (page read,
    // program, erase or reset) never ends: the part stays busy until it is
    // switched off.
    struct StuckBusy {
        bool enabled = false;
        uint32_t after = 0;
    };

    // The ID read answers these values instead of the part's own; -1 keeps
    // the part's value.
    struct WrongId {
        int maker = -1;
        int device = -1;
    };

    // A block that turns bad while the job runs: the bad-block mark (spare
    // word 0 = 0x0000 on the mark pages 0 and 1) is programmed into it after
    // its `after_erases`-th erase, or right before the `on_read`-th read of
    // its first mark page (page 0), whichever comes first; 0 disables that
    // trigger. It fires once.
    struct GoesBad {
        uint32_t block = 0;
        uint32_t after_erases = 0;
        uint32_t on_read = 0;
    };

    std::vector<ProgramFail> program_fail;
    std::vector<EraseFail> erase_fail;
    std::vector<BitFlips> bit_flips;
    RandomFlips random_flips;
    StuckBusy stuck_busy;
    WrongId wrong_id;
    std::vector<GoesBad> goes_bad;
    uint64_t seed = 1;   // seeds every random choice of the part

    // True when no fault is set (the seed alone is no fault).
    bool Empty() const;
};

// The text form above; empty faults give "none; seed=N". Parsing the result
// gives the same faults back.
std::string DescribeNandFaults(const NandFaults& f);

// Parses the text form (entries may appear in any order; "none" and empty
// entries are allowed). Numbers are decimal or 0x-hexadecimal. On a bad
// entry returns false with a message naming the entry and the key, and
// leaves *out unchanged.
bool ParseNandFaults(const std::string& text, NandFaults* out, std::string* err);

const char* NandAreaName(NandFaults::Area a);

}  // namespace sim

#endif
