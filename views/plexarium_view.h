// plexarium_view.h: the main view, the right-hand pane of the main window, which switches
// between the view modes. The modes whose views come later show an empty pane with their name.
#pragma once

#include <wx/panel.h>

#include "views/contributor_page.h"
#include "views/web_browser.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDlgQuorsetTip;
class CElement;
class CPlexariumDoc;
class CQuorsetListCtrl;
class wxStaticText;
class wxTextCtrl;

/// The view modes.
enum ViewMode
{
    kModePageView = 0,
    kModeBrowser = 1,
    kModeSource = 2,
    kModeList = 3,
    kModeSiteProperties = 4,
    kModeQuorset = 5,
    kModeComparison = 6,
    kModeContributor = 7,
};

/// The update hints: 1 the site changed, 2 the selection changed, 3 the slow-page lists.
constexpr int kHintSiteChanged = 1;
constexpr int kHintSelection = 2;
constexpr int kHintSlowPages = 3;

class CPlexariumView final : public wxPanel
{
public:
    /// status shows a text in the main window's status bar (pane 0).
    CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                   std::function<void(const std::string&)> status);

    /// 1 when handled, 0 when refused (no open site, or the Source View's question cancelled).
    int set_view_mode(int mode);
    /// 0 when the switch must not happen.
    int leave_view_mode(int mode, int keep);
    int get_view_mode() const { return m_mode; }
    /// 0 cancel, 1 nothing to save or discarded, 2 saved. The Source View is read-only here,
    /// so there is never anything to save.
    int query_save_source() const { return 1; }
    void OnUpdate(int hint);
    int show_page_view();
    int show_source_view();
    void focus_active_pane();
    void clear_source_path() { m_source_path.clear(); }
    /// The pane's caption (the mode's name, or the Source View's file line).
    std::string caption_text() const;
    /// The text the Source View shows.
    std::string source_text() const;
    /// The site path the view shows: the start page until the Page View can select others.
    std::string selected_path() const;

    // ---- Browser View and Quorset capture ---------------------------------------------------
public:
    /// Modes 1, 6 and 7 when the integrated browser is off or missing: the page goes to the
    /// user's browser and 1 is returned (the mode stays); else 0.
    int open_in_external_browser(int mode);
    int show_browser_view(const CElement& element);
    /// Mode 6 for a generated report page; 0 when the current mode could not be left.
    int show_report_page(const std::string& path);
    int show_comparison_page();
    int show_quorset_view();
    /// Mode 7: the managed site's contributor page.
    int show_contributor_page();
    /// Places and shows the browser for the current mode and sends it to the element.
    int navigate_to(const CElement& element);
    /// Opens the element in the user's web browser.
    int launch_browser(const CElement& element);
    void renavigate();
    void refresh_quorset_pages();
    void update_quorset_index();
    std::string first_quorset_page() const;
    int show_quorset_tip();
    int destroy_browser_window();
    int get_can_go_forward() const { return m_can_go_forward; }
    int get_can_go_back() const { return m_can_go_back; }
    void browser_go_back();
    void browser_go_forward();
    std::string user_agent_string() const;
    std::string internet_site_root() const;
    const std::string& browser_address() const { return m_browser_address; }
    std::string browser_caption() const;
    /// The comparison report's own pages (filled by the comparison).
    std::vector<std::string>& report_pages() { return m_report_pages; }
    const std::string& report_page() const { return m_report_page; }
    const std::vector<std::string>& quorset_pages() const { return m_quorset_pages; }
    int quorset_index() const { return m_quorset_index; }
    const std::string& quorset_page() const { return m_quorset_page; }
    CWebBrowser& browser() { return m_browser; }
    CQuorsetListCtrl* quorset_list() const { return m_quorset_list; }
    CDlgQuorsetTip* quorset_tip() const { return m_quorset_tip; }
    bool browser_available() const { return m_browser_available != 0; }
    /// The page the browser modes show: the one chosen in them, else the view's selection.
    std::string browser_selected_path() const;
    /// Makes a page the selected one of the browser modes.
    void select_browser_page(const std::string& path);
    /// A message box of the browser modes (the information, error or warning icon); tests set
    /// an observer, which then takes the message instead of a box.
    void browser_message(int string_id, const std::string& text, long icon);
    static void set_browser_message_observer(std::function<void(int, const std::string&)> observer);
    /// Whether a page's content flags mark active content (forms, scripts, applets, controls;
    /// frames, protected and forbidden pages excluded).
    static bool has_active_content(std::int32_t flags);

    // ---- Managed-site contributor page ------------------------------------------------------
    std::string contributor_page_address() const;
    /// Request hook of mode 7: 1 when a server action was noted.
    int note_server_request(const std::string& address, const std::string& post_data);
    /// Completion hook of mode 7: applies the noted action once the server's answer has loaded.
    void apply_server_action(const std::string& address);
    const CServerAction& server_action() const { return m_server_action; }
    /// The file tree's selected paths, as the contributor page's bookmark takes them.
    void set_contributor_selection(std::vector<std::string> paths)
    {
        m_contributor_selection = std::move(paths);
    }

private:
    void create_browser_children();
    void leave_browser_modes();
    void update_browser_modes(int hint);
    void place_browser_children();
    void on_browser_size(wxSizeEvent& event);
    void on_browser_destroy(wxWindowDestroyEvent& event);
    void navigate(const CElement& element);
    /// The element in the integrated browser when the setting and the browser allow, else in
    /// the user's browser (the mode then falls back to 0).
    int browse_or_launch(const CElement& element, const char* setting);
    bool on_before_navigate(const CBrowserRequest& request);
    void before_navigate(const CBrowserRequest& request, bool& cancel);
    void capture(const std::string& address, const std::string& post_data, bool frame);
    void follow_browser(const std::string& address, const std::string& post_data);
    void on_navigate_complete(const std::string& url, bool frame);
    void set_quorset_layout();
    void create_quorset_tip(const CElement& page);
    CElement selected_element() const;

    CWebBrowser m_browser;
    int m_browser_available = 0;
    std::string m_browser_address;
    int m_can_go_forward = 0;
    int m_can_go_back = 0;
    int m_navigation_done = 0;
    std::string m_report_page;
    std::vector<std::string> m_report_pages;
    int m_report_scroll = 0;
    int m_report_shown = 0;
    std::string m_quorset_page;
    std::vector<std::string> m_quorset_pages;
    int m_quorset_index = -1;
    int m_quorset_first_load = 0;
    int m_quorset_loading = 0;
    int m_quorset_keep_page = 0;
    CDlgQuorsetTip* m_quorset_tip = nullptr;
    CQuorsetListCtrl* m_quorset_list = nullptr;
    wxStaticText* m_quorset_caption = nullptr;
    std::string m_browser_page; // the page chosen in the browser modes; empty: the selection
    CServerAction m_server_action;
    std::vector<std::string> m_contributor_selection;
    // ---- end of Browser View and Quorset capture --------------------------------------------

private:
    void show_placeholder(int name_id);
    void on_paint(wxPaintEvent& event);

    CPlexariumDoc& m_document;
    std::function<void(const std::string&)> m_status;
    int m_mode = kModePageView;
    wxStaticText* m_caption = nullptr;
    wxTextCtrl* m_source = nullptr;
    std::string m_source_path;
    std::string m_placeholder;
};
