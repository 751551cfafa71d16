// The host's audio thread of a plug-in thread test: processReplacing over a fixed stereo input, block after
// block on a thread of its own, counting the blocks with a sample that is not finite. Made and stopped by the
// test thread; the hook before each block runs on the audio thread.
#pragma once

#include "vst2/kwxVstAbi.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Every sample is a number: what a host's block must hold.
inline bool kwxAllFinite(const std::vector<float>& samples)
{
    for (float x : samples)
        if (!std::isfinite(x))
            return false;
    return true;
}

class kwxVstAudioThread {
public:
    // Runs blocks of left.size() frames until stop() or maxBlocks blocks; beforeBlock(block), when given, sends
    // what a host sends with its blocks. Returns once the first block has run, so that what the test does next
    // overlaps the audio from its start.
    kwxVstAudioThread(AEffect* pEffect, std::vector<float> left, std::vector<float> right, int maxBlocks = 100000,
                      std::function<void(int)> beforeBlock = {})
        : m_pEffect(pEffect), m_left(std::move(left)), m_right(std::move(right)), m_iMaxBlocks(maxBlocks),
          m_beforeBlock(std::move(beforeBlock)), m_thread([this] { run(); })
    {
        while (m_iBlocks.load() == 0 && !m_bDone.load())
            std::this_thread::yield();
    }
    ~kwxVstAudioThread() { stop(); }
    kwxVstAudioThread(const kwxVstAudioThread&) = delete;
    kwxVstAudioThread& operator=(const kwxVstAudioThread&) = delete;

    // Ends the run after the block in hand and waits for the thread.
    void stop()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The run has spent its blocks (or was stopped).
    bool done() const { return m_bDone.load(); }
    int blocks() const { return m_iBlocks.load(); }
    int badBlocks() const { return m_iBadBlocks.load(); }

private:
    void run()
    {
        const int frames = static_cast<int>(m_left.size());
        std::vector<float> outLeft(m_left.size()), outRight(m_right.size());
        float* inputs[2] = {m_left.data(), m_right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        for (int block = 0; block < m_iMaxBlocks && !m_bStop.load(); ++block) {
            if (m_beforeBlock)
                m_beforeBlock(block);
            m_pEffect->processReplacing(m_pEffect, inputs, outputs, frames);
            if (!kwxAllFinite(outLeft) || !kwxAllFinite(outRight))
                ++m_iBadBlocks;
            ++m_iBlocks;
        }
        m_bDone = true;
    }

    AEffect* m_pEffect;
    std::vector<float> m_left, m_right;
    int m_iMaxBlocks;
    std::function<void(int)> m_beforeBlock;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bDone{false};
    std::atomic<int> m_iBlocks{0};
    std::atomic<int> m_iBadBlocks{0};
    std::thread m_thread; // last: it starts once everything it reads is made
};
