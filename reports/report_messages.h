// report_messages.h: what the comparison and its pages show while they run: a progress window
// and one question about the report folder. The windowless agent passes none.
#pragma once

#include <string>

/// The progress and questions of a report run, shown by the program around it.
class CReportMessages
{
public:
    virtual ~CReportMessages() = default;

    /// Opens the progress window (disabling the main window) with its title and label.
    virtual void open_progress(const std::string& title, const std::string& label) = 0;
    virtual void set_progress_label(const std::string& label) = 0;
    /// Position 0, range 0 .. upper, one step per item.
    virtual void set_progress_range(int upper) = 0;
    virtual void step_progress() = 0;
    /// The path text under the label ("Added Files Report").
    virtual void set_progress_path(const std::string& text) = 0;

    /// True when the folder lies on the managed-site server whose path is given: reports may
    /// not be written there.
    virtual bool is_on_server_share(const std::string& folder, const std::string& server) = 0;
    /// Shows the error text, then lets the user pick another folder; false on Cancel.
    virtual bool choose_other_folder(const std::string& error, const std::string& caption,
                                     std::string& folder) = 0;
};
