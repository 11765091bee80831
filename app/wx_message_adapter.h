// wx_message_adapter.h: delivers the window messages of a handle to a wx window, on the wx UI
// thread.
//
// The platform queue knows nothing of wx. An adapter creates a window handle on the UI thread
// and hands every message posted or sent to it to its handler, typically a member of the wx
// window that owns the adapter. Posts from worker threads wake the wx event loop through the
// queue's wake-up, and the queue is then drained on the UI thread. While the UI thread waits
// with wait_while_pumping, wx keeps handling its own events (painting, a Cancel button).
#pragma once

#include "platform/window_messages.h"

#include <string_view>

class CWxMessageAdapter
{
public:
    using Handler = WindowProcedure;

    /// Creates the window handle on the calling thread, which must be the wx UI thread, with
    /// the class name when given (find_window, expose_window). The handler runs on the UI
    /// thread only.
    explicit CWxMessageAdapter(Handler handler, std::string_view class_name = {});
    /// Destroys the handle: later posts are dropped, waiting ones discarded.
    ~CWxMessageAdapter();

    CWxMessageAdapter(const CWxMessageAdapter&) = delete;
    CWxMessageAdapter& operator=(const CWxMessageAdapter&) = delete;

    /// The handle that workers and other processes post to.
    HWND get_hwnd() const { return m_hwnd; }

    /// Connects the calling thread's queue to the wx event loop: done by the first adapter of
    /// the thread, callable earlier (e.g. from OnInit) so that windows created without an
    /// adapter are served too. A WM_QUIT taken while draining ends the wx main loop.
    static void install_on_this_thread();

private:
    HWND m_hwnd = 0;
};
