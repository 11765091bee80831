// quorset_tip.cpp: the floating Quorset tip window.
#include "dialogs/quorset_tip.h"

#include "core/link_values.h"
#include "dialogs/dialog_prompts.h"
#include "document/help_pages.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace
{
// Shows advice about the active content of a page in a floating window that outlives its closing.
// The constructor reads the rectangle and the check box from the profile, build_tip_text fills the
// text for a page, and on_close writes the settings back and hides the window. The wording comes
// from tip_text_for, which needs no window and joins string table entries chosen by the content
// flags.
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
    m_text = new wxTextCtrl(this, 1047, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
    m_show = new wxCheckBox(this, 1185, wxString::FromUTF8("&Show Quorset tips in the future"));
    m_show->SetValue(app_profile().get_int("Settings", "ShowQuorsetTip", 1) != 0);
    m_close = new wxButton(this, wxID_CANCEL, wxString::FromUTF8("Close"));
    m_help = make_help_button(this, kHelpContextDialogBase + 134);
    // Bound after all four controls exist, because place_controls tests m_text alone and then uses
    // the other three unchecked.
    Bind(wxEVT_SIZE, &CDlgQuorsetTip::on_size, this);
    Bind(wxEVT_CLOSE_WINDOW, &CDlgQuorsetTip::on_close, this);
    place_controls();
    // The button goes through Close so that on_close runs and stores the rectangle and the check
    // box; hiding the window directly would lose them.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_CANCEL);
}

std::string CDlgQuorsetTip::tip_text_for(const std::string& path, std::int32_t flags)
{
    std::string summary;
    std::string advice;
    const std::int32_t scripting =
        kContentVBScript | kContentJavaScript | kContentApplet | kContentActiveX;
    // Flags outside these five bits do not count: a page that has only such flags gets the text
    // for a page without active content.
    if ((flags & (kContentForm | scripting)) != 0)
    {
        summary = load_string(6178) + path + load_string(6179);
        // The order here is the order in which the kinds are named in the text.
        const std::pair<std::int32_t, int> items[] = {{kContentForm, 6180},
                                                      {kContentVBScript, 6181},
                                                      {kContentJavaScript, 6182},
                                                      {kContentActiveX, 6183},
                                                      {kContentApplet, 6184}};
        for (const auto& [bit, id] : items)
            if ((flags & bit) != 0)
                summary += load_string(id);
        // The last two characters after the final item make room for the full stop. The size test
        // keeps the unsigned subtraction from wrapping on a shorter text.
        summary.resize(summary.size() >= 2 ? summary.size() - 2 : 0);
        summary += ".\r\n\r\n";
        // The two pieces of advice are independent: a page with a form and a script gets both, the
        // form's first.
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
    // ChangeValue sends no text event, unlike SetValue.
    m_text->ChangeValue(wxString::FromUTF8(m_tip));
}

void CDlgQuorsetTip::on_size(wxSizeEvent& event)
{
    place_controls();
    event.Skip();
}

void CDlgQuorsetTip::place_controls()
{
    // The buttons and the check box keep their sizes and stay centred at the bottom; the text
    // takes the rest.
    if (m_text == nullptr)
        return;
    const int m = static_cast<int>(5 * display_scale());
    const int t = static_cast<int>(15 * display_scale());
    const wxSize client = GetClientSize();
    const wxSize close = m_close->GetBestSize();
    const wxSize help = m_help->GetBestSize();
    const wxSize check = m_show->GetBestSize();
    const int button_top = client.y - close.y - t;
    // The gap between the buttons is 2 * m. At scale 1, a client width of 200 and two buttons of
    // 80 give (200 - 10 - 160) / 2 = 15, so Help starts at 105 and ends at 185, 15 from the right
    // edge.
    const int close_left = (client.x - 2 * m - close.x - help.x) / 2;
    m_close->SetSize(close_left, button_top, close.x, close.y);
    m_help->SetSize(close_left + close.x + 2 * m, button_top, help.x, help.y);
    // The check box ends t above the buttons, and the text ends t above the check box.
    m_show->SetSize((client.x - check.x) / 2, client.y - 2 * t - check.y - close.y, check.x,
                    check.y);
    // The lower bound of 1 keeps the size positive when the window is smaller than its margins and
    // buttons.
    m_text->SetSize(5 * m, 5 * m, std::max(client.x - 10 * m, 1),
                    std::max(client.y - 3 * t - 5 * m - check.y - close.y, 1));
    Refresh();
}

void CDlgQuorsetTip::on_close(wxCloseEvent&)
{
    app_profile().write_int("Settings", "ShowQuorsetTip", m_show->GetValue() ? 1 : 0);
    // This is the outer rectangle, frame included, which is also what the constructor passes to
    // wxDialog as position and size.
    const wxRect rect = GetRect();
    app_profile().write_int(kTipSection, "Left", rect.x);
    app_profile().write_int(kTipSection, "Top", rect.y);
    app_profile().write_int(kTipSection, "Width", rect.width);
    app_profile().write_int(kTipSection, "Height", rect.height);
    // The view keeps its pointer until it leaves the Quorset View; the window only hides.
    Hide();
}
