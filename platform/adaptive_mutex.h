// adaptive_mutex.h: mutexes that spin a little before they sleep.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

/// A mutex for locks that are taken very often and held for a short time each (the event bus,
/// the window table and message queues, which every agent takes for every page). A waiter spins
/// briefly before it sleeps in the kernel, so a short hold by another core costs no system call
/// on either side; std::mutex always sleeps. Meets the Lockable requirements, so std::lock_guard,
/// std::unique_lock and std::condition_variable_any work with it.
class CAdaptiveMutex
{
public:
    CAdaptiveMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~CAdaptiveMutex() { pthread_mutex_destroy(&m_mutex); }
    CAdaptiveMutex(const CAdaptiveMutex&) = delete;
    CAdaptiveMutex& operator=(const CAdaptiveMutex&) = delete;

    void lock() { pthread_mutex_lock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

/// The re-entrant form, for the link graph's main lock: taken a few times for every page by
/// every agent, and re-entered by the graph's own operations.
class CAdaptiveRecursiveMutex
{
public:
    void lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        // Only this thread ever stores its own id, so seeing it means this thread holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return;
        }
        lock_contended();
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
    }
    bool try_lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return true;
        }
        if (!m_mutex.try_lock())
            return false;
        m_owner.store(self, std::memory_order_relaxed);
        m_depth = 1;
        return true;
    }
    void unlock()
    {
        if (--m_depth != 0)
            return;
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }

private:
    // A hold lasts a few microseconds (a page's links), a sleeping waiter's wake-up far longer:
    // a waiter first watches the owner word, reading only, for about as long as a hold.
    static constexpr int kSpins = 1000;

    void lock_contended()
    {
        for (int spin = 0; spin < kSpins; ++spin)
        {
            if (m_owner.load(std::memory_order_relaxed) == std::thread::id() && m_mutex.try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        m_mutex.lock();
    }

    CAdaptiveMutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    unsigned m_depth = 0; // only the holder reads or writes it
};
