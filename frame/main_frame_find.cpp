// main_frame_find.cpp: what the global find and replace and the virus scanner ask of the main
// window: the Find and Replace dialog in its global modes, the selected files, the progress
// dialog, the "Files With" window, and the watch of a scanner that outlasts the read (timer 1
// and the Virus Scanner Active question).
#include "frame/main_frame.h"

#include "dialogs/dlg_files_with.h"
#include "dialogs/dlg_find_replace.h"
#include "dialogs/dlg_progress.h"
#include "dialogs/dlg_virus_scan_active.h"
#include "document/global_find.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"
#include "views/source/source_edit_ctrl.h"
#include "views/tree/web_tree_view.h"

#include <wx/msgdlg.h>

// A nonzero replace picks the rewrite and zero the plain search. On a web site neither is started:
// the command ends with a line in the status bar.
void CMainFrame::cmd_global_find(int replace)
{
    // Only a folder's files can be searched and rewritten here; a web site's would have to be
    // fetched one by one.
    if (!m_document.is_local_site())
    {
        set_status_text(format_string(
            9100, {replace != 0 ? "Global Replace of a web site" : "Global Find of a web site"}));
        return;
    }
    if (replace != 0)
        m_document.global_replace();
    else
        m_document.global_find();
}

// The caller sets request.replace beforehand, since it picks the dialog's mode here. The other
// fields are written only when the dialog ends with 1; with any other result the request stays as
// it came and false is returned.
bool CMainFrame::ask_global_find(CGlobalFindRequest& request)
{
    CDlgFindReplace dialog(this, request.replace ? kGlobalReplace : kGlobalFind);
    // Text selected in the Source View is what the user most likely wants to find elsewhere.
    if (m_view->get_view_mode() == kModeSource)
        if (const std::string selected = m_view->source_editor().selected_text(); !selected.empty())
            dialog.set_find_text(selected);
    if (dialog.DoModal() != 1)
        return false;
    request.find_text = dialog.get_find_text();
    request.replace_text = dialog.get_replace_text();
    request.options.match_case = dialog.match_case();
    request.options.whole_word = dialog.whole_word();
    request.options.display_text_only = dialog.display_text_only();
    // Display text wins over tag text: when the dialog reports both, display_text_only is true and
    // this becomes false, so the two options are never set together.
    request.options.tag_text_only = !dialog.display_text_only() && dialog.tag_text_only();
    request.options.search_unknown = dialog.search_unknown();
    request.which_files = dialog.which_files();
    return true;
}

// The first source that applies decides and there is no falling through: a focused tree with
// nothing selected gives an empty list, even if the view shows a page. The view's own page counts
// only when neither the tree nor the list does.
std::vector<std::string> CMainFrame::selected_site_files() const
{
    std::vector<std::string> paths;
    if (m_tree != nullptr && is_tree_focused())
        m_tree->get_selected_paths(paths);
    else if (m_view->get_view_mode() == kModeList && m_view->list_control() != nullptr)
        m_view->list_control()->get_selected_paths(paths);
    else if (const std::string page = m_view->selected_path(); !page.empty())
        paths.push_back(page);
    return paths;
}

// Opens the window that progress_item advances and end_progress closes. If it cannot be created
// the pointer is emptied again, which the other two take as "no window", so the work goes on
// without one.
void CMainFrame::begin_progress(const std::string& caption, const std::string& label, int steps)
{
    m_find_progress = std::make_unique<CDlgProgress>();
    if (!m_find_progress->create(this))
    {
        m_find_progress.reset();
        return;
    }
    m_find_progress->window()->SetTitle(wxString::FromUTF8(caption));
    m_find_progress->set_label(label);
    // The range must not be empty, so zero or negative steps become 1: the bar then runs from 0 to
    // 1.
    m_find_progress->set_range(0, steps > 0 ? steps : 1);
    m_find_progress->set_step(1);
    m_find_progress->set_pos(0);
}

bool CMainFrame::progress_item(const std::string& item)
{
    // Without a window there is no Cancel to press, so the answer is to go on.
    if (!m_find_progress)
        return true;
    // Cancel is asked before the item is shown and counted; after false the bar has not moved for
    // this item.
    if (m_find_progress->poll_cancel())
        return false;
    m_find_progress->set_path_text(item);
    m_find_progress->step_it();
    return true;
}

void CMainFrame::end_progress()
{
    // The window is destroyed through its owner, so this comes before the owner is released.
    // Without a window the call does nothing.
    if (m_find_progress)
        m_find_progress->DestroyWindow();
    m_find_progress.reset();
}

int CMainFrame::ask_yes_no_cancel(const std::string& text)
{
    const int answer = message_box(0, text, wxYES_NO | wxCANCEL | wxICON_QUESTION);
    // Whatever is neither Yes nor No counts as Cancel.
    return answer == wxYES ? kDlgYes : answer == wxNO ? kDlgNo : kDlgCancel;
}

void CMainFrame::close_find_results()
{
    // Destroy is used rather than delete because wxWidgets puts off freeing a top-level window
    // until its pending events are done. The pointer is cleared at once, so later callbacks find
    // no window.
    if (m_find_results)
        m_find_results->Destroy();
    m_find_results = nullptr;
}

void CMainFrame::show_find_results(const CFindResults& results)
{
    // The previous window goes first, so the frame keeps one results window at a time.
    close_find_results();
    CFilesWithActions actions;
    actions.open_file = [this](const std::string& path, CFindResults& found)
    {
        // The file opens in the Source View, where the Find and Replace dialog steps through
        // its matches and on to the next file; the window waits minimised meanwhile.
        if (m_find_results)
            m_find_results->Iconize(true);
        // The view keeps working with the file after this call, and the results window may be
        // closed meanwhile. Both callbacks therefore test the frame's pointer when they run
        // instead of holding the window itself.
        const CPlexariumView::CFoundFilesWindow window{[this](const std::string& opened)
                                                       {
                                                           if (m_find_results)
                                                               m_find_results->add_file(opened);
                                                       },
                                                       [this]
                                                       {
                                                           if (m_find_results)
                                                           {
                                                               m_find_results->Iconize(false);
                                                               m_find_results->Raise();
                                                           }
                                                       }};
        if (found.replace_mode)
            m_view->replace_in_source(path, found, window);
        else
            m_view->find_in_source(path, found, window);
    };
    actions.replace_all = [this](CFindResults& found)
    {
        const bool ok = m_document.replace_found_files(found) != 0;
        // The view is cleared and refreshed whether or not the replacement succeeded; only the
        // returned value tells the window the result.
        m_view->clear_source_path();
        update_all_views(kHintSiteChanged);
        return ok;
    };
    // The window is modeless: Show returns at once, so it lives on the heap and is freed through
    // Destroy in close_find_results.
    m_find_results = new CDlgFilesWith(this, results, std::move(actions));
    m_find_results->Show();
}

// ---- The virus scanner ----------------------------------------------------------------------

void CMainFrame::take_virus_results()
{
    if (!m_document.is_local_site() || m_document.site().CheckViruses == 0)
        return;
    // A scanner that has already ended has its log read straight away; one still running leads to
    // the question, and the log waits.
    if (!m_document.is_virus_scanner_running())
    {
        m_document.read_virus_log();
        return;
    }
    ask_about_virus_scanner();
}

void CMainFrame::ask_about_virus_scanner()
{
    // Events still arrive while the modal dialog is open. A timer left running could reach its
    // limit there and open the same question again.
    m_timer1.Stop();
    m_scanner_ticks = 0;
    CDlgVirusScanActive dialog(this, [this] { return m_document.is_virus_scanner_running(); });
    if (dialog.DoModal() == 1)
    {
        // The scanner may have ended while the question stood open, so it is tested again. If it
        // still runs, the watch starts over with one tick a second; if not, no tick is needed and
        // the log is read now.
        if (m_document.is_virus_scanner_running())
            m_timer1.Start(1000);
        else
        {
            m_document.read_virus_log();
            update_all_views(kHintSiteChanged);
        }
        return;
    }
    // Any answer but 1 ends the scanner, and its log is not read.
    m_document.kill_virus_scanner();
    update_all_views(kHintSiteChanged);
}

void CMainFrame::on_timer1()
{
    // With a tick every 1000 ms, sixty ticks that find the scanner running bring the count to 60,
    // and the next one asks the user: about a minute between questions.
    if (m_scanner_ticks >= 60)
    {
        ask_about_virus_scanner();
        return;
    }
    if (m_document.is_virus_scanner_running())
    {
        ++m_scanner_ticks;
        return;
    }
    m_scanner_ticks = 0;
    // The watch ends before the log is read, so one finished scan is taken in once.
    m_timer1.Stop();
    m_document.read_virus_log();
    update_all_views(kHintSiteChanged);
}
