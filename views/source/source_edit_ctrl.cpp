// source_edit_ctrl.cpp: the Source View's editor: loading, the read-only rule, editing, saving,
// colouring, hit testing, the hover tip, the link popup and dropped files. Find and replace
// are in source_find.cpp.
#include "views/source/source_edit_ctrl.h"

#include "app/wx_menus.h"
#include "app/wx_message_adapter.h"
#include "core/image_data.h"
#include "core/link_values.h"
#include "core/url.h"
#include "core/utilities.h"
#include "document/command_ids.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "engine/graph/graph_node.h"
#include "engine/graph/link_graph.h"
#include "engine/io/vfile.h"
#include "engine/read/site_manager.h"
#include "engine/read/transfer_job.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "views/main/tip_popup.h"
#include "views/source/source_drop_target.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace
{
// The timer and its event binding share this id, so that the handler receives this timer's events.
constexpr int kHoverTimer = 0;
constexpr int kTypePlainText = 2;           // a plain text file: not coloured, no links
constexpr int kScintillaSetCodePage = 2037; // SCI_SETCODEPAGE: wx allows only UTF-8 by name

// "/a.htm?x=1" gives "/a.htm". Without a "?" the search yields npos, and the whole path comes
// back.
std::string without_query(const std::string& path)
{
    return path.substr(0, path.find('?'));
}

// One byte more than the limit is asked for, and its arrival is what shows that the file is
// longer. With a limit of 10, a file of 10 bytes gives 10 and is whole; one of 25 gives 11, which
// is cut to 10 and marked truncated. An empty file succeeds with no bytes; a file that cannot be
// opened gives false.
bool read_local_file(const std::string& native, std::string& bytes, std::size_t limit,
                     bool& truncated)
{
    std::ifstream in(native, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(limit + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit + 1));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    truncated = bytes.size() > limit;
    if (truncated)
        bytes.resize(limit);
    return true;
}

wxColour colour_of(int style)
{
    switch (style)
    {
    case kSourceStyleTag:
        return {0, 0, 128};
    case kSourceStyleScript:
    case kSourceStyleJavascript:
        return {128, 0, 128};
    case kSourceStyleFound:
        return {0, 128, 0};
    case kSourceStyleBroken:
        return {255, 0, 0};
    case kSourceStyleUnchecked:
        return {160, 160, 0};
    default:
        return {0, 0, 0};
    }
}

int style_of(SourceStyle style)
{
    switch (style)
    {
    case SourceStyle::Tag:
        return kSourceStyleTag;
    case SourceStyle::Script:
        return kSourceStyleScript;
    default:
        return kSourceStyleText;
    }
}

// A state without a case of its own is shown as unchecked, so a link whose status is unknown is
// not coloured as found or broken.
int style_of(SourceLinkState state)
{
    switch (state)
    {
    case SourceLinkState::Found:
        return kSourceStyleFound;
    case SourceLinkState::Broken:
        return kSourceStyleBroken;
    case SourceLinkState::Script:
        return kSourceStyleJavascript;
    default:
        return kSourceStyleUnchecked;
    }
}
} // namespace

CSourceEditCtrl::CSourceEditCtrl(wxWindow* parent, int id, CSourceEditHost& host)
    : wxStyledTextCtrl(parent, id, wxDefaultPosition, wxSize(200, 100)), m_host(host),
      m_hover_timer(this, kHoverTimer)
{
    // One fixed-pitch font for every style: the hit test counts columns.
    const wxFont font(wxFontInfo(10).Family(wxFONTFAMILY_TELETYPE));
    StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    // This copies the default style over the others and so has to come before the loop, which
    // would otherwise lose its colours. The loop itself relies on the style numbers running
    // without a gap from plain text to the script link.
    StyleClearAll();
    for (int style = kSourceStyleText; style <= kSourceStyleJavascript; ++style)
    {
        StyleSetFont(style, font);
        StyleSetForeground(style, colour_of(style));
        StyleSetUnderline(style, style == kSourceStyleBroken);
    }
    // The colours are set over the tokenizer's ranges, never by a lexer of Scintilla's.
    SetLexer(wxSTC_LEX_CONTAINER);
    SetMarginType(0, wxSTC_MARGIN_NUMBER);
    // The margin is measured with a sample of five digits, so that line numbers of that length
    // fit.
    SetMarginWidth(0, TextWidth(wxSTC_STYLE_LINENUMBER, "_99999"));
    SetMarginWidth(1, 0);
    SetUseTabs(true);
    SetTabWidth(6);
    // Scintilla's own menu is turned off because a right click brings up the link popup built in
    // make_link_popup().
    UsePopUp(wxSTC_POPUP_NEVER);
    SetUndoCollection(true);
    // Nothing can be typed until a load has finished and update_read_only() has decided about the
    // page.
    SetReadOnly(true);
    // A transfer reports its end as a message to this adapter's window handle, which load_file()
    // gives to each job. The lambda passes the message and its first parameter on to
    // on_load_message().
    m_messages = std::make_unique<CWxMessageAdapter>(
        [this](UINT message, WPARAM wparam, LPARAM)
        {
            on_load_message(message, static_cast<std::uintptr_t>(wparam));
            return LRESULT{0};
        });
    Bind(wxEVT_CHAR, &CSourceEditCtrl::on_char, this);
    Bind(wxEVT_KEY_DOWN, &CSourceEditCtrl::on_key_down, this);
    Bind(wxEVT_MOTION, &CSourceEditCtrl::on_motion, this);
    Bind(wxEVT_RIGHT_DOWN, &CSourceEditCtrl::on_right_down, this);
    Bind(wxEVT_RIGHT_UP, &CSourceEditCtrl::on_right_up, this);
    Bind(wxEVT_LEFT_DOWN, &CSourceEditCtrl::on_left_down, this);
    Bind(wxEVT_SET_CURSOR, &CSourceEditCtrl::on_set_cursor, this);
    // Without this a timer already running would bring up a tip for a place the mouse has left.
    Bind(wxEVT_LEAVE_WINDOW,
         [this](wxMouseEvent& event)
         {
             event.Skip();
             m_hover_timer.Stop();
         });
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { show_hover_tip(); }, kHoverTimer);
    // Files dropped from the desktop or the file tree; the window owns the target.
    m_drop_target = new CSourceDropTarget(*this);
    SetDropTarget(m_drop_target);
}

// The job holds a pointer to this editor and the adapter's window handle, so it is stopped and
// deleted before the members it works with are destroyed.
CSourceEditCtrl::~CSourceEditCtrl()
{
    m_hover_timer.Stop();
    if (m_job)
        m_job->stop();
    m_job.reset();
}

// ---- Loading ----------------------------------------------------------------------------------

int CSourceEditCtrl::is_loaded() const
{
    // The lock covers the load state and the fetched text with its truncation flag, which a
    // running transfer hands over through stream_in().
    const std::lock_guard lock(m_lock);
    return m_loaded;
}

// A true result means that the load was begun or finished, not that text is there: a transfer
// delivers it later, and a local file that could not be read has already been reported. Hover and
// search positions belong to the old text and are reset first.
bool CSourceEditCtrl::open_file(const std::string& path, int allowed)
{
    m_hover_char = -1;
    m_find_start = -1;
    m_allowed = allowed;
    if (path == m_path)
    {
        // The same file again is only recoloured; its edits stay, still to be saved.
        if (is_loaded() != 0)
            colour_links();
        return true;
    }
    // From here on the old edits are lost, so a caller who wants to keep them must have gone
    // through query_save() before.
    SetModified(false);
    m_path = path;
    set_read_only(true);
    return load_file(path);
}

// The note takes the place of the page's text without counting as an edit: it cannot be undone, is
// not marked as modified and is read-only. A transfer still running is stopped first, as it
// belongs to the page being replaced.
void CSourceEditCtrl::show_note(const std::string& path, const std::string& text)
{
    if (m_job)
        m_job->stop();
    m_path = path;
    set_text_bytes(text);
    set_read_only(true);
    EmptyUndoBuffer();
    SetSavePoint();
}

void CSourceEditCtrl::set_text_bytes(const std::string& bytes)
{
    // Scintilla ignores changes to a read-only document, so the flag is lifted for the exchange of
    // the text and put back at the end.
    const bool was_read_only = GetReadOnly();
    SetReadOnly(false);
    m_byte_mode = !is_valid_utf8(bytes);
    // Scintilla keeps bytes; a page that is no UTF-8 is shown byte for byte in a single-byte
    // code page and so is saved exactly as it was read.
    SendMsg(kScintillaSetCodePage, m_byte_mode ? 0 : wxSTC_CP_UTF8);
    ClearAll();
    if (!bytes.empty())
        AddTextRaw(bytes.data(), static_cast<int>(bytes.size()));
    // The line end typed by the user follows the one found in the text, so that an edited file
    // with bare line feeds does not end up with both kinds.
    SetEOLMode(typed_line_end(bytes) == SourceLineEnd::Lf ? wxSTC_EOL_LF : wxSTC_EOL_CRLF);
    StartStyling(0);
    SetStyling(GetLength(), kSourceStyleText);
    GotoPos(0);
    SetReadOnly(was_read_only);
}

std::string CSourceEditCtrl::text_bytes() const
{
    const int length = GetLength();
    if (length <= 0)
        return {};
    // The raw bytes are taken with their length, so that a zero byte within the page does not cut
    // the text short. The cast is needed because the wx call is not const.
    const wxCharBuffer raw = const_cast<CSourceEditCtrl*>(this)->GetTextRangeRaw(0, length);
    return std::string(raw.data(), static_cast<std::size_t>(length));
}

void CSourceEditCtrl::set_text_limit(std::size_t) {}

// The text is just put aside under the lock and not shown yet; finish_load() takes it over when
// the message about the finished transfer arrives.
void CSourceEditCtrl::stream_in(std::string_view text, bool truncated)
{
    const std::lock_guard lock(m_lock);
    m_fetched.assign(text);
    m_fetched_truncated = truncated;
}

// A local file is read and shown before the call returns, while HTTP and FTP leave a note in the
// editor until a job reports back. False means that no transfer could be started or that another
// call is still stopping the old one.
bool CSourceEditCtrl::load_file(const std::string& path)
{
    const CElement page = m_host.source_page();
    const bool http = starts_with_no_case(path, "http");
    const bool ftp = starts_with_no_case(path, "ftp");
    const int status_id = http ? 656 : ftp ? 657 : 658;
    // The note tells the user what is being loaded. The call also sets m_path, which local_file()
    // below relies on, and stops a job of the page before.
    show_note(path, load_string(655) + page.get_path() + load_string(status_id));
    Refresh();
    // The flag is set while the old job is stopped and deleted further down. A load requested
    // during that time turns back here instead of working on a job that is about to go.
    if (m_job_stopping)
        return false;
    CPlexariumDoc& document = m_host.source_document();
    std::string redirect;
    if (const CSiteManager* manager = document.site_manager())
    {
        CError ignored;
        redirect = manager->redirect_target_of(page.get_path(), ignored);
    }
    // Relative links need a full address as their base, so a page path without a scheme is
    // expanded first. The redirect target goes along, since a redirected page's text comes from
    // that address.
    std::string full = page.get_path();
    if (!has_url_scheme(full))
        page.get_full_path(full);
    m_base_url = source_base_url(full, redirect);
    // The type is kept for later, as both the colouring and the search for a link under the mouse
    // depend on it.
    m_element_type = page.get_type();
    if (m_job)
    {
        m_job_stopping = true;
        m_job->stop();
        m_job.reset();
        m_job_stopping = false;
    }
    if (!http && !ftp)
    {
        // A local file is read at once: it is no slower than a paint.
        std::string bytes;
        bool truncated = false;
        if (!read_local_file(to_native_path(local_file()), bytes, CSourceViewServices::kLoadLimit,
                             truncated))
        {
            fail_load();
            return true;
        }
        {
            // The inner block ends before finish_load() is called because that method takes the
            // same lock.
            const std::lock_guard lock(m_lock);
            m_fetched = std::move(bytes);
            m_fetched_truncated = truncated;
        }
        finish_load();
        return true;
    }
    m_job = std::make_unique<CTransferJob>();
    m_job->set_editor(this);
    m_job->set_owner_window(m_messages->get_hwnd());
    // An FTP server is asked for the file itself, so a query is cut off: "/a.htm?x=1" is fetched
    // as "/a.htm". Such a page is then passed as type 1 in place of the page's own type.
    const std::string source = ftp ? without_query(path) : path;
    m_job->set_source(source, ftp && path.find('?') != std::string::npos ? 1 : m_element_type);
    if (http)
        if (const CSiteManager* manager = document.site_manager())
            m_job->set_mode(manager->is_posted(path));
    if (ftp)
    {
        m_job->set_ftp_user(document.site().FtpInfo.username);
        m_job->set_ftp_password(document.site().FtpInfo.password);
    }
    {
        // The state and the buffer are reset before the job starts; done afterwards, the reset
        // could wipe text that a quick transfer had already delivered.
        const std::lock_guard lock(m_lock);
        m_loaded = 0;
        m_fetched.clear();
        m_fetched_truncated = false;
    }
    SetModified(false);
    if (!m_job->start())
    {
        fail_load();
        return false;
    }
    return true;
}

void CSourceEditCtrl::on_load_message(unsigned message, std::uintptr_t wparam)
{
    // A finished message that arrives when no job is left has nothing to show and is dropped.
    if (message == kMsgTransferDone)
    {
        if (m_job)
            finish_load();
    }
    else if (message == kMsgTransferFailed)
    {
        // A message of a job deleted since is no news of the current one.
        if (m_job && wparam == reinterpret_cast<std::uintptr_t>(m_job.get()))
            fail_load();
    }
}

// Local reads and transfers both end here. The fetched bytes are taken over under the lock and
// become the editor's text, and then follow the colours, the scroll position, the save point and
// the read-only rule.
void CSourceEditCtrl::finish_load()
{
    hide_hover();
    std::string bytes;
    bool truncated = false;
    {
        const std::lock_guard lock(m_lock);
        m_loaded = 1;
        // The swap empties the shared buffer without copying the page, and the lock is held no
        // longer than that.
        bytes.swap(m_fetched);
        truncated = m_fetched_truncated;
    }
    set_text_bytes(normalise_loaded_text(bytes));
    // In another view the text is put in, but the colours, messages and editing rights are left
    // alone.
    if (!m_host.source_mode_shown())
        return;
    colour_links();
    if (m_lines_to_scroll > 0)
    {
        ScrollToLine(m_lines_to_scroll);
        m_lines_to_scroll = 0;
    }
    // Filling the editor must not count as an edit: without these two calls Undo could take the
    // loaded page away, and the page would appear as modified.
    EmptyUndoBuffer();
    SetSavePoint();
    if (truncated)
        m_host.source_message(
            273,
            format_string(
                273, {size_text_of(static_cast<double>(CSourceViewServices::kLoadLimit), true)}),
            wxOK | wxICON_INFORMATION);
    // A page read over HTTP cannot be written back, so it is read-only whatever the other
    // conditions say.
    if (starts_with_no_case(m_path, "http"))
        set_read_only(true);
    else
    {
        update_read_only();
        // The time is noted for a local file, so that check_external_change() can tell a later
        // write by another program.
        if (!starts_with_no_case(m_path, "ftp"))
            m_known_write_time = file_write_time();
    }
}

// The load state goes to 1 here too, which ends the hourglass cursor; that there is no page shows
// in the empty path and not in the state.
void CSourceEditCtrl::fail_load()
{
    {
        const std::lock_guard lock(m_lock);
        m_loaded = 1;
        m_fetched.clear();
    }
    m_lines_to_scroll = 0;
    set_read_only(true);
    if (!m_host.source_mode_shown())
        return;
    const std::string path = m_path;
    m_host.source_message(659, format_string(659, {display_address(path)}), wxOK | wxICON_ERROR);
    // With the path cleared, can_save() refuses, and the same file opened again is really loaded
    // instead of just recoloured.
    show_note(std::string(), std::string());
    SetSavePoint();
    Refresh();
}

std::string CSourceEditCtrl::local_file() const
{
    return without_query(m_path);
}

// The result is good for comparing two times and for nothing else. 0 stands for no time: no path,
// an address with a scheme, or a file that cannot be asked; check_external_change() takes it as no
// change.
std::int64_t CSourceEditCtrl::file_write_time() const
{
    if (m_path.empty() || has_url_scheme(m_path))
        return 0;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(to_native_path(local_file()), error);
    if (error)
        return 0;
    return static_cast<std::int64_t>(time.time_since_epoch().count());
}

// ---- Editing ----------------------------------------------------------------------------------

void CSourceEditCtrl::set_read_only(bool read_only)
{
    // The two flags are kept apart on purpose: the member records the rule for the commands, while
    // Scintilla's flag blocks typing and is lifted for a moment in set_text_bytes().
    m_read_only = read_only;
    SetReadOnly(read_only);
}

// Editing needs a path that is not HTTP, a document that is not busy, a permission of 1 from
// open_file() and a finished load. One condition that fails makes the page read-only.
void CSourceEditCtrl::update_read_only()
{
    CPlexariumDoc& document = m_host.source_document();
    bool editable = !m_path.empty() && !starts_with_no_case(m_path, "http") &&
                    !document.is_busy() && m_allowed == 1 && is_loaded() == 1;
    // The attribute with the value 2 forbids editing: attributes of 3 contain it and make the page
    // read-only, attributes of 1 do not. It is asked for last, when the cheaper conditions have
    // passed.
    if (editable)
        if (const CSiteManager* manager = document.site_manager())
            editable = (manager->file_attributes_of(m_host.source_page().get_path()) & 2) == 0;
    set_read_only(!editable);
}

bool CSourceEditCtrl::can_cut() const
{
    return GetSelectionStart() != GetSelectionEnd() && !m_read_only && is_loaded() == 1;
}

// Copying leaves the text as it is and so is allowed on a read-only page, unlike cutting and
// deleting.
bool CSourceEditCtrl::can_copy() const
{
    return GetSelectionStart() != GetSelectionEnd() && is_loaded() == 1;
}

bool CSourceEditCtrl::can_paste() const
{
    // Paste stays offered while the text can be edited: asking the desktop's clipboard runs a
    // nested event loop, which the updates of the commands would enter again and again, and a
    // paste of an empty clipboard changes nothing.
    return !m_read_only && is_loaded() != 0;
}

bool CSourceEditCtrl::can_delete() const
{
    return !m_read_only && GetSelectionStart() != GetSelectionEnd() && is_loaded() == 1;
}

bool CSourceEditCtrl::can_undo_edit() const
{
    return !m_read_only && CanUndo();
}

bool CSourceEditCtrl::can_save() const
{
    return IsModified() && !m_path.empty();
}

bool CSourceEditCtrl::can_edit_via_ftp() const
{
    return m_read_only && !m_host.source_document().is_local_site();
}

// A read-only page is left alone without a message here; the question about FTP is put by
// refuse_edit() on the key events.
void CSourceEditCtrl::delete_selection()
{
    hide_hover();
    if (m_read_only)
        return;
    if (GetSelectionStart() == GetSelectionEnd())
    {
        // Del with nothing selected takes the character after the caret, a line end whole.
        const int at = GetCurrentPos();
        SetSelection(at, PositionAfter(at));
    }
    Clear();
}

void CSourceEditCtrl::select_all_text()
{
    hide_hover();
    SetSelection(0, GetLength());
}

bool CSourceEditCtrl::refuse_edit()
{
    // While a page is still loading no question is put. The key goes on to the control, which is
    // read-only at that time and ignores it.
    if (!m_read_only || is_loaded() == 0)
        return false;
    // The user is asked when the page came over HTTP and the host can offer the load; otherwise
    // the key is swallowed in silence.
    if (m_host.can_offer_ftp_load() && starts_with_no_case(m_path, "http") &&
        m_host.source_message(235, load_string(235), wxYES_NO | wxICON_INFORMATION) == wxYES)
        m_host.load_through_ftp();
    // True also after the load was started, so that the key which raised the question is not typed
    // into the new text.
    return true;
}

void CSourceEditCtrl::on_char(wxKeyEvent& event)
{
    // Returning without Skip() is what keeps the character from the control.
    if (refuse_edit())
        return;
    event.Skip();
}

void CSourceEditCtrl::on_key_down(wxKeyEvent& event)
{
    hide_hover();
    // Delete acts on the key press and not as a typed character, so on_char() would not catch it.
    if (event.GetKeyCode() == WXK_DELETE && refuse_edit())
        return;
    event.Skip();
}

void CSourceEditCtrl::on_left_down(wxMouseEvent& event)
{
    hide_hover();
    event.Skip();
}

void CSourceEditCtrl::on_set_cursor(wxSetCursorEvent& event)
{
    if (is_loaded() == 0)
    {
        event.SetCursor(*wxHOURGLASS_CURSOR);
        return;
    }
    event.Skip();
}

// On failure error_text holds the reason, which may be empty, and the text stays marked as
// modified. Both ways of writing set the save point once the file is complete.
bool CSourceEditCtrl::write_file(std::string& error_text)
{
    const std::string bytes = text_bytes();
    CPlexariumDoc& document = m_host.source_document();
    if (starts_with_no_case(m_path, "ftp"))
    {
        CVFile file;
        CError err;
        const CFtpInfo& ftp = document.site().FtpInfo;
        if (!file.open_ftp(without_query(m_path), true, err, ftp.username, ftp.password) ||
            !file.write(bytes.data(), bytes.size(), err))
        {
            // The file is closed with an error object of its own, so that the message of the
            // failed open or write is not overwritten.
            CError ignored;
            file.close(ignored);
            error_text = err.get_message();
            return false;
        }
        // An upload is complete when the server has accepted its end, so a failure to close counts
        // as a failure to save.
        if (!file.close(err))
        {
            error_text = err.get_message();
            return false;
        }
        SetSavePoint();
        return true;
    }
    // The file is replaced whole: a crash or a full disk leaves the old file, never half of
    // the new one, and the file keeps its permissions.
    if (!write_file_atomically(to_native_path(local_file()), bytes, 0644))
    {
        error_text = load_string(116);
        return false;
    }
    // The new time is noted at once; otherwise the editor's own save would later be reported as a
    // change by another program.
    m_known_write_time = file_write_time();
    SetSavePoint();
    return true;
}

// Saving writes the file and then has the page read again. query_save(false) uses write_back()
// alone, for callers that gather several pages for one re-read.
bool CSourceEditCtrl::save()
{
    if (!write_back())
        return false;
    reread_page();
    return true;
}

bool CSourceEditCtrl::write_back()
{
    wxBusyCursor wait;
    // OK in the message tries the write again and Cancel gives up, so the loop ends with a written
    // file or at the user's wish.
    for (;;)
    {
        std::string error_text;
        if (write_file(error_text))
            return true;
        if (error_text.empty())
            error_text = load_string(116);
        if (m_host.source_message(116, error_text, wxOK | wxCANCEL | wxICON_ERROR) != wxOK)
            return false;
    }
}

// The site's data has to follow the saved text: the file is entered under its site-relative path,
// and then the page is refreshed.
void CSourceEditCtrl::reread_page()
{
    CPlexariumDoc& document = m_host.source_document();
    if (CSiteManager* manager = document.site_manager())
    {
        // For a page loaded through FTP m_path is an address on the FTP server, which is no path
        // of the site, so the selected page's own path is used.
        std::string relative = starts_with_no_case(m_path, "ftp")
                                   ? without_query(m_host.source_page().get_path())
                                   : without_query(m_path);
        if (!starts_with_no_case(m_path, "ftp"))
            make_site_relative(manager->base_url(), relative);
        CError ignored;
        manager->insert_file(relative, ignored);
        document.refresh_page(m_host.source_page().get_path());
    }
    SetSavePoint();
}

void CSourceEditCtrl::reopen_unchanged(int allowed)
{
    // open_file() merely recolours when it is given the current path. Clearing m_path makes the
    // same file look like a new one, so it is read again and the edits are dropped.
    const std::string path = m_path;
    m_path.clear();
    SetModified(false);
    open_file(path, allowed);
}

// Gives 0 to stay with the text, 1 when nothing has to be saved or the edits were dropped, and 2
// after a save. A read-only page has nothing to write, so it is put at its save point without a
// question.
int CSourceEditCtrl::query_save(bool reread)
{
    if (!IsModified() || m_read_only)
    {
        SetSavePoint();
        return 1;
    }
    const int answer = m_host.source_message(144, format_string(144, {display_address(m_path)}),
                                             wxYES_NO | wxCANCEL | wxICON_QUESTION);
    if (answer == wxYES)
    {
        // A save the user gave up on keeps the text in the editor: nothing edited is lost, and
        // the switch away does not happen.
        if (!(reread ? save() : write_back()))
            return 0;
        return 2;
    }
    if (answer == wxNO)
    {
        reopen_unchanged(1);
        return 1;
    }
    return 0;
}

// The question comes up when the file's time is later than the one noted at the last load, save or
// question.
void CSourceEditCtrl::check_external_change()
{
    const std::int64_t now = file_write_time();
    if (now == 0 || now <= m_known_write_time)
        return;
    // The time is noted before the question is asked, so that a No is not followed by the same
    // question at the next activation.
    m_known_write_time = now;
    if (m_host.source_message(853, format_string(853, {display_address(m_path), kProductName}),
                              wxYES_NO | wxICON_INFORMATION) != wxYES)
        return;
    const std::string path = m_host.source_page().get_path();
    // With the path and the modified mark cleared, the views' update loads the file anew, and no
    // question about the old edits gets in the way.
    m_path.clear();
    SetModified(false);
    CPlexariumDoc& document = m_host.source_document();
    document.host().update_all_views(kHintSelection);
    document.refresh_pages({path});
}

// ---- Colouring and hit testing ------------------------------------------------------------

void CSourceEditCtrl::colour_links()
{
    wxBusyCursor wait;
    if (m_element_type == kTypePlainText)
        return;
    // The mark is remembered because colouring is no edit: a page that was unmodified is put back
    // at its save point at the end.
    const bool modified = IsModified();
    const CSiteManager* manager = m_host.source_document().site_manager();
    // The ranges found are byte offsets in this text and serve directly as Scintilla positions,
    // which count bytes as well.
    const std::string text = text_bytes();
    const CSourceColouring colouring =
        colour_source(text, m_element_type, m_base_url,
                      manager != nullptr ? link_graph_status(*manager) : LinkStatusLookup());
    Freeze();
    // The whole text goes back to plain first, so that colours of an earlier pass vanish. Tags and
    // scripts come next and the links last, because a link lies within a tag and has to show over
    // its colour.
    StartStyling(0);
    SetStyling(static_cast<int>(text.size()), kSourceStyleText);
    for (const CSourceStyleRun& run : colouring.runs)
    {
        StartStyling(static_cast<int>(run.begin));
        SetStyling(static_cast<int>(run.end - run.begin), style_of(run.style));
    }
    for (const CSourceLink& link : colouring.links)
    {
        StartStyling(static_cast<int>(link.begin));
        SetStyling(static_cast<int>(link.end - link.begin), style_of(link.state));
        // Some links consist of two values, such as an applet's file and its folder; both get the
        // colour of the one link. An empty second range means that there is none.
        if (link.second_end > link.second_begin)
        {
            StartStyling(static_cast<int>(link.second_begin));
            SetStyling(static_cast<int>(link.second_end - link.second_begin), style_of(link.state));
        }
    }
    // A different base found in the text itself replaces the stored one, so that link_at() and
    // element_for() resolve later links in the same way.
    if (colouring.base != m_base_url && !colouring.base.empty())
        m_base_url = colouring.base;
    Thaw();
    if (!modified)
        SetSavePoint();
}

// Without past_end a point on no character gives -1, which the hover and the popup take as no
// link. With it the nearest line supplies a position, so that a click or a drop beside the text
// still has a place.
int CSourceEditCtrl::char_from_point(wxPoint point, bool past_end) const
{
    auto* self = const_cast<CSourceEditCtrl*>(this);
    const int at = self->CharPositionFromPointClose(point.x, point.y);
    if (at >= 0)
    {
        // A point on a line end is past the line's text.
        const int ch = self->GetCharAt(at);
        if (ch != '\r' && ch != '\n')
            return at;
    }
    if (!past_end)
        return -1;
    // The position is the last one before the next line. If the next line starts at 20 the result
    // is 19; on the last line of a text of 50 bytes it is 49; an empty text would give -1 and is
    // raised to 0.
    const int line = self->LineFromPosition(self->PositionFromPoint(point));
    const int next = self->PositionFromLine(line + 1);
    return std::max(0,
                    (next < 0 || line + 1 >= self->GetLineCount() ? self->GetLength() : next) - 1);
}

// Only a stretch around the position is searched and not the whole page, since this runs for each
// hover. The stretch is cut off at the start and the end of the text.
std::optional<CSourceLink> CSourceEditCtrl::link_at(int position) const
{
    if (position < 0 || m_element_type == kTypePlainText)
        return std::nullopt;
    auto* self = const_cast<CSourceEditCtrl*>(this);
    const int length = GetLength();
    const int begin = std::max(0, position - static_cast<int>(kLinkSearchReach) - 1);
    const int end = std::min(length, position + static_cast<int>(kLinkSearchReach) + 1);
    if (end <= begin)
        return std::nullopt;
    const wxCharBuffer raw = self->GetTextRangeRaw(begin, end);
    const std::string_view window(raw.data(), static_cast<std::size_t>(end - begin));
    const CSiteManager* manager = m_host.source_document().site_manager();
    std::optional<CSourceLink> found =
        link_at_text(window, static_cast<std::size_t>(position - begin), m_element_type, m_base_url,
                     manager != nullptr ? link_graph_status(*manager) : LinkStatusLookup());
    if (!found)
        return found;
    // The offsets found count from the start of the stretch and are moved to the whole text: with
    // a stretch from 900, a link at 40 to 52 becomes 940 to 952.
    const auto shift = static_cast<std::size_t>(begin);
    found->begin += shift;
    found->end += shift;
    if (found->second_end > found->second_begin)
    {
        found->second_begin += shift;
        found->second_end += shift;
    }
    return found;
}

// A link starting with "#" stands for the page itself; others are resolved against the base
// address. The graph's own element is preferred because it carries the known status and type. It
// is looked up by the site-relative path and then by the element's own path, and an unknown link
// yields a fresh element.
CElement CSourceEditCtrl::element_for(const std::string& link) const
{
    CPlexariumDoc& document = m_host.source_document();
    CElement element = link.starts_with("#") ? m_host.source_page() : CElement(link, m_base_url);
    std::string key = element.get_path();
    if (const CSiteManager* manager = document.site_manager())
        make_site_relative(manager->base_url(), key);
    if (const CGraphNode* node = document.node_of(key))
        return node->element;
    if (const CGraphNode* node = document.node_of(element.get_path()))
        return node->element;
    return element;
}

// ---- Hover tip and link popup -----------------------------------------------------------------

void CSourceEditCtrl::hide_hover()
{
    // Stopping the timer cancels a tip that is still waiting, while the two calls below take away
    // what is already on show.
    m_hover_timer.Stop();
    CTipPopups& tips = m_host.source_tips();
    tips.hide_tip();
    tips.hide_thumbnail();
}

void CSourceEditCtrl::on_motion(wxMouseEvent& event)
{
    event.Skip();
    if (event.ButtonIsDown(wxMOUSE_BTN_ANY))
    {
        hide_hover();
        return;
    }
    on_hover_at(event.GetPosition());
}

// The timer starts afresh with every new character, so a tip appears after the mouse has rested on
// one for half a second. Movement within the same character changes nothing, which also leaves a
// visible tip in place.
void CSourceEditCtrl::on_hover_at(wxPoint point)
{
    const int at = char_from_point(point, false);
    if (at == -1)
    {
        hide_hover();
        m_hover_char = -1;
        return;
    }
    if (at == m_hover_char)
        return;
    hide_hover();
    m_hover_point = point;
    m_hover_char = at;
    m_hover_timer.StartOnce(500);
}

void CSourceEditCtrl::show_hover_tip()
{
    m_hover_timer.Stop();
    const std::optional<CSourceLink> link = link_at(m_hover_char);
    if (!link)
        return;
    const CElement target = element_for(link->link);
    std::string text;
    page_summary_text(target, text);
    // A target without a summary is shown by its path, so that the tip is not empty.
    if (text.empty())
        text = target.get_path();
    CTipPopups& tips = m_host.source_tips();
    tips.set_tip_text(text);
    const wxSize size = tips.measure_tip_text(text);
    tips.move_tip(wxRect(wxPoint(0, 0), size), false);
    wxPoint at = m_hover_point + wxPoint(16, 24);
    const wxSize client = GetClientSize();
    // A tip that would leave the window is pushed back with 4 pixels to spare: in a window 400
    // wide, a tip of 100 at 380 sticks out by 80, moves by 84 to 296 and ends at 396. The height
    // is treated alike.
    if (at.x + size.x > client.x)
        at.x -= at.x + size.x - client.x + 4;
    if (at.y + size.y > client.y)
        at.y -= at.y + size.y - client.y + 4;
    wxWindow* owner = wxGetTopLevelParent(this);
    // The tip is placed in the coordinates of the top-level window, so the point is converted by
    // way of the screen.
    const wxPoint in_owner = owner->ScreenToClient(ClientToScreen(at));
    tips.set_tip_pos(in_owner.x, in_owner.y, 0, 0, true);
    tips.set_tip_shown(true);
    if (tips.thumbnails_enabled())
    {
        const std::string& path = target.get_path();
        std::string thumbnail;
        // A mail address has nothing to picture. Web addresses and paths of the site give their
        // full path; other schemes leave the thumbnail empty, and then none is shown.
        if (starts_with_no_case(path, "mailto:"))
            thumbnail.clear();
        else if (is_http_url(path) || !has_url_scheme(path))
            target.get_full_path(thumbnail);
        tips.set_thumbnail_path(thumbnail);
        if (!thumbnail.empty())
            tips.show_thumbnail();
    }
}

void CSourceEditCtrl::on_right_down(wxMouseEvent& event)
{
    hide_hover();
    m_hover_point = event.GetPosition();
    const int at = char_from_point(m_hover_point, true);
    // A click within the selection keeps it, so that Cut and Copy in the popup still apply to it.
    // Elsewhere the caret moves to the click.
    if (at < GetSelectionStart() || at >= GetSelectionEnd())
        GotoPos(at);
    SetFocus();
}

void CSourceEditCtrl::on_right_up(wxMouseEvent& event)
{
    const std::unique_ptr<wxMenu> menu = make_link_popup(event.GetPosition());
    if (menu)
        PopupMenu(menu.get(), event.GetPosition());
}

// The link found here stays in m_link after the popup has closed, and the view's link commands act
// on it. A null result means that the click was on no character and no popup is shown.
std::unique_ptr<wxMenu> CSourceEditCtrl::make_link_popup(wxPoint point)
{
    hide_hover();
    // The old link is dropped before the search, so that a click beside a link does not leave the
    // commands acting on the one before.
    m_link = CElement();
    m_hover_point = point;
    const int at = char_from_point(point, false);
    if (at == -1)
        return nullptr;
    const std::optional<CSourceLink> link = link_at(at);
    if (link)
        m_link = element_for(link->link);
    std::unique_ptr<wxMenu> menu(build_popup_menu(kMenuSourceLink));
    // An item that the menu does not hold is passed over.
    const auto remove = [&menu](int command)
    {
        if (wxMenuItem* item = menu->FindItem(wx_id_of(command)))
            menu->Destroy(item);
    };
    remove(kCmdSourceLinkDefect);
    if (link)
    {
        std::string name = m_link.get_path();
        // A long path keeps its end, where the file name stands: of 40 characters the last 27
        // stay, from offset 13, and with the three dots the heading is 30 long.
        if (name.size() > 30)
            name = "..." + name.substr(name.size() - 27);
        if (wxMenuItem* heading = menu->FindItem(wx_id_of(kCmdFilenameHeading)))
            heading->SetItemLabel(wxString::FromUTF8(name));
        // Fixing a link is left to local sites and saving external changes to the others, so one
        // of the two commands goes.
        remove(m_host.source_document().is_local_site() ? kCmdSourceLinkSaveExternalChanges
                                                        : kCmdSourceLinkFixLink);
    }
    else
    {
        // Without a link only the edit commands stay.
        while (menu->GetMenuItemCount() > 0 &&
               menu->FindItemByPosition(0)->GetId() != wx_id_of(kCmdViewCut))
            menu->Destroy(menu->FindItemByPosition(0));
        remove(kCmdSourceLinkProperties);
        // With the properties gone the separator above them may be the last item, where it would
        // divide nothing.
        const std::size_t count = menu->GetMenuItemCount();
        if (count > 0 && menu->FindItemByPosition(count - 1)->IsSeparator())
            menu->Destroy(menu->FindItemByPosition(count - 1));
    }
    // The separators the removals left next to each other go too.
    for (std::size_t i = 1; i < menu->GetMenuItemCount();)
        if (menu->FindItemByPosition(i)->IsSeparator() &&
            menu->FindItemByPosition(i - 1)->IsSeparator())
            menu->Destroy(menu->FindItemByPosition(i));
        else
            ++i;
    return menu;
}

// Status 2 is the unverified state, as drop_files() labels it, and gets its own wording for the
// check command.
std::string CSourceEditCtrl::check_command_text() const
{
    return load_string(m_link.get_link_status() == 2 ? 662 : 663);
}

// ---- Dropped files ----------------------------------------------------------------------------

int CSourceEditCtrl::on_file_dropped(wxPoint point, const std::string& file)
{
    hide_hover();
    CPlexariumDoc& document = m_host.source_document();
    const CSiteManager* manager = document.site_manager();
    if (manager == nullptr)
        return 0;
    // The name is brought to the form of the site's paths, with its case and slashes adjusted,
    // before the site's base is taken off; otherwise a file within the site might not be
    // recognised as such.
    std::string path = to_model_path(file.substr(0, 260));
    lower_unless_case_sensitive(path);
    to_forward_slashes(path);
    make_site_relative(manager->base_url(), path);
    // A file outside the site's folder keeps its own full path: a link to it would be broken
    // on the server.
    if (!path.starts_with("/"))
        return 0;
    return drop_files(path, point);
}

// The feedback during the drag and the drop itself both ask this, so the pointer shows beforehand
// whether the file will be taken.
bool CSourceEditCtrl::accepts_dropped_files() const
{
    return !m_read_only && is_loaded() == 1 && !m_path.empty() &&
           m_host.source_document().site_manager() != nullptr;
}

// A drop on no link inserts a new tag; a drop on a link offers to point it to the file. The result
// is 0 for a link within the page, which is refused, and 1 otherwise, also when the user cancels.
int CSourceEditCtrl::drop_files(const std::string& path, wxPoint point)
{
    const int at = char_from_point(point, true);
    const std::optional<CSourceLink> link = link_at(at);
    if (!link)
    {
        // Inside a tag but on no value the tag goes after the tag's ">".
        const std::string text = text_bytes();
        // The nearest "<" and ">" up to the drop decide: the later of the two tells whether a tag
        // is open. With "<" at 10 and ">" at 30, a drop at 20 is inside and the new tag goes to
        // 31, while a drop at 35 is outside and stays there.
        const std::size_t open = text.rfind('<', static_cast<std::size_t>(std::max(0, at)));
        const std::size_t close = text.rfind('>', static_cast<std::size_t>(std::max(0, at)));
        const bool in_tag =
            open != std::string::npos && (close == std::string::npos || close < open);
        const std::size_t after = in_tag ? text.find('>', static_cast<std::size_t>(at)) : 0;
        insert_tag(path, in_tag && after != std::string::npos ? static_cast<int>(after + 1) : at);
        SetFocus();
        return 1;
    }
    if (link->link.starts_with("#"))
    {
        m_host.source_message(750, load_string(750), wxOK | wxICON_ERROR);
        return 0;
    }
    // The old target is looked up so that the question can name it and its state, and Yes can hand
    // it to fix_link().
    const CElement old = element_for(link->link);
    std::string new_path = path;
    escape_char(new_path, ' ');
    std::string old_name = old.get_path();
    if (old.get_link_status() == 0)
        old_name += " (BROKEN)";
    else if (old.get_link_status() == 2)
        old_name += " (UNVERIFIED)";
    const int answer = m_host.source_message(749, format_string(749, {old_name, new_path}),
                                             wxYES_NO | wxCANCEL | wxICON_INFORMATION);
    // Yes leaves the change to the document's link fixing, No changes this one value in the
    // editor's text, and Cancel changes nothing.
    if (answer == wxYES)
        m_host.source_document().fix_link(&old, new_path);
    else if (answer == wxNO)
    {
        std::string new_link = new_path;
        // Between two places of the site the link is written relative to the page. If either side
        // is a web address, the new path is used as it is.
        if (!is_http_url(new_path) && !is_http_url(m_base_url))
        {
            std::string base = m_base_url;
            if (const CSiteManager* manager = m_host.source_document().site_manager())
                make_site_relative(manager->base_url(), base);
            make_relative_link(new_path, base, new_link);
        }
        replace_link_value(*link, new_link);
        // The replacement has shifted the text behind it, so the ranges are worked out and
        // coloured again.
        colour_links();
    }
    SetFocus();
    return 1;
}

// The ranges must come from the text as it is now, since they are used as positions without
// another search.
void CSourceEditCtrl::replace_link_value(const CSourceLink& link, const std::string& new_link)
{
    const auto replace = [this](std::size_t begin, std::size_t end, const std::string& text)
    {
        SetTargetRange(static_cast<int>(begin), static_cast<int>(end));
        ReplaceTargetRaw(text.data(), static_cast<int>(text.size()));
    };
    // A plain link is replaced in one piece, and the new value is left selected so that the user
    // sees what changed.
    if (link.second_end <= link.second_begin)
    {
        replace(link.begin, link.end, new_link);
        SetSelection(static_cast<int>(link.begin), static_cast<int>(link.begin + new_link.size()));
        return;
    }
    // An applet's CODE or ARCHIVE value with its CODEBASE: the folder goes to the CODEBASE, the
    // file name to the other; the later value first, so that the earlier keeps its place.
    std::string folder, file;
    split_url(new_link, folder, file);
    // If the split yields neither part, the whole link goes in as the file name instead of leaving
    // both values empty.
    if (folder.empty() && file.empty())
        file = new_link;
    if (link.begin > link.second_begin)
    {
        replace(link.begin, link.end, file);
        replace(link.second_begin, link.second_end, folder);
        GotoPos(static_cast<int>(link.second_begin));
    }
    else
    {
        replace(link.second_begin, link.second_end, folder);
        replace(link.begin, link.end, file);
        GotoPos(static_cast<int>(link.begin));
    }
}

// A read-only page is left unchanged. The element for the file is looked up first, because its
// type and, for a picture, its size shape the tag.
void CSourceEditCtrl::insert_tag(const std::string& path, int position)
{
    if (m_read_only || position < 0)
        return;
    CPlexariumDoc& document = m_host.source_document();
    const CElement element = element_for(path);
    std::string link = element.get_path();
    escape_char(link, ' ');
    // The link is made relative to the page unless the file or the page is a web address, as in
    // drop_files().
    if (!is_http_url(path) && !is_http_url(m_base_url))
    {
        std::string base = m_base_url;
        if (const CSiteManager* manager = document.site_manager())
            make_site_relative(manager->base_url(), base);
        std::string relative;
        make_relative_link(link, base, relative);
        link = relative;
    }
    CImageData image;
    if (const CSiteManager* manager = document.site_manager())
        manager->graph().image_data_of(element.get_path(), image);
    const std::string text = text_bytes();
    const std::string tag =
        dropped_file_tag(element.get_type(), link, path, image.width, image.height,
                         GetEOLMode() == wxSTC_EOL_LF ? SourceLineEnd::Lf : SourceLineEnd::CrLf);
    // A file for which no tag was made inserts nothing, and the caret stays where it was.
    if (tag.empty())
        return;
    // The position is held within the text, so that a drop past the end appends. For type 31
    // style_sheet_position() then chooses the place, starting from the drop.
    std::size_t at = std::min(static_cast<std::size_t>(position), text.size());
    if (element.get_type() == 31)
        at = style_sheet_position(text, at);
    // The insertion is an edit like any other: Undo takes it back.
    GotoPos(static_cast<int>(at));
    // A target range of no length turns the replacement into a plain insertion.
    SetTargetRange(static_cast<int>(at), static_cast<int>(at));
    ReplaceTargetRaw(tag.data(), static_cast<int>(tag.size()));
}
