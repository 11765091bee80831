// main_frame_dialogs.cpp: the main window's commands that open the settings dialogs and the
// comparison of two sites: Preferences, Send Mail, the welcome screen, file properties, the
// Tessal lists and Compare Sites.
#include "frame/main_frame.h"

#include "core/element.h"
#include "dialogs/dlg_compare_sites.h"
#include "dialogs/dlg_file_properties.h"
#include "dialogs/dlg_preferences.h"
#include "dialogs/dlg_send_mail.h"
#include "dialogs/dlg_tessals.h"
#include "dialogs/dlg_welcome.h"
#include "dialogs/site_file_properties_source.h"
#include "dialogs/tessal_value_choices.h"
#include "document/list_kinds.h"
#include "document/page_view_model.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/site_comparison.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"
#include "views/tree/web_tree_view.h"

#include <wx/msgdlg.h>

// Carries out the window's dialog commands by passing each dialog what it needs from the document
// and the view, and by applying what comes back. The dialogs are modal, so the local sources,
// hosts and callbacks they use outlive them. Preferences reach back through a host of callbacks,
// one of which queues work in m_when_not_reading until no reading is under way. The Tessal dialog
// returns its list through hand_back, after which the affected views are refreshed. compare_sites
// sets the previous site against the present one and ends in a report page, or in a result code
// during a playback.
bool CMainFrame::run_compare_sites_dialog(CCompareSitesChoice& choice)
{
    CDlgCompareSites dialog(this, choice.current_site);
    if (dialog.DoModal() != wxID_OK)
        return false;
    choice.baseline = dialog.baseline();
    choice.comparison = dialog.comparison();
    choice.use_current_as_baseline = dialog.baseline_is_current();
    choice.use_current_as_comparison = dialog.comparison_is_current();
    choice.report_folder = dialog.location();
    return true;
}

void CMainFrame::compare_sites(const std::string& report_page)
{
    // By default the previous site is the baseline. With m_reversed only the two pointers are
    // swapped; the document keeps its sites in their places.
    CSiteInfo* baseline = &m_document.previous_site();
    CSiteInfo* comparison = &m_document.site();
    if (m_reversed)
        std::swap(baseline, comparison);
    CSiteComparison comparing(baseline, comparison, &report_host());
    // A comparison that no dialog set up (a playback, the command line's) writes its pages to
    // the default folder.
    comparing.set_report_folder(!report_page.empty() ? report_page
                                : m_comparison_report_folder.empty()
                                    ? CSiteComparison::report_folder()
                                    : m_comparison_report_folder + "index.htm");
    comparing.set_page_paths();
    CError status;
    const int compared = comparing.compare(status);
    if (m_automatic)
    {
        // The site read again is the one whose map and problem log the playback writes.
        if (m_shown_site == 1 && !is_reading() && !is_checking())
        {
            m_document.swap_sites();
            m_shown_site = 2;
        }
        // The playback's result is 0 for equal sites, -1 for differences and -2 if the comparison
        // did not complete. No message is shown on this path.
        finish_playback(compared == 1 ? (comparing.has_differences() != 0 ? -1 : 0) : -2);
        return;
    }
    if (compared == 0)
    {
        // A comparison can end with 0 and without an error; then it closes silently and no report
        // is opened.
        if (!status.ok())
            show_error(status.get_code(), status.get_message());
        return;
    }
    // Trouble in writing the pages is reported but does not stop the report from being shown,
    // unlike a failed comparison.
    if (!comparing.page_status().ok())
        show_error(comparing.page_status().get_code(), comparing.page_status().get_message());
    // The page names are handed to the view before the summary is opened, so the view knows the
    // other three pages when it shows the first.
    m_view->report_pages() = {comparing.summary_page(), comparing.modified_page(),
                              comparing.deleted_page(), comparing.added_page()};
    m_view->show_report_page(comparing.folder() + comparing.summary_page());
}

// Runs the waiting work in the order it was queued. While a reading is under way the queue is kept
// for a later call.
void CMainFrame::run_when_not_reading()
{
    if (is_reading() || m_when_not_reading.empty())
        return;
    // The queue is moved out before the steps run, because a step may queue more work, and adding
    // to the vector during the loop would invalidate it. The clear is needed because a moved-from
    // vector has no guaranteed content.
    auto work = std::move(m_when_not_reading);
    m_when_not_reading.clear();
    for (auto& step : work)
        step();
}

void CMainFrame::show_preferences(int page)
{
    CPreferencesHost host;
    host.has_browser = m_view->is_browser_available();
    // The Page View's thumbnail popup: the page shows and sets its switch.
    CTipPopups& tips = m_view->tip_popups();
    host.has_thumbnails = true;
    host.show_thumbnails = tips.thumbnails_enabled();
    host.set_show_thumbnails = [&tips](bool shown) { tips.set_thumbnails_enabled(shown); };
    host.rebuild_toolbar = [this](bool labels) { rebuild_main_toolbar(labels); };
    host.copy_problem_settings = [this](const CSiteInfo& settings)
    { m_document.copy_site_options(settings); };
    host.refresh_views = [this] { update_all_views(3); };
    host.all_problems_shown = [this]
    { return m_view->get_view_mode() == kModeList && m_view->list_kind() == kKindAllProblems; };
    host.show_quorset_tip = [this]
    {
        if (m_view->get_view_mode() == kModeQuorset)
            m_view->show_quorset_tip();
    };
    host.when_not_reading = [this](std::function<void()> work)
    {
        // The work is queued and the queue tried at once: with no reading under way it runs before
        // this call returns, otherwise it waits.
        m_when_not_reading.push_back(std::move(work));
        run_when_not_reading();
    };
    CDlgPreferences sheet(this, std::move(host), page);
    sheet.ShowModal();
}

void CMainFrame::cmd_preferences(int)
{
    show_preferences(CDlgPreferences::kGeneral);
}

// Takes the selected paths from the list if the List View is showing and the tree does not have
// the focus, and from the tree in any other case. The list supplies its own text; for the tree a
// text is made with one path on each line.
void CMainFrame::cmd_send_mail(int)
{
    std::string text;
    std::vector<std::string> paths;
    if (!is_tree_focused() && m_view->get_view_mode() == kModeList &&
        m_view->list_control() != nullptr)
    {
        m_view->list_control()->get_selected_paths_text(text);
        m_view->list_control()->get_selected_paths(paths);
    }
    else
    {
        m_tree->get_selected_paths(paths);
        for (const std::string& path : paths)
            text += path + "\r\n";
    }
    // Only the files of a local site can go with the message.
    std::vector<std::string> attachments;
    // For a remote site the attachments stay empty, though the paths are still passed on as text.
    if (m_document.is_local_site())
        for (const std::string& path : paths)
            attachments.push_back(to_native_path(path));
    CDlgSendMail dialog(this);
    dialog.file_list = text;
    dialog.attachments = attachments;
    dialog.show_preferences = [this](int preferences_page) { show_preferences(preferences_page); };
    dialog.DoModal();
}

void CMainFrame::cmd_welcome(int)
{
    CDlgWelcome(this).DoModal();
}

void CMainFrame::show_file_properties(const CElement& element)
{
    CSiteManager* manager = m_document.site_manager();
    // Without a site manager there is no site to take the properties from, so no dialog opens.
    if (manager == nullptr)
        return;
    CSiteFilePropertiesSource source(
        *manager, m_document.is_local_site(), m_document.get_root_url(),
        m_document.site().DefaultPageFileName, [](int type) { return type_name(type); });
    CDlgFileProperties(this, element, source).DoModal();
}

// Edits the Tessals of one page, or the global list if element is null. Without a site manager it
// does nothing.
void CMainFrame::show_tessals_dialog(const CElement* element)
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    bool may_edit = !is_reading() && !is_checking();
    // The question is asked only when editing is possible at all. Yes brings the Tessals up to
    // date from the settings and clears the flag, so it is not asked again for this site; No opens
    // the dialog for reading only. It comes before the lists are fetched below, so the dialog
    // shows the updated ones.
    if (m_site_from_site_map && may_edit)
    {
        if (message_box(850, format_string(850, {"Tessal", "Tessal", "Tessal"}),
                        wxYES_NO | wxICON_INFORMATION) == wxYES)
        {
            m_document.update_tessals_from_settings();
            m_site_from_site_map = false;
        }
        else
            may_edit = false;
    }
    CElement page;
    TessalList tessals;
    if (element != nullptr)
    {
        page = *element;
        manager->graph().tessals_of(page.get_path(), tessals);
    }
    else
    {
        // The global list has no page, so a text from the string table fills the place of the
        // path.
        page.set_path(load_string(6230));
        manager->copy_global_tessals(tessals);
    }
    CDlgAssertions dialog(this, page, tessals, m_document.site().DefaultPageFileName,
                          tessal_value_choices(*manager, page.get_path()));
    dialog.set_editable(may_edit);
    const bool global = element == nullptr;
    // The manager pointer and the global flag are captured by value. The flag decides whether the
    // list replaces the global one or goes to the page named by path.
    dialog.hand_back = [manager, global](const std::string& path, const TessalList& list)
    {
        if (global)
            manager->graph().set_global_tessals(list);
        else
            manager->set_tessals(path, list);
    };
    if (dialog.DoModal() != wxID_OK)
        return;
    if (element != nullptr)
        show_page(element->get_path());
    // The remaining refresh is limited to the Page View and two kinds of list; other views are
    // left as they are.
    const int mode = m_view->get_view_mode();
    if (mode == kModePageView ||
        (mode == kModeList && (m_view->list_kind() == 46 || m_view->list_kind() == 47)))
        update_all_views(1);
}
