// quorset_tip.h: the floating Quorset tip window of the Quorset View: which active content the
// selected page has and how entries are made for it.
#pragma once

#include "core/element.h"

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxSizeEvent;
class wxTextCtrl;

class CDlgQuorsetTip final : public wxDialog
{
public:
    /// A modeless window without parent, at the rectangle kept in "Settings\QuorsetTipDialog".
    CDlgQuorsetTip();

    /// Rebuilds the tip text for the page and shows it.
    void build_tip_text(const CElement& page);
    const std::string& tip_text() const { return m_tip; }

    /// The tip text of a page with the given path and content flags.
    static std::string tip_text_for(const std::string& path, std::int32_t flags);

    wxButton* help_button() const { return m_help; }
    wxTextCtrl* text_box() const { return m_text; }

private:
    void on_close(wxCloseEvent& event);
    void on_size(wxSizeEvent& event);
    void place_controls();

    CElement m_page;
    std::string m_tip;
    wxTextCtrl* m_text = nullptr;
    wxCheckBox* m_show = nullptr;
    wxButton* m_close = nullptr;
    wxButton* m_help = nullptr;
};
