// source_edit_ctrl.h: the Source View's editor: the HTML source of the selected page in a
// fixed-pitch Scintilla control, its links coloured by what the link graph knows of their
// targets, edited when the file may be written and saved back byte for byte; the hover tip and
// the link popup; find and replace in the text.
#pragma once

#include "core/element.h"
#include "document/source_links.h"
#include "engine/host/source_view_services.h"
#include "views/source/source_text.h"

#include <wx/stc/stc.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CPlexariumDoc;
class CSourceDropTarget;
class CTipPopups;
class CTransferJob;
class CWxMessageAdapter;
class wxMenu;

/// What the editor needs of the view that holds it.
class CSourceEditHost
{
public:
    virtual ~CSourceEditHost() = default;
    virtual CPlexariumDoc& source_document() = 0;
    /// The selected page, whose source the editor shows.
    virtual CElement source_page() const = 0;
    /// Whether the view shows the Source View now.
    virtual bool source_mode_shown() const = 0;
    /// A message box (wxOK, wxYES_NO ... with an icon); wxYES, wxNO, wxOK or wxCANCEL.
    virtual int source_message(int string_id, const std::string& text, long style) = 0;
    virtual CTipPopups& source_tips() = 0;
    /// Whether typing into a page fetched over HTTP may offer the FTP load (a web site with a
    /// deployment FTP server, not being read); Yes to it calls load_through_ftp.
    virtual bool can_offer_ftp_load() const = 0;
    virtual void load_through_ftp() = 0;
};

/// The colours of the text, as Scintilla style numbers.
enum SourceEditStyle
{
    kSourceStyleText = 0,
    kSourceStyleTag = 1,
    kSourceStyleScript = 2,
    kSourceStyleFound = 3,
    kSourceStyleBroken = 4,
    kSourceStyleUnchecked = 5,
    kSourceStyleJavascript = 6,
};

/// One file of a global find or replace as the Source View steps through the files found.
struct CGlobalFindStep
{
    std::string search_text;
    std::string next_file; // the file offered next; empty when every file has been opened
    /// The stepping has ended: the "Files With" window is shown again.
    std::function<void()> show_results;
    /// Set when the file was written on the way; the caller reads the pages written into the
    /// link graph again once the stepping ends, so that the next file is not held read-only
    /// by a re-read still running.
    bool saved = false;
};

class CSourceEditCtrl final : public wxStyledTextCtrl, public CSourceViewServices
{
public:
    CSourceEditCtrl(wxWindow* parent, int id, CSourceEditHost& host);
    ~CSourceEditCtrl() override;
    CSourceEditCtrl(const CSourceEditCtrl&) = delete;
    CSourceEditCtrl& operator=(const CSourceEditCtrl&) = delete;

    // ---- Loading ---------------------------------------------------------------------------
    /// Shows a file: a URL ("http...", "ftp...") or a local model path, possibly with a query.
    /// The same path again only recolours. allowed 0 forbids editing.
    bool open_file(const std::string& path, int allowed);
    /// A text that is no file (a page that cannot be edited, or nothing): read-only, no path.
    void show_note(const std::string& path, const std::string& text);
    const std::string& path() const { return m_path; }
    void clear_path() { m_path.clear(); }
    /// 1 while no load runs.
    int is_loaded() const;
    /// The text as bytes, exactly as it would be saved.
    std::string text_bytes() const;
    /// Lines to scroll down once the running load is done.
    void set_lines_to_scroll(int lines) { m_lines_to_scroll = lines; }
    /// Whether the text is shown byte for byte (not UTF-8).
    bool is_byte_mode() const { return m_byte_mode; }

    // CSourceViewServices: called on the transfer job's thread.
    void set_text_limit(std::size_t bytes) override;
    void stream_in(std::string_view text, bool truncated) override;

    // ---- Editing ---------------------------------------------------------------------------
    void set_read_only(bool read_only);
    bool is_editable() const { return !m_read_only; }
    /// The read-only rule: editable only for a file that is no HTTP page, not read-only in the
    /// deployment tree, with the document idle, editing allowed and the load done.
    void update_read_only();
    bool can_cut() const;
    bool can_copy() const;
    bool can_paste() const;
    bool can_delete() const;
    bool can_undo_edit() const;
    bool can_save() const;
    bool can_edit_via_ftp() const;
    void delete_selection();
    void select_all_text();
    /// Writes the text back (a temporary file renamed over the file, or over FTP), then the page
    /// is read into the link graph again. False when the user gave up after a failure: the text
    /// then stays in the editor, modified.
    bool save();
    /// The write of save without the re-read: false when the user gave up after a failure.
    bool write_back();
    /// 0 cancel, 1 nothing to save or the changes discarded, 2 saved. Without reread the page
    /// is only written; the caller reads it into the link graph again.
    int query_save(bool reread = true);
    /// Offers a reload when the local file was changed outside since it was loaded or saved.
    void check_external_change();

    // ---- Colouring and hit testing ---------------------------------------------------------
    void colour_links();
    /// The character under a client point; -1 past a line's end, or with past_end the line's
    /// last character.
    int char_from_point(wxPoint point, bool past_end) const;
    /// The link value around a character (positions in the editor's bytes).
    std::optional<CSourceLink> link_at(int position) const;
    /// The folder links are resolved against (the page's BASE once the colouring found one).
    const std::string& base_url() const { return m_base_url; }

    // ---- Hover tip and link popup ----------------------------------------------------------
    void on_hover_at(wxPoint point);
    /// The hover timer's step: the tip for the link under the hover character.
    void show_hover_tip();
    void hide_hover();
    /// The popup for a right click at a client point; it sets the link target.
    std::unique_ptr<wxMenu> make_link_popup(wxPoint point);
    const CElement& link_target() const { return m_link; }
    bool has_link_target() const { return !m_link.get_path().empty(); }
    /// "Check &Link" or "Re-Check &Link".
    std::string check_command_text() const;

    // ---- Find and replace ------------------------------------------------------------------
    /// Find, Find Next (F3) and Replace: the Find and Replace dialog over this editor.
    /// The selected bytes; empty without a selection.
    std::string selected_text();
    void show_find_dialog();
    void find_next();
    void show_replace_dialog();
    const std::string& find_text() const { return m_find_text; }
    /// The dialog in mode 4 (find) or 5 (replace) on the file shown, offering the next file;
    /// 1 to go on with it, 2 to stop. A read-only file is not replaced in: the question 270
    /// decides between the next file and stopping.
    int global_find_step(CGlobalFindStep& step);
    int global_replace_step(CGlobalFindStep& step);

    // ---- Dropped files -----------------------------------------------------------------------
    /// A site file (its site path, beginning with "/") dropped at a client point: on a link it
    /// replaces that link (here only, or in the whole site after the question), elsewhere it
    /// inserts a tag that refers to it. 0 when refused.
    int drop_files(const std::string& path, wxPoint point);
    /// The tag for the file at a byte position (a style sheet's moves into the head).
    void insert_tag(const std::string& path, int position);
    /// What the drop target calls with the first dropped file's full path; 0 when refused (no
    /// site, a text that cannot be edited, or a file outside the site).
    int on_file_dropped(wxPoint point, const std::string& file);
    /// Whether a dropped file would be taken now.
    bool accepts_dropped_files() const;
    CSourceDropTarget* drop_target() const { return m_drop_target; }

private:
    /// The page is read into the link graph again, so that its links are those of the text.
    void reread_page();
    void replace_link_value(const CSourceLink& link, const std::string& new_link);
    void on_load_message(unsigned message, std::uintptr_t wparam);
    void finish_load();
    void fail_load();
    bool load_file(const std::string& path);
    void set_text_bytes(const std::string& bytes);
    bool write_file(std::string& error_text);
    void reopen_unchanged(int allowed);
    std::int64_t file_write_time() const;
    std::string local_file() const;
    CElement element_for(const std::string& link) const;
    bool refuse_edit();
    void on_char(wxKeyEvent& event);
    void on_key_down(wxKeyEvent& event);
    void on_motion(wxMouseEvent& event);
    void on_right_down(wxMouseEvent& event);
    void on_right_up(wxMouseEvent& event);
    void on_left_down(wxMouseEvent& event);
    void on_set_cursor(wxSetCursorEvent& event);
    /// Runs the dialog of a mode on this editor; its result, with the dialog's find text and
    /// end flag taken back.
    int run_find_dialog(int mode, long start, long position, bool wrapped,
                        const std::string& find_text, CGlobalFindStep* step);

    CSourceEditHost& m_host;
    std::string m_find_text;
    bool m_read_only = true;
    std::string m_path;
    std::string m_base_url;
    long m_find_start = -1;
    bool m_find_wrapped = false;
    int m_element_type = 1;
    int m_allowed = 1;
    std::int64_t m_known_write_time = 0;
    int m_lines_to_scroll = 0;
    int m_hover_char = -1;
    wxPoint m_hover_point;
    CElement m_link;
    bool m_byte_mode = false;
    wxTimer m_hover_timer;
    CSourceDropTarget* m_drop_target = nullptr; // owned by the window

    // The running or last load; the job's thread hands its bytes over under the lock.
    std::unique_ptr<CWxMessageAdapter> m_messages;
    std::unique_ptr<CTransferJob> m_job;
    bool m_job_stopping = false;
    mutable std::mutex m_lock;
    int m_loaded = 1;
    std::string m_fetched;
    bool m_fetched_truncated = false;
};
