// dlg_about.cpp: the About box. The clicks of the credits sequence count on the dialog and on
// every static child (a click on the picture or a text is a click on the dialog to the user).
#include "dialogs/dlg_about.h"

#include "core/utilities.h"
#include "document/plexarium_doc.h"
#include "platform/string_table.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace
{
// The maker's pages are the project's own.
constexpr const char* kWebPage = "https://vorda.example/plexarium/";
// Kept without a scheme because it is also the visible label; the link adds "mailto:" in front.
constexpr const char* kMailAddress = "support@vorda.example";

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string program_version()
{
    std::string version = version_text(false);
    // With no version text to show, the label falls back to the built-in kProgramVersion, so it is
    // not left blank.
    return version.empty() ? format_file_version(kProgramVersion) : version;
}
} // namespace

// A pure function of state and button. Right, left, right goes from kIdle through kArmed and
// kAdvanced to kShown; right, left, left falls back to kIdle.
CreditsSequence next_credits_step(CreditsSequence now, bool right_button)
{
    switch (now)
    {
    // kShown is final: no later click hides the button again.
    case CreditsSequence::kShown:
        return CreditsSequence::kShown;
    case CreditsSequence::kArmed:
        if (!right_button)
            return CreditsSequence::kAdvanced;
        break;
    case CreditsSequence::kAdvanced:
        if (right_button)
            return CreditsSequence::kShown;
        break;
    case CreditsSequence::kIdle:
        break;
    }
    // A click that does not continue the sequence is judged as the first click of a new one. A
    // second right click in kArmed therefore stays in kArmed, and a left click then still
    // advances.
    return right_button ? CreditsSequence::kArmed : CreditsSequence::kIdle;
}

CDlgAbout::CDlgAbout(wxWindow* parent, std::function<void()> open_credits)
    : wxDialog(parent, wxID_ANY, wx(format_string(776, {kProductName}))),
      m_open_credits(std::move(open_credits))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* picture = new wxStaticBitmap(
        this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    row->Add(picture, 0, wxALL, 10);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    auto* product = new wxStaticText(this, kIdProduct, wx(kProductName));
    product->SetFont(product->GetFont().Bold());
    auto* version = new wxStaticText(this, kIdVersion, wx(program_version()));
    // Both macros are filled in when this source file is compiled, so the label gives the time of
    // that compile and not of the program's link.
    auto* build = new wxStaticText(this, kIdBuild, wx(std::string(__DATE__) + " " + __TIME__));
    texts->Add(product, 0, wxBOTTOM, 4);
    texts->Add(version, 0, wxBOTTOM, 4);
    texts->Add(build, 0, wxBOTTOM, 8);
    texts->Add(new wxHyperlinkCtrl(this, wxID_ANY, wx(kWebPage), wx(kWebPage)), 0, wxBOTTOM, 4);
    texts->Add(new wxHyperlinkCtrl(this, wxID_ANY, wx(kMailAddress),
                                   wx(std::string("mailto:") + kMailAddress)),
               0);
    row->Add(texts, 1, wxALL, 10);
    top->Add(row, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_credits = new wxButton(this, kIdCredits, "Credits");
    // Hidden before SetSizerAndFit, so the first layout reserves no room for it; on_click makes
    // the room later.
    m_credits->Hide();
    m_credits->Bind(wxEVT_BUTTON,
                    [this](wxCommandEvent&)
                    {
                        // Calling an empty std::function would throw, so without a callback the
                        // button does nothing.
                        if (m_open_credits)
                            m_open_credits();
                    });
    buttons->Add(m_credits, 0, wxRIGHT, 8);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK), 0);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
    // The dialog has no Cancel button, so Escape is tied to the OK button.
    SetEscapeId(wxID_OK);

    bind_clicks(this);
    // Mouse events do not travel from a child to its parent, so each static control needs its own
    // handlers. The links and buttons are left out, and clicks on them do not touch the sequence.
    for (wxWindow* child : {static_cast<wxWindow*>(picture), static_cast<wxWindow*>(product),
                            static_cast<wxWindow*>(version), static_cast<wxWindow*>(build)})
        bind_clicks(child);
    CentreOnParent();
}

void CDlgAbout::bind_clicks(wxWindow* window)
{
    window->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) { on_click(event, true); });
    window->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { on_click(event, false); });
}

void CDlgAbout::on_click(wxMouseEvent& event, bool right_button)
{
    const CreditsSequence before = m_sequence;
    m_sequence = next_credits_step(m_sequence, right_button);
    // The comparison with the earlier state lets only the click that reaches kShown reveal the
    // button and resize the dialog.
    if (m_sequence == CreditsSequence::kShown && before != CreditsSequence::kShown)
    {
        m_credits->Show();
        Layout();
        GetSizer()->Fit(this);
    }
    // Skipping lets the normal handling of the click go on after it has been counted.
    event.Skip();
}

bool CDlgAbout::is_credits_shown() const
{
    // IsShown reports the button's own flag, so the answer holds even while the dialog itself is
    // not on screen.
    return m_credits->IsShown();
}

std::string CDlgAbout::product_text() const
{
    return FindWindow(kIdProduct)->GetLabel().utf8_string();
}

std::string CDlgAbout::version_label() const
{
    return FindWindow(kIdVersion)->GetLabel().utf8_string();
}

std::string CDlgAbout::build_text() const
{
    return FindWindow(kIdBuild)->GetLabel().utf8_string();
}
