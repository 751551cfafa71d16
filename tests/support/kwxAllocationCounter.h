// Counts heap allocations made through operator new while a kwxAllocationCounter is alive, on any thread.
// Tests use it to show that a processing path allocates nothing once prepared.
#pragma once

#include <cstddef>

class kwxAllocationCounter {
public:
    kwxAllocationCounter();
    ~kwxAllocationCounter();
    kwxAllocationCounter(const kwxAllocationCounter&) = delete;
    kwxAllocationCounter& operator=(const kwxAllocationCounter&) = delete;

    // Allocations since construction.
    std::size_t count() const;

private:
    std::size_t m_uStart;
};

// Counts the allocations of the thread that made it, while it is alive: other threads' work is not counted.
class kwxThreadAllocationCounter {
public:
    kwxThreadAllocationCounter();
    ~kwxThreadAllocationCounter();
    kwxThreadAllocationCounter(const kwxThreadAllocationCounter&) = delete;
    kwxThreadAllocationCounter& operator=(const kwxThreadAllocationCounter&) = delete;

    std::size_t count() const;

private:
    std::size_t m_uStart;
};

// While one is alive, the nothrow forms of operator new answer null on every thread (the throwing forms still
// allocate). Tests use it to show how code that asks for memory without exceptions copes with none.
class kwxAllocationFailure {
public:
    kwxAllocationFailure();
    ~kwxAllocationFailure();
    kwxAllocationFailure(const kwxAllocationFailure&) = delete;
    kwxAllocationFailure& operator=(const kwxAllocationFailure&) = delete;
};
