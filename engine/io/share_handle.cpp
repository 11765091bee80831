#include "engine/io/share_handle.h"

#include <cstddef>

CShareHandle::CShareHandle()
{
    m_share = curl_share_init();
    if (m_share == nullptr)
        return;
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, &CShareHandle::lock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, &CShareHandle::unlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, this);
    // Connections stay in the fetch stage's multi handle, driven by one thread: libcurl's shared
    // connection cache is not thread-safe (a known libcurl limitation; under several agents it
    // corrupted the heap). DNS and TLS sessions are shared safely.
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CShareHandle::~CShareHandle()
{
    if (m_share != nullptr)
        curl_share_cleanup(m_share);
}

void CShareHandle::lock(CURL* /*easy*/, curl_lock_data data, curl_lock_access /*access*/,
                        void* self)
{
    const auto index = static_cast<std::size_t>(data);
    if (index < CURL_LOCK_DATA_LAST)
        static_cast<CShareHandle*>(self)->m_locks[index].lock();
}

void CShareHandle::unlock(CURL* /*easy*/, curl_lock_data data, void* self)
{
    const auto index = static_cast<std::size_t>(data);
    if (index < CURL_LOCK_DATA_LAST)
        static_cast<CShareHandle*>(self)->m_locks[index].unlock();
}
