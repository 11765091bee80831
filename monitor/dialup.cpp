// dialup.cpp: nmcli as the dial-up connection.
#include "monitor/dialup.h"

#include "monitor/event_log.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_values.h"

#include "platform/folders.h"
#include "platform/process.h"

#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>

#include <unistd.h>

namespace
{
std::mutex g_lock; // guards the two texts below
std::string g_program = "nmcli";
std::string g_state;

// Hands out a copy, so the lock is not held while nmcli is looked up or run.
std::string program()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_program;
}

void set_state(std::string text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_state = std::move(text);
}

// Runs nmcli with the arguments; its output in out. False when it could not start, did not end
// within the limit (it is then stopped) or ended with another code than 0.
bool run_nmcli(const std::vector<std::string>& arguments, std::chrono::seconds limit,
               std::string& out, int& code)
{
    // A negative code tells start_dial that there is no exit code from nmcli to report.
    code = -1;
    // Output goes to a file and not a pipe, so nmcli cannot block on a full pipe while this thread
    // just waits for it to end.
    const std::string output = make_temp_file("nmcli", ".out");
    if (output.empty())
        return false;
    std::vector<std::string> argv{program()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CProcess process;
    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = output;
    options.stderr_path = output;
    bool ok = process.start(argv, options);
    if (ok && !process.wait_for(limit))
    {
        process.terminate();
        ok = false;
    }
    code = process.exit_code();
    // Read after a failure as well, since start_dial takes its error text from here; stderr goes
    // to the same file for that reason.
    std::ifstream in(output);
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    ::unlink(output.c_str());
    return ok && code == 0;
}
} // namespace

void set_nmcli_program_for_testing(std::string program)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_program = program.empty() ? "nmcli" : std::move(program);
}

bool dialup_available()
{
    return !find_program_on_path(program()).empty();
}

std::vector<std::string> dialup_connections()
{
    std::vector<std::string> names;
    std::string out;
    int code = 0;
    // The terse output limited to NAME gives one profile a line with no heading, so each line that
    // is not empty is taken as a name. Any failure gives an empty list, the same as having no
    // profiles.
    if (!dialup_available() ||
        !run_nmcli({"-t", "-f", "NAME", "connection", "show"}, std::chrono::seconds(20), out, code))
        return names;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            names.push_back(line);
    return names;
}

// Blocks the calling thread until nmcli ends or the limit passes. The lock is not held meanwhile,
// so another thread can read "Dialing..." through dialup_status_text. It writes no log line
// itself; error is set on failure and left alone on success.
bool start_dial(const std::string& name, std::string& error)
{
    if (!dialup_available())
    {
        error = "The dial-up connection cannot be made: nmcli was not found.";
        set_state({});
        return false;
    }
    // Refused before the state is touched, so the status text of an earlier dial stays.
    if (name.empty())
    {
        error = "No dial-up connection is chosen.";
        return false;
    }
    set_state("Dialing...");
    std::string out;
    int code = 0;
    if (!run_nmcli({"connection", "up", "id", name}, std::chrono::seconds(90), out, code))
    {
        // nmcli's own first line says why (a wrong password, no such profile, no answer).
        std::string reason = out.substr(0, out.find('\n'));
        // With no output the code decides the text: 4 gives "nmcli ended with 4", a negative one
        // "nmcli did not answer".
        if (reason.empty())
            reason = code < 0 ? "nmcli did not answer" : "nmcli ended with " + std::to_string(code);
        error = reason;
        set_state({});
        return false;
    }
    set_state("Connection established");
    return true;
}

void hang_up_dialup(const std::string& name)
{
    if (name.empty() || !dialup_available())
        return;
    std::string out;
    int code = 0;
    // When nmcli fails, neither the log nor the state changes, so the status goes on showing the
    // connection as it was.
    if (run_nmcli({"connection", "down", "id", name}, std::chrono::seconds(30), out, code))
    {
        log_dialup_line("Connection closed");
        set_state("Dial-up device disconnected");
    }
}

void log_dialup_line(const std::string& message)
{
    append_event_log(kDialupLogId,
                     date_time_text(monitor_now()) + "," + message + ",Dial-up connection,");
}

std::string dialup_status_text()
{
    // Empty before the first dial and again after a failed one.
    std::lock_guard<std::mutex> hold(g_lock);
    return g_state;
}
