// dlg_continue_next_file.cpp: "Continue with next file?" of a global replace.
#include "dialogs/dlg_continue_next_file.h"

#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Reports the replacements in one file and asks whether to go on, in one of two layouts. The
// setters only store their values; DoModal calls prepare, which picks the layout by whether a next
// file is set and fills the controls, and then runs the modal loop. The buttons and the close box
// all end in close_with, which saves the check box state to the profile, where the next prepare
// reads it back.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}
} // namespace

CDlgContinueNextFile::CDlgContinueNextFile(wxWindow* parent)
    : wxDialog(parent, 129, "Continue with next file?")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_count = new wxStaticText(this, 1141, wxString());
    sizer->Add(m_count, 0, wxALL, 10);
    // The fixed width matters: prepare measures this control to decide how much of the file name
    // fits, so it must not resize itself to its text.
    m_label = new wxStaticText(this, 1138, wxString(), wxDefaultPosition, wxSize(340, -1),
                               wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    sizer->Add(m_label, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    m_question =
        new wxStaticText(this, 1140, "Do you want to continue replacing in the next file?");
    sizer->Add(m_question, 0, wxALL, 10);
    m_save_box = new wxCheckBox(this, 1139, "Save changes to this file before continuing?");
    sizer->Add(m_save_box, 0, wxLEFT | wxRIGHT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_yes = new wxButton(this, wxID_OK, "&Yes");
    m_no = new wxButton(this, wxID_CANCEL, "&No");
    // Has its own id because Yes already uses wxID_OK; both handlers close with wxID_OK, so the
    // caller sees one positive answer.
    m_ok = new wxButton(this, 1137, "OK");
    for (wxButton* button : {m_yes, m_no, m_ok})
        buttons->Add(button, 0, wxALL, 4);
    sizer->Add(buttons, 0, wxALIGN_CENTRE | wxALL, 8);
    m_yes->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_with(wxID_OK); });
    m_ok->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_with(wxID_OK); });
    m_no->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { close_with(wxID_CANCEL); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close_with(wxID_CANCEL); });
    SetSizer(sizer);
}

void CDlgContinueNextFile::set_replacement_count(int count)
{
    m_count_text = format_string(442, {std::to_string(count)});
}

std::string
CDlgContinueNextFile::fitted_label(const std::string& file, int width,
                                   const std::function<int(const std::string&)>& text_width)
{
    std::string label = load_string(445) + file;
    // A width of zero or less also returns the whole label, which keeps the division below from
    // dividing by zero.
    const int label_width = text_width(label);
    if (label_width <= width || label_width <= 0)
        return label;
    // Counted and cut as a wxString rather than as UTF-8 bytes, so the cut cannot fall inside a
    // multi-byte sequence.
    const wxString characters = wx(label);
    // Keeps the share of characters that fits, less 14. A 100-character label 680 pixels wide in a
    // width of 340 gives 50 - 14 = 36 characters from the end. In a width of 68 it gives 10 - 14 =
    // -4, and only string 446 is returned.
    const long keep = static_cast<long>(static_cast<double>(width) / label_width *
                                        static_cast<double>(characters.length())) -
                      14;
    const wxString tail = keep > 0 ? characters.Right(static_cast<std::size_t>(keep)) : wxString();
    return load_string(446) + tail.ToStdString(wxConvUTF8);
}

void CDlgContinueNextFile::prepare()
{
    // Reads as on when nothing is stored yet; any nonzero value becomes 1.
    m_save = app_profile().get_int("FindReplace", "SaveChanges", 1) != 0 ? 1 : 0;
    const bool has_next = !m_next_file.empty();
    m_yes->Show(has_next);
    m_no->Show(has_next);
    m_question->Show(has_next);
    m_ok->Show(!has_next);
    if (has_next)
    {
        const int width = m_label->GetClientSize().GetWidth();
        m_label->SetLabel(wx(fitted_label(m_next_file, width,
                                          [this](const std::string& text) {
                                              return m_label->GetTextExtent(wx(text)).GetWidth();
                                          })));
        m_yes->SetDefault();
    }
    else
    {
        SetTitle(wx(load_string(443)));
        m_label->SetLabel(wx(load_string(444)));
        m_ok->SetDefault();
        m_ok->SetFocus();
    }
    m_count->SetLabel(wx(m_count_text));
    m_save_box->SetValue(m_save != 0);
    // Runs after the Show calls and the new labels, since hidden controls take no room in the
    // sizer and the smallest size depends on both.
    GetSizer()->SetSizeHints(this);
    Layout();
}

int CDlgContinueNextFile::DoModal()
{
    prepare();
    return ShowModal();
}

// The box is read and stored before the modal loop ends, so save_flag is current once DoModal
// returns. EndModal is valid only in a modal dialog, hence the check.
void CDlgContinueNextFile::close_with(int id)
{
    m_save = m_save_box->IsChecked() ? 1 : 0;
    app_profile().write_int("FindReplace", "SaveChanges", m_save);
    if (IsModal())
        EndModal(id);
}
