// source_find.cpp: find and replace in the Source View's editor: the Find and Replace dialog
// runs over the editor through an adapter, for Find, Find Next and Replace and for each file of
// a global find or replace that the Source View steps through.
#include "dialogs/dlg_find_replace.h"
#include "platform/string_table.h"
#include "views/source/source_edit_ctrl.h"
#include "views/source/source_text.h"

#include <wx/msgdlg.h>

#include <algorithm>
#include <string_view>

namespace
{
/// The editor as the dialog drives it. Positions are the editor's bytes, which is what the
/// search over the text's bytes gives back.
class CSourceFindEditor final : public CFindReplaceEditor
{
public:
    CSourceFindEditor(CSourceEditCtrl& editor, CGlobalFindStep* step)
        : m_editor(editor), m_step(step)
    {
    }

    long text_end() const override { return m_editor.GetLength(); }

    // Searches the control's own bytes for a match starting in from..to-1. On failure start and
    // end keep their old values, so they mean something only after true.
    bool find(long from, long to, const std::string& text, int flags, long& start,
              long& end) const override
    {
        const long length = m_editor.GetLength();
        // Besides refusing an empty range, from < to with from >= 0 guarantees to >= 1, so the to
        // - 1 below cannot wrap around when cast to size_t.
        if (text.empty() || from < 0 || from >= to || length <= 0)
            return false;
        // The view points straight into Scintilla's buffer and must not be kept across a change of
        // the text.
        const std::string_view bytes(m_editor.GetCharacterPointer(),
                                     static_cast<std::size_t>(length));
        // A match has to start before to; it may run on behind it.
        const std::size_t limit =
            std::min(bytes.size(), static_cast<std::size_t>(to - 1) + text.size());
        const CSourceSearch search{text, (flags & kFindMatchCase) != 0,
                                   (flags & kFindWholeWord) != 0};
        // With to = 10 and a 3-byte text the limit is 12: a match at byte 9 still fits, one at
        // byte 10 does not.
        const std::size_t at = find_in_source(bytes, search, static_cast<std::size_t>(from), limit);
        if (at == std::string_view::npos)
            return false;
        start = static_cast<long>(at);
        end = static_cast<long>(at + text.size());
        return true;
    }

    void select(long start, long end) override
    {
        m_editor.SetSelection(static_cast<int>(start), static_cast<int>(end));
        // Setting the selection does not scroll, so without this a match outside the window would
        // be selected unseen.
        m_editor.EnsureCaretVisible();
    }

    long replace_selection(const std::string& text) override
    {
        const int start = m_editor.GetSelectionStart();
        if (!m_editor.is_editable())
            return m_editor.GetSelectionEnd();
        // The target is given in bytes and the raw call takes an explicit length, so nothing is
        // converted. Replacing 10..14 by "ab" selects 10..12 and returns 12; an empty text deletes
        // the selection and returns its start.
        m_editor.SetTargetRange(start, m_editor.GetSelectionEnd());
        m_editor.ReplaceTargetRaw(text.data(), static_cast<int>(text.size()));
        const int behind = start + static_cast<int>(text.size());
        m_editor.SetSelection(start, behind);
        return behind;
    }

    bool is_modified() const override { return m_editor.IsModified(); }
    bool is_read_only() const override { return !m_editor.is_editable(); }

    bool save() override
    {
        if (m_step == nullptr)
            return m_editor.save();
        if (!m_editor.write_back())
            return false;
        // Set only after a successful write, since the caller relies on it to decide whether pages
        // must be read again.
        m_step->saved = true;
        return true;
    }

    void show_results_window() override
    {
        // Calling an empty std::function would throw, so both the step and its callback are
        // tested.
        if (m_step != nullptr && m_step->show_results)
            m_step->show_results();
    }

private:
    CSourceEditCtrl& m_editor;
    // Null for Find, Find Next and Replace; otherwise borrowed from the caller for as long as the
    // dialog runs.
    CGlobalFindStep* m_step;
};
} // namespace

int CSourceEditCtrl::run_find_dialog(int mode, long start, long position, bool wrapped,
                                     const std::string& find_text, CGlobalFindStep* step)
{
    // Declared before the dialog, which holds a pointer to it, so that it is destroyed after the
    // dialog.
    CSourceFindEditor adapter(*this, step);
    CDlgFindReplace dialog(this, mode);
    dialog.set_editor(&adapter);
    dialog.set_start(start, position, wrapped);
    if (!find_text.empty())
        dialog.set_find_text(find_text);
    if (step != nullptr)
        dialog.set_next_file(step->next_file);
    const int result = dialog.DoModal();
    // Outside Find Next, a result other than 2, such as going on to the next file, leaves the
    // remembered text as it was.
    if (mode == kFindNextInEditor || result == 2)
        m_find_text = dialog.get_find_text();
    if (dialog.at_end())
    {
        // The next Find Next begins afresh at the caret.
        m_find_start = -1;
        m_find_wrapped = true;
    }
    else if (mode == kFindNextInEditor)
        m_find_wrapped = false;
    return result;
}

std::string CSourceEditCtrl::selected_text()
{
    const int start = GetSelectionStart();
    const int end = GetSelectionEnd();
    if (end <= start)
        return {};
    // The length comes from the positions, so zero bytes inside the selection survive.
    const wxCharBuffer raw = GetTextRangeRaw(start, end);
    return std::string(raw.data(), static_cast<std::size_t>(end - start));
}

void CSourceEditCtrl::show_find_dialog()
{
    hide_hover();
    SetFocus();
    m_find_start = GetSelectionStart();
    m_find_wrapped = false;
    const std::string selected = selected_text();
    // A selected match is passed over; without a selection a match at the caret is the first.
    run_find_dialog(kFindInEditor, m_find_start, m_find_start + (selected.empty() ? 0 : 1), false,
                    selected, nullptr);
}

void CSourceEditCtrl::find_next()
{
    hide_hover();
    SetFocus();
    const long end = GetSelectionEnd();
    if (m_find_start == -1)
        m_find_start = end;
    // The search counts as wrapped once the caret lies before its start: begun at 500 with the
    // selection now ending at 45, it passes true. A start just set to the caret gives false.
    run_find_dialog(kFindNextInEditor, m_find_start, end, end < m_find_start && !m_find_wrapped,
                    m_find_text, nullptr);
}

void CSourceEditCtrl::show_replace_dialog()
{
    hide_hover();
    SetFocus();
    m_find_start = GetSelectionStart();
    m_find_wrapped = false;
    // Unlike Find, this begins at the selection's start itself, so a selected match is the first
    // one offered for replacement.
    run_find_dialog(kReplaceInEditor, m_find_start, m_find_start, false, selected_text(), nullptr);
}

int CSourceEditCtrl::global_find_step(CGlobalFindStep& step)
{
    hide_hover();
    // Refreshes the state that the adapter's is_read_only reports to the dialog.
    update_read_only();
    SetFocus();
    return run_find_dialog(kFindInFoundFile, 0, 0, false, step.search_text, &step);
}

int CSourceEditCtrl::global_replace_step(CGlobalFindStep& step)
{
    hide_hover();
    // Must come before the test of m_read_only below, which would otherwise judge this file by an
    // outdated state.
    update_read_only();
    SetFocus();
    if (m_read_only)
    {
        const bool go_on =
            m_host.source_message(270, load_string(270), wxYES_NO | wxICON_INFORMATION) == wxYES;
        // Yes on the last file has nothing to go on to, so it ends the stepping just as No does.
        if (go_on && !step.next_file.empty())
            return 1;
        if (step.show_results)
            step.show_results();
        return 2;
    }
    return run_find_dialog(kReplaceInFoundFile, 0, 0, false, step.search_text, &step);
}
