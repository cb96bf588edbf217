// The job file: what the user asks the simulated programmer to do.
//
// TOML. Every key is checked: an unknown key, a wrong type, an unknown job
// type or operation, a socket number outside 1..4, a value out of its range,
// an image file that is missing, not a regular file or runs past the device,
// and image parts that overlap each give a JobFileError that names the file,
// the line and the key.
#ifndef TOOLS_NANDPROG_JOBFILE_H
#define TOOLS_NANDPROG_JOBFILE_H

#include <stdint.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "NandFaults.h"

namespace nandprog {

class JobFileError : public std::runtime_error {
public:
    JobFileError(const std::string& file, unsigned line, const std::string& key, const std::string& msg);
    std::string file;
    unsigned line;
    std::string key;
};

enum class JobType { Program, Verify, Blank, Erase, Read };

// The FPGA class of the simulated programmer.
enum class FpgaClass { Standard, Tsop16, Accelerated, ZipBurst };

// What the job says of one host socket: the factory bad blocks of a fresh
// part and the faults to inject.
struct SocketSpec {
    std::vector<uint32_t> factory_bad;
    sim::NandFaults faults;
};

// A file placed at an image block; the image's other blocks are 0xFF.
struct ImagePart {
    uint32_t block;
    std::string file;   // resolved against the job file's folder
};

struct JobSpec {
    std::string path;                  // the job file
    std::string device;                // empty: the one device built in
    JobType job = JobType::Program;
    std::vector<std::string> operations;   // "id", "erase", "blank", "program", "verify", "read"
    std::string image;                 // resolved against the job file's folder; empty: none
    std::vector<ImagePart> image_parts;   // ascending block, not overlapping each other nor the image
    std::string state;                 // socket state directory; empty: sockets in memory
    std::vector<unsigned> sockets{1, 2, 3, 4};
    bool stop_on_fail = false;
    std::map<std::string, uint32_t> features;
    std::map<std::string, std::string> text_features;
    FpgaClass fpga = FpgaClass::ZipBurst;
    bool stream = false;               // image_source = "stream": windows come from the image stream
    uint32_t window_blocks = 64;       // blocks per image window the host hands over
    std::string output;                // read jobs: the image read back; resolved like image
    SocketSpec socket[4];              // by host socket number - 1
    std::vector<uint32_t> factory_mark_words{0};   // spare words a factory bad block's mark clears
    uint32_t work_space = 1u << 20;    // bytes of host work space (WorkSpaceGet)
    bool host_flag_8 = true;           // what HostFlagGet(8) answers
};

const char* FpgaClassName(FpgaClass c);

const char* JobTypeName(JobType t);
int JobTypeHostCode(JobType t);          // what the host reports with JobTypeGet
std::vector<std::string> DefaultOperations(JobType t);

// True when both paths name the same file (or would, once written).
bool SameFile(const std::string& a, const std::string& b);

// "A-B" with A <= B <= max, decimal digits only (no sign, no overflow).
bool ParseBlockRange(const std::string& text, uint32_t max, uint32_t* first, uint32_t* last);

// Parses a job file; throws JobFileError.
JobSpec LoadJobFile(const std::string& path);
// Parses job text as if it came from the named file (tests).
JobSpec ParseJob(const std::string& text, const std::string& path);

}  // namespace nandprog

#endif
