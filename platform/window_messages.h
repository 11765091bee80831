// window_messages.h: window handles and the message queue that stands where the window
// system's posted and sent messages were.
//
// A window handle is a number. A window belongs to the thread that created it (its UI thread);
// messages posted or sent to it are delivered on that thread, by that thread's message pump
// (pump_messages, wait_while_pumping) or, in a wx program, by the adapter that drains the queue
// into a wx window. Posting never blocks and is dropped once the window is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

using HWND = std::uint64_t;      // 0 is no window
using UINT = std::uint32_t;      // message number
using WPARAM = std::uintptr_t;   // pointer-sized, as the values may be pointers
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;

/// What a window does with a message delivered to it, on its own thread.
using WindowProcedure = std::function<LRESULT(UINT msg, WPARAM wparam, LPARAM lparam)>;

/// Creates a window owned by the calling thread. class_name, when given, can be found again by
/// find_window (another process finds it through process_messages.h). Never returns 0.
HWND create_window(WindowProcedure procedure, std::string_view class_name = {});

/// Destroys the window: later posts are dropped, pending ones are discarded, a send waiting on
/// it returns 0. Safe from any thread; a window destroyed from inside its own procedure is
/// destroyed once the procedure returns.
void destroy_window(HWND window);

/// True while the window exists.
bool is_window(HWND window);

/// Queues the message for the window's thread and returns at once; false when the window does
/// not exist (the message is dropped). Safe from any thread, never blocks.
bool post_message(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

/// Delivers the message and waits for the procedure's result. From the window's own thread the
/// procedure is called directly. From another thread the message is queued ahead of posts and
/// the caller waits; the caller's own thread keeps serving sends made to its windows while it
/// waits, so two UI threads sending to each other do not deadlock. 0 when the window is gone.
LRESULT send_message(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

/// Posts WM_QUIT with the exit code to the calling thread's queue.
void post_quit_message(int exit_code);

/// Delivers every message now waiting in the calling thread's queue (sends first, then posts in
/// the order posted). Returns false when WM_QUIT was taken from the queue (it is not delivered
/// to any window; the caller decides whether to post it again), else true.
bool pump_messages();

/// Delivers the calling thread's messages until done() is true or the time-out has passed,
/// sleeping on the queue in between (no busy wait). done is tested before each wait. Re-entrant:
/// a procedure may itself wait while pumping. Returns true when done() became true. A WM_QUIT
/// taken while waiting is posted again before returning, so the outer loop still sees it.
bool wait_while_pumping(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

/// Waits until a message arrives in the calling thread's queue or the time-out passes.
/// Returns true when a message is waiting.
bool wait_for_message(std::chrono::milliseconds timeout);

/// The number registered for the name: the same name (compared exactly) gives the same number
/// in every thread and every process of the user; numbers lie in 0xC000..0xFFFF.
UINT register_window_message(std::string_view name);

/// A window of this process created with the class name, or 0.
HWND find_window(std::string_view class_name);

/// Called by the queue whenever a message is posted or sent to a window of the given thread's
/// queue; a GUI toolkit adapter uses it to wake its own event loop. Set on the UI thread before
/// any window is created; the callback runs on the posting thread and must not block.
void set_queue_wakeup(std::function<void()> wakeup);
