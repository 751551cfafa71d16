// The catalogue's modules for the module record target and its seed writer: an edition engine of each precision,
// made once per process, and the input layout both share. Single-threaded: the fuzzer's thread only.
#pragma once

#include "KortusNative_nimbse.h"

#include <cstddef>
#include <cstdint>

// An input is one selector byte and then a module preset record as setPreset takes it (head and payload):
// bits 0-4 of the selector pick the catalogue module (modulo the catalogue's size), bit 6 a record with the
// 44-byte head of type 11 instead of the 8-byte head of type 10, bit 7 the double-precision engine.
constexpr std::uint8_t kwxFuzzModuleMask = 0x1f;
constexpr std::uint8_t kwxFuzzLongHead = 0x40;
constexpr std::uint8_t kwxFuzzDouble = 0x80;
constexpr float kwxFuzzSampleRate = 44100.0f;

// Prepared at 44100 Hz, two channels, no data folder (the cabinet and the reverb find no impulse and pass their
// input on); a message box is answered at once.
KortusNative_nimbse<float, 0>& kwxFuzzFloatEngine();
KortusNative_nimbse<double, 1>& kwxFuzzDoubleEngine();

// A new module of catalogue entry index for the precision the selector picks; the caller deletes it.
Vo_miscCoreAccess* kwxFuzzCreateModule(int index, bool bDouble);
int kwxFuzzModuleCount();
