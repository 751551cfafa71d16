/*
 * Answers processor questions from two sources: the CPUID instruction on x86 builds, and a fresh
 * scan of /proc/cpuinfo for each text field, with nothing kept between calls.
 */
#include "kwxProcessorInfo.h"

#include <fstream>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

// The value of the first "name : value" line of /proc/cpuinfo whose name is field.
std::string cpuinfoField(const std::string& field)
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // For a blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole name
        // is erased.
        name.erase(name.find_last_not_of(" \t") + 1);
        // The whole name has to match: a search for "model" must pass over the "model name" line.
        if (name != field)
            continue;
        const auto start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

} // namespace

bool kwxCpuid(std::uint32_t leaf, kwxCpuidRegs& regs)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // A refused leaf leaves regs as the caller passed it, whereas the branch for other processors
    // zeroes it.
    if (__get_cpuid(leaf, &a, &b, &c, &d) == 0)
        return false;
    regs = {a, b, c, d};
    return true;
#else
    (void)leaf;
    regs = {};
    return false;
#endif
}

std::string kwxProcessorNameString()
{
    return cpuinfoField("model name");
}

std::string kwxProcessorIdentifier()
{
    const std::string family = cpuinfoField("cpu family");
    const std::string model = cpuinfoField("model");
    const std::string stepping = cpuinfoField("stepping");
    if (family.empty() && model.empty())
        return {};
    return "family " + family + " model " + model + " stepping " + stepping;
}
