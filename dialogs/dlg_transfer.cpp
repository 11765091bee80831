// dlg_transfer.cpp: the dialogs of the site's file transfers and the no-active-content question.
#include "dialogs/dlg_transfer.h"

#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Builds three small modal questions from shared helpers and turns a failed transfer's status into
// the text that one of them shows. Each constructor stacks its texts and a row of two buttons in a
// vertical sizer and then fits the window to it, so the controls must be added before that last
// call. The deploy and error dialogs keep their unconverted text in m_text, while the label gets a
// converted and wrapped copy. Either button ends the modal loop with its own id, which DoModal
// narrows to two answers.
constexpr const char* kProduct = "Vorda Plexarium";

// Reduces "\r\n" to "\n", the line end that a label uses; the caller's string keeps its own line
// ends.
wxString wx(const std::string& text)
{
    wxString lines = wxString::FromUTF8(text);
    lines.Replace("\r\n", "\n");
    return lines;
}

wxStaticText* add_heading(wxDialog& dialog, wxSizer& sizer, int id, const char* text)
{
    auto* heading = new wxStaticText(&dialog, id, text);
    heading->SetFont(heading->GetFont().Scaled(1.4f).Bold());
    sizer.Add(heading, 0, wxALL, 8);
    return heading;
}

wxStaticText* add_text(wxDialog& dialog, wxSizer& sizer, int id, const std::string& text)
{
    auto* label = new wxStaticText(&dialog, id, wx(text));
    // Wrapping puts line breaks into the label itself, so a caller that needs the plain text must
    // keep its own copy.
    label->Wrap(440);
    sizer.Add(label, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
    return label;
}

void add_buttons(wxDialog& dialog, wxSizer& sizer, int first, const char* first_label, int second,
                 const char* second_label)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* one = new wxButton(&dialog, first, first_label);
    auto* two = new wxButton(&dialog, second, second_label);
    row->Add(one, 0, wxRIGHT, 4);
    row->Add(two, 0);
    sizer.Add(row, 0, wxALIGN_RIGHT | wxALL, 8);
    one->SetDefault();
    one->SetFocus();
    dialog.SetAffirmativeId(first);
    // Escape and the window's close box act like the second button, so the declining choice has to
    // be passed second.
    dialog.SetEscapeId(second);
    for (wxButton* button : {one, two})
        button->Bind(wxEVT_BUTTON,
                     [&dialog](wxCommandEvent& event)
                     {
                         // EndModal may only be called while the modal loop runs; without it a
                         // click does nothing.
                         if (dialog.IsModal())
                             dialog.EndModal(event.GetId());
                     });
}
} // namespace

std::string transfer_error_text(const CError& status, bool connect_failed)
{
    std::string lead;
    std::string detail;
    if (connect_failed)
        lead = format_string(950, {kProduct});
    else
    {
        // The subject is read as "file - detail". In "a.htm - refused" the dash is at 6, so the
        // file is the first 5 characters and the detail starts at 8.
        const std::string subject = status.get_subject();
        std::string file = subject;
        if (const std::size_t dash = subject.find('-'); dash != std::string::npos)
        {
            // This test and the next keep substr in range: a subject that ends in its dash has no
            // detail, and one that starts with it has an empty file name, where dash - 1 would
            // wrap around.
            detail = dash + 2 <= subject.size() ? subject.substr(dash + 2) : std::string();
            file = dash > 0 ? subject.substr(0, dash - 1) : std::string();
        }
        lead = format_string(949, {kProduct, file});
    }
    std::string message;
    // Only kInternetError uses detail, which is still empty when connect_failed is set. Code 65
    // and the default case name just the product and drop lead.
    switch (status.get_code())
    {
    case CError::kInternetError:
        message = format_string(923, {lead, detail});
        break;
    case CError::kCannotConnect:
    case CError::kConnectionReset:
        message = format_string(922, {lead});
        break;
    case CError::kInvalidURL:
        message = format_string(919, {lead});
        break;
    case CError::kRequestTimedOut:
        message = format_string(920, {lead});
        break;
    case CError::kInvalidUserName:
    case CError::kInvalidPassword:
    case CError::kLoginFailed:
        message = format_string(921, {lead});
        break;
    case 65:
        message = format_string(929, {kProduct});
        break;
    default:
        message = format_string(118, {kProduct});
        break;
    }
    return format_string(792, {message});
}

std::string password_in_clear_text()
{
    return load_string(9150);
}

CDlgDeployFiles::CDlgDeployFiles(wxWindow* parent, std::size_t files, std::uint64_t bytes)
    : wxDialog(parent, 376, "Deploy Files")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    add_heading(*this, *sizer, wxID_ANY, "Deploy Files");
    m_text = format_string(9151, {std::to_string(files), std::to_string(bytes)});
    add_text(*this, *sizer, 1087, m_text);
    add_buttons(*this, *sizer, wxID_OK, "OK", wxID_CANCEL, "Cancel");
    SetSizerAndFit(sizer);
}

CDlgTransferError::CDlgTransferError(wxWindow* parent, const CError& status, bool connect_failed,
                                     bool password_in_clear)
    : wxDialog(parent, 137, "Failure to transfer file")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    add_heading(*this, *sizer, 1324, "File Transfer Error");
    m_text = transfer_error_text(status, connect_failed);
    if (password_in_clear)
        m_text += "\r\n\r\n" + password_in_clear_text();
    add_text(*this, *sizer, 1087, m_text);
    add_buttons(*this, *sizer, wxID_OK, "&FTP Info", wxID_CANCEL, "Cancel");
    SetSizerAndFit(sizer);
}

CDlgNoActiveContent::CDlgNoActiveContent(wxWindow* parent)
    : wxDialog(parent, 133, "No Active Content in Selected File")
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    add_text(*this, *sizer, wxID_ANY,
             "The selected file does not contain active content.  Do you want to select the "
             "first page that contains active content and switch to Quorset View?");
    // There is no heading here and add_text leaves no border on top, so a spacer 8 pixels high
    // provides one.
    sizer->Prepend(0, 8);
    add_buttons(*this, *sizer, wxID_YES, "Yes", wxID_NO, "No");
    SetSizerAndFit(sizer);
}

int CDlgNoActiveContent::DoModal()
{
    return ShowModal() == wxID_YES ? wxID_YES : wxID_NO;
}
