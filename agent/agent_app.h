// agent_app.h: the agent program: start-up, the job window's message loop and the exit code.
#pragma once

#include <string>
#include <vector>

/// One run of the agent for the arguments after the program name (the command line's tokens).
/// Returns the job's exit code: 0 for an unknown mode word (a line on standard error says so),
/// else the code the job set (0 when none did).
class CAgentApp
{
public:
    /// Prepares the shared settings, reads the command line and creates the job window; false
    /// when no job runs (unknown mode word, or the window could not be made).
    bool InitInstance(const std::vector<std::string>& tokens);
    /// Runs the window's messages until it closed itself; SIGTERM and SIGINT ask the job to
    /// stop.
    void run();
    int ExitInstance() const { return m_exit_code; }

private:
    int m_exit_code = 0;
};

/// The whole program: InitInstance, run, ExitInstance.
int run_agent(const std::vector<std::string>& tokens);
