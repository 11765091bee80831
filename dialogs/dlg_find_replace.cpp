// dlg_find_replace.cpp: the find and replace dialog.
#include "dialogs/dlg_find_replace.h"

#include "dialogs/dialog_parts.h"
#include "dialogs/dlg_continue_next_file.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace
{
// Collects the find and replace options and, in the modes that work on an open editor, searches
// its text from a start position to the end and round to the start again. The caller sets the
// editor, the start and the next file first, then DoModal loads the controls from the members. A
// button press copies the controls back and saves them before find_next runs search_pass. A cycle
// without a further match goes to finish_cycle, which reports by mode and either rewinds or ends
// the dialog. The outcome travels in m_result and m_ended, so it reaches the caller even when the
// window was not shown.
constexpr const char* kDisplayName = "Vorda Plexarium";
constexpr const char* kSection = "FindReplace";

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string utf8(const wxString& text)
{
    return text.ToStdString(wxConvUTF8);
}

// In these modes the dialog searches nothing itself: Find just ends it with 1 and the caller reads
// the options back.
bool is_global_mode(int mode)
{
    return mode == kGlobalFind || mode == kGlobalReplace;
}

// Global replace is left out on purpose of the test: it shows the replace field but has no match
// to replace here, so it gets neither Replace nor Replace All.
bool replaces_in_editor(int mode)
{
    return mode == kReplaceInEditor || mode == kReplaceInFoundFile;
}
} // namespace

// A mode outside 0 to 6 falls back to 0, so 9 opens a plain find. The settings are read before
// Create and build, because build fills the controls from these members.
CDlgFindReplace::CDlgFindReplace(wxWindow* parent, int mode)
    : m_mode(mode < kFindInEditor || mode > kFindNextInEditor ? kFindInEditor : mode)
{
    const CProfile& profile = app_profile();
    m_match_case = profile.get_int(kSection, "MatchCase", 0);
    m_search_unknown = profile.get_int(kSection, "SearchUnknown", 0);
    m_whole_word = profile.get_int(kSection, "WholeWord", 0);
    m_display_text_only = profile.get_int(kSection, "SearchDisplayTextOnly", 0);
    m_tag_text_only = profile.get_int(kSection, "SearchTagTextOnly", 0);
    // Any stored value other than 0 counts as 1, as the member stands for one of two radio
    // buttons.
    m_which_files = profile.get_int(kSection, "SearchWhichFiles", 0) != 0 ? 1 : 0;
    m_find_text = profile.get_string(kSection, "SearchString", "");
    m_replace_text = profile.get_string(kSection, "ReplaceString", "");
    Create(parent, 110, "Find", wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE & ~wxCLOSE_BOX);
    build();
    // The place the window got on creation is the default, so without a stored corner it stays
    // where it is.
    const wxPoint here = GetPosition();
    SetPosition(wxPoint(profile.get_int("Window", "FindLeft", here.x),
                        profile.get_int("Window", "FindTop", here.y)));
}

CDlgFindReplace::~CDlgFindReplace()
{
    // Find Next does not show the window, so its corner says nothing about where the user wants
    // the dialog and must not overwrite the stored one.
    if (m_mode == kFindNextInEditor)
        return;
    const wxPoint corner = GetPosition();
    app_profile().write_int("Window", "FindLeft", corner.x);
    app_profile().write_int("Window", "FindTop", corner.y);
}

// The three values describe a cycle that may already be under way: with wrapped set, the next
// search runs from position up to start_position instead of to the end of the text.
void CDlgFindReplace::set_start(long start_position, long position, bool wrapped)
{
    m_start_position = start_position;
    m_position = position;
    m_wrapped = wrapped ? 1 : 0;
}

// Creates the controls for all modes once; arrange_for_mode then hides those the mode does not
// use. It runs before SetSizerAndFit, so hidden controls take no room in the first layout.
void CDlgFindReplace::build()
{
    auto* fields = new wxBoxSizer(wxVERTICAL);
    fields->Add(new wxStaticText(this, wxID_ANY, "Fi&nd what:"), 0);
    m_find_box = new wxTextCtrl(this, 1026, wxString(), wxDefaultPosition, wxSize(260, -1));
    fields->Add(m_find_box, 0, wxEXPAND | wxBOTTOM, 6);
    m_replace_label = new wxStaticText(this, 1030, "R&eplace with:");
    fields->Add(m_replace_label, 0);
    m_replace_box = new wxTextCtrl(this, 1029, wxString());
    fields->Add(m_replace_box, 0, wxEXPAND | wxBOTTOM, 6);
    m_whole_word_box = new wxCheckBox(this, 1027, "Match &whole word only");
    m_match_case_box = new wxCheckBox(this, 1028, "Match &case");
    m_display_only_box =
        new wxCheckBox(this, 1032, "Search &display text only\n (Ignore text between <..>)");
    m_tag_only_box =
        new wxCheckBox(this, 1033, "Search &tag text only\n (Ignore text outside of <..>)");
    for (wxCheckBox* box : {m_whole_word_box, m_match_case_box, m_display_only_box, m_tag_only_box})
        fields->Add(box, 0, wxTOP, 4);
    m_search_group = new wxStaticBox(this, 1129, "Search");
    auto* group = new wxStaticBoxSizer(m_search_group, wxVERTICAL);
    m_all_files = new wxRadioButton(m_search_group, 1130, "A&ll files", wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    m_selected_files = new wxRadioButton(m_search_group, 1131, "&Selected files");
    m_unknown_box = new wxCheckBox(m_search_group, 1183, "Search &unknown file types");
    group->Add(m_all_files, 0, wxALL, 2);
    group->Add(m_selected_files, 0, wxALL, 2);
    group->Add(m_unknown_box, 0, wxALL, 2);
    fields->Add(group, 0, wxEXPAND | wxTOP, 8);

    auto* buttons = new wxBoxSizer(wxVERTICAL);
    m_find_button = new wxButton(this, wxID_OK, "&Find Next");
    m_replace_button = new wxButton(this, 3, "&Replace");
    m_replace_all_button = new wxButton(this, 4, "Replace &All");
    m_cancel_button = new wxButton(this, wxID_CANCEL, "Cancel");
    for (wxButton* button :
         {m_find_button, m_replace_button, m_replace_all_button, m_cancel_button})
    {
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 5);
        // The handler does not skip the event, so the standard handling of wxID_OK and wxID_CANCEL
        // does not close the dialog. That is what keeps it open after Find Next in the editor
        // modes.
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { on_button(event.GetId()); });
    }
    m_find_button->SetDefault();

    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(fields, 1, wxALL, 10);
    sizer->Add(buttons, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);

    // Without a find text there is nothing to search for, so the button follows the field at each
    // change.
    m_find_box->Bind(wxEVT_TEXT, [this](wxCommandEvent&)
                     { m_find_button->Enable(!m_find_box->GetValue().empty()); });
    // The two tag options exclude each other. SetValue raises no checkbox event, so clearing the
    // other box does not start its handler in turn.
    m_display_only_box->Bind(wxEVT_CHECKBOX,
                             [this](wxCommandEvent&)
                             {
                                 if (m_display_only_box->IsChecked())
                                     m_tag_only_box->SetValue(false);
                             });
    m_tag_only_box->Bind(wxEVT_CHECKBOX,
                         [this](wxCommandEvent&)
                         {
                             if (m_tag_only_box->IsChecked())
                                 m_display_only_box->SetValue(false);
                         });
    // Escape and the window's close end the dialog as Cancel does.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { end_with(2); });
    // The built-in Escape handling is switched off so that the key goes through end_with in the
    // hook below, which also sets m_result and m_ended.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK,
         [this](wxKeyEvent& event)
         {
             if (event.GetKeyCode() == WXK_ESCAPE)
                 end_with(2);
             else
                 event.Skip();
         });
    arrange_for_mode();
    SetSizerAndFit(sizer);
}

// Brings the controls in line with the mode and the members, and clears the counters of the last
// run. It runs from build and again from DoModal, so it must stay harmless when repeated.
void CDlgFindReplace::arrange_for_mode()
{
    m_replacement_count = 0;
    m_replace_all = 0;
    m_match_selected = 0;
    m_at_end = 0;
    const bool global = is_global_mode(m_mode);
    if (global)
        m_find_button->SetLabel(wx(load_string(779)));
    m_search_group->Show(global);
    m_all_files->Show(global);
    m_selected_files->Show(global);
    m_unknown_box->Show(global);
    const bool replace_box =
        m_mode == kReplaceInEditor || m_mode == kGlobalReplace || m_mode == kReplaceInFoundFile;
    m_replace_label->Show(replace_box);
    m_replace_box->Show(replace_box);
    if (replace_box)
        SetTitle(wx(load_string(457)));
    m_replace_button->Show(replaces_in_editor(m_mode));
    m_replace_all_button->Show(replaces_in_editor(m_mode));
    // Replace needs a selected match; search_pass enables the button when it has one.
    m_replace_button->Disable();

    // ChangeValue sends no text event, unlike SetValue, so the handler in build does not run and
    // the Find button is set by hand at the end.
    m_find_box->ChangeValue(wx(m_find_text));
    m_replace_box->ChangeValue(wx(m_replace_text));
    m_whole_word_box->SetValue(m_whole_word != 0);
    m_match_case_box->SetValue(m_match_case != 0);
    m_unknown_box->SetValue(m_search_unknown != 0);
    // Both stored as set: display text only wins.
    m_display_only_box->SetValue(m_display_text_only != 0);
    m_tag_only_box->SetValue(m_display_text_only == 0 && m_tag_text_only != 0);
    (m_which_files == 0 ? m_all_files : m_selected_files)->SetValue(true);
    m_find_button->Enable(!m_find_text.empty());
}

// Returns the program's own codes, not wx identifiers. The result starts as 2, so a run that ends
// without a decision counts as closed or cancelled.
int CDlgFindReplace::DoModal()
{
    m_ended = false;
    m_result = 2;
    // What the caller set after construction reaches the controls.
    arrange_for_mode();
    // The arrangement may have shown or hidden controls since build, so the window is fitted
    // again.
    GetSizer()->SetSizeHints(this);
    if (m_mode == kFindNextInEditor)
    {
        // One search and no window; the caller reads position, wrapped and at_end afterwards to
        // carry the cycle into the next call.
        find_next(0);
        return 0;
    }
    if (m_mode == kFindInFoundFile || m_mode == kReplaceInFoundFile)
    {
        // The file's first match shows at once; a file without one goes straight to the
        // question about the next file.
        find_next(0);
        // The window is not modal yet at this point, so end_with could only record the result.
        // Without this test the dialog would open for a file that is already finished.
        if (m_ended)
            return m_result;
    }
    const int shown = ShowModal();
    return m_ended ? m_result : shown == wxID_OK ? 1 : 2;
}

// Runs before the empty-text check in on_button, so changed options are stored even when no search
// follows. Cancel skips it and leaves the members and settings as they were.
void CDlgFindReplace::take_values()
{
    m_find_text = utf8(m_find_box->GetValue());
    m_replace_text = utf8(m_replace_box->GetValue());
    m_match_case = m_match_case_box->IsChecked() ? 1 : 0;
    m_whole_word = m_whole_word_box->IsChecked() ? 1 : 0;
    m_display_text_only = m_display_only_box->IsChecked() ? 1 : 0;
    m_tag_text_only = m_tag_only_box->IsChecked() ? 1 : 0;
    m_search_unknown = m_unknown_box->IsChecked() ? 1 : 0;
    m_which_files = m_all_files->GetValue() ? 0 : 1;
    save_settings();
}

void CDlgFindReplace::save_settings() const
{
    CProfile& profile = app_profile();
    profile.write_int(kSection, "MatchCase", m_match_case);
    profile.write_int(kSection, "SearchUnknown", m_search_unknown);
    profile.write_int(kSection, "WholeWord", m_whole_word);
    profile.write_int(kSection, "SearchDisplayTextOnly", m_display_text_only);
    profile.write_int(kSection, "SearchTagTextOnly", m_tag_text_only);
    profile.write_int(kSection, "SearchWhichFiles", m_which_files);
    profile.write_string(kSection, "SearchString", m_find_text);
    profile.write_string(kSection, "ReplaceString", m_replace_text);
}

void CDlgFindReplace::on_button(int id)
{
    if (id == wxID_CANCEL)
    {
        end_with(2);
        return;
    }
    take_values();
    if (m_find_text.empty())
        return;
    if (id == wxID_OK)
    {
        if (is_global_mode(m_mode))
            end_with(1);
        else
            find_next(0);
        return;
    }
    // Replace acts on the match selected before and then looks for the next. With none selected,
    // the first press just finds one, and the text stays unchanged until the second.
    if (id == 3)
        find_next(2);
    else if (id == 4)
    {
        // The flag turns the single step of find_next into a loop and is set for this one call
        // alone; left on, the next Find would keep looping.
        m_replace_all = 1;
        find_next(2);
        m_replace_all = 0;
    }
}

// Records the result first, since DoModal may be before ShowModal and then has no modal loop to
// end. The wx code passed on matters less than m_result, which DoModal prefers once m_ended is
// set.
void CDlgFindReplace::end_with(int result)
{
    m_result = result;
    m_ended = true;
    if (IsModal())
        EndModal(result == 1 ? wxID_OK : wxID_CANCEL);
}

// Looks ahead from behind the position for the nearest bracket of each kind. In "<b>x</b>" the b
// at 1 finds ">" at 2 before "<" at 4 and is inside; the x at 3 finds "<" at 4 before ">" at 7 and
// is outside.
bool CDlgFindReplace::is_inside_tag(long position) const
{
    if (m_editor == nullptr)
        return false;
    const long end = m_editor->text_end();
    long open = 0, close = 0, unused = 0;
    const bool has_open = m_editor->find(position + 1, end, "<", kFindMatchCase, open, unused);
    const bool has_close = m_editor->find(position + 1, end, ">", kFindMatchCase, close, unused);
    return has_close && (!has_open || close < open);
}

bool CDlgFindReplace::search_pass(long limit)
{
    // With either tag option on, a find text that holds a bracket is taken as having no match, and
    // the editor is not asked at all.
    const bool tags_matter = m_display_text_only != 0 || m_tag_text_only != 0;
    if (tags_matter && m_find_text.find_first_of("<>") != std::string::npos)
        return false;
    while (m_position < limit)
    {
        long start = 0, end = 0;
        if (!m_editor->find(m_position, limit, m_find_text, m_find_options, start, end))
            return false;
        // Moves on by one position before the tag test, so a rejected match cannot be found again
        // and loop forever. Matches may overlap when stepping: "aa" in "aaa" is found at 0 and
        // then at 1. After a replacement find_next sets the position anew.
        m_position = start + 1;
        if ((m_display_text_only != 0 && is_inside_tag(start)) ||
            (m_tag_text_only != 0 && !is_inside_tag(start)))
            continue;
        // m_found remembers a hit for the whole cycle and picks the closing message;
        // m_match_selected says that the selection may be replaced now.
        m_found = 1;
        m_editor->select(start, end);
        m_replace_button->Enable();
        m_match_selected = 1;
        m_at_end = 0;
        return true;
    }
    return false;
}

// One step replaces the selected match if asked to, then searches to the end of the text and,
// after wrapping, from 0 to the start position. The options are taken afresh each time because the
// user can change them between presses.
void CDlgFindReplace::find_next(int action)
{
    if (m_editor == nullptr)
        return;
    m_find_options = find_flags();
    bool found = false;
    do
    {
        if (action == 2 && m_match_selected != 0)
        {
            // The search goes on behind the inserted text, so a replacement that holds the find
            // text is never found again; a replacement before the start moves the start too.
            const long before = m_editor->text_end();
            const long behind = m_editor->replace_selection(m_replace_text);
            // With the start at 100, turning "cat" into "horse" before it moves the start to 102,
            // so the second pass still stops at the same place in the text. Before wrapping, the
            // replacements lie behind the start and it stays put.
            if (m_wrapped != 0)
                m_start_position += m_editor->text_end() - before;
            m_position = behind;
            ++m_replacement_count;
            m_match_selected = 0;
        }
        found = false;
        if (m_wrapped == 0)
        {
            found = search_pass(m_editor->text_end());
            if (!found)
            {
                m_position = 0;
                // A cycle that began at 0 has nothing left before its start, so it ends here
                // without a second pass.
                if (m_start_position != 0)
                    m_wrapped = 1;
            }
        }
        if (!found && m_wrapped != 0)
            found = search_pass(m_start_position);
        if (!found)
        {
            // Set before the messages and cleared by the next accepted match, so the caller can
            // still read it after DoModal.
            m_at_end = 1;
            finish_cycle();
            break;
        }
    } while (m_replace_all != 0 && found);
    // After Replace All no match waits for replacement, so Replace is disabled until a new search
    // selects one.
    if (m_replace_all != 0)
    {
        m_match_selected = 0;
        m_found = 0;
        m_replace_button->Disable();
    }
}

// Mode decides what a finished cycle means: the editor modes report and rewind, while the
// found-file modes end the dialog with 1 for the next file or 2 to stop.
void CDlgFindReplace::finish_cycle()
{
    // A message needs a visible owner. In Find Next, and in the first search before ShowModal, the
    // dialog is hidden and its parent takes that part.
    wxWindow* owner = IsShown() ? static_cast<wxWindow*>(this) : GetParent();
    // Rewinds to the start position, not to 0, so another press goes through the same round again.
    const auto new_cycle = [this]
    {
        m_wrapped = 0;
        m_position = m_start_position;
        m_found = 0;
    };
    const std::string not_found = format_string(790, {kDisplayName, m_find_text});
    switch (m_mode)
    {
    case kFindInEditor:
    case kFindNextInEditor:
        dialog_message(owner, m_found != 0 && m_mode == kFindInEditor ? 810 : 790,
                       m_found != 0 && m_mode == kFindInEditor ? format_string(810, {kDisplayName})
                                                               : not_found,
                       wxOK | wxICON_INFORMATION);
        new_cycle();
        break;
    case kReplaceInEditor:
        dialog_message(owner, m_found != 0 ? 120 : 790,
                       m_found != 0 ? format_string(120, {std::to_string(m_replacement_count)})
                                    : not_found,
                       wxOK | wxICON_INFORMATION);
        new_cycle();
        // Cleared after the message has shown it, so that the next cycle counts from zero.
        m_replacement_count = 0;
        break;
    case kFindInFoundFile:
        if (!m_next_file.empty())
        {
            // Yes ends the dialog with 1 and leaves opening the next file to the caller.
            const int answer =
                dialog_message(owner, 164, format_string(164, {m_find_text, m_next_file}),
                               wxYES_NO | wxICON_QUESTION);
            end_with(answer == wxID_YES ? 1 : 2);
        }
        else
        {
            dialog_message(owner, 165, format_string(165, {m_find_text}),
                           wxOK | wxICON_INFORMATION);
            end_with(2);
        }
        if (m_result == 2)
            m_editor->show_results_window();
        break;
    case kReplaceInFoundFile:
    {
        CDlgContinueNextFile next(owner);
        next.set_next_file(m_next_file);
        next.set_replacement_count(m_replacement_count);
        const bool go_on = next.DoModal() == wxID_OK;
        // Saving does not depend on going on: the file is written when the user stops as well,
        // provided the box is ticked, the text has changed and the editor is not read-only.
        if (next.save_flag() && m_editor->is_modified() && !m_editor->is_read_only())
            m_editor->save();
        // Going on also needs a file to go to, so OK on the last file still gives 2 and brings the
        // results window back.
        end_with(go_on && !m_next_file.empty() ? 1 : 2);
        if (m_result == 2)
            m_editor->show_results_window();
        break;
    }
    default:
        break;
    }
}
