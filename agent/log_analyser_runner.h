// log_analyser_runner.h: the outside log analyser, started and watched on a thread of its own,
// and the log sources of a log-file job.
#pragma once

#include "engine/bus/worker_control.h"
#include "platform/window_messages.h"

#include <string>
#include <string_view>
#include <vector>

/// Posted to the owner window by the runner.
constexpr UINT kMsgAnalyserDone = 0x48e;   // wParam: the analyser's exit code, lParam: 1 read
constexpr UINT kMsgAnalyserFailed = 0x48f; // the analyser could not be started

/// The log source that asks for no fetch, only the analyser run (case matters).
constexpr std::string_view kNoLogFetch = "Don't retrieve log file";

/// True when the text begins with "ftp:" in any case.
int is_ftp_source(std::string_view text);

/// The pairs of a log fetch: sources[i] goes to destinations[i].
struct CFetchList
{
    std::vector<std::string> sources;
    std::vector<std::string> destinations; // model paths
};

/// The folder the fetched logs go to and the analyser reads: "logs/" in the user's data folder,
/// ending in "/". Made (mode 0700) when missing; empty when it cannot be had.
std::string log_folder();

/// The fetch list of a log source: one or more sources separated by ";" (blanks around each
/// are dropped), every one an FTP address when the source begins with "ftp:", else every one a
/// file path. Each goes to its file name in folder (a later source of a name already given
/// gets "-2", "-3"... before its extension); a source whose file name is empty, "." or
/// "..", or (for a file source) is not an FTP address, cannot be fetched and goes to rejected.
CFetchList make_fetch_list(std::string_view log_source, const std::string& folder,
                           std::vector<std::string>& rejected);

/// The analyser program: the setting "Settings" "LogAnalyzerProgram", else "NetTracker" in the
/// program's folder. Native path.
std::string log_analyser_program();
/// Its arguments after the program: "reports", "-quiet", "-update", "-dir" and the folder, each
/// one argument.
std::vector<std::string> log_analyser_arguments(const std::string& folder);

/// One analyser run. The owner window gets kMsgAnalyserDone or kMsgAnalyserFailed. Made,
/// started and stopped on the owner's thread; the thread touches nothing of the window.
class CLogAnalyserRunner
{
public:
    CLogAnalyserRunner() = default;
    /// Stops a running analyser first.
    ~CLogAnalyserRunner();
    CLogAnalyserRunner(const CLogAnalyserRunner&) = delete;
    CLogAnalyserRunner& operator=(const CLogAnalyserRunner&) = delete;

    void set_owner_window(HWND window) { m_owner = window; }
    /// The program and its arguments (argument vector, no shell).
    void set_command(std::string program, std::vector<std::string> arguments,
                     std::string working_folder);
    /// From idle or finished: a thread starts the analyser and waits for it. False when the
    /// thread could not be made.
    bool start();
    /// Ends a running analyser (SIGTERM, then SIGKILL after a grace period) and waits for the
    /// thread, delivering the calling thread's messages meanwhile. Nothing when none runs.
    void stop();
    int get_state() const { return m_control.get_state(); }

private:
    void run(CWorkerControl& control);

    HWND m_owner = 0;
    std::string m_program;
    std::vector<std::string> m_arguments;
    std::string m_working_folder;
    // Last: its thread is joined before the data above go.
    CWorkerControl m_control{[this](CWorkerControl& control) { run(control); }};
};
