// dlg_find_replace.h: the one find and replace dialog of the program. In the Source View it
// searches the editor's text itself, selecting each match while it stays open; for the global
// find and replace it only collects the texts and options, and the search runs over the site's
// files; stepping through the files found uses it again, one file at a time.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

/// What the caller wants of the dialog.
enum FindReplaceMode
{
    kFindInEditor = 0,       // Find... in the Source View
    kReplaceInEditor = 1,    // Replace... in the Source View
    kGlobalFind = 2,         // the texts and options of a global find
    kGlobalReplace = 3,      // the texts and options of a global replace
    kFindInFoundFile = 4,    // a file a global find listed: find, then offer the next file
    kReplaceInFoundFile = 5, // a file a global replace listed: replace, then the next file
    kFindNextInEditor = 6,   // Find Next: one more search with the stored settings, not shown
};

/// The find options as the editor's own find takes them.
constexpr int kFindWholeWord = 2;
constexpr int kFindMatchCase = 4;

/// The Source View's editor as the dialog drives it in modes 0, 1, 4, 5 and 6. Positions are
/// the editor's own (Scintilla counts bytes); the dialog only compares them and passes them
/// back.
class CFindReplaceEditor
{
public:
    virtual ~CFindReplaceEditor() = default;
    /// The end of the text (the position behind its last character).
    virtual long text_end() const = 0;
    /// The first occurrence of text starting in [from, to), with kFindWholeWord and
    /// kFindMatchCase as the editor's find knows them; false when there is none, else start
    /// and end hold the occurrence.
    virtual bool find(long from, long to, const std::string& text, int flags, long& start,
                      long& end) const = 0;
    /// Selects [start, end) and scrolls it into view.
    virtual void select(long start, long end) = 0;
    /// Replaces the selection by text; returns the position just behind the inserted text.
    virtual long replace_selection(const std::string& text) = 0;
    virtual bool is_modified() const = 0;
    virtual bool is_read_only() const = 0;
    /// Writes the file back (the save box of "Continue with next file?"); false on failure,
    /// which the editor has reported.
    virtual bool save() = 0;
    /// Stepping through the files of a global find or replace has ended: the "Files With"
    /// window is shown again.
    virtual void show_results_window() = 0;
};

class CDlgFindReplace final : public wxDialog
{
public:
    /// Reads the settings of section FindReplace; in mode 6 the window is made hidden.
    CDlgFindReplace(wxWindow* parent, int mode);
    ~CDlgFindReplace() override;

    // ---- Before DoModal ---------------------------------------------------------------------
    /// The editor for the modes that search (not owned).
    void set_editor(CFindReplaceEditor* editor) { m_editor = editor; }
    /// Where the search begins and wraps to, where the next one starts, whether it has wrapped.
    void set_start(long start_position, long position, bool wrapped);
    /// Replaces the find text read from the settings (the editor's selection).
    void set_find_text(const std::string& text) { m_find_text = text; }
    /// Modes 4 and 5: the file offered next; empty when none is left.
    void set_next_file(const std::string& file) { m_next_file = file; }

    /// Modes 0 and 1: 2 when closed. Modes 2 and 3: 1 when Find was pressed with a find text,
    /// 2 on Cancel. Modes 4 and 5: 1 to go on with the next file, 2 to stop. Mode 6: 0.
    int DoModal();

    // ---- Read back after DoModal ------------------------------------------------------------
    int mode() const { return m_mode; }
    const std::string& get_find_text() const { return m_find_text; }
    const std::string& get_replace_text() const { return m_replace_text; }
    bool match_case() const { return m_match_case != 0; }
    bool whole_word() const { return m_whole_word != 0; }
    bool display_text_only() const { return m_display_text_only != 0; }
    bool tag_text_only() const { return m_tag_text_only != 0; }
    /// 0 all files, 1 the selected files.
    int which_files() const { return m_which_files; }
    bool search_unknown() const { return m_search_unknown != 0; }
    /// The find options (kFindWholeWord, kFindMatchCase) for the editor's Find Next.
    int find_flags() const
    {
        return (whole_word() ? kFindWholeWord : 0) + (match_case() ? kFindMatchCase : 0);
    }
    /// The last search reached its start again without a match: the next begins afresh.
    bool at_end() const { return m_at_end != 0; }
    long position() const { return m_position; }
    long start_position() const { return m_start_position; }
    bool wrapped() const { return m_wrapped != 0; }
    int replacement_count() const { return m_replacement_count; }

    // ---- The search (the buttons call it; tests too) ----------------------------------------
    /// One search forward from the position; action 2 first replaces the selected match.
    void find_next(int action);
    /// Whether the editor position lies inside a tag: a ">" follows before any "<".
    bool is_inside_tag(long position) const;

    wxTextCtrl* find_box() const { return m_find_box; }
    wxTextCtrl* replace_box() const { return m_replace_box; }
    wxButton* find_button() const { return m_find_button; }
    wxButton* replace_button() const { return m_replace_button; }
    wxButton* replace_all_button() const { return m_replace_all_button; }
    wxCheckBox* match_case_box() const { return m_match_case_box; }
    wxCheckBox* whole_word_box() const { return m_whole_word_box; }
    wxCheckBox* display_only_box() const { return m_display_only_box; }
    wxCheckBox* tag_only_box() const { return m_tag_only_box; }
    wxCheckBox* unknown_box() const { return m_unknown_box; }
    wxRadioButton* all_files_button() const { return m_all_files; }
    wxRadioButton* selected_files_button() const { return m_selected_files; }

private:
    void build();
    void arrange_for_mode();
    /// Takes the control values into the members and writes the settings.
    void take_values();
    void save_settings() const;
    void on_button(int id);
    /// One pass of the search from the position up to limit; true when a match was accepted.
    bool search_pass(long limit);
    /// The end of a cycle without a further match, by mode.
    void finish_cycle();
    void end_with(int result);

    int m_wrapped = 0;
    int m_find_options = 0;
    long m_position = 0;
    long m_start_position = 0;
    int m_mode = 0;
    std::string m_find_text;
    std::string m_replace_text;
    std::string m_next_file;
    CFindReplaceEditor* m_editor = nullptr;
    int m_display_text_only = 0;
    int m_tag_text_only = 0;
    int m_which_files = 0;
    int m_found = 0;
    int m_replacement_count = 0;
    int m_replace_all = 0;
    int m_match_selected = 0;
    int m_at_end = 0;
    int m_match_case = 0;
    int m_whole_word = 0;
    int m_search_unknown = 0;
    int m_result = 2;
    bool m_ended = false;

    wxCheckBox* m_tag_only_box = nullptr;
    wxButton* m_cancel_button = nullptr;
    wxButton* m_replace_all_button = nullptr;
    wxButton* m_replace_button = nullptr;
    wxButton* m_find_button = nullptr;
    wxStaticText* m_replace_label = nullptr;
    wxTextCtrl* m_replace_box = nullptr;
    wxStaticBox* m_search_group = nullptr;
    wxTextCtrl* m_find_box = nullptr;
    wxCheckBox* m_match_case_box = nullptr;
    wxCheckBox* m_whole_word_box = nullptr;
    wxCheckBox* m_display_only_box = nullptr;
    wxRadioButton* m_all_files = nullptr;
    wxRadioButton* m_selected_files = nullptr;
    wxCheckBox* m_unknown_box = nullptr;
};
