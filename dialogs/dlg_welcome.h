// dlg_welcome.h: the welcome screen with the tip of the day.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxCheckBox;
class wxStaticText;
class CHyperlinkStatic;

class CDlgWelcome final : public wxDialog
{
public:
    /// Reads the next tip from tips_path (the shipped tips file when empty).
    explicit CDlgWelcome(wxWindow* parent, const std::string& tips_path = {});

    int DoModal();
    /// OK: writes the show-at-start flag back to Settings\ShowWelcome.
    void press_ok();

    std::string tip() const;
    std::string heading() const;
    CHyperlinkStatic* web_link() const { return m_web; }
    CHyperlinkStatic* mail_link() const { return m_mail; }

private:
    int m_show_at_start = 1;
    wxStaticText* m_heading = nullptr;
    wxStaticText* m_tip = nullptr;
    wxCheckBox* m_show = nullptr;
    CHyperlinkStatic* m_web = nullptr;
    CHyperlinkStatic* m_mail = nullptr;
};
