// share_handle.h: the libcurl share handle through which every reader of the Internet session
// shares host-name lookups and TLS sessions.
#pragma once

#include <curl/curl.h>

#include <mutex>

/// The libcurl share handle of one Internet session. It shares host-name lookups and TLS
/// sessions only, each guarded by its own lock; connections are not shared through it
/// (libcurl's shared connection cache is not thread-safe): they live in the pool of the fetch
/// stage's one multi handle, which only the stage's thread drives.
/// Kept alive by every request attached to it and cleaned up when the last one lets go.
class CShareHandle
{
public:
    CShareHandle();
    ~CShareHandle();
    CShareHandle(const CShareHandle&) = delete;
    CShareHandle& operator=(const CShareHandle&) = delete;

    /// Null when libcurl could not make the handle.
    CURLSH* handle() const { return m_share; }

private:
    static void lock(CURL* easy, curl_lock_data data, curl_lock_access access, void* self);
    static void unlock(CURL* easy, curl_lock_data data, void* self);

    CURLSH* m_share = nullptr;
    std::mutex m_locks[CURL_LOCK_DATA_LAST];
};
