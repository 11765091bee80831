// main_window_services.h: what the reading engine asks of the program's main window, and a
// main window without a display for the agent program and the tests.
#pragma once

#include "engine/bus/events.h"
#include "engine/bus/subscriber.h"
#include "platform/window_messages.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

/// The main window as the engine sees it. The GUI's frame implements it; the agent program and
/// the tests use CHeadlessMainWindow. Engine threads only read main_window() and post to it.
class CMainWindowServices
{
public:
    virtual ~CMainWindowServices() = default;
    /// The window that receives the engine's direct posts (kMsgOutOfMemory); 0 when none.
    virtual HWND main_window() const = 0;
    /// The exit code the exit request passes on to the program; 0 at start.
    virtual int exit_code() const = 0;
    virtual void set_exit_code(int code) = 0;
};

/// Installs the program's main window (null: none, and posts go nowhere). The object must
/// outlive every engine thread. Set on the user-interface thread before a read starts.
void set_main_window_services(CMainWindowServices* services);
/// The installed main window, or a stand-in with no window when none is installed.
CMainWindowServices& main_window_services();

/// A main window with no display: a window of the calling thread's queue that subscribes to the
/// bus events the main window subscribes, each as its own message number, and does what the main
/// window must do without a user: it answers the unreadable-entries question at once (keeping the
/// list), takes the robots-fetch texts, and on kMsgOutOfMemory keeps the exit code -2 (once).
/// Every message it receives is logged in order and counted by number, so a wait loop that asks
/// count_of on every pass costs the same however long the read. Created, used and destroyed on
/// one thread.
class CHeadlessMainWindow final : public CMainWindowServices
{
public:
    struct CReceived
    {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
    };

    /// Creates the window and subscribes it; installs itself with set_main_window_services
    /// when install is true (and uninstalls itself when destroyed).
    explicit CHeadlessMainWindow(bool install = true);
    ~CHeadlessMainWindow() override;
    CHeadlessMainWindow(const CHeadlessMainWindow&) = delete;
    CHeadlessMainWindow& operator=(const CHeadlessMainWindow&) = delete;

    HWND main_window() const override { return m_window; }
    int exit_code() const override;
    void set_exit_code(int code) override;

    /// The messages received so far, in order; empty after keep_log(false).
    std::vector<CReceived> received() const;
    /// How many of them had the message number (constant time).
    std::size_t count_of(UINT message) const;
    /// On (the default) every message is logged for received(); off, only the counts are kept,
    /// so a long read (several messages a page) costs no memory here.
    void keep_log(bool on) { m_keep_log = on; }
    /// The unreadable entries of every question answered so far, in order.
    CUnreadableEntries unreadable_entries() const;
    /// Runs on the window's thread after each message is logged (tests cancel a walk from here).
    void set_on_message(std::function<void(UINT, WPARAM, LPARAM)> hook);

private:
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);

    HWND m_window = 0;
    bool m_installed = false;
    int m_exit_code = 0;
    bool m_out_of_memory_shown = false;
    std::function<void(UINT, WPARAM, LPARAM)> m_hook;
    mutable std::mutex m_lock; // the log, the entries and the exit code (read from any thread)
    std::vector<CReceived> m_received;
    std::unordered_map<UINT, std::size_t> m_counts; // message number -> entries in the log
    bool m_keep_log = true;
    CUnreadableEntries m_entries;
};
