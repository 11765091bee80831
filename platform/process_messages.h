// process_messages.h: posting window messages to windows of other processes of the same user.
//
// Each receiving process binds Unix datagram sockets in a per-user folder of mode 0700 and runs
// one thread that reads them, checks that the sender is the same user, and re-posts each
// message to the local window with post_message. Posting never blocks: a full socket is retried
// briefly, then the message is dropped, as a local post to a gone window is.
//
// Two ways to name a window of another process:
// - by class name: expose_window binds the well-known socket "c-<class name>" for one window,
//   and find_process_window finds it;
// - by handle: a window handle carries its process id in its upper 32 bits, so the handle in
//   hexadecimal (process_window_address) is an address a program can pass on a command line;
//   it reaches the process's socket "p-<pid>".
#pragma once

#include "platform/window_messages.h"

#include <optional>
#include <string>
#include <string_view>

/// Where a message for a window of another (or this) process goes.
struct CWindowAddress
{
    /// The receiving socket; empty for a window of this process, which is posted to directly.
    std::string socket_path;
    /// The target window; 0 means the window exposed on the socket.
    HWND window = 0;
};

/// The per-user socket folder: $XDG_RUNTIME_DIR/vorda when XDG_RUNTIME_DIR names a folder of
/// ours, else /tmp/vorda-<uid>. Created with mode 0700 when missing. Empty when the folder is
/// not a real folder (a symbolic link is refused), is owned by another user, or is open to
/// group or others: the sockets are then not trusted and nothing is bound or sent.
std::string message_socket_folder();

/// Makes the window reachable from other processes under the class name, until
/// unexpose_window, the window's destruction, or the end of the process. False when another
/// live process already exposes that class name, or the socket cannot be bound.
bool expose_window(HWND window, std::string_view class_name);

/// Stops exposing the class name (its socket is closed and removed). Nothing when not exposed.
void unexpose_window(std::string_view class_name);

/// The window another (or this) process exposes under the class name, or nothing when no live
/// process does (a socket file left by a dead process counts as none).
std::optional<CWindowAddress> find_process_window(std::string_view class_name);

/// The address text of a window of this process for another program: the handle in lower-case
/// hexadecimal without a prefix (its upper 32 bits are the process id). Starts this process's
/// receiver, so the address works as soon as it is handed out; empty when the receiver cannot
/// start or the window does not exist.
std::string process_window_address(HWND window);

/// The address named by such a text: hexadecimal digits (an optional "0x" before them), at most
/// 16, with a non-zero process part. Nothing for any other text. A handle of this process gives
/// an address without a socket.
std::optional<CWindowAddress> parse_window_address(std::string_view text);

/// Posts the message to the addressed window and returns at once. False when the target
/// process is gone, the socket is full after a few brief retries, or the local window does not
/// exist; the message is then dropped. wparam and lparam travel as numbers: pointers mean
/// nothing in another process.
bool post_process_message(const CWindowAddress& target, UINT msg, WPARAM wparam, LPARAM lparam);

/// Stops the receiver thread and removes this process's sockets. Runs by itself at exit; safe
/// to call more than once.
void stop_process_messages();
