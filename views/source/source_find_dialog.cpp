// source_find_dialog.cpp: the Source View's find and replace dialog, and the editor's search
// operations it runs on.
#include "views/source/source_find_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

CSourceFindDialog::CSourceFindDialog(wxWindow* parent, CSourceEditCtrl& editor,
                                     CSourceFindState& state, bool replace)
    : wxDialog(parent, wxID_ANY, replace ? "Replace" : "Find"), m_editor(editor), m_state(state)
{
    auto* fields = new wxFlexGridSizer(2, 6, 6);
    fields->AddGrowableCol(1);
    fields->Add(new wxStaticText(this, wxID_ANY, "Fi&nd what:"), 0, wxALIGN_CENTER_VERTICAL);
    m_find = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(state.search.text),
                            wxDefaultPosition, wxSize(260, -1));
    fields->Add(m_find, 1, wxEXPAND);
    if (replace)
    {
        fields->Add(new wxStaticText(this, wxID_ANY, "Re&place with:"), 0, wxALIGN_CENTER_VERTICAL);
        m_replace = new wxTextCtrl(this, wxID_ANY, wxString::FromUTF8(state.replace_text));
        fields->Add(m_replace, 1, wxEXPAND);
    }
    m_match_case = new wxCheckBox(this, wxID_ANY, "Match &case");
    m_match_case->SetValue(state.search.match_case);
    m_whole_word = new wxCheckBox(this, wxID_ANY, "Match &whole word only");
    m_whole_word->SetValue(state.search.whole_word);
    m_result = new wxStaticText(this, wxID_ANY, wxString());

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(fields, 0, wxEXPAND);
    left->Add(m_match_case, 0, wxTOP, 8);
    left->Add(m_whole_word, 0, wxTOP, 4);
    left->Add(m_result, 0, wxTOP | wxEXPAND, 8);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* find_next = new wxButton(this, wxID_FIND, "&Find Next");
    find_next->SetDefault();
    buttons->Add(find_next, 0, wxEXPAND);
    if (replace)
    {
        buttons->Add(new wxButton(this, wxID_REPLACE, "&Replace"), 0, wxEXPAND | wxTOP, 4);
        buttons->Add(new wxButton(this, wxID_REPLACE_ALL, "Replace &All"), 0, wxEXPAND | wxTOP, 4);
    }
    buttons->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxEXPAND | wxTOP, 4);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 1, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxALL, 10);
    SetSizerAndFit(top);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_find_next(); }, wxID_FIND);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_replace(); }, wxID_REPLACE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { on_replace_all(); }, wxID_REPLACE_ALL);
    m_find->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { update_buttons(); });
    update_buttons();
    m_find->SetFocus();
    m_find->SelectAll();
}

std::string CSourceFindDialog::search_text() const
{
    return m_find->GetValue().utf8_string();
}

std::string CSourceFindDialog::result_text() const
{
    return m_result->GetLabel().utf8_string();
}

void CSourceFindDialog::take_fields()
{
    m_state.search.text = search_text();
    m_state.search.match_case = m_match_case->GetValue();
    m_state.search.whole_word = m_whole_word->GetValue();
    if (m_replace != nullptr)
        m_state.replace_text = m_replace->GetValue().utf8_string();
}

void CSourceFindDialog::update_buttons()
{
    const bool has_text = !m_find->GetValue().empty();
    for (const int id : {wxID_FIND, wxID_REPLACE, wxID_REPLACE_ALL})
        if (wxWindow* button = FindWindow(id))
            button->Enable(has_text && (id == wxID_FIND || m_editor.is_editable()));
}

void CSourceFindDialog::on_find_next()
{
    take_fields();
    const bool found = m_editor.find_step(m_state);
    m_result->SetLabel(found ? wxString() : wxString("The search has reached where it began."));
}

void CSourceFindDialog::on_replace()
{
    take_fields();
    const bool found = m_editor.replace_step(m_state);
    m_result->SetLabel(found ? wxString() : wxString("The search has reached where it began."));
}

void CSourceFindDialog::on_replace_all()
{
    take_fields();
    const int count = m_editor.replace_all(m_state);
    m_result->SetLabel(wxString::Format("%d replaced.", count));
}

// ---- The editor's side ------------------------------------------------------------------------

CSourceFindState CSourceEditCtrl::find_state(long start) const
{
    CSourceFindState state;
    state.search.text = m_find_text;
    state.origin = start;
    state.position = start;
    return state;
}

bool CSourceEditCtrl::find_step(CSourceFindState& state)
{
    state.end = false;
    const std::string text = text_bytes();
    const std::size_t length = state.search.text.size();
    if (length == 0)
        return false;
    auto from = static_cast<std::size_t>(std::max(0L, state.position));
    std::size_t at = std::string::npos;
    if (!state.wrapped)
    {
        at = find_in_source(text, state.search, from, text.size());
        if (at == std::string::npos)
        {
            state.wrapped = true;
            from = 0;
        }
    }
    if (at == std::string::npos)
    {
        // After the wrap only the matches up to the origin are new.
        const auto origin = static_cast<std::size_t>(std::max(0L, state.origin));
        at = find_in_source(text, state.search, from, std::min(text.size(), origin + length));
    }
    if (at == std::string::npos)
    {
        state.end = true;
        return false;
    }
    SetSelection(static_cast<int>(at), static_cast<int>(at + length));
    EnsureCaretVisible();
    state.position = static_cast<long>(at + length);
    return true;
}

bool CSourceEditCtrl::replace_step(CSourceFindState& state)
{
    if (m_read_only)
        return false;
    const int start = GetSelectionStart();
    const int end = GetSelectionEnd();
    const std::string selected = end > start
                                     ? text_bytes().substr(static_cast<std::size_t>(start),
                                                           static_cast<std::size_t>(end - start))
                                     : std::string();
    if (!selected.empty() && find_in_source(selected, state.search, 0, selected.size()) == 0 &&
        selected.size() == state.search.text.size())
    {
        SetTargetRange(start, end);
        ReplaceTargetRaw(state.replace_text.data(), static_cast<int>(state.replace_text.size()));
        const long delta = static_cast<long>(state.replace_text.size()) - (end - start);
        if (start < state.origin)
            state.origin += delta;
        state.position = start + static_cast<long>(state.replace_text.size());
        SetSelection(start, static_cast<int>(state.position));
    }
    return find_step(state);
}

int CSourceEditCtrl::replace_all(CSourceFindState& state)
{
    if (m_read_only || state.search.text.empty())
        return 0;
    int count = 0;
    BeginUndoAction();
    std::size_t from = 0;
    for (;;)
    {
        const std::string text = text_bytes();
        const std::size_t at = find_in_source(text, state.search, from, text.size());
        if (at == std::string::npos)
            break;
        SetTargetRange(static_cast<int>(at), static_cast<int>(at + state.search.text.size()));
        ReplaceTargetRaw(state.replace_text.data(), static_cast<int>(state.replace_text.size()));
        from = at + state.replace_text.size();
        ++count;
    }
    EndUndoAction();
    state.end = true;
    return count;
}

void CSourceEditCtrl::show_find_dialog()
{
    hide_hover();
    SetFocus();
    m_find_start = GetSelectionStart();
    CSourceFindState state = find_state(m_find_start);
    state.position = m_find_start + 1;
    m_find_wrapped = false;
    if (GetSelectionEnd() > GetSelectionStart())
        state.search.text =
            text_bytes().substr(static_cast<std::size_t>(GetSelectionStart()),
                                static_cast<std::size_t>(GetSelectionEnd() - GetSelectionStart()));
    CSourceFindDialog dialog(this, *this, state, false);
    dialog.ShowModal();
    m_find_text = dialog.search_text();
    if (state.end)
    {
        m_find_start = -1;
        m_find_wrapped = true;
    }
}

void CSourceEditCtrl::find_next()
{
    hide_hover();
    SetFocus();
    if (m_find_start == -1)
        m_find_start = GetSelectionEnd();
    CSourceFindState state = find_state(m_find_start);
    state.position = GetSelectionEnd();
    state.wrapped = GetSelectionEnd() < m_find_start && !m_find_wrapped;
    find_step(state);
    if (state.end)
    {
        m_find_start = -1;
        m_find_wrapped = true;
        wxBell();
    }
    else
        m_find_wrapped = false;
}

void CSourceEditCtrl::show_replace_dialog()
{
    hide_hover();
    SetFocus();
    m_find_start = GetSelectionStart();
    CSourceFindState state = find_state(m_find_start);
    if (GetSelectionEnd() > GetSelectionStart())
        state.search.text =
            text_bytes().substr(static_cast<std::size_t>(GetSelectionStart()),
                                static_cast<std::size_t>(GetSelectionEnd() - GetSelectionStart()));
    CSourceFindDialog dialog(this, *this, state, true);
    dialog.ShowModal();
    m_find_text = dialog.search_text();
}
