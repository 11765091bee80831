// quorset_tip.cpp: the floating Quorset tip window.
#include "dialogs/quorset_tip.h"

#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace
{
constexpr const char* kTipSection = "Settings\\QuorsetTipDialog";
}

CDlgQuorsetTip::CDlgQuorsetTip()
    : wxDialog(nullptr, 134, wxString::FromUTF8("Quorset Tip"),
               wxPoint(app_profile().get_int(kTipSection, "Left", 25),
                       app_profile().get_int(kTipSection, "Top", 75)),
               wxSize(app_profile().get_int(kTipSection, "Width", 200),
                      app_profile().get_int(kTipSection, "Height", 400)),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_text = new wxTextCtrl(this, 1047, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
    m_show = new wxCheckBox(this, 1185, wxString::FromUTF8("&Show Quorset tips in the future"));
    m_show->SetValue(app_profile().get_int("Settings", "ShowQuorsetTip", 1) != 0);
    auto* close = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Close"));
    sizer->Add(m_text, 1, wxEXPAND | wxALL, 5);
    sizer->Add(m_show, 0, wxALIGN_CENTER | wxALL, 5);
    sizer->Add(close, 0, wxALIGN_CENTER | wxALL, 5);
    SetSizer(sizer);
    Bind(wxEVT_CLOSE_WINDOW, &CDlgQuorsetTip::on_close, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CANCEL);
}

std::string CDlgQuorsetTip::tip_text_for(const std::string& path, std::int32_t flags)
{
    std::string summary;
    std::string advice;
    const std::int32_t scripting =
        kContentVBScript | kContentJavaScript | kContentApplet | kContentActiveX;
    if ((flags & (kContentForm | scripting)) != 0)
    {
        summary = load_string(6178) + path + load_string(6179);
        const std::pair<std::int32_t, int> items[] = {{kContentForm, 6180},
                                                      {kContentVBScript, 6181},
                                                      {kContentJavaScript, 6182},
                                                      {kContentActiveX, 6183},
                                                      {kContentApplet, 6184}};
        for (const auto& [bit, id] : items)
            if ((flags & bit) != 0)
                summary += load_string(id);
        summary.resize(summary.size() >= 2 ? summary.size() - 2 : 0);
        summary += ".\r\n\r\n";
        if ((flags & kContentForm) != 0)
            advice += load_string(232) + load_string(979);
        if ((flags & scripting) != 0)
            advice += load_string(233) + load_string(980);
    }
    else
        summary = load_string(6185) + path + load_string(6186);
    return load_string(241) + summary + advice;
}

void CDlgQuorsetTip::build_tip_text(const CElement& page)
{
    m_page = page;
    m_tip = tip_text_for(page.get_path(), page.get_content_flags());
    m_text->ChangeValue(wxString::FromUTF8(m_tip));
}

void CDlgQuorsetTip::on_close(wxCloseEvent&)
{
    app_profile().write_int("Settings", "ShowQuorsetTip", m_show->GetValue() ? 1 : 0);
    const wxRect rect = GetRect();
    app_profile().write_int(kTipSection, "Left", rect.x);
    app_profile().write_int(kTipSection, "Top", rect.y);
    app_profile().write_int(kTipSection, "Width", rect.width);
    app_profile().write_int(kTipSection, "Height", rect.height);
    // The view keeps its pointer until it leaves the Quorset View; the window only hides.
    Hide();
}
