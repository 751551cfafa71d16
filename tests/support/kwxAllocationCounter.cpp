// Counts heap allocations made through operator new while a kwxAllocationCounter is alive, on any thread.
// The test executables replace the global operator new with this counting one (malloc underneath).
#include "kwxAllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counting is on while this is above zero, so counters may overlap and the first to go does not
// stop the others.
std::atomic<int> g_iCounters{0};
// Never reset: each counter keeps the total at its construction and subtracts it. A total of 40
// then and 43 now gives 3.
std::atomic<std::size_t> g_uAllocations{0};
std::atomic<int> g_iFailures{0};
// The per-thread pair needs no atomics, since a thread sees only its own copy.
thread_local int t_iCounters = 0;
thread_local std::size_t t_uAllocations = 0;

void* allocate(std::size_t size)
{
    if (g_iCounters.load(std::memory_order_relaxed) > 0)
        g_uAllocations.fetch_add(1, std::memory_order_relaxed);
    if (t_iCounters > 0)
        ++t_uAllocations;
    // malloc may answer null for zero bytes, which the throwing forms would report as bad_alloc,
    // so one byte is asked for instead.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

kwxAllocationCounter::kwxAllocationCounter() : m_uStart(g_uAllocations.load())
{
    g_iCounters.fetch_add(1);
}

kwxAllocationCounter::~kwxAllocationCounter()
{
    g_iCounters.fetch_sub(1);
}

std::size_t kwxAllocationCounter::count() const
{
    return g_uAllocations.load() - m_uStart;
}

kwxThreadAllocationCounter::kwxThreadAllocationCounter() : m_uStart(t_uAllocations)
{
    ++t_iCounters;
}

kwxThreadAllocationCounter::~kwxThreadAllocationCounter()
{
    --t_iCounters;
}

std::size_t kwxThreadAllocationCounter::count() const
{
    // Reads the calling thread's total, so the answer has meaning only on the thread that
    // constructed the counter.
    return t_uAllocations - m_uStart;
}

kwxAllocationFailure::kwxAllocationFailure()
{
    g_iFailures.fetch_add(1);
}

kwxAllocationFailure::~kwxAllocationFailure()
{
    g_iFailures.fetch_sub(1);
}

void* operator new(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // A refused request returns before allocate, so it is not counted.
    return g_iFailures.load(std::memory_order_relaxed) > 0 ? nullptr : allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return g_iFailures.load(std::memory_order_relaxed) > 0 ? nullptr : allocate(size);
}

void operator delete(void* p) noexcept
{
    // Each form of delete frees with free, because allocate takes its memory from malloc.
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
