// The job-file parser: any text as a job file, with every check it makes.
//
// The job file sits in a scratch folder that also holds "image.bin" (one
// block) and "part.bin" (a few pages), so that texts naming them reach the
// image checks. A text is either refused with a JobFileError that names the
// file, or gives a job whose values lie inside their ranges.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzInput.h"
#include "JobFile.h"

namespace {

const std::string& JobPath()
{
    static const std::string path = [] {
        fuzz::WriteScratch("image.bin", std::vector<uint8_t>(64 * 2112, 0x5A));
        fuzz::WriteScratch("part.bin", std::vector<uint8_t>(3 * 2112, 0xA5));
        return fuzz::ScratchFolder() + "/job.toml";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    nandprog::JobSpec job;
    try {
        job = nandprog::ParseJob(text, JobPath());
    } catch (const nandprog::JobFileError& e) {
        FUZZ_CHECK(e.file == JobPath(), "a refusal names the job file");
        return 0;
    }
    for (unsigned s : job.sockets)
        FUZZ_CHECK(s >= 1 && s <= 4, "sockets are 1..4");
    FUZZ_CHECK(job.window_blocks > 0, "an image window holds a block");
    for (size_t i = 1; i < job.image_parts.size(); i++)
        FUZZ_CHECK(job.image_parts[i - 1].block < job.image_parts[i].block, "image parts ascend");
    for (const std::string& op : job.operations)
        FUZZ_CHECK(op == "id" || op == "erase" || op == "blank" || op == "program" || op == "verify" || op == "read",
                   "operations are known");
    return 0;
}
