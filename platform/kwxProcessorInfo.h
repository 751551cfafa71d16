// Processor identification: the CPUID instruction and the name/identifier strings that Windows keeps
// in the registry (read here from /proc/cpuinfo). Any thread.
#pragma once

#include <cstdint>
#include <string>

struct kwxCpuidRegs {
    std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Runs CPUID for leaf; false when the processor has no such leaf (or no CPUID at all).
bool kwxCpuid(std::uint32_t leaf, kwxCpuidRegs& regs);

// The processor's brand text ("model name"), or empty.
std::string kwxProcessorNameString();

// "family F model M stepping S" of the first processor, or empty.
std::string kwxProcessorIdentifier();
