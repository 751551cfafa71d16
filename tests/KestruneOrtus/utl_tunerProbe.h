// The tuner with a panel attached from outside, for the tuner's tests and benchmark: the module measures only
// while a panel exists, and its panel is not built yet. One thread at a time.
#pragma once

#include "kwxModulePanel.h"
#include "utl_tuner.h"

#include <vector>

// A panel that does nothing: the module only asks whether one exists.
class kwxTunerFakePanel : public kwxModulePanel {
public:
    kwxTunerFakePanel() : kwxModulePanel(nullptr, nullptr, nullptr, wxPoint(0, 0)) {}
    void reflectGUI(bool) override { ++m_iReflections; }
    void doEnableDisableAllControls() override {}
    void destroyFromModule() override {}
    int m_iReflections = 0;
};

template <class T, int N>
class kwxTunerProbe : public utl_tuner<T, N> {
public:
    using utl_tuner<T, N>::utl_tuner;
    ~kwxTunerProbe() override { this->m_pGUI.store(nullptr); }

    void attachPanel() { this->m_pGUI.store(&m_panel); }
    void detachPanel() { this->m_pGUI.store(nullptr); }

    kwxTunerFakePanel m_panel;
};

// What the panel's timer reads, sampled after a block.
struct kwxTunerReading {
    int note;
    float cents;
    float clarity;
    bool operator==(const kwxTunerReading&) const = default;
};

// Runs a mono signal through the module in blocks of blockSize (the last one shorter) and reads the results
// after each block through the panel's stock ids.
template <class T, int N>
std::vector<kwxTunerReading> kwxRunTuner(utl_tuner<T, N>& tuner, const std::vector<double>& signal, int blockSize)
{
    std::vector<kwxTunerReading> readings;
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(blockSize);
    buffers[1].grow(blockSize);
    for (std::size_t start = 0; start < signal.size(); start += std::size_t(blockSize)) {
        const int n = int(std::min<std::size_t>(std::size_t(blockSize), signal.size() - start));
        for (int i = 0; i < n; ++i)
            buffers[0][i] = static_cast<T>(signal[start + i]);
        tuner.OnProcess(buffers, n, 1);
        kwxTunerReading r{};
        tuner.getStockParameterInt(UTL_TUNER_NOTE_INDEX, r.note);
        tuner.getStockParameterFloat(UTL_TUNER_CENTS, r.cents);
        tuner.getStockParameterFloat(UTL_TUNER_CLARITY, r.clarity);
        readings.push_back(r);
    }
    return readings;
}
