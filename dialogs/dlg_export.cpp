// dlg_export.cpp: the export file dialog and the part it adds.
#include "dialogs/dlg_export.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Runs a file dialog with an extra check box and keeps the chosen path, type and flag for the
// caller. run sets g_creating to itself around ShowModal, so the plain creator function can reach
// the instance and build the panel. The panel holds a reference to the owner's flag and changes it
// directly. When an answer function is installed, run calls it and shows no dialog.
CDlgExportFiles::Answer g_answer;
// The dialog whose extra part the file dialog is making (the creator takes no context).
CDlgExportFiles* g_creating = nullptr;

wxWindow* create_extra_for_current(wxWindow* parent)
{
    return g_creating != nullptr ? g_creating->create_extra(parent) : nullptr;
}

// The file dialog's wildcard: the list without its closing "||".
wxString wildcard_of(std::string filter)
{
    // "Text|*.txt||" becomes "Text|*.txt": wxFileDialog expects label and pattern pairs with no
    // closing bars.
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    return wxString::FromUTF8(filter);
}
} // namespace

// Keeps a reference to export_selected rather than a copy, so the owner of the flag must outlive
// the panel.
CExportFilesExtra::CExportFilesExtra(wxWindow* parent, int& export_selected, bool allow_selected)
    : wxPanel(parent, wxID_ANY), m_export_selected(export_selected)
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(new wxStaticText(this, 1119, wxString()), 0, wxALIGN_CENTER_VERTICAL);
    m_check = new wxCheckBox(this, 1243, "Export selected files");
    m_check->SetValue(export_selected != 0);
    m_check->Enable(allow_selected);
    sizer->Add(m_check, 1, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    sizer->Add(new wxButton(this, 1299, "&Help"), 0, wxLEFT, 8);
    SetSizerAndFit(sizer);
    m_check->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { on_check(); });
}

void CExportFilesExtra::on_check()
{
    // Flips the flag without reading the box. The two agree because the box starts from the flag
    // and each click changes both; a direct call changes the flag alone.
    m_export_selected = m_export_selected != 0 ? 0 : 1;
}

CDlgExportFiles::CDlgExportFiles(bool open, std::string default_extension, std::string file_name,
                                 std::string filter, wxWindow* parent)
    : m_open(open), m_default_extension(std::move(default_extension)),
      m_file_name(std::move(file_name)), m_filter(std::move(filter)), m_parent(parent)
{
}

void CDlgExportFiles::set_answer_for_testing(Answer answer)
{
    // Stays in force for later runs of every instance until an empty answer replaces it.
    g_answer = std::move(answer);
}

CExportFilesExtra* CDlgExportFiles::create_extra(wxWindow* parent)
{
    return new CExportFilesExtra(parent, m_export_selected, m_allow_selected != 0);
}

int CDlgExportFiles::run()
{
    // Cleared before the answer function too, so a choice from an earlier run does not carry over.
    m_export_selected = 0;
    if (g_answer)
        return g_answer(*this);
    const long style =
        m_open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    std::string name = m_file_name;
    // A name with a dot anywhere is kept as it is: with extension "htm", "report" becomes
    // "report.htm" but "report.v2" stays.
    if (!m_default_extension.empty() && name.find('.') == std::string::npos)
        name += "." + m_default_extension;
    wxFileDialog dialog(m_parent, m_title, wxString(), wxString::FromUTF8(name),
                        wildcard_of(m_filter), style);
    // The caller counts types from 1 and wxFileDialog from 0, so 3 selects index 2; zero or less
    // selects the first.
    dialog.SetFilterIndex(m_filter_index > 0 ? m_filter_index - 1 : 0);
    g_creating = this;
    dialog.SetExtraControlCreator(&create_extra_for_current);
    const int result = dialog.ShowModal();
    g_creating = nullptr;
    // Stored even after Cancel, so the type last picked is remembered, while the path changes only
    // on OK.
    m_filter_index = dialog.GetFilterIndex() + 1;
    if (result != wxID_OK)
        return wxID_CANCEL;
    m_path = dialog.GetPath().utf8_string();
    return wxID_OK;
}
