// The real-time sweep of one catalogue module: an engine at 44.1 kHz in stereo holding the module alone, driven
// as a host or a MIDI input drives it between blocks (the blocks, host automation of every automatable parameter
// the module answers, its mapped controllers, the messages no map row names), each change with the block after
// it counted for allocations and file opens on the calling thread. The catalogue sweep and the editor sweep.
#pragma once

#include "ParamMapEntry.h"
#include "StockParameter.h"
#include "Vo_miscCoreAccess.h"
#include "kwxAllocationCounter.h"
#include "kwxFileOpenCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

constexpr int kRealtimeFrames = 256;

// One engine with a single module, fed a guitar-level tone block by block. The host announces its block length
// before the stream starts, as a plug-in host does.
template <class Engine>
class kwxRealtimeRig {
public:
    explicit kwxRealtimeRig(int iCatalogueIndex, bool bPastFades = true)
        : engine(nullptr), left(kRealtimeFrames), right(kRealtimeFrames), out(2 * kRealtimeFrames)
    {
        engine.postCtor(-1, -1);
        engine.setExternalSampleRate(44100.0f);
        engine.setChannels(2);
        engine.setMaxBlockSize(kRealtimeFrames);
        engine.prepareProcessing();
        engine.insertModuleLast(iCatalogueIndex);
        for (int b = 0; bPastFades && b < 40; ++b) // past the start-up fades
            block();
    }

    void block()
    {
        for (int i = 0; i < kRealtimeFrames; ++i) {
            const double t = static_cast<double>(m_iSample++) / 44100.0;
            left[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 196.0 * t));
            right[i] = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * 247.0 * t));
        }
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {out.data(), out.data() + kRealtimeFrames};
        engine.process(inputs, outputs, kRealtimeFrames);
    }

    // What a change made on this thread, with the block after it, cost; a line for the report when anything.
    template <class Change>
    void measure(const std::string& what, Change change)
    {
        ++measured;
        std::size_t allocations = 0, opens = 0;
        std::vector<std::string> paths;
        {
            kwxThreadFileOpenCounter opened; // (made first: it allocates its record of paths)
            kwxThreadAllocationCounter allocated;
            change();
            block();
            allocations = allocated.count();
            opens = opened.count();
            if (opens != 0)
                paths = opened.paths();
        }
        if (allocations == 0 && opens == 0)
            return;
        std::ostringstream line;
        line << what << ": " << allocations << " allocations, " << opens << " files";
        for (const std::string& path : paths)
            line << " " << path;
        findings.push_back(line.str());
    }

    Engine engine;
    std::vector<float> left, right, out;
    std::vector<std::string> findings;
    int measured = 0; // changes measured

private:
    long m_iSample = 0;
};

// Whether the module answers a stock id in the kind the table gives it.
inline bool kwxAnswersStockId(Vo_miscCoreAccess& module, const StockParameter& p, int id)
{
    float f = 0.0f;
    int i = 0;
    bool b = false;
    switch (p.kind) {
    case KWX_PARAMETER_KIND_CONTINUOUS: return module.getStockParameterFloat(id, f) != 0;
    case KWX_PARAMETER_KIND_STEPPED: return module.getStockParameterInt(id, i) != 0;
    case KWX_PARAMETER_KIND_SWITCH: return module.getStockParameterBool(id, b) != 0;
    default: return false;
    }
}

// The sweep of the rig's module, on the calling thread; costly changes land in rig.findings.
template <class Engine>
void kwxSweepModule(kwxRealtimeRig<Engine>& rig)
{
    Engine& engine = rig.engine;
    Vo_miscCoreAccess& module = *engine.chain()[0];
    const std::string name = module.getModuleName();
    StockParameter* table = engine.stockParameters();
    for (int b = 0; b < 4; ++b)
        rig.measure(name + " block", [] {});
    for (int a = 0; a < engine.getAutomatableParameterCount(); ++a) {
        const StockParameter* p = engine.getAutomatableParameter(a);
        const int id = static_cast<int>(p - table);
        if (!kwxAnswersStockId(module, *p, id))
            continue;
        for (float v : {0.0f, 1.0f, 0.5f, 0.73f, 0.0f})
            rig.measure(name + " automation of " + std::to_string(id) + " to " + std::to_string(v),
                        [&engine, a, v] { engine.setHostAutomationFloat_0_1_Now(a, v); });
    }
    // Each map row of the module and of the chain header on a controller of its own (fewer than 120 rows).
    std::vector<std::pair<int, int>> rows{{-1, KWX_STOCK_PARAMETER_INPUT_LEVEL},
                                          {-1, KWX_STOCK_PARAMETER_OUTPUT_LEVEL}}; // (place, stock id)
    for (const ParamMapEntry& row : engine.getParamMap())
        if (row.iModuleIndex == 0)
            rows.emplace_back(row.iModuleIndex, row.iStockParameterIndex);
    ASSERT_LT(rows.size(), 120u) << name;
    for (std::size_t k = 0; k < rows.size(); ++k)
        engine.setParameterMidiMapping(rows[k].first, rows[k].second, 0xB0, static_cast<int>(k));
    for (std::size_t k = 0; k < rows.size(); ++k)
        for (int value : {0, 127, 64, 93, 0})
            rig.measure(name + " controller for " + std::to_string(rows[k].second) + " of place " +
                            std::to_string(rows[k].first) + " at " + std::to_string(value),
                        [&engine, k, value] {
                            engine.receiveMidiMessage(0xB0, static_cast<unsigned char>(k),
                                                      static_cast<unsigned char>(value));
                        });
    // Messages no row names still reach every module's own MIDI handling.
    const unsigned char unmapped[][3] = {{0x90, 40, 100}, {0x80, 40, 0}, {0x90, 52, 0}, {0xE0, 0, 96},
                                         {0xB0, 121, 0},  {0xD0, 64, 0}, {0xA0, 40, 30}, {0xB1, 7, 100}};
    for (const auto& m : unmapped)
        rig.measure(name + " message " + std::to_string(m[0]) + " " + std::to_string(m[1]),
                    [&engine, &m] { engine.receiveMidiMessage(m[0], m[1], m[2]); });
}

// The findings as one message, a line each.
inline std::string kwxFindingsReport(const std::vector<std::string>& findings)
{
    std::ostringstream report;
    for (const std::string& line : findings)
        report << "\n  " << line;
    return report.str();
}
