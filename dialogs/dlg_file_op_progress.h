// dlg_file_op_progress.h: the small modeless window shown while files are renamed, moved,
// copied or deleted with their links fixed, or a link is fixed everywhere: a busy animation,
// the file being worked on and the line naming its source and destination.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxActivityIndicator;
class wxStaticText;

class CDlgFileOpProgress final : public wxDialog
{
public:
    /// hide_line: the source and destination line is not shown (fixing a link).
    CDlgFileOpProgress(wxWindow* parent, const std::string& caption, bool hide_line);

    /// The file being worked on, repainted at once.
    void set_file(const std::string& file);
    /// The line "From 'source' to 'destination'", or "From 'source'" without a destination.
    void set_source(const std::string& source, const std::string& destination);

    std::string file_text() const;
    std::string line_text() const;
    bool is_line_shown() const;

private:
    wxActivityIndicator* m_animation = nullptr;
    wxStaticText* m_file = nullptr;
    wxStaticText* m_line = nullptr;
};
