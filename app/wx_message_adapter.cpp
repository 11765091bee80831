// wx_message_adapter.cpp: the queue's wake-up turned into a wx call on the UI thread.
#include "app/wx_message_adapter.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <atomic>
#include <memory>
#include <utility>

namespace
{

void drain_queue()
{
    if (!pump_messages())
    {
        if (wxAppConsole* app = wxAppConsole::GetInstance())
            app->ExitMainLoop();
    }
}

} // namespace

void CWxMessageAdapter::install_on_this_thread()
{
    thread_local bool installed = false;
    if (installed)
        return;
    installed = true;
    // One drain is scheduled at a time: the flag is cleared before the queue is pumped, so a
    // post that comes during the pump schedules the next one and none is missed.
    auto scheduled = std::make_shared<std::atomic<bool>>(false);
    auto schedule = [scheduled]
    {
        if (scheduled->exchange(true))
            return;
        wxAppConsole* app = wxAppConsole::GetInstance();
        if (!app)
        {
            scheduled->store(false);
            return;
        }
        // CallAfter queues an event (thread-safe) and wakes the event loop.
        app->CallAfter(
            [scheduled]
            {
                scheduled->store(false);
                drain_queue();
            });
    };
    set_queue_wakeup(schedule);
    set_wait_idle(
        []
        {
            if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
                loop->Yield(true);
        });
    schedule(); // for anything posted before the wake-up was set
}

CWxMessageAdapter::CWxMessageAdapter(Handler handler, std::string_view class_name)
{
    install_on_this_thread();
    m_hwnd = create_window(std::move(handler), class_name);
}

CWxMessageAdapter::~CWxMessageAdapter()
{
    destroy_window(m_hwnd);
}
