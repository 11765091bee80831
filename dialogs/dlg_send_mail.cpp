// dlg_send_mail.cpp: the message goes to xdg-email as an argument vector, or as text on the
// clipboard for the configured mail program.
#include "dialogs/dlg_send_mail.h"

#include "core/utilities.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/mail_templates.h"
#include "document/help_pages.h"
#include "platform/profile.h"

#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <filesystem>

namespace
{
// Fills a list box with the mail templates of template_folder, shows the description of the chosen
// one, and at OK merges that template with file_list into a subject and body for send(). Row i of
// m_list belongs to path i of m_paths, and the template file is read afresh at each selection and
// again at OK. A caller sets file_list and attachments before DoModal, which loads the templates
// first and opens the window only if it found one. What send() does with the message depends on
// mail_route().
constexpr const char* kProduct = "Vorda Plexarium";
} // namespace

CDlgSendMail::CDlgSendMail(wxWindow* parent)
    : wxDialog(parent, 106, "Send Mail"), template_folder(mail_template_folder())
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Select a message template:"), 0, wxALL, 8);
    m_list = new wxListBox(this, 1005, wxDefaultPosition, wxSize(FromDIP(320), FromDIP(140)));
    top->Add(m_list, 1, wxLEFT | wxRIGHT | wxEXPAND, 8);
    m_description =
        new wxStaticText(this, 1006, "Tips", wxDefaultPosition, wxSize(FromDIP(320), FromDIP(48)));
    top->Add(m_description, 0, wxALL | wxEXPAND, 8);
    add_ok_cancel_buttons(
        *this, *top, [this] { return press_ok(); }, kHelpContextDialogBase + 106);
    SetSizerAndFit(top);
    m_list->Bind(wxEVT_LISTBOX,
                 [this](wxCommandEvent&) { select_template(m_list->GetSelection()); });
    // A double click on a row counts as OK. EndModal is valid only while the dialog runs modally,
    // hence the IsModal test.
    m_list->Bind(wxEVT_LISTBOX_DCLICK,
                 [this](wxCommandEvent&)
                 {
                     if (press_ok() && IsModal())
                         EndModal(wxID_OK);
                 });
}

bool CDlgSendMail::load_templates()
{
    // Both lists are emptied and refilled in the same loop. The list box is made without
    // wxLB_SORT, so its rows stay in step with m_paths.
    m_list->Clear();
    m_paths.clear();
    for (const CMailTemplateEntry& entry : list_mail_templates(template_folder))
    {
        m_list->Append(wxString::FromUTF8(entry.name));
        m_paths.push_back(entry.path);
    }
    if (m_paths.empty())
    {
        dialog_message(this, 823, dialog_text(823, {kProduct, kProduct}), wxOK | wxICON_ERROR);
        return false;
    }
    // Selecting a row from code sends no wxEVT_LISTBOX, so the description is set through
    // select_template rather than by the handler.
    select_template(0);
    return true;
}

void CDlgSendMail::select_template(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_paths.size())
        return;
    m_list->SetSelection(index);
    std::string text;
    if (!read_mail_description(m_paths[static_cast<std::size_t>(index)], text))
        text = "This template can no longer be read.";
    m_description->SetLabel(wxString::FromUTF8(text));
}

std::string CDlgSendMail::description() const
{
    return m_description->GetLabel().utf8_string();
}

int CDlgSendMail::DoModal()
{
    // 0 is neither wxID_OK nor wxID_CANCEL, so a caller can tell a missing template from a
    // cancelled dialog.
    if (!load_templates())
        return 0;
    CentreOnParent();
    return ShowModal();
}

bool CDlgSendMail::press_ok()
{
    const int index = m_list->GetSelection();
    if (index < 0 || static_cast<std::size_t>(index) >= m_paths.size())
        return true;
    const std::string& path = m_paths[static_cast<std::size_t>(index)];
    std::string subject, body;
    if (!read_mail_message(path, file_list, subject, body))
    {
        // The file went or changed since the list was made: say so and let the user choose.
        dialog_message(this, 0,
                       "The mail template " + path +
                           " could not be read, or is no longer a mail template.",
                       wxOK | wxICON_ERROR);
        return false;
    }
    return send(subject, body);
}

// The result decides whether the dialog closes: press_ok passes it on. Without a mail program it
// is false even after a visit to the Preferences, so the user can press OK again once one is set.
bool CDlgSendMail::send(const std::string& subject, const std::string& body)
{
    wxBusyCursor busy;
    switch (mail_route())
    {
    case MailRoute::XdgEmail:
    {
        std::vector<std::string> files;
        // With an error code, is_regular_file answers false for an unreachable path instead of
        // throwing, so such a file is left out like a missing one.
        std::error_code ec;
        for (const std::string& file : attachments)
            if (std::filesystem::is_regular_file(file, ec))
                files.push_back(file);
        // The first element is the program and the rest are its arguments, so the vector must not
        // be empty when front() is taken.
        const std::vector<std::string> args = xdg_email_arguments(subject, body, files);
        if (!open_with_shell(args.front(), {args.begin() + 1, args.end()}, 1, "open"))
            dialog_message(this, 839,
                           std::string(kProduct) +
                               " was unable to start your mail program (xdg-email).  Please check "
                               "that your desktop's mail program is set up.",
                           wxOK | wxICON_ERROR);
        return true;
    }
    case MailRoute::MailProgram:
        if (wxTheClipboard->Open())
        {
            // The clipboard takes ownership of the data object, so it is not deleted here. This
            // route carries the body only; subject and attachments are not passed on.
            wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(body)));
            // Flush asks the clipboard to keep the text after this program has ended.
            wxTheClipboard->Flush();
            wxTheClipboard->Close();
        }
        open_with_shell(app_profile().get_string("Settings", "MailReader"), {}, 1, "open");
        return true;
    case MailRoute::NoMailProgram:
        break;
    }
    if (dialog_message(this, 262, dialog_text(262), wxOK | wxCANCEL | wxICON_QUESTION) == wxID_OK)
    {
        if (show_preferences)
            show_preferences(4);
        else
            dialog_message(this, 0,
                           "Set the e-mail program on the File Locations page of the Preferences.",
                           wxOK | wxICON_INFORMATION);
    }
    return false;
}
