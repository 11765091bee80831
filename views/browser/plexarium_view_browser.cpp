// plexarium_view_browser.cpp: the main view's browser modes: the Browser View, the comparison
// report page, the contributor page and the Quorset View, whose page navigations are caught
// before they happen and recorded as the page's Quorset entries.
#include "core/link_values.h"
#include "core/url.h"
#include "dialogs/quorset_tip.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/browser/quorset_list_ctrl.h"
#include "views/main/plexarium_view.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <algorithm>

namespace
{

constexpr int kBrowserId = 1100;
constexpr int kCaptionHeight = 20;

// One observer serves all views. Being a local static, it is constructed on first use, so it can
// be set before any view exists.
std::function<void(int, const std::string&)>& message_observer()
{
    static std::function<void(int, const std::string&)> observer;
    return observer;
}

// An entry missing from the profile counts as on.
bool integrated_browser_on(const char* entry)
{
    return app_profile().get_int("Settings", entry, 1) != 0;
}

// The blank page of an element without a path.
std::string blank_page_url()
{
    return "file://" + template_folder() + "/vordablank.htm";
}

// A URL the browser can load: local paths of the model become file URLs of the native path.
std::string browser_url_of(std::string url)
{
    // Only a path without a scheme gets the native form and the file prefix; an empty url stays
    // empty.
    if (url.empty() || has_url_scheme(url))
    {
        to_forward_slashes(url);
        return url;
    }
    return "file://" + to_native_path(url);
}

// What the browser reports of a local page, back in the model's form with forward slashes.
std::string model_target_of(std::string target)
{
    if (starts_with_no_case(target, "file://"))
    {
        // The prefix has seven characters. What remains is decoded before to_model_path sees it,
        // because the escapes belong to the URL and not to the path: "/docs/a%20b.htm" becomes
        // "/docs/a b.htm".
        target.erase(0, 7);
        decode_link(target);
        target = to_model_path(target);
    }
    to_forward_slashes(target);
    return target;
}

// An HTML page of an address (the contributor page, a report page).
CElement html_element(std::string address)
{
    to_forward_slashes(address);
    CElement element;
    element.set_path(address);
    element.set_type(element_type::kHTMLPage);
    return element;
}

// The found internal pages that can have Quorset entries (pages, CGI and script pages), in
// the graph's order.
void quorset_candidates(const CSiteManager& manager, NodeList& nodes)
{
    // Both refresh_quorset_pages and first_quorset_page take their pages from here, so the page
    // opened first and the pages stepped through follow one order. All types are hidden first,
    // which makes the list below the complete choice.
    CFilter filter(CFilter::kStatusFound, CFilter::kLocationInternal);
    filter.hide_all_types();
    for (int type : {1, 10, 27, 32, 33, 34, 35, 36, 37, 38})
        filter.show_type(type);
    manager.filtered_nodes(nodes, filter, false);
}

} // namespace

// Zero flags mean no active content. Any one of the three excluded bits rules a page out as well,
// whatever other bits are set.
bool CPlexariumView::has_active_content(std::int32_t flags)
{
    return flags != 0 &&
           (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) == 0;
}

void CPlexariumView::set_browser_message_observer(
    std::function<void(int, const std::string&)> observer)
{
    message_observer() = std::move(observer);
}

void CPlexariumView::browser_message(int string_id, const std::string& text, long icon)
{
    // An observer takes the place of the message box, so nothing blocks while one is set. The
    // string id goes only to the observer.
    if (message_observer())
    {
        message_observer()(string_id, text);
        return;
    }
    wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(kProductName), wxOK | icon, this);
}

// Makes the list and the caption and connects the browser's events, but no browser window:
// navigate_to creates that when a mode first needs it. The events capture this view, so they act
// on whatever mode it is in when they arrive.
void CPlexariumView::create_browser_children()
{
    m_quorset_list = new CQuorsetListCtrl(this, m_document, 1105);
    m_quorset_caption =
        new wxStaticText(this, 1106, wxString::FromUTF8(load_string(726)), wxPoint(200, 0),
                         wxSize(400, 100), wxST_NO_AUTORESIZE | wxBORDER_RAISED);
    m_quorset_caption->Hide();
    // Creating a browser only to see that one can be made would start WebKit's processes with
    // every main window; whether the backend exists tells the same, and a browser that still
    // cannot be made is reported when a mode needs it.
    m_browser_available = wxWebView::IsBackendAvailable(wxWebViewBackendDefault) ? 1 : 0;
    CWebBrowser::CEvents events;
    events.before_navigate = [this](const CBrowserRequest& request)
    { return on_before_navigate(request); };
    events.navigate_complete = [this](const std::string& url, bool frame)
    { on_navigate_complete(url, frame); };
    // The answers are kept because can_browser_back and can_browser_forward read these members
    // instead of asking the browser.
    events.command_state = [this]
    {
        m_can_go_back = m_browser.CanGoBack() ? 1 : 0;
        m_can_go_forward = m_browser.CanGoForward() ? 1 : 0;
    };
    // Reading the site and checking external links also count as work in progress, so a page that
    // finishes loading must not stop the throbber while either still runs.
    events.progress = [this](bool busy)
    {
        if (busy)
            m_document.host().start_throbber();
        else if (!m_document.is_reading() && !m_document.is_checking_external())
            m_document.host().stop_throbber();
    };
    // Text that the browser reports while another view is shown is dropped, so it cannot overwrite
    // that view's status.
    events.status_text = [this](const std::string& text)
    {
        if (m_mode != kModeBrowser && m_mode != kModeQuorset && m_mode != kModeComparison &&
            m_mode != kModeContributor)
            return;
        // The browser's plain "Done" is replaced by the mode's own text.
        if (text != "Done")
            m_status(text);
        else
            m_status(load_string(m_mode == kModeQuorset ? 742 : 741));
    };
    m_browser.set_events(std::move(events));
    // Bound last, because the handler places the list and the caption and needs both to exist.
    Bind(wxEVT_SIZE, &CPlexariumView::on_browser_size, this);
}

// Deleter of the tip's smart pointer. wxWidgets windows are closed with Destroy, which for a
// top-level window puts off the deletion until its pending events have been handled; a plain
// delete could leave events for a window that is gone.
void CPlexariumView::CTipDestroyer::operator()(CDlgQuorsetTip* tip) const
{
    tip->Destroy();
}

void CPlexariumView::on_browser_size(wxSizeEvent& event)
{
    // Skip lets the default size handling run as well, which lays out the rest of the view.
    event.Skip();
    place_browser_children();
}

void CPlexariumView::place_browser_children()
{
    // In the Quorset View a client height of 800 gives a quarter of 200: the list runs from 20 to
    // 200, its caption from 200 to 220, and the browser takes the 580 below. The browser and
    // comparison modes keep 20 for the caption on top, and the contributor page fills the window.
    // The lower limit of 1 keeps heights positive in a very small window.
    const wxSize size = GetClientSize();
    const int quarter = size.y / 4;
    m_quorset_list->SetSize(0, kCaptionHeight, size.x, std::max(quarter - kCaptionHeight, 1));
    m_quorset_caption->SetSize(0, quarter, size.x, kCaptionHeight);
    wxWebView* window = m_browser.window();
    if (window == nullptr)
        return;
    int top = 0;
    if (m_mode == kModeQuorset)
        top = kCaptionHeight + quarter;
    else if (m_mode == kModeBrowser || m_mode == kModeComparison)
        top = kCaptionHeight;
    window->SetSize(0, top, size.x, std::max(size.y - top, 1));
    window->Refresh();
}

// The list and its caption are only hidden and serve again at the next entry. The browser window
// and the tip are destroyed, and navigate_to and create_quorset_tip make new ones.
void CPlexariumView::leave_browser_modes()
{
    m_quorset_list->Hide();
    m_quorset_caption->Hide();
    destroy_browser_window();
    m_quorset_tip.reset();
}

int CPlexariumView::destroy_browser_window()
{
    // A failure while the window is destroyed becomes 0, so an exception cannot stop the view from
    // leaving its mode.
    try
    {
        return m_browser.destroy_window() ? 1 : 0;
    }
    catch (...)
    {
        return 0;
    }
}

// A page set by select_browser_page takes precedence over the tree's selection until it is set to
// an empty path.
std::string CPlexariumView::browser_selected_path() const
{
    return m_browser_page.empty() ? selected_path() : m_browser_page;
}

void CPlexariumView::select_browser_page(const std::string& path)
{
    m_browser_page = path;
}

// Gives a copy, so the caller may keep it while the graph changes. A path without a node still
// gives an element that can be loaded, with nothing but its path set.
CElement CPlexariumView::selected_element() const
{
    const std::string path = browser_selected_path();
    if (const CGraphNode* node = m_document.node_of(path))
        return node->element;
    CElement element;
    element.set_path(path);
    return element;
}

std::string CPlexariumView::user_agent_string() const
{
    return user_agent_text();
}

std::string CPlexariumView::internet_site_root() const
{
    return m_document.site().InternetSiteRoot;
}

std::string CPlexariumView::browser_caption() const
{
    return m_caption->IsShown() ? m_caption->GetLabel().utf8_string() : std::string();
}

void CPlexariumView::browser_go_back()
{
    m_browser.GoBack();
}

void CPlexariumView::browser_go_forward()
{
    m_browser.GoForward();
}

// ---- Browser commands ---------------------------------------------------------------------

// The flags come from the window's last history change: without a window there is nothing to
// go back or forward in, whatever the last one said. The Quorset View changes pages by its own
// steps; a page its history went back to would be caught as an entry of the page shown.
bool CPlexariumView::can_browser_back() const
{
    return m_browser.exists() && m_mode != kModeQuorset && m_can_go_back != 0;
}

bool CPlexariumView::can_browser_forward() const
{
    return m_browser.exists() && m_mode != kModeQuorset && m_can_go_forward != 0;
}

void CPlexariumView::browser_back()
{
    if (can_browser_back())
        browser_go_back();
}

void CPlexariumView::browser_forward()
{
    if (can_browser_forward())
        browser_go_forward();
}

bool CPlexariumView::is_browser_busy() const
{
    return m_browser.GetBusy();
}

void CPlexariumView::browser_refresh()
{
    if (!m_browser.exists())
        return;
    if (m_mode != kModeQuorset)
    {
        m_browser.Refresh();
        return;
    }
    // Every navigation of the Quorset page becomes an entry unless it is the page's own load:
    // the page is loaded again the way it was entered.
    m_quorset_first_load = 1;
    // before_navigate raises this again when it lets the page's own load through; until then a
    // frame's request is not taken for part of the opening page.
    m_quorset_loading = 0;
    navigate(selected_element());
}

void CPlexariumView::browser_stop()
{
    m_browser.Stop();
}

// ---- Outside browser ----------------------------------------------------------------------

int CPlexariumView::open_in_external_browser(int mode)
{
    // Returns 1 when the outside program was started in place of the mode, and 0 when the
    // integrated browser is to show the page or the mode has no page to launch. The integrated one
    // needs both its setting and an available backend.
    if (mode == kModeBrowser || mode == kModeContributor)
    {
        if (integrated_browser_on("UseIntegratedBrowser") && m_browser_available != 0)
            return 0;
        launch_browser(mode == kModeBrowser ? selected_element()
                                            : html_element(contributor_page_address()));
        return 1;
    }
    if (mode == kModeComparison)
    {
        if (integrated_browser_on("UseIntegratedBrowserForComparison") && m_browser_available != 0)
            return 0;
        launch_browser(html_element(m_report_page));
        return 1;
    }
    return 0;
}

int CPlexariumView::launch_browser(const CElement& element)
{
    std::string address;
    if (element.get_path().empty())
        address = blank_page_url();
    else
    {
        // The order matters: a default page is first reduced to its folder, then options are added
        // to the URL, and the native form comes last, because the earlier steps work on the URL
        // form.
        address = element.full_url();
        if (element.is_default_page())
            address = folder_with_query(address);
        if (element.get_type() != element_type::kImageMap)
            apply_domino_url_options(element.get_type(), address);
        // The user's program gets a native path for a local file, an address as it is.
        if (!has_url_scheme(address))
            address = to_native_path(address);
    }
    // One argument for the opener, never a shell line: the address cannot become a command.
    if (open_with_user_program(address))
        return 1;
    browser_message(161, load_string(161), wxICON_ERROR);
    // The message box handles events while it is open, so the view may be closing when it returns.
    // 0 then tells the callers not to go on with it; a failed launch alone still gives 1.
    return IsBeingDeleted() ? 0 : 1;
}

// ---- Entering the modes -------------------------------------------------------------------

int CPlexariumView::browse_or_launch(const CElement& element, const char* setting)
{
    // The tests run from left to right, so no browser window is created when the setting is off or
    // no backend exists. If creating one fails, the page still opens in the outside program below.
    if (integrated_browser_on(setting) && m_browser_available != 0 && navigate_to(element) != 0)
    {
        m_browser_address = element.full_url();
        // The contributor page has no caption, which matches place_browser_children giving it the
        // full height.
        if (m_mode != kModeContributor)
        {
            m_caption->SetLabel(wxString::FromUTF8(display_address(m_browser_address)));
            m_caption->Show();
            Layout();
        }
        return 1;
    }
    // Nothing is shown inside the view in this case, so the mode goes back to the page view before
    // the outside program starts.
    m_mode = kModePageView;
    return launch_browser(element);
}

int CPlexariumView::show_browser_view(const CElement& element)
{
    // The flags still describe the history of an earlier page; they stay 0 until the browser
    // reports a new state.
    m_can_go_forward = 0;
    m_can_go_back = 0;
    m_status(load_string(734));
    return browse_or_launch(element, "UseIntegratedBrowser");
}

int CPlexariumView::show_comparison_page()
{
    m_report_shown = 1;
    m_can_go_forward = 0;
    m_can_go_back = 0;
    return browse_or_launch(html_element(m_report_page), "UseIntegratedBrowserForComparison");
}

int CPlexariumView::show_contributor_page()
{
    return show_browser_view(html_element(contributor_page_address()));
}

int CPlexariumView::show_report_page(const std::string& path)
{
    // The current mode may refuse to be left. The report page is changed only after that, so a
    // refusal keeps the old one.
    if (leave_view_mode(kModeComparison, 0) == 0)
        return 0;
    m_report_page = path;
    const int shown = show_comparison_page();
    Refresh();
    return IsBeingDeleted() ? 0 : shown;
}

// The mode must be set before this is called: a new window is created for it, and
// place_browser_children chooses the position by it. Returns 0 only when no window could be made,
// which lets callers fall back or report it.
int CPlexariumView::navigate_to(const CElement& element)
{
    if (!m_browser.exists())
    {
        const wxSize size = GetClientSize();
        // The size is provisional, at least 300 by 200. place_browser_children gives the real one
        // before the window is shown.
        m_browser.Create(this, kBrowserId,
                         wxRect(0, 0, std::max(size.x, 300), std::max(size.y, 200)),
                         m_mode == kModeQuorset);
    }
    if (!m_browser.exists())
        return 0;
    place_browser_children();
    m_browser.window()->Show();
    navigate(element);
    m_browser.window()->SetFocus();
    return 1;
}

void CPlexariumView::navigate(const CElement& element)
{
    std::string url;
    const std::string& path = element.get_path();
    if (path.empty())
        url = blank_page_url();
    else
    {
        // A server-side page has to be run by a web server to show its result, so it is loaded
        // from the Internet root when one is known. Other elements load from their own address.
        if (element.is_server_side() && !internet_site_root().empty())
            join_path(internet_site_root(), path, url);
        else
            url = element.full_url();
        if (element.is_default_page())
            url = folder_with_query(url);
        url = browser_url_of(url);
        if (element.get_type() != element_type::kImageMap)
            apply_domino_url_options(element.get_type(), url);
    }
    std::string post_data;
    std::string agent;
    const std::size_t query = url.find('?');
    const bool posted = path.find('?') != std::string::npos && m_document.site_manager() &&
                        m_document.site_manager()->is_posted(path);
    // A path recorded as posted keeps its form data after the "?". "/form.asp?a=1" is sent as
    // "/form.asp" with "a=1" as the post data, the reverse of what capture does when it records
    // such a request.
    if (posted && query != std::string::npos)
    {
        post_data = url.substr(query + 1);
        url.erase(query);
    }
    else if (path.find('?') != std::string::npos && m_mode != kModeContributor)
        agent = user_agent_string();
    m_browser.Navigate(url, post_data, agent);
}

// Loads the stored address again through a bare element; the graph is not asked, so this works for
// pages that have no node too.
void CPlexariumView::renavigate()
{
    CElement element;
    element.set_path(m_browser_address);
    navigate(element);
}

// ---- The Quorset View ---------------------------------------------------------------------

void CPlexariumView::refresh_quorset_pages()
{
    // Pages with a Quorset flag are listed as well; quorset_step_target skips them when stepping.
    // The index is worked out anew at the end, because positions in the old list no longer hold.
    m_quorset_pages.clear();
    if (const CSiteManager* manager = m_document.site_manager())
    {
        NodeList nodes;
        quorset_candidates(*manager, nodes);
        for (const CGraphNode* node : nodes)
            if (has_active_content(node->element.get_content_flags()))
                m_quorset_pages.push_back(node->element.get_path());
    }
    update_quorset_index();
}

void CPlexariumView::update_quorset_index()
{
    const std::string selected = browser_selected_path();
    // -1 means that the selected page is not in the list, a case that quorset_step_target expects.
    m_quorset_index = -1;
    for (std::size_t i = 0; i < m_quorset_pages.size(); ++i)
        if (equals_no_case(m_quorset_pages[i], selected))
        {
            m_quorset_index = static_cast<int>(i);
            break;
        }
}

// Searches the graph and not m_quorset_pages, because show_quorset_view needs the answer before
// set_quorset_layout has filled that list. Pages with a Quorset flag are passed over, so the
// result may be empty although pages with active content exist.
std::string CPlexariumView::first_quorset_page() const
{
    const CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return {};
    NodeList nodes;
    quorset_candidates(*manager, nodes);
    for (const CGraphNode* node : nodes)
        if (has_active_content(node->element.get_content_flags()) &&
            manager->quorset_flag_of(node->element.get_path()) == 0)
            return node->element.get_path();
    return {};
}

int CPlexariumView::show_quorset_view()
{
    // A nonzero m_quorset_keep_page opens the selected page even without active content. It holds
    // for one entry and is reset below.
    if (m_quorset_keep_page == 0 && !has_active_content(selected_element().get_content_flags()))
    {
        const std::string page = first_quorset_page();
        if (page.empty())
        {
            // 231 is shown when the document counts pages with active content but none is left
            // without a flag, and 230 when it counts none.
            const int id = m_document.active_content_page_count() > 0 ? 231 : 230;
            browser_message(id, load_string(id), wxICON_INFORMATION);
            m_mode = kModePageView;
            return 0;
        }
        select_browser_page(page);
    }
    m_quorset_keep_page = 0;
    // Set before the navigation starts: before_navigate lets exactly one request through on this
    // flag, and without it the page's own load would be cancelled and recorded as an entry.
    m_quorset_first_load = 1;
    m_quorset_loading = 0;
    const CElement page = selected_element();
    if (navigate_to(page) == 0)
    {
        browser_message(930, format_string(930, {kProductName}), wxICON_ERROR);
        m_mode = kModePageView;
        return 0;
    }
    m_quorset_page = page.get_path();
    set_quorset_layout();
    m_status(load_string(736));
    create_quorset_tip(page);
    m_quorset_list->SetFocus();
    warn_outdated_quorset_store();
    return 1;
}

void CPlexariumView::set_quorset_layout()
{
    refresh_quorset_pages();
    place_browser_children();
    m_quorset_list->load_entries(selected_element());
    m_quorset_list->Show();
    m_caption->SetLabel(wxString::FromUTF8(load_string(737) + browser_selected_path()));
    m_caption->Show();
    m_quorset_caption->SetLabel(wxString::FromUTF8(load_string(224)));
    m_quorset_caption->Show();
    Layout();
}

void CPlexariumView::create_quorset_tip(const CElement& page)
{
    // The old tip goes before the new one is made, so two never exist together. The new one is
    // built even when the setting keeps it hidden, and show_quorset_tip can bring it up later.
    m_quorset_tip.reset();
    m_quorset_tip.reset(new CDlgQuorsetTip());
    m_quorset_tip->build_tip_text(page);
    if (app_profile().get_int("Settings", "ShowQuorsetTip", 1) != 0)
        m_quorset_tip->Show();
}

void CPlexariumView::warn_outdated_quorset_store()
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr || m_document.quorset_store_warned() ||
        manager->graph().is_quorset_up_to_date())
        return;
    // Noted before the message opens, so an update that arrives while it is shown cannot raise it
    // a second time.
    m_document.set_quorset_store_warned();
    browser_message(324, load_string(324), wxICON_INFORMATION);
}

// Takes the noted entry of the page being left out of the store again. m_quorset_page must still
// name that page, so update_browser_modes calls this before it sets the new one.
void CPlexariumView::leave_quorset_page()
{
    if (m_mode != kModeQuorset || m_quorset_entry_created == 0)
        return;
    m_quorset_entry_created = 0;
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    manager->graph().with_quorset_store(
        [this](CActivePageStore& store)
        {
            // If the store held nothing for the page, no change is counted and nothing is saved.
            if (!store.remove(m_quorset_page))
                return;
            store.count_change();
            CError ignored;
            store.save_entry(m_quorset_page, nullptr, ignored);
        });
}

// ---- Stepping through the pages with active content ----------------------------------------

int CPlexariumView::quorset_step_target(bool next) const
{
    const CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return -1;
    const int count = static_cast<int>(m_quorset_pages.size());
    // A selected page outside the list steps from before its start or after its end.
    const int step = next ? 1 : -1;
    // With five pages and the selection outside the list, next starts at -1 and tries 0 first,
    // while previous starts at 5 and tries 4 first. Flagged pages are skipped, and the search ends
    // with -1 at either end instead of wrapping around.
    int index = m_quorset_index >= 0 ? m_quorset_index : (next ? -1 : count);
    for (index += step; index >= 0 && index < count; index += step)
        if (manager->quorset_flag_of(m_quorset_pages[static_cast<std::size_t>(index)]) == 0)
            return index;
    return -1;
}

void CPlexariumView::step_to_quorset_page(int index)
{
    if (m_mode != kModeQuorset || index < 0)
        return;
    // A copy and not a reference: update_browser_modes leads to refresh_quorset_pages, which
    // clears the list while the path is still in use.
    const std::string page = m_quorset_pages[static_cast<std::size_t>(index)];
    select_page(page);
    // Needed besides select_page, because a browser page set earlier would hide the tree's new
    // selection from selected_element.
    select_browser_page(page);
    update_browser_modes(kHintSelection);
    scroll_to_centre();
}

void CPlexariumView::next_quorset_page()
{
    step_to_quorset_page(quorset_step_target(true));
}

void CPlexariumView::previous_quorset_page()
{
    step_to_quorset_page(quorset_step_target(false));
}

// ---- The Quorset list's commands ----------------------------------------------------------

void CPlexariumView::delete_quorset_entries()
{
    if (m_mode != kModeQuorset || m_document.is_reading() || m_document.is_checking_external())
        return;
    m_quorset_list->delete_entries();
}

// The list keeps its rows and selection while hidden; they count only while it is shown.
bool CPlexariumView::quorset_has_one_selected() const
{
    return m_mode == kModeQuorset && m_quorset_list->has_one_selected();
}

bool CPlexariumView::quorset_can_delete() const
{
    return m_mode == kModeQuorset && m_quorset_list->can_delete();
}

bool CPlexariumView::quorset_can_show_source() const
{
    return m_mode == kModeQuorset && m_quorset_list->can_show_source();
}

void CPlexariumView::quorset_view_links()
{
    m_quorset_list->view_links();
}

void CPlexariumView::quorset_show_in_source_view()
{
    m_quorset_list->show_in_source_view();
}

void CPlexariumView::quorset_show_in_browser_view()
{
    m_quorset_list->show_in_browser_view();
}

void CPlexariumView::quorset_show_entry_properties()
{
    m_quorset_list->show_entry_properties();
}

int CPlexariumView::show_quorset_tip()
{
    if (m_mode != kModeQuorset || (m_quorset_tip != nullptr && m_quorset_tip->IsShown()))
        return 0;
    if (m_quorset_tip == nullptr)
        m_quorset_tip.reset(new CDlgQuorsetTip());
    // Rebuilt for a tip that already exists too, because it may have been hidden while the page
    // changed.
    m_quorset_tip->build_tip_text(selected_element());
    m_quorset_tip->Show();
    return 1;
}

// ---- Updates ------------------------------------------------------------------------------

void CPlexariumView::update_browser_modes(int hint)
{
    // A change of the site alone does not reload the page shown.
    if (m_document.no_site() || hint == kHintSiteChanged)
        return;
    if (m_mode == kModeBrowser || m_mode == kModeComparison)
    {
        navigate_to(selected_element());
        return;
    }
    if (m_mode != kModeQuorset)
        return;
    const CElement page = selected_element();
    if (!has_active_content(page.get_content_flags()))
    {
        browser_message(229, load_string(229), wxICON_INFORMATION);
        // The view returns to the page it was showing if the graph still has it. Otherwise there
        // is nothing to go back to, and the Quorset View is left.
        if (m_document.node_of(m_quorset_page) != nullptr)
            select_browser_page(m_quorset_page);
        else
            set_view_mode(kModePageView);
        return;
    }
    if (!equals_no_case(page.get_path(), m_quorset_page))
    {
        wxBusyCursor busy;
        // The order is fixed: the old page is left while m_quorset_page still names it, then the
        // new page is noted and its load is announced, and only then does the navigation start.
        // The layout follows last, because it reads the entries of the new selection.
        leave_quorset_page();
        m_quorset_page = page.get_path();
        m_quorset_first_load = 1;
        navigate_to(page);
        set_quorset_layout();
        if (m_quorset_tip != nullptr)
            m_quorset_tip->build_tip_text(page);
        else if (app_profile().get_int("Settings", "ShowQuorsetTip", 1) != 0)
            create_quorset_tip(page);
        return;
    }
    // Selecting the same page again reloads it; other hints leave it as it stands.
    if (hint == kHintSelection)
        browser_refresh();
}

// ---- Navigation events --------------------------------------------------------------------

bool CPlexariumView::on_before_navigate(const CBrowserRequest& request)
{
    // The result tells the browser whether to cancel. Requests for new windows and for frames are
    // settled here, and those of the main page go to before_navigate, which sets cancel only in
    // the Quorset View.
    bool cancel = false;
    if (request.new_window)
    {
        if (m_mode == kModeQuorset)
        {
            before_navigate(request, cancel);
            return true; // recorded; no second window
        }
        return false;
    }
    if (request.frame)
    {
        m_navigation_done = 0;
        if (m_mode == kModeQuorset)
        {
            // Frames that the page loads as it opens make it a page with frames: its entries
            // must be made on the frames' own pages.
            if (m_quorset_loading != 0)
            {
                // Cleared before the message opens, so further frames of the same page do not
                // repeat it.
                m_quorset_loading = 0;
                browser_message(396, load_string(396), wxICON_INFORMATION);
                // toggle_quorset_flag would take away a flag that is already set, so it is called
                // only for a page without one.
                if (CSiteManager* manager = m_document.site_manager();
                    manager != nullptr && manager->quorset_flag_of(m_quorset_page) == 0)
                    m_document.toggle_quorset_flag(m_quorset_page);
                return true;
            }
            // Blank frames are stopped like the others but make no entry.
            if (!starts_with_no_case(request.url, "about:"))
                capture(request.url, request.post_data, true);
            return true;
        }
        // A frame of the contributor page may carry a server action. It is noted, but the load
        // goes on either way and the caption stays.
        if (m_mode == kModeContributor)
            note_server_request(request.url, request.post_data);
        return false;
    }
    before_navigate(request, cancel);
    return cancel;
}

void CPlexariumView::before_navigate(const CBrowserRequest& request, bool& cancel)
{
    m_navigation_done = 0;
    if (m_mode != kModeQuorset)
    {
        if (m_mode == kModeContributor && note_server_request(request.url, request.post_data))
            return;
        follow_browser(request.url, request.post_data);
        return;
    }
    // The first request after a page is entered is the page's own load and passes. It uses up the
    // flag, so the next request, such as a clicked link, is cancelled and recorded.
    if (m_quorset_first_load != 0)
    {
        m_quorset_loading = 1;
        m_quorset_first_load = 0;
        return;
    }
    cancel = true;
    capture(request.url, request.post_data, false);
}

void CPlexariumView::on_navigate_complete(const std::string& url, bool frame)
{
    m_navigation_done = 1;
    // A finished load also ends the free pass when before_navigate did not use it, so the user's
    // next click is caught.
    m_quorset_first_load = 0;
    // A finished frame does not end the loading of the page around it, so its other frames are
    // still recognised as part of the opening page.
    if (m_mode == kModeQuorset && !frame)
        m_quorset_loading = 0;
    if (url.empty())
    {
        m_browser.Navigate(blank_page_url(), {}, {});
        return;
    }
    // Frames are included, because the server's answer to an action may load in one of them.
    if (m_mode == kModeContributor && !starts_with_no_case(url, "about:"))
        apply_server_action(url);
}

// Turns a caught request into an entry of the page shown. The address is brought into the model's
// form, the site root is cut off and post data is appended. An entry the page does not link to yet
// goes to the list as a new row; for a known one the user is told and its row is selected.
void CPlexariumView::capture(const std::string& address, const std::string& post_data, bool frame)
{
    CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr)
        return;
    const bool case_sensitive = m_document.site().CaseSensitive != 0;
    std::string target = model_target_of(address);
    const std::size_t query = target.find('?');
    // Only the part before the "?" is lowered, because parameter values may depend on case:
    // "/Cart.ASP?Id=AB" becomes "/cart.asp?Id=AB".
    if (!case_sensitive)
        lower_ascii_range(target, 0, query == std::string::npos ? target.size() : query);
    if (starts_with_no_case(target, "http:") || starts_with_no_case(target, "https:") ||
        starts_with_no_case(target, "ftp:"))
        normalise_url(target, case_sensitive ? 0 : 1);
    // Decoded after normalising, since an escaped "?" or "#" would otherwise be read as a
    // separator there.
    decode_link(target);

    // An anchor of the page itself makes no entry.
    const CElement page = selected_element();
    std::string page_url = page.full_url();
    to_forward_slashes(page_url);
    std::string page_folder;
    std::string page_name;
    split_url(page_url, page_folder, page_name);
    bool anchor = false;
    if (!page_folder.empty() && starts_with_no_case(target, page_folder))
    {
        // The slash is added so that the test works whether or not the folder ends in one: with
        // the folder "/docs" or "/docs/", "/docs/#top" leaves "/#top" and is dropped.
        std::string rest = target.substr(page_folder.size());
        if (rest.empty() || rest.front() != '/')
            rest.insert(0, "/");
        anchor = rest.rfind("/#", 0) == 0;
    }
    if (anchor)
        return;
    // The root loses its trailing slashes so that the character after it can be tested. With
    // "/www/site", "/www/site/a.htm" becomes "/a.htm", while "/www/site2/a.htm" stays whole.
    std::string root = manager->site_root();
    to_forward_slashes(root);
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    if (!root.empty() && target.size() > root.size() && starts_with_no_case(target, root) &&
        target[root.size()] == '/')
        target.erase(0, root.size());

    std::string entry = target;
    bool posted = false;
    if (!post_data.empty())
    {
        // Post data is kept in the form of a query, so "/form.asp" sent with "a=1" is recorded as
        // "/form.asp?a=1". The posted flag keeps the two kinds apart.
        entry += "?" + post_data;
        posted = true;
    }
    const bool parameters = entry.find('?') != std::string::npos;
    // Without an Internet root a local site has no server that could answer a request with
    // parameters, so none is recorded. For a frame this happens without a message, because the
    // user did not ask for it.
    if (parameters && m_document.is_local_site() && internet_site_root().empty())
    {
        if (!frame)
            browser_message(842, format_string(842, {kProductName}), wxICON_ERROR);
        return;
    }
    if (!manager->links_to(page.get_path(), entry))
    {
        CElement request;
        request.set_path(entry);
        request.set_type(parameters ? element_type::kCGI : element_type::kHTMLPage);
        m_quorset_list->add_recorded_entry(request, posted);
        return;
    }
    // A frame that asks again for a known entry changes nothing and shows no notice.
    if (frame)
        return;
    std::string first = entry;
    std::string second;
    // The notice has two lines of at most 45 characters. An entry of 100 fills the first, and the
    // other 55 are cut to 42 and "...".
    if (first.size() > 45)
    {
        second = first.substr(45);
        first.erase(45);
        if (second.size() > 45)
            second = second.substr(0, 42) + "...";
    }
    m_document.host().ask_with_check(0, format_string(832, {first, second}), "Settings",
                                     "StopActiveLinkExistsWarning");
    m_quorset_list->select_entry(entry);
}

// Keeps the view in step with a page the user goes to inside the browser: the caption, the stored
// address, the report page, the mode and the selected page all follow from the address. It runs
// before the page loads and does not navigate itself.
void CPlexariumView::follow_browser(const std::string& address, const std::string& post_data)
{
    const bool case_sensitive = m_document.site().CaseSensitive != 0;
    std::string target = model_target_of(address);
    if (!case_sensitive)
        lower_ascii(target);
    decode_link(target);
    // The anchor is cut off, because report pages and graph nodes are looked up by the page's
    // address alone.
    target = target.substr(0, target.find('#'));
    CSiteManager* manager = m_document.site_manager();
    std::string internet_root = internet_site_root();
    to_forward_slashes(internet_root);
    if (!case_sensitive)
        lower_ascii(internet_root);
    // An address below the site's Internet root is turned into the same page below the site's own
    // base, so it can be matched with the graph further down. A root followed by "/docs/a.htm"
    // gives the base followed by "/docs/a.htm".
    if (manager != nullptr && !internet_root.empty() && target.rfind(internet_root, 0) == 0)
    {
        std::string rest = target.substr(internet_root.size());
        if (rest.empty() || rest.front() != '/')
            rest.insert(0, "/");
        join_path(manager->base_url(), rest, target);
    }
    // The browser still reports the page being left here. If that is a report page, its scroll
    // position is saved below before the new page replaces it.
    std::string location = model_target_of(m_browser.GetLocationURL());
    if (!case_sensitive)
        lower_ascii(location);
    decode_link(location);
    if (std::find(m_report_pages.begin(), m_report_pages.end(), target) != m_report_pages.end())
        m_report_page = target;
    if (std::find(m_report_pages.begin(), m_report_pages.end(), location) != m_report_pages.end())
        m_report_scroll = m_browser.vertical_scroll();
    if (!post_data.empty())
    {
        target += "?" + post_data;
        decode_link(target);
    }
    m_caption->SetLabel(wxString::FromUTF8(display_address(target)));
    m_browser_address = target;
    // The contributor page keeps its mode wherever its links lead. The other modes change between
    // comparison and browser depending on whether the target is a report page.
    if (m_mode != kModeContributor)
        m_mode =
            std::find(m_report_pages.begin(), m_report_pages.end(), target) != m_report_pages.end()
                ? kModeComparison
                : kModeBrowser;
    if (manager == nullptr)
        return;
    std::string base = manager->base_url();
    to_forward_slashes(base);
    std::string site_root = manager->site_root();
    to_forward_slashes(site_root);
    std::string selected = browser_selected_path();
    if (!case_sensitive)
        lower_ascii(selected);
    // Only a target below the site root and longer than the base can name a page of the site. With
    // "/www/site" for both, "/www/site/docs/a.htm" gives "/docs/a.htm".
    if (target != selected && !site_root.empty() && target.rfind(site_root, 0) == 0 &&
        target.size() > base.size())
    {
        std::string path = target.substr(base.size());
        if (path.empty() || path.front() != '/')
            path.insert(0, "/");
        // A page the graph does not know leaves the selection where it was.
        if (m_document.node_of(path) != nullptr)
            select_browser_page(path);
    }
}
