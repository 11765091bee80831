// dlg_network_password.cpp: the Enter Network Password dialog.
#include "dialogs/dlg_network_password.h"

#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

// Asks for a user name and password under a message from the string table. The constructor lays
// out the controls, and on OK wxDialog calls TransferDataFromWindow(), which copies both fields
// into the strings that the accessors return. After Cancel those strings stay empty.
CDlgNetworkPassword::CDlgNetworkPassword(wxWindow* parent)
    : wxDialog(parent, 382, "Enter Network Password")
{
    m_message = format_string(947, {"Vorda Plexarium"});
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* text = new wxStaticText(this, 1132, wxString::FromUTF8(m_message));
    text->Wrap(360);
    sizer->Add(text, 0, wxALL, 10);
    auto* grid = new wxFlexGridSizer(2, 6, 6);
    // Column 1, counted from 0, holds the text fields; they take up any extra width while the
    // labels keep theirs.
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, "&User Name:"), 0, wxALIGN_CENTER_VERTICAL);
    m_user_control = new wxTextCtrl(this, 1195);
    grid->Add(m_user_control, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, "&Password:"), 0, wxALIGN_CENTER_VERTICAL);
    m_password_control =
        new wxTextCtrl(this, 1106, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    grid->Add(m_password_control, 1, wxEXPAND);
    sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);
    m_user_control->SetFocus();
}

// Returning true lets OK close the dialog whatever was typed, so callers have to expect empty
// strings.
bool CDlgNetworkPassword::TransferDataFromWindow()
{
    m_user_name = m_user_control->GetValue().utf8_string();
    m_password = m_password_control->GetValue().utf8_string();
    return true;
}
