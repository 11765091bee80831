// dlg_mendrake.h: the link-repair confirmation before a file operation: how many links in how
// many files the operation affects, whether to repair them, whether to leave a "moved" (or
// "removed") page in the old place, and the affected files under Details.
#pragma once

#include "maintenance/site_operations.h"

#include <string>

#include <wx/dialog.h>

class wxCheckBox;
class wxRadioButton;
class wxStaticText;
class wxButton;

class CDlgMendrake final : public wxDialog
{
public:
    CDlgMendrake(wxWindow* parent, CLinkRepairPreview preview);

    /// 0 on Cancel, else bit 1 repair all links, bit 2 repair none, bit 4 leave notice pages.
    /// With Settings\UseMendrake 0 the stored answer comes back without the dialog.
    int DoModal();
    /// What OK answers with the controls as they are.
    int answer() const;
    /// The Details text: one line per item and affected file, sorted as text.
    std::string details_text() const;

    /// The answer stored in the settings, or 0 when the dialog is to be shown.
    static int stored_answer();

    wxStaticText* question() const { return m_question; }
    wxStaticText* explanation() const { return m_explanation; }
    wxRadioButton* repair_button() const { return m_repair; }
    wxRadioButton* leave_button() const { return m_leave; }
    wxCheckBox* stub_box() const { return m_stub; }
    wxButton* details_button() const { return m_details; }

private:
    void fill();

    CLinkRepairPreview m_preview;
    wxStaticText* m_question = nullptr;
    wxStaticText* m_explanation = nullptr;
    wxRadioButton* m_repair = nullptr;
    wxRadioButton* m_leave = nullptr;
    wxCheckBox* m_stub = nullptr;
    wxButton* m_details = nullptr;
};
