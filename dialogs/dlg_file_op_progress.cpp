// dlg_file_op_progress.cpp: the file-operation progress window.
#include "dialogs/dlg_file_op_progress.h"

#include "platform/string_table.h"

#include <wx/activityindicator.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Builds a small captioned dialog with a running activity indicator and two fixed-width text
// lines, which the caller changes while its own work goes on. The setters turn UTF-8 into wxString
// and repaint the label; the getters turn the label back into UTF-8. The window binds no event
// handlers of its own.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}
} // namespace

CDlgFileOpProgress::CDlgFileOpProgress(wxWindow* parent, const std::string& caption, bool hide_line)
    : wxDialog(parent, 369, wx(caption), wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_animation = new wxActivityIndicator(this, 1357, wxDefaultPosition, wxSize(32, 32));
    sizer->Add(m_animation, 0, wxALIGN_CENTRE | wxALL, 10);
    m_file = new wxStaticText(this, 1358, wxString(), wxDefaultPosition, wxSize(360, -1),
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    sizer->Add(m_file, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    m_line = new wxStaticText(this, 1359, wxString(), wxDefaultPosition, wxSize(360, -1),
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
    sizer->Add(m_line, 0, wxALL | wxEXPAND, 10);
    m_line->Show(!hide_line);
    SetSizerAndFit(sizer);
    CentreOnParent();
    m_animation->Start();
}

void CDlgFileOpProgress::set_file(const std::string& file)
{
    m_file->SetLabel(wx(file));
    // Paints the pending change now, so the name appears even when the caller is busy and does not
    // return to the event loop.
    m_file->Update();
}

void CDlgFileOpProgress::set_source(const std::string& source, const std::string& destination)
{
    // An empty destination picks string 899 with the source alone, otherwise string 898 takes
    // both. The label is set even while the line is hidden.
    m_line->SetLabel(wx(destination.empty() ? format_string(899, {source})
                                            : format_string(898, {source, destination})));
    m_line->Update();
}

std::string CDlgFileOpProgress::file_text() const
{
    return m_file->GetLabel().ToStdString(wxConvUTF8);
}

std::string CDlgFileOpProgress::line_text() const
{
    return m_line->GetLabel().ToStdString(wxConvUTF8);
}

bool CDlgFileOpProgress::is_line_shown() const
{
    return m_line->IsShown();
}
