// dlg_welcome.cpp: each showing advances the tip, Cancel included; only OK writes the
// show-at-start flag.
#include "dialogs/dlg_welcome.h"

#include "dialogs/dialog_texts.h"
#include "dialogs/shared_dialogs.h"
#include "dialogs/tip_file.h"
#include "platform/profile.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
// Shows a product heading, one tip and two links, and carries the show-at-start setting through to
// OK. The constructor does the reading: it fetches the setting and calls read_next_tip, so a
// dialog that is built but never shown has taken its tip as well. press_ok reads the flag back
// from the hidden check box and stores it, while Cancel ends the dialog without a write.
constexpr const char* kProduct = "Vorda Plexarium";
constexpr const char* kWebPage = "https://vorda.example/plexarium/";
constexpr const char* kMailAddress = "support@vorda.example";
} // namespace

CDlgWelcome::CDlgWelcome(wxWindow* parent, const std::string& tips_path)
    : wxDialog(parent, 118, wxString::FromUTF8(dialog_text(787, {kProduct})))
{
    // A missing setting counts as 1, and OK then writes that 1 out.
    m_show_at_start = app_profile().get_int("Settings", "ShowWelcome", 1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_heading = new wxStaticText(this, 1329, wxString::FromUTF8(dialog_text(785, {kProduct})));
    wxFont font(wxFontInfo(14).FaceName("Times New Roman").Bold());
    m_heading->SetFont(font);
    m_heading->Wrap(FromDIP(460));
    top->Add(m_heading, 0, wxALL, 10);
    top->Add(new wxStaticText(this, wxID_ANY, "Tip of the Day:"), 0, wxLEFT | wxRIGHT, 10);
    std::string tip;
    read_next_tip(tips_path.empty() ? tips_file_path() : tips_path, tip);
    m_tip = new wxStaticText(this, 1095, wxString::FromUTF8(tip), wxDefaultPosition,
                             wxSize(FromDIP(460), FromDIP(72)));
    m_tip->Wrap(FromDIP(460));
    top->Add(m_tip, 0, wxALL, 10);
    auto* links = new wxBoxSizer(wxHORIZONTAL);
    links->Add(new wxStaticText(this, 1295, wxString::FromUTF8(dialog_text(322))));
    m_web = new CHyperlinkStatic(this, 1286, "vorda.example");
    m_web->set_target(kWebPage);
    links->Add(m_web);
    links->Add(new wxStaticText(this, wxID_ANY, " or send email to "));
    m_mail = new CHyperlinkStatic(this, 1287, kMailAddress);
    m_mail->set_target(std::string("mailto:") + kMailAddress);
    links->Add(m_mail);
    top->Add(links, 0, wxALL, 10);
    // The choice is made on the General preferences page; the box keeps the value read here.
    m_show = new wxCheckBox(this, 1070, wxString::FromUTF8(dialog_text(788, {kProduct})));
    m_show->SetValue(m_show_at_start != 0);
    // Hidden before the sizer is fitted, so it takes up no room, yet it still holds the value for
    // press_ok.
    m_show->Hide();
    top->Add(m_show, 0, wxALL, 10);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    // The handler does not skip the event, so wxDialog's own OK handling stays out of it. Cancel
    // has no handler here and is left to wxDialog.
    ok->Bind(wxEVT_BUTTON,
             [this](wxCommandEvent&)
             {
                 press_ok();
                 if (IsModal())
                     EndModal(wxID_OK);
             });
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 10);
    SetSizerAndFit(top);
    ok->SetDefault();
}

int CDlgWelcome::DoModal()
{
    CentreOnParent();
    return ShowModal();
}

void CDlgWelcome::press_ok()
{
    // A nonzero setting comes back as 1: a stored 5 ticks the box and is written as 1.
    m_show_at_start = m_show->GetValue() ? 1 : 0;
    app_profile().write_int("Settings", "ShowWelcome", m_show_at_start);
}

std::string CDlgWelcome::tip() const
{
    // The label was wrapped, so this text can hold line breaks that the tip itself does not have.
    return m_tip->GetLabel().utf8_string();
}

std::string CDlgWelcome::heading() const
{
    return m_heading->GetLabel().utf8_string();
}
