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

using HWND = std::uint64_t;    // 0 is no window
using UINT = std::uint32_t;    // message number
using WPARAM = std::uintptr_t; // pointer-sized, as the values may be pointers
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_USER = 0x0400;

/// What a window does with a message delivered to it, on its own thread.
using WindowProcedure = std::function<LRESULT(UINT msg, WPARAM wparam, LPARAM lparam)>;

/// Creates a window owned by the calling thread. The handle carries the process id in its upper
/// 32 bits and a counter that is never reused in its lower 32 bits, so a handle written in
/// hexadecimal also names the process another program must reach. class_name, when given, can be
/// found again by find_window (another process finds it through process_messages.h). Never
/// returns 0.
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
/// to any window; the caller decides whether to post it again), else true. Posts made while it
/// runs wait for the next call, so a procedure that posts to itself cannot hold it forever.
bool pump_messages();

/// The exit code of the WM_QUIT that pump_messages last took on the calling thread (0 before).
int last_quit_code();

/// Delivers the calling thread's messages until done() is true or the time-out has passed,
/// sleeping on the queue in between (no busy wait). done is tested before each wait, and at
/// least every millisecond, as what it tests may change without a message arriving. Re-entrant:
/// a procedure may itself wait while pumping. Returns true when done() became true. A WM_QUIT
/// taken while waiting is posted again before returning, so the outer loop still sees it.
bool wait_while_pumping(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

/// Waits until a message arrives in the calling thread's queue or the time-out passes.
/// Returns true when a message is waiting.
bool wait_for_message(std::chrono::milliseconds timeout);

/// The number registered for the name: the same name (compared exactly) gives the same number
/// in every thread and every process of the user; numbers lie in 0xC000..0xFFFF.
/// The number is a stable hash of the name (32-bit FNV-1a, modulo 0x4000, above 0xC000), so
/// processes agree without talking to each other. Two names of one process that hash alike get
/// distinct numbers, the later one the next free number (so only names that do not collide agree
/// across processes regardless of order). An empty name gives 0.
UINT register_window_message(std::string_view name);

/// A window of this process created with the class name, or 0.
HWND find_window(std::string_view class_name);

/// Called by the queue whenever a message is posted or sent to a window of the given thread's
/// queue; a GUI toolkit adapter uses it to wake its own event loop. Set on the UI thread before
/// any window is created; the callback runs on the posting thread and must not block.
/// An empty function removes it.
void set_queue_wakeup(std::function<void()> wakeup);

/// Called on the calling thread on every pass of its wait_while_pumping loops, after its own
/// queue was pumped, so a GUI toolkit can handle its own events (painting, a Cancel button)
/// while the thread waits. An empty function removes it.
void set_wait_idle(std::function<void()> idle);
