// One measurement of a rack module: keeps the live output suspended while it lives, feeds the module only under
// the engine lock, and on every exit releases the lock, clears the module's leftovers and resumes the engine.
// The analysis dialogs make one on their stack, on the GUI thread.
#pragma once

class Vo_miscCoreAccess;

class kwxModuleMeasurement {
public:
    // Checks the core's processing rate (positive and finite, else nothing runs and one row is logged), then
    // raises the engine's skip counter for the measurement's whole life.
    explicit kwxModuleMeasurement(Vo_miscCoreAccess* pCore);
    // Releases the lock when still held; when the module was fed, unprepares and prepares it (still under the
    // skip) so no loud tail of the test tones plays at the fade-in; then lowers the skip counter.
    ~kwxModuleMeasurement();
    kwxModuleMeasurement(const kwxModuleMeasurement&) = delete;
    kwxModuleMeasurement& operator=(const kwxModuleMeasurement&) = delete;

    // True when the measurement may run: a core with a usable rate.
    bool isRunning() const { return m_bRunning; }
    // The module's processing rate in Hz (0 when not running).
    float getRate() const { return m_fRate; }

    // Takes the engine lock (a second call while held does nothing); false when not running.
    bool lock();
    // Leaves the engine lock when this measurement holds it.
    void unlock();
    bool isLocked() const { return m_bLocked; }

    // Runs 1 or 2 channels of iFrames samples through the module's processing hook, in place. Only under the
    // lock; otherwise nothing is processed, a row is logged and the answer is false.
    bool process(float** ppChannels, int iFrames, int iChannels);

    // Holds the engine lock for a block scope of a running measurement.
    class LockScope {
    public:
        explicit LockScope(kwxModuleMeasurement& measurement) : m_measurement(measurement)
        {
            m_bTaken = !measurement.isLocked() && measurement.lock();
        }
        ~LockScope()
        {
            if (m_bTaken)
                m_measurement.unlock();
        }
        LockScope(const LockScope&) = delete;
        LockScope& operator=(const LockScope&) = delete;
        bool isLocked() const { return m_measurement.isLocked(); }

    private:
        kwxModuleMeasurement& m_measurement;
        bool m_bTaken;
    };

private:
    void clearLeftovers();

    Vo_miscCoreAccess* m_pCore;
    float m_fRate = 0.0f;
    bool m_bRunning = false;
    bool m_bLocked = false;
    bool m_bFed = false;
};
