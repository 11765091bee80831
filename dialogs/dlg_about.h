// dlg_about.h: the About box: the product's picture, name, version and build time, the
// maker's web page and mail address, and a Credits button that only a right, left, right
// click sequence on the dialog reveals.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxButton;
class wxMouseEvent;

/// What the mouse sequence that reveals the Credits button has reached.
enum class CreditsSequence
{
    kIdle,     // nothing yet
    kArmed,    // a right click
    kAdvanced, // then a left click
    kShown,    // then a right click: the button is shown
};

/// One click of the sequence; any click out of order starts it again (a right click then arms
/// it at once). Kept apart from the dialog so the rule is tested without a window.
CreditsSequence next_credits_step(CreditsSequence now, bool right_button);

class CDlgAbout final : public wxDialog
{
public:
    /// open_credits runs when the revealed Credits button is pressed.
    CDlgAbout(wxWindow* parent, std::function<void()> open_credits);

    bool is_credits_shown() const;
    CreditsSequence credits_sequence() const { return m_sequence; }
    /// The texts the controls show (the tests read them).
    std::string product_text() const;
    std::string version_label() const;
    std::string build_text() const;

    /// Control ids of the dialog's resource.
    static constexpr int kIdProduct = 1176;
    static constexpr int kIdVersion = 1331;
    static constexpr int kIdBuild = 1003;
    static constexpr int kIdCredits = 1092;

private:
    void on_click(wxMouseEvent& event, bool right_button);
    void bind_clicks(wxWindow* window);

    std::function<void()> m_open_credits;
    wxButton* m_credits = nullptr;
    CreditsSequence m_sequence = CreditsSequence::kIdle;
};
