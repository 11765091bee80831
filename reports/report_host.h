// report_host.h: what a report run asks of the program around it: messages, a progress window,
// a folder question and the browser. The main program answers with its dialogs, the windowless
// agent with nothing (the defaults below), the tests by recording what was asked.
#pragma once

#include <string>

/// The services of the program around a report or comparison run. Every operation has a silent
/// default, so a host overrides only what it shows.
class CReportHost
{
public:
    virtual ~CReportHost() = default;

    /// A message from the string table (already formatted), with the error icon.
    virtual void show_message(int /*string_id*/, const std::string& /*text*/) {}

    /// Opens the progress window (disabling the main window) with its caption and label.
    virtual void open_progress(const std::string& /*title*/, const std::string& /*label*/) {}
    virtual void set_progress_label(const std::string& /*label*/) {}
    /// Position 0, range 0 .. upper, one step per item.
    virtual void set_progress_range(int /*upper*/) {}
    virtual void step_progress() {}
    /// The path text under the label ("Added Files Report").
    virtual void set_progress_path(const std::string& /*text*/) {}
    /// Closes the progress window, enabling the main window again.
    virtual void close_progress() {}

    /// True when the folder lies on the managed-site server whose address is given: reports may
    /// not be written there. Without a managed-site client nothing lies there.
    virtual bool is_on_server_share(const std::string& /*folder*/, const std::string& /*server*/)
    {
        return false;
    }
    /// Shows the error text, then lets the user pick another folder (for the site report: the
    /// report options dialog); false on Cancel, and always false where nobody can be asked.
    virtual bool choose_other_folder(const std::string& /*error*/, const std::string& /*caption*/,
                                     std::string& /*folder*/)
    {
        return false;
    }

    /// Shows a written page in the program's browser.
    virtual void show_page(const std::string& /*path*/) {}
};

/// The host of a program without windows: nothing is shown and nobody is asked.
class CSilentReportHost final : public CReportHost
{
};
