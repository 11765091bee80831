/*
 * Keeps one process-wide pointer to the program's main window and supplies a main window without a
 * display. main_window_services gives the installed object, or a windowless fallback when the
 * pointer is null, so callers need no null check. CHeadlessMainWindow subscribes its window to the
 * events of kSubscriptions, and on_message counts, logs and answers what arrives. Log, counts,
 * entries and exit code share m_lock; m_hook is used without it, on the window's thread.
 */
#include "engine/host/main_window_services.h"

#include <atomic>
#include <utility>

namespace
{
// Used while no main window is installed: posts go nowhere and the exit code is kept here.
class CNoMainWindow final : public CMainWindowServices
{
public:
    HWND main_window() const override { return 0; }
    int exit_code() const override { return m_exit_code.load(); }
    void set_exit_code(int code) override { m_exit_code.store(code); }

private:
    // Atomic because this object has no lock and several threads may reach it. A code stored here
    // is not carried over to a window installed later, which keeps its own.
    std::atomic<int> m_exit_code{0};
};

CNoMainWindow g_no_main_window;
std::atomic<CMainWindowServices*> g_services{nullptr};

// The bus events the main window subscribes, with the message number of each.
struct CSubscription
{
    int event;
    UINT message;
};
constexpr CSubscription kSubscriptions[] = {
    {kEventNewLevel, kMsgNewLevel},
    {kEventFirstNodeDone, kMsgSiteKnown},
    {kEventReadDone, kMsgReadDone},
    {kEventExternalCheckDone, kMsgExternalCheckDone},
    {kEventCurrentURL, kMsgCurrentURL},
    {kEventViewRefresh, kMsgViewRefresh},
    {kEventRestartAgent, kMsgRestartAgent},
    {kEventConnectionLost, kMsgConnectionLost},
    {kEventExitRequest, kMsgExitRequest},
    {kEventStatistics, kMsgStatistics},
    {kEventRecountStatistics, kMsgRecountStatistics},
    {kEventAgentEnded, kMsgAgentEnded},
    {kEventReadFailed, kMsgReadFailed},
    {kEventSiteRerooted, kMsgSiteRerooted},
    {kEventManagedSiteSettings, kMsgManagedSiteSettings},
    {kEventUnreadableEntries, kMsgReadErrors},
    {kEventLoginFailed, kMsgLoginFailed},
    // The reading progress dialog's two, which a headless read has no dialog for.
    {kEventFolderWalkProgress, kMsgDlgFolderWalk},
    {kEventRobotsFetch, kMsgDlgRobotsFetch},
};
} // namespace

void set_main_window_services(CMainWindowServices* services)
{
    // Release pairs with the acquire in main_window_services: a thread that sees the new pointer
    // also sees what was written to the object before it was installed.
    g_services.store(services, std::memory_order_release);
}

CMainWindowServices& main_window_services()
{
    CMainWindowServices* services = g_services.load(std::memory_order_acquire);
    return services != nullptr ? *services : g_no_main_window;
}

CHeadlessMainWindow::CHeadlessMainWindow(bool install)
{
    m_window = create_window([this](UINT message, WPARAM wparam, LPARAM lparam)
                             { return on_message(message, wparam, lparam); });
    CError status;
    for (const CSubscription& s : kSubscriptions)
        CSubscriber::instance().subscribe(s.event, m_window, s.message, status);
    if (install)
    {
        set_main_window_services(this);
        m_installed = true;
    }
}

CHeadlessMainWindow::~CHeadlessMainWindow()
{
    // Cancelled before the window goes, so that the bus is not left with subscriptions for a
    // destroyed window.
    CSubscriber::instance().cancel_all(m_window);
    destroy_window(m_window);
    if (m_installed)
    {
        CMainWindowServices* self = this;
        // Clears the pointer only while it still names this object: if A is installed and then B,
        // destroying A leaves B in place.
        g_services.compare_exchange_strong(self, nullptr);
    }
}

int CHeadlessMainWindow::exit_code() const
{
    const std::lock_guard lock(m_lock);
    return m_exit_code;
}

void CHeadlessMainWindow::set_exit_code(int code)
{
    const std::lock_guard lock(m_lock);
    m_exit_code = code;
}

std::vector<CHeadlessMainWindow::CReceived> CHeadlessMainWindow::received() const
{
    const std::lock_guard lock(m_lock);
    return m_received;
}

std::size_t CHeadlessMainWindow::count_of(UINT message) const
{
    const std::lock_guard lock(m_lock);
    const auto it = m_counts.find(message);
    return it == m_counts.end() ? 0 : it->second;
}

CUnreadableEntries CHeadlessMainWindow::unreadable_entries() const
{
    const std::lock_guard lock(m_lock);
    return m_entries;
}

void CHeadlessMainWindow::set_on_message(std::function<void(UINT, WPARAM, LPARAM)> hook)
{
    m_hook = std::move(hook);
}

LRESULT CHeadlessMainWindow::on_message(UINT message, WPARAM wparam, LPARAM lparam)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_keep_log)
            m_received.push_back({message, wparam, lparam});
        // Counted even when the log is off, so count_of can exceed what received() holds.
        ++m_counts[message];
    }
    switch (message)
    {
    case kMsgReadErrors:
        if (auto question = take_event_payload<CEventQuestion<CUnreadableEntries>>(wparam))
        {
            {
                const std::lock_guard lock(m_lock);
                m_entries.insert(m_entries.end(), question->value.begin(), question->value.end());
            }
            // Set after the entries are stored, so whoever waits for the answer finds them in
            // unreadable_entries.
            question->answer->set();
        }
        break;
    case kMsgDlgRobotsFetch:
        take_event_text(wparam); // frees the bus's copy
        break;
    case kMsgOutOfMemory:
    {
        // Shown once: a second low-memory post while the first is handled changes nothing.
        const std::lock_guard lock(m_lock);
        if (!m_out_of_memory_shown && m_exit_code != -2)
            m_exit_code = -2;
        m_out_of_memory_shown = true;
        break;
    }
    default:
        break;
    }
    // Called with m_lock released, so the hook can call count_of or received without locking
    // twice. The payload behind the wparam of kMsgReadErrors and kMsgDlgRobotsFetch is taken by
    // now; the hook must not take it again.
    if (m_hook)
        m_hook(message, wparam, lparam);
    return 0;
}
