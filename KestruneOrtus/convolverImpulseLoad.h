// One impulse made ready for the cabinet module away from the engine lock: the name resolved, the file read,
// trimmed, resampled and partitioned into a new impulse object. Made by the module under the engine lock; run by
// the engine's loader thread (or by the module itself where there is no loader); taken in under the lock again.
#pragma once

#include "kwxModuleLoad.h"
#include "kwxcConvolver.h"

#include <cstdint>
#include <memory>
#include <string>

template <class T, int N>
class kwxcImpulseLoad : public kwxModuleLoad {
public:
    // The module's settings copied under the lock: the load reads nothing else.
    struct Settings {
        std::string name;        // the stored name, UTF-8
        bool bRelative = false;  // the name is relative to impulsesFolder
        std::string impulsesFolder;
        float targetRate = 0.0f; // the processing rate, halved for the half-rate path
        float thresholdDB = 0.0f;
        bool bHalfRate = false;
    };

    // generation: the module's count of asked loads when this one was made; a newer one makes it stale.
    kwxcImpulseLoad(Settings settings, std::uint32_t generation);

    const Settings& settings() const { return m_settings; }
    std::uint32_t generation() const { return m_iGeneration; }
    // After perform(): the new impulse (null without memory); the module swaps its own into it, so the old impulse
    // is freed where the load is let go, outside the lock.
    std::unique_ptr<kwxcConvolver<T, N>>& impulse() { return m_pImpulse; }
    // After perform(): the name with a legacy repair applied; empty when the name was kept.
    const std::string& repairedName() const { return m_repairedName; }

protected:
    void run() override;

private:
    Settings m_settings;
    std::uint32_t m_iGeneration;
    std::unique_ptr<kwxcConvolver<T, N>> m_pImpulse;
    std::string m_repairedName;
};
