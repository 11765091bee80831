// plexarium_view_source.cpp: the main view's Source View: the editor's host, the edit and
// find commands in mode 2, saving, the question about unsaved changes, the load over FTP for
// editing, and the link popup's commands, each of which acts on the link under the last right
// click.
#include "core/url.h"
#include "document/global_find.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"
#include "views/source/source_edit_ctrl.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>

// The editor's host: the view, its document and the main window's services.
class CSourceViewHost final : public CSourceEditHost
{
public:
    explicit CSourceViewHost(CPlexariumView& view) : m_view(view) {}
    CPlexariumDoc& source_document() override { return m_view.document(); }
    CElement source_page() const override { return m_view.selected_element(); }
    bool source_mode_shown() const override { return m_view.get_view_mode() == kModeSource; }
    // The call goes through the view and not straight to a message box, so that a hook set in
    // m_source_hooks can answer the editor's questions too.
    int source_message(int string_id, const std::string& text, long style) override
    {
        return m_view.source_message(string_id, text, style);
    }
    CTipPopups& source_tips() override { return m_view.tip_popups(); }
    // The offer needs a remote site with an FTP server set and a document that is neither reading
    // nor checking external links. refuse_edit() in the editor asks this before it puts its
    // question about loading through FTP.
    bool can_offer_ftp_load() const override
    {
        const CPlexariumDoc& document = m_view.document();
        return !document.is_local_site() && !document.site().FtpInfo.server.empty() &&
               !document.is_reading() && !document.is_checking_external();
    }
    // The 1 reaches has_ftp_settings() as the wish to fetch for editing. show_in_source_view()
    // asks about unsaved changes before the editor's text is replaced.
    void load_through_ftp() override { m_view.show_in_source_view(1); }

private:
    CPlexariumView& m_view;
};

// The host has to exist first, because the editor keeps a reference to it and calls it from then
// on; m_source_host holds it for the view. The editor itself is a child window, so wx deletes it
// with its parent.
void CPlexariumView::create_source_editor(wxPoint at, wxSize size)
{
    m_source_host = std::make_shared<CSourceViewHost>(*this);
    m_source = new CSourceEditCtrl(this, 1107, *m_source_host);
    m_source->SetPosition(at);
    m_source->SetSize(size);
}

// A hook that is set takes the place of the box, and its answer must be a wx code such as wxYES,
// wxOK or wxCANCEL, since the callers compare with those. The string id goes to the hook alone;
// the box shows the finished text.
int CPlexariumView::source_message(int string_id, const std::string& text, long style)
{
    if (m_source_hooks.message)
        return m_source_hooks.message(string_id, text, style);
    return wxMessageBox(wxString::FromUTF8(text), kProductName, style, this);
}

// ---- Loading and the unsaved-changes question ---------------------------------------------

bool CPlexariumView::open_source_over_ftp()
{
    // Both refusals below leave the editor's present file and text as they are, and the caller
    // learns of them by false.
    CError err;
    if (m_document.site().has_ftp_settings(0, 0, err) == 0)
        return false;
    const std::string page = selected_path();
    // The page is appended to the server name as it stands, so it has to bring its own leading
    // slash.
    if (!page.starts_with("/"))
        return false;
    std::string address = m_document.site().FtpInfo.server;
    // Slashes at the end of the server name are dropped because the page starts with one: "host/"
    // and "/a.htm" give "host/a.htm", not a double slash.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    address += page;
    // The remembered page marks the text as fetched through FTP; can_fetch_source() offers no
    // second fetch while it is set.
    m_source_via_ftp = page;
    // The 1 permits editing. The text still stays read-only until the load has finished and
    // update_read_only() finds its other conditions met.
    m_source->open_file(address, 1);
    return true;
}

// Gives 0 when the user wants to stay, 1 when there is nothing to save or the edits were given up,
// and 2 after a save. Callers about to replace the text have to stop on 0.
int CPlexariumView::query_save_source()
{
    if (m_mode != kModeSource || !m_source->IsModified())
        return 1;
    return m_source->query_save();
}

// The editor's load state is 0 from the start of a transfer until it is finished or has failed;
// both ends set it to 1.
int CPlexariumView::is_source_loading() const
{
    return m_mode == kModeSource && m_source->is_loaded() == 0 ? 1 : 0;
}

// A file can be compared with the disk just when it is a local one, so a remote site, an empty
// path and an address with a scheme are passed over without a question.
void CPlexariumView::check_source_on_activate()
{
    if (m_mode != kModeSource || !m_document.is_local_site() || m_source->path().empty() ||
        has_url_scheme(m_source->path()))
        return;
    m_source->check_external_change();
}

// The rule rests on things outside the editor, such as whether the document is busy, so it has to
// be worked out again when one of them changes.
void CPlexariumView::update_source_read_only()
{
    m_source->update_read_only();
}

CSourceEditCtrl& CPlexariumView::source_editor()
{
    return *m_source;
}

// ---- The commands of the Source View ------------------------------------------------------

bool CPlexariumView::is_source_loaded() const
{
    // A failed load also counts as loaded in the editor, but in this mode it clears the path; the
    // path test is what keeps such a failure from passing as a page with text.
    return m_mode == kModeSource && m_source->is_loaded() == 1 && !m_source->path().empty();
}

// Text alone is not enough: with an empty search text a repeated find would have nothing to look
// for.
bool CPlexariumView::has_source_text() const
{
    return is_source_loaded() && m_source->GetLength() > 0 && !m_source->find_text().empty();
}

// Replacing changes the text and so asks for an editable page as well, which has_source_text()
// does not.
bool CPlexariumView::can_replace() const
{
    return is_source_loaded() && m_source->is_editable();
}

bool CPlexariumView::can_save_source() const
{
    return m_mode == kModeSource && m_source->can_save();
}

// The condition is tested again here, so a call with nothing to save does nothing. The result of
// save() can be dropped, because a failed write has already been reported and its retry declined.
void CPlexariumView::save_source()
{
    if (m_mode == kModeSource && m_source->can_save())
        m_source->save();
}

void CPlexariumView::show_find_dialog()
{
    m_source->show_find_dialog();
}

void CPlexariumView::find_next()
{
    m_source->find_next();
}

void CPlexariumView::show_replace_dialog()
{
    m_source->show_replace_dialog();
    m_source->SetFocus();
}

// Finding and replacing share one stepping routine and differ in the last argument, which picks
// the editor's find step or its replace step.
void CPlexariumView::find_in_source(const std::string& path, CFindResults& results,
                                    const CFoundFilesWindow& window)
{
    step_through_found_files(path, results, window, false);
}

void CPlexariumView::replace_in_source(const std::string& path, CFindResults& results,
                                       const CFoundFilesWindow& window)
{
    step_through_found_files(path, results, window, true);
}

// Each round asks about an unsaved edit, selects the file, shows it in the Source View, marks it
// visited and lets the editor work through it. An answer of 1 goes on to step.next_file; another
// answer ends the loop. The path is taken by value because every round overwrites it.
void CPlexariumView::step_through_found_files(std::string path, CFindResults& results,
                                              const CFoundFilesWindow& window, bool replace)
{
    // The pages written on the way are read into the link graph again at the end: a re-read
    // running meanwhile would hold the next file read-only.
    std::vector<std::string> saved;
    // An edit left unsaved in the editor is asked about; false on Cancel.
    const auto ask_about_edit = [this, &saved]
    {
        if (m_mode != kModeSource || !m_source->IsModified())
            return true;
        // The false saves without a re-read of the page, which is held back for the one at the
        // end.
        const int answer = m_source->query_save(false);
        // The page is named by the selection, so this has to run before select_page() moves on to
        // the next file.
        if (answer == 2)
            saved.push_back(selected_path());
        return answer != 0;
    };
    while (!path.empty())
    {
        // The next file replaces the editor's text; a listed file that cannot be shown ends
        // the stepping rather than searching another.
        if (!ask_about_edit() || select_page(path) != 1)
            break;
        // In the Source View already, the new selection has just to be shown; from another view
        // the switch itself can be refused, and then there is no editor text to step through.
        if (m_mode == kModeSource)
            show_source_view();
        else if (set_view_mode(kModeSource) != 1)
            break;
        // A page still on its way over the network, or one that could not be read, has no text to
        // search and ends the stepping.
        if (!is_source_loaded())
            break;
        // The mark has to be set before next_unvisited() is asked below, or this same file could
        // be named as the next one. A path that is not in the results has no entry to mark.
        if (CFileEntry* entry = results.entry_of(path))
            entry->visited = 1;
        if (window.opened)
            window.opened(path);
        const CFileEntry* next = results.next_unvisited(path);
        CGlobalFindStep step{results.search_text, next != nullptr ? next->path : std::string(),
                             window.show, false};
        const int answer =
            replace ? m_source->global_replace_step(step) : m_source->global_find_step(step);
        // The save is recorded before the answer is looked at, so a file written in the round that
        // ends the stepping is re-read as well.
        if (step.saved)
            saved.push_back(path);
        if (answer != 1)
            break;
        path = step.next_file;
    }
    // However the stepping ended (Cancel too), the window is not left minimised.
    if (window.show)
        window.show();
    if (saved.empty())
        return;
    // The re-read asks about an edit still unsaved; asked here, its save joins the re-read
    // instead of starting one of its own that would turn this one away.
    if (ask_about_edit())
        m_document.refresh_pages(saved);
}

void CPlexariumView::check_source_changed()
{
    check_source_on_activate();
}

// A fetch for editing makes sense for a finished, read-only page of a remote site that did not
// come through FTP already. The path must start with "/", as open_source_over_ftp() would refuse
// it otherwise.
bool CPlexariumView::can_fetch_source() const
{
    const std::string page = selected_path();
    return m_mode == kModeSource && !m_document.is_local_site() && m_source_via_ftp.empty() &&
           m_source->can_edit_via_ftp() && m_source->is_loaded() == 1 && page.starts_with("/") &&
           !selected_element().is_in_domino_database();
}

// The settings are checked before the question about unsaved changes, so the user is not asked to
// give up edits for a load that cannot start. The caption changes after a successful open, not
// before, and so keeps naming the old page on a refusal.
void CPlexariumView::show_in_source_view(int fetch_for_editing)
{
    CError err;
    if (m_document.site().has_ftp_settings(fetch_for_editing, 0, err) == 0)
        return;
    if (query_save_source() == 0)
        return;
    if (open_source_over_ftp())
        m_caption->SetLabel(
            wxString::FromUTF8(load_string(745) + display_address(selected_full_path())));
}

// ---- The link popup ---------------------------------------------------------------------------

namespace
{
// Case is ignored, so "MAILTO:" matches the prefix "mailto:".
bool has_prefix_no_case(const std::string& path, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (starts_with_no_case(path, prefix))
            return true;
    return false;
}
} // namespace

// Cancel in the question about unsaved changes leaves both the selection and the view as they
// were.
void CPlexariumView::show_link_target_in(int mode)
{
    if (!m_source->has_link_target() || query_save_source() == 0)
        return;
    // The path is a copy because make_site_relative() rewrites it in place, and the editor's link
    // has to stay as it was for other commands.
    std::string path = m_source->link_target().get_path();
    if (const CSiteManager* manager = m_document.site_manager())
        make_site_relative(manager->base_url(), path);
    select_page(path);
    // The popup belongs to the Source View, so for that mode there is nothing to switch and the
    // views are told of the new selection instead.
    if (mode != kModeSource)
        set_view_mode(mode);
    else
        m_document.host().update_all_views(kHintSelection);
    update_and_center();
}

// An external link is checked by its address, while a page of the site is read again under its
// site-relative path. The four schemes listed lead to no page that could be read, so nothing
// happens for them.
void CPlexariumView::source_link_recheck()
{
    if (!m_source->has_link_target())
        return;
    const CElement& target = m_source->link_target();
    if (target.is_external())
        m_document.check_selected_links(target.get_path());
    else if (!has_prefix_no_case(target.get_path(), {"mailto:", "news:", "telnet:", "gopher:"}))
    {
        std::string path = target.get_path();
        if (const CSiteManager* manager = m_document.site_manager())
            make_site_relative(manager->base_url(), path);
        m_document.refresh_page(path);
    }
}

void CPlexariumView::source_link_page_view()
{
    show_link_target_in(kModePageView);
}

void CPlexariumView::source_link_source_view()
{
    show_link_target_in(kModeSource);
}

void CPlexariumView::source_link_browser_view()
{
    show_link_target_in(kModeBrowser);
}

void CPlexariumView::source_link_quorset_view()
{
    show_link_target_in(kModeQuorset);
}

// The number from 0 to 3 tells the hook which of the four commands below was chosen. With no link
// under the click or no hook set, the command does nothing.
void CPlexariumView::open_link_target_with(int which)
{
    if (m_source->has_link_target() && m_source_hooks.open_with)
        m_source_hooks.open_with(m_source->link_target(), which);
}

void CPlexariumView::source_link_editor()
{
    open_link_target_with(0);
}

void CPlexariumView::source_link_notepad()
{
    open_link_target_with(1);
}

void CPlexariumView::source_link_wordpad()
{
    open_link_target_with(2);
}

void CPlexariumView::source_link_other_editor()
{
    open_link_target_with(3);
}

void CPlexariumView::source_link_properties()
{
    if (m_source->has_link_target() && m_source_hooks.file_properties)
        m_source_hooks.file_properties(m_source->link_target());
}

void CPlexariumView::source_link_defect()
{
    if (m_source->has_link_target() && m_source_hooks.report_defect)
        m_source_hooks.report_defect(m_source->link_target().get_path());
}

void CPlexariumView::source_link_tessals()
{
    if (m_source->has_link_target() && m_source_hooks.tessals)
        m_source_hooks.tessals(m_source->link_target());
}

void CPlexariumView::source_link_save_external()
{
    if (m_source->has_link_target() && m_source_hooks.save_external)
        m_source_hooks.save_external({m_source->link_target().get_path()});
}

void CPlexariumView::source_link_fix()
{
    if (!m_source->has_link_target())
        return;
    // The local copy keeps the pointer valid through the whole call, even if the editor's link
    // changes meanwhile. The empty string names no new target, where a dropped file passes its own
    // path.
    const CElement target = m_source->link_target();
    m_document.fix_link(&target, std::string());
}

std::string CPlexariumView::source_link_check_text() const
{
    return m_source->check_command_text();
}

bool CPlexariumView::source_link_can_recheck() const
{
    return m_source->has_link_target() && !m_source->link_target().is_robots_excluded();
}

bool CPlexariumView::source_link_is_text() const
{
    return m_source->has_link_target() && m_source->link_target().is_text_document();
}

bool CPlexariumView::source_link_has_browser() const
{
    return m_source->has_link_target() && browser_available();
}

// One of the three flags is enough to rule the link out: content flags 0x41 share 0x40 with the
// mask and give false, while 0x01 shares nothing and passes.
bool CPlexariumView::source_link_can_quorset() const
{
    return m_source->has_link_target() && browser_available() &&
           (m_source->link_target().get_content_flags() & (0x02 | 0x40 | 0x80)) == 0;
}

// Status 0 is the broken state, so a link whose file was not found is not offered as a local file.
bool CPlexariumView::source_link_is_local_file() const
{
    if (!m_source->has_link_target())
        return false;
    const CElement& target = m_source->link_target();
    return !target.is_external() && target.get_link_status() != 0 &&
           !target.is_in_domino_database();
}

// A broken link is no page whatever its type. For a link within a local site types 1 and 18 count;
// for the rest it is 1, 10, 27 and 32 to 38. Type 10 is therefore a page on a remote site but not
// within a local one, and type 18 the reverse.
bool CPlexariumView::source_link_is_page() const
{
    if (!m_source->has_link_target())
        return false;
    const CElement& target = m_source->link_target();
    const int type = target.get_type();
    if (target.get_link_status() == 0)
        return false;
    if (m_document.is_local_site() && !target.is_external())
        return type == 1 || type == 18;
    return type == 1 || type == 10 || type == 27 || (type >= 32 && type <= 38);
}

bool CPlexariumView::source_link_is_external_edit() const
{
    return m_source->has_link_target() &&
           m_document.find_external_edit(m_source->link_target().get_path()) != 0;
}

bool CPlexariumView::source_link_is_broken() const
{
    return m_source->has_link_target() && m_source->link_target().get_link_status() == 0;
}
