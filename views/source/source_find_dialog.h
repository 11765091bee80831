// source_find_dialog.h: the find and replace dialog of the Source View's editor: Find, Find
// Next, Replace and Replace All over the editor's text. It runs on the editor's search
// operations only (CSourceEditCtrl::find_step, replace_step, replace_all), so that another
// dialog with the same calls can stand in for it.
#pragma once

#include "views/source/source_edit_ctrl.h"

#include <wx/dialog.h>

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CSourceFindDialog final : public wxDialog
{
public:
    /// replace: the Replace dialog (with its replace field and buttons), else the Find dialog.
    CSourceFindDialog(wxWindow* parent, CSourceEditCtrl& editor, CSourceFindState& state,
                      bool replace);

    /// The search text the dialog ends with.
    std::string search_text() const;
    wxTextCtrl* find_field() const { return m_find; }
    wxTextCtrl* replace_field() const { return m_replace; }
    wxCheckBox* match_case_box() const { return m_match_case; }
    wxCheckBox* whole_word_box() const { return m_whole_word; }
    /// The line under the fields: what the last search found.
    std::string result_text() const;

    /// The dialog's buttons (what a click on each does).
    void on_find_next();
    void on_replace();
    void on_replace_all();

private:
    void take_fields();
    void update_buttons();

    CSourceEditCtrl& m_editor;
    CSourceFindState& m_state;
    wxTextCtrl* m_find = nullptr;
    wxTextCtrl* m_replace = nullptr;
    wxCheckBox* m_match_case = nullptr;
    wxCheckBox* m_whole_word = nullptr;
    wxStaticText* m_result = nullptr;
};
