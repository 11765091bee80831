// report_host.h: what a report asks of the program around it. The main program answers with its
// dialogs and browser, the agent with nothing, the tests by recording the requests.
#pragma once

#include <string>

class CReportHost
{
public:
    virtual ~CReportHost() = default;
    /// A message from the string table (already formatted), with the error icon.
    virtual void show_message(int string_id, const std::string& text) = 0;
    /// Progress of a generation: step of total; total 0 ends the progress display.
    virtual void progress(int step, int total, const std::string& label) = 0;
    /// Asks for a report folder, starting at current; false when the user cancels.
    virtual bool ask_folder(const std::string& current, std::string& chosen) = 0;
    /// Shows a written page in the program's browser.
    virtual void show_page(const std::string& path) = 0;
};

/// The host of a program without windows: nothing is shown and no folder is chosen.
class CSilentReportHost : public CReportHost
{
public:
    void show_message(int, const std::string&) override {}
    void progress(int, int, const std::string&) override {}
    bool ask_folder(const std::string&, std::string&) override { return false; }
    void show_page(const std::string&) override {}
};
