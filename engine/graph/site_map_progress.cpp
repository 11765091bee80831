/*
 * Sends busy and percent messages straight to the main window, then pumps waiting messages; with
 * no main window, nothing is sent or pumped.
 */
#include "engine/graph/site_map_progress.h"

#include "engine/bus/events.h"
#include "engine/bus/worker_control.h"
#include "engine/host/main_window_services.h"
#include "platform/window_messages.h"

void send_site_map_busy(bool on)
{
    const HWND window = main_window_services().main_window();
    if (window == 0)
        return;
    send_message(window, kMsgBusyAnimation, on ? 1 : 0, 0);
    pump_waiting_messages();
}

void CSiteMapPercent::report(std::size_t k)
{
    if (m_total == 0)
        return;
    // With 200 records, k = 0 and 1 both give 1 and k = 199 gives 100.
    const std::size_t percent = 100 * k / m_total + 1;
    if (percent == m_last)
        return;
    // Stored before the window test, so a percent reached without a window is not sent later.
    m_last = percent;
    const HWND window = main_window_services().main_window();
    if (window == 0)
        return;
    send_message(window, kMsgPercentProgress, static_cast<WPARAM>(m_pass),
                 static_cast<LPARAM>(percent));
    pump_waiting_messages();
}
