// transfer_monitor.h: what an FTP transfer on a worker thread and the progress window on the
// user-interface thread share: the file under way, the bytes moved, and the user's Cancel.
#pragma once

#include "maintenance/remote_site.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CTransferMonitor
{
public:
    struct CState
    {
        std::string path;        // the site path of the file under way (empty: connecting)
        std::uint64_t done = 0;  // bytes moved so far in the run
        std::uint64_t total = 0; // bytes expected; 0 when not known
        bool started = false;    // the login worked and a file was begun
    };

    /// The progress callback of the transfer: records what it is told and answers false once
    /// Cancel was pressed. Runs on the worker thread.
    TransferProgress callback()
    {
        return [this](const std::string& path, std::uint64_t done, std::uint64_t total)
        {
            const std::lock_guard guard(m_lock);
            m_state.path = path;
            m_state.done = done;
            m_state.total = total;
            m_state.started = true;
            return !m_cancel.load();
        };
    }
    CState state() const
    {
        const std::lock_guard guard(m_lock);
        return m_state;
    }
    /// The user pressed Cancel: the transfer stops before its next piece.
    void cancel() { m_cancel.store(true); }
    bool cancelled() const { return m_cancel.load(); }

private:
    mutable std::mutex m_lock;
    CState m_state;
    std::atomic<bool> m_cancel{false};
};
