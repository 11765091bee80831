// adaptive_mutex.h: a re-entrant mutex that spins a little before it sleeps.
#pragma once

#include <pthread.h>

#include <atomic>
#include <thread>

/// A re-entrant mutex for locks that are taken very often and held for a short time each (the
/// link graph's main lock, taken a few times for every page by every agent). A waiter spins
/// briefly before it sleeps in the kernel, so a short hold by another core costs no system call
/// on either side; std::recursive_mutex always sleeps. Meets the Lockable requirements, so
/// std::lock_guard and std::unique_lock work with it.
class CAdaptiveRecursiveMutex
{
public:
    CAdaptiveRecursiveMutex()
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
        pthread_mutex_init(&m_mutex, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~CAdaptiveRecursiveMutex() { pthread_mutex_destroy(&m_mutex); }
    CAdaptiveRecursiveMutex(const CAdaptiveRecursiveMutex&) = delete;
    CAdaptiveRecursiveMutex& operator=(const CAdaptiveRecursiveMutex&) = delete;

    void lock()
    {
        const std::thread::id self = std::this_thread::get_id();
        // Only this thread ever stores its own id, so seeing it means this thread holds the lock.
        if (m_owner.load(std::memory_order_relaxed) == self)
        {
            ++m_depth;
            return;
        }
        pthread_mutex_lock(&m_mutex);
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
        if (pthread_mutex_trylock(&m_mutex) != 0)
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
        pthread_mutex_unlock(&m_mutex);
    }

private:
    pthread_mutex_t m_mutex;
    std::atomic<std::thread::id> m_owner{};
    unsigned m_depth = 0; // only the holder reads or writes it
};
