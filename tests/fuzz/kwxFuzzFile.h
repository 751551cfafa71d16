// The readers under test take file names: each input is written to one scratch file per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the input to the scratch file and returns its path; empty when it cannot be written.
const std::string& kwxFuzzWriteInput(const std::uint8_t* data, std::size_t size, const char* extension);
