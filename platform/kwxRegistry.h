// File-backed stand-in for the Windows registry reads of the system (HKEY_LOCAL_MACHINE only).
// Any thread; every read opens "registry.ini" beside the running module (or $KWX_REGISTRY_FILE).
#pragma once

#include <string>

// Reads the string value valueName of the key keyPath ("SOFTWARE\\Maker\\Product"); key and value names
// compare without regard to letter case, as the registry's do. Returns false when the key or value is missing.
// The processor key "Hardware\\Description\\System\\CentralProcessor\\0" is answered from /proc/cpuinfo
// unless the file holds it.
bool kwxRegistryReadString(const std::string& keyPath, const std::string& valueName, std::string& value);

// The registry file in use: $KWX_REGISTRY_FILE when set, else registry.ini in the running module's folder.
std::string kwxRegistryFilePath();
