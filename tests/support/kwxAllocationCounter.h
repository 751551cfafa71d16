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
