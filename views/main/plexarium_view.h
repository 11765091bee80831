// plexarium_view.h: the main view, the right-hand pane of the main window: a scrolling view
// that shows one view mode at a time. The Page View and the Site Properties View are painted by
// the view itself; the other modes show child windows that the view creates, places and shows.
// Modes whose windows are not built yet show an empty pane with their name.
#pragma once

#include "document/page_view_model.h"
#include "document/plexarium_doc.h"
#include "reports/site_property_rows.h"

#include <wx/scrolwin.h>
#include <wx/timer.h>

#include "views/browser/contributor_page.h"
#include "views/browser/web_browser.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class wxMenu;
class CDlgQuorsetTip;
class CElement;
class CPlexariumDoc;
class CSiteListCtrl;
class CSiteListHost;
class CTipPopups;
class wxStaticBitmap;
struct CListPrintLines;
class CQuorsetListCtrl;
class wxStaticText;
class wxTextCtrl;
class CSourceEditCtrl;
class CSourceViewHost;
class wxDC;
class wxPrintDialogData;
struct CSitePropertiesPrint;
enum class PrintKind;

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

/// The toolbar band of each mode.
int view_mode_band(int mode);

/// draw_text options (they keep the values of the toolkit they were made for).
constexpr int kDrawCenter = 0x1;
constexpr int kDrawRight = 0x2;
constexpr int kDrawVCenter = 0x4;
constexpr int kDrawSingleLine = 0x20;
constexpr int kDrawWordBreak = 0x10;
constexpr int kDrawCalcRect = 0x400;
constexpr int kDrawNoPrefix = 0x800;
constexpr int kDrawPathEllipsis = 0x4000;
constexpr int kDrawEndEllipsis = 0x8000;

class CPlexariumView final : public wxScrolledCanvas
{
public:
    /// status shows a text in the main window's status bar (pane 0).
    CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                   std::function<void(const std::string&)> status);

    /// 1 when handled, 0 when refused (no open site, or the Source View's question cancelled).
    int set_view_mode(int mode);
    /// 0 when the switch must not happen.
    int leave_view_mode(int mode, int keep);
    /// The box's context menu, with the items this kind of site has.
    std::unique_ptr<wxMenu> make_context_menu() const;
    int get_view_mode() const { return m_mode; }
    /// 0 cancel, 1 nothing to save or discarded, 2 saved: the Source View's question about its
    /// unsaved changes.
    int query_save_source();
    void OnUpdate(int hint);
    int show_page_view();
    int show_source_view();
    void focus_active_pane();
    void clear_source_path();
    /// The pane's caption (the mode's name, or the Source View's file line).
    std::string caption_text() const;
    /// The text the Source View shows.
    std::string source_text() const;
    /// The selected page's path as the link graph knows it (the starting page before the Page
    /// View chose one).
    std::string selected_path() const;
    /// The same page's full path or address.
    std::string selected_full_path() const;

    // ---- Main view structure and Page View ----------------------------------------------
    /// The band the main window shows for the current mode.
    int toolbar_band() const { return view_mode_band(m_mode); }
    /// The open site's scroll sizes for the mode: the Page View canvas, the Site Properties
    /// rows, 10 by 10 elsewhere.
    void update_scroll_sizes();
    void set_page_scroll_range(wxSize size);
    wxPoint get_page_scroll_position() const;

    // ---- Shared small operations ------------------------------------------------------------

    /// Draws text into rect with the options above (no prefix processing ever: '&' is shown);
    /// with kDrawCalcRect only measures, setting rect's right and bottom. Returns the height.
    static int draw_text(wxDC& dc, const std::string& text, int length, wxRect& rect, int format);
    /// The popups this view's hover uses; the main window gives its own, else the view makes
    /// a pair for its top-level window on first use.
    void set_tip_popups(CTipPopups* popups) { m_tips = popups; }
    CTipPopups& tip_popups();
    /// The node picture of an element type (the Page View's), size pixels square.
    wxBitmap type_picture(int element_type, int size);
    /// Called when a box click changed the selection (the other views follow it).
    void set_selection_listener(std::function<void(const CElement&)> listener)
    {
        m_selection_listener = std::move(listener);
    }

    // ---- Page View --------------------------------------------------------------------------

    CPageViewModel& page_view() { return m_model; }
    const CPageViewModel& page_view() const { return m_model; }
    /// Makes a page the centre page ("NoSelection": the starting page) and repaints; 1 when it
    /// became the centre page.
    int select_page(const std::string& name);
    /// Forgets the picture of the site that was open.
    void clear_page_view();
    /// Lays the picture out again for the zoom, the fit flag and the pane's size.
    void layout_page_view();
    /// The Page View's link filter (kPageView* bits), kept in the settings for the next start;
    /// the picture is laid out again.
    void apply_page_view_filter(int bits);
    int page_view_filter() const { return m_model.page_view_filter(); }
    float zoom() const { return m_model.zoom(); }
    /// The zoom factor alone; the caller lays the picture out again. Always true.
    bool set_zoom(float zoom);
    bool is_fit() const { return m_model.fit() != 0; }
    void set_fit(bool fit);
    /// Scrolls so that the centre box is in the middle of the pane (in another mode: once the
    /// Page View shows again).
    void scroll_to_centre(int hint = kHintSelection);
    void update_and_center() { scroll_to_centre(kHintSelection); }
    /// View Links: the Page View of the page selected (in the List View, the selected row's).
    void view_links();
    /// "Move to Center": the selected box becomes the centre page.
    void center_on_selected();
    void stop_hover_timer();
    /// A box's rectangle in client (device) coordinates.
    wxRect device_box(const CPageViewNode& node) const;
    /// The Page View painted into any DC at the current scroll position (a screenshot, a test);
    /// clip, in device coordinates, limits which boxes draw their contents.
    void paint_page_view(wxDC& dc, const wxRegion* clip, bool printing);
    /// The mouse handlers at a client point, as the events call them.
    void on_left_down_at(wxPoint device);
    void on_left_double_click_at(wxPoint device);
    void on_mouse_move_at(wxPoint device, bool left_down);
    void on_left_up_at();
    bool is_panning() const { return m_panning; }
    /// The progress picture (0-11) at the caption's right end, the small animation of a list
    /// that fills; -1 for none.
    void set_progress_picture(int index);
    int progress_picture() const { return m_progress_picture; }
    const wxStaticBitmap* progress_picture_window() const { return m_fill_picture; }
    /// A picture of an image list, scaled to the zoom (list as below, index within it).
    void draw_image(wxDC& dc, int list, int index, int x, int y, bool printing = false);
    enum ImageList
    {
        kImageExpander,
        kImageSmallType,
        kImagePageSheet,
        kImageLargeType,
        kImageLinkArrow,
        kImageBadges,
        kImageProgress,
    };

    /// Scrolling repaints the picture; the child windows stay where the mode put them.
    void ScrollWindow(int dx, int dy, const wxRect* rect = nullptr) override;

    bool Layout() override;

private:
    void on_size(wxSizeEvent& event);
    void on_key_down(wxKeyEvent& event);
    void place_children();
    void refresh_model_site();
    void enter_page_view_state();

    // Page View (plexarium_view_page.cpp).
    void draw_node(wxDC& dc, const CPageViewNode& node, const wxRegion* clip);
    void draw_centre_badges(wxDC& dc, const CPageRect& box, const CElement& element,
                            const CPageViewNode& node);
    void draw_hover_frame(wxDC& dc, const CPageViewNode& node);
    CPageRect hover_frame_rect(const CPageViewNode& node) const;
    void invalidate_node(const CPageViewNode* node);
    void shadow_line(wxDC& dc, CPagePoint from, CPagePoint to);
    void on_mouse(wxMouseEvent& event);
    void on_tip_timer();
    void on_set_cursor(wxSetCursorEvent& event);
    void show_context_menu(wxPoint device);
    void scroll_by_even(int dx, int dy);
    void after_layout();
    void notify_selection();
    wxPoint logical(wxPoint device) const;
    bool is_point_visible(CPagePoint logical_point) const;
    const wxBitmap& image(int list, int index, int width, int height);

    // Page View interaction.
    CPageViewModel m_model;
    bool m_panning = false;
    wxPoint m_press_point;
    wxPoint m_press_scroll;
    wxPoint m_remembered_scroll;
    bool m_pending_centre = false;
    int m_vertical_range = 0; // a scroll range set past the canvas, 0 for none
    wxPoint m_tip_point;
    wxTimer m_tip_timer;
    int m_progress_picture = -1;
    CTipPopups* m_tips = nullptr;
    std::shared_ptr<CTipPopups> m_own_tips; // shared: its type is complete in one file only
    std::function<void(const CElement&)> m_selection_listener;
    // Scaled pictures by (list, index, width, height).
    std::map<std::tuple<int, int, int, int>, wxBitmap> m_images;

    wxStaticBitmap* m_close_box = nullptr;    // 1104, over the caption's left end
    wxStaticBitmap* m_fill_picture = nullptr; // over the caption's right end while a list fills
    // ---- end of Main view structure and Page View -------------------------------------------

public:
    // ---- Operations the commands call, defined beside the mode they act in ------------------
    bool can_rename() const;
    bool can_show_source() const;
    bool can_show_browser() const;
    bool can_show_quorset_view() const;
    bool can_show_properties() const;
    bool can_edit_file() const;
    bool can_view_links() const;
    bool can_recheck() const;
    void recheck_label(std::string& text) const;
    void recheck_external();
    void recheck_selection();
    bool can_mark_for_deployment() const;
    bool can_fix_link() const;
    /// The broken link Fix Link repairs: the List View's selected row or the Page View's
    /// selected box; false when there is none.
    bool fix_link_element(CElement& element) const;
    bool can_open_list_selection() const;
    bool is_source_loaded() const;
    bool has_source_text() const;
    bool can_replace() const;
    bool can_save_source() const;
    void save_source();
    void show_find_dialog();
    void find_next();
    void show_replace_dialog();
    /// What stepping through the files of a global find or replace tells the "Files With"
    /// window: a listed file was opened (its tick), and the stepping has ended.
    struct CFoundFilesWindow
    {
        std::function<void(const std::string& path)> opened;
        std::function<void()> show;
    };
    /// Opens a listed file in the Source View, marks it visited and runs the Find and Replace
    /// dialog on it (mode 4, or 5 for a replace) offering the next unvisited file; goes on with
    /// that file for as long as the user says so.
    void find_in_source(const std::string& path, CFindResults& results,
                        const CFoundFilesWindow& window);
    void replace_in_source(const std::string& path, CFindResults& results,
                           const CFoundFilesWindow& window);
    void check_source_changed();
    bool can_print() const;
    bool can_fetch_source() const;
    void show_in_source_view(int fetch_for_editing);
    bool can_save_external_changes() const;
    void save_external_changes();
    void show_list_column(int column);
    void hide_list_column();
    void reset_list_columns();
    void source_link_recheck();
    void source_link_page_view();
    void source_link_source_view();
    void source_link_browser_view();
    void source_link_quorset_view();
    void source_link_editor();
    void source_link_notepad();
    void source_link_wordpad();
    void source_link_other_editor();
    void source_link_properties();
    void source_link_defect();
    void source_link_tessals();
    void source_link_save_external();
    void source_link_fix();
    std::string source_link_check_text() const;
    bool source_link_can_recheck() const;
    bool source_link_is_text() const;
    bool source_link_has_browser() const;
    bool source_link_can_quorset() const;
    bool source_link_is_local_file() const;
    bool source_link_is_page() const;
    bool source_link_is_external_edit() const;
    bool source_link_is_broken() const;
    // ---- end of the operations the commands call ---------------------------------------------

    // ---- Source View (views/source/plexarium_view_source.cpp) ------------------------------
    /// 1 in the Source View while its editor is still loading its file.
    int is_source_loading() const;
    /// In the Source View of a local site: the editor offers a reload when its file was changed
    /// outside the program.
    void check_source_on_activate();
    void update_source_read_only();
    CSourceEditCtrl& source_editor();
    CPlexariumDoc& document() const { return m_document; }
    /// What the Source View asks of the main window.
    struct CSourceFrameHooks
    {
        /// A message box (wxYES_NO ...): wxYES, wxNO, wxOK or wxCANCEL.
        std::function<int(int, const std::string&, long)> message;
        std::function<void(const CElement&)> file_properties;
        std::function<void(const CElement&)> tessals;
        /// 0 the editor for the file's kind, 1 the text editor, 2 the word processor, 3 another.
        std::function<void(const CElement&, int)> open_with;
        std::function<void(const std::string&)> report_defect;
        std::function<void(const std::vector<std::string>&)> save_external;
    };
    void set_source_frame_hooks(CSourceFrameHooks hooks) { m_source_hooks = std::move(hooks); }
    int source_message(int string_id, const std::string& text, long style);

private:
    friend class CSourceViewHost;
    void create_source_editor(wxPoint at, wxSize size);
    /// The selected page of a web site loaded over FTP for editing; false when the site has no
    /// FTP settings or the page is none of the site's.
    bool open_source_over_ftp();
    void show_link_target_in(int mode);
    void open_link_target_with(int which);
    void step_through_found_files(std::string path, CFindResults& results,
                                  const CFoundFilesWindow& window, bool replace);
    std::shared_ptr<CSourceViewHost> m_source_host; // shared: complete in one file only
    CSourceFrameHooks m_source_hooks;
    std::string m_source_via_ftp; // the page loaded over FTP for editing; empty for none

public:
    // ---- end of Source View ----------------------------------------------------------------

    // ---- List View hosting
    ~CPlexariumView() override;
    /// Shows the List View with a kind 0-47; nothing more when the mode switch is refused.
    void show_list_view(int kind);
    /// The caption of a list kind (the export and the printing use it too).
    static std::string list_view_caption(int kind);
    /// The fill worker's message: code 0 working with count rows so far, 1 finished.
    void on_list_fill_progress(std::uintptr_t code, std::intptr_t count);
    /// The list control; null until the List View was first shown.
    CSiteListCtrl* list_control() const { return m_list; }
    int list_kind() const;
    /// Stops the List View's fill worker (the document is about to change the graph).
    void stop_list_fill();
    /// The site was closed or is read again: the fill stops and the list is emptied.
    void reset_list_view();
    /// The masks of a newly opened site, and the move away from kinds it cannot fill.
    void on_site_opened(int local);
    /// A column command (Add Column, kCmdDeleteColumn, kCmdResetColumns); false when the List
    /// View is not shown or the command is none of them.
    bool list_column_command(int command);
    /// Export List View: the file dialog, then the writer its extension names.
    void export_list_view();
    /// The List View's rows as print lines for the printed page.
    int prepare_list_print_rows(CListPrintLines& lines, int page_width, int printer_text_width,
                                int selected_only) const;
    bool can_cut() const;
    bool can_copy() const;
    bool can_paste() const;
    bool can_delete() const;
    bool can_undo() const;
    bool can_select_all() const;
    void cut();
    void copy();
    void paste();
    void delete_selection();
    void undo();
    void select_all();
    /// Mark For Deployment (1) or UnMark (0) of the List View's selected rows.
    void set_deploy_marks(int mark);
    bool can_print_list() const;
    bool can_print_preview() const;
    bool can_export_list() const;
    /// The List View's selected paths (defect report, find and replace, Re-Check Link).
    std::vector<std::string> get_list_selected_paths() const;
    /// The defect report's kind for the List View kind shown.
    int list_defect_kind() const;
    void set_list_row_image(const std::string& path, int has_entries, int flagged);
    /// The page the List View made the current one (until the document keeps a selection).
    const std::string& list_selected_page() const { return m_list_page; }
    /// The caption of the List View (its static text).
    std::string list_caption_text() const;

private:
    void show_list_mode();
    void hide_list_mode();
    void list_view_update(int hint);
    void list_page_selected(const std::string& path);
    /// The list below the caption, over the whole width of the pane.
    void place_list_view();
    bool in_list_mode() const;
    /// The element of the view's selected page; false when there is none.
    bool selected_page_element(class CElement& element) const;
    /// The masks of the kinds follow the open site (a folder or a web site).
    void sync_list_masks();
    CSiteListCtrl* m_list = nullptr;
    int m_list_local = -1; // the kind of site the masks were loaded for; -1 none yet
    std::shared_ptr<CSiteListHost> m_list_host; // shared: its type is complete in one file only
    std::string m_list_page;
    int m_list_progress = 0;
    // ---- end of List View hosting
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
    /// The browser commands: each does nothing without a browser window; Back and Forward work
    /// while it has a page to go back or forward to, outside the Quorset View.
    bool is_browser_available() const { return browser_available(); }
    bool can_browser_back() const;
    bool can_browser_forward() const;
    bool is_browser_busy() const;
    void browser_back();
    void browser_forward();
    /// Loads the page again; in the Quorset View as its own load, which records no entry.
    void browser_refresh();
    void browser_stop();
    /// The next or previous page with active content that is not ignored becomes the selected
    /// page and the Quorset View shows it; nothing happens when there is none.
    void next_quorset_page();
    void previous_quorset_page();
    bool has_next_quorset_page() const { return quorset_step_target(true) >= 0; }
    bool has_previous_quorset_page() const { return quorset_step_target(false) >= 0; }
    /// The Quorset list's commands; the tests are false outside the Quorset View.
    void delete_quorset_entries();
    bool quorset_has_one_selected() const;
    bool quorset_can_delete() const;
    bool quorset_can_show_source() const;
    void quorset_view_links();
    void quorset_show_in_source_view();
    void quorset_show_in_browser_view();
    void quorset_show_entry_properties();
    /// Leaving the Quorset page (another mode, or another page): the entry set made for it on
    /// entry is taken away again.
    void leave_quorset_page();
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
    CDlgQuorsetTip* quorset_tip() const { return m_quorset_tip.get(); }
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
    /// On a local site, every link to a path the server moved is rewritten to its new path.
    void fix_moved_links(const std::string& old_path, const std::string& new_path);
    const CServerAction& server_action() const { return m_server_action; }
    /// The file tree's selected paths, as the contributor page's bookmark takes them.
    void set_contributor_selection(std::vector<std::string> paths)
    {
        m_contributor_selection = std::move(paths);
    }
    /// The file tree selects the item of a full address, as the contributor page's folder
    /// details ask.
    void set_tree_selector(std::function<void(const std::string&)> select)
    {
        m_select_tree_item = std::move(select);
    }
    void create_browser_children();
    void leave_browser_modes();
    void update_browser_modes(int hint);
    void place_browser_children();
    void on_browser_size(wxSizeEvent& event);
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
    /// The position in m_quorset_pages of the next (or previous) page without the ignore mark;
    /// -1 when there is none.
    int quorset_step_target(bool next) const;
    void step_to_quorset_page(int index);
    /// Once per document: the site map's Quorset entries are older than the site's folder.
    void warn_outdated_quorset_store();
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
    // Set while the entry set of m_quorset_page is one the view made for it and takes away
    // when the page is left; the capture adds to the stored set, so nothing sets it yet.
    int m_quorset_entry_created = 0;
    /// The tip window has no parent: the view destroys it, also when it goes itself.
    struct CTipDestroyer
    {
        void operator()(CDlgQuorsetTip* tip) const;
    };
    std::unique_ptr<CDlgQuorsetTip, CTipDestroyer> m_quorset_tip;
    CQuorsetListCtrl* m_quorset_list = nullptr;
    wxStaticText* m_quorset_caption = nullptr;
    std::string m_browser_page; // the page chosen in the browser modes; empty: the selection
    CServerAction m_server_action;
    std::vector<std::string> m_contributor_selection;
    std::function<void(const std::string&)> m_select_tree_item;
    bool m_server_answer_loading = false; // a noted action's answer has not loaded yet

public:
    // ---- end of Browser View and Quorset capture --------------------------------------------

private:
    void show_placeholder(int name_id);
    void on_paint(wxPaintEvent& event);

    CPlexariumDoc& m_document;
    std::function<void(const std::string&)> m_status;
    int m_mode = kModePageView;
    wxStaticText* m_caption = nullptr;
    CSourceEditCtrl* m_source = nullptr;
    std::string m_placeholder;

    // ---- Site Properties View
public:
    /// 0 shows the statistics rows, any other value the settings rows; repaints in mode 4.
    void set_site_props_order(int order);
    int get_site_props_order() const { return m_site_prop_type.value; }
    /// The rows of the current order.
    const CSitePropertyRows& site_property_rows() const;
    /// The size of the scrollable page in mode 4.
    wxSize site_properties_virtual_size() const;
    /// Paints the rows in logical units: on the screen when print is null, else the page
    /// print->page of a printout (see CSitePropertiesPrint).
    void draw_site_properties(wxDC& dc, CSitePropertiesPrint* print);

private:
    // The row order, read from "Settings" "SitePropType" when the view is made and stored back
    // when it goes.
    struct CSitePropType
    {
        CSitePropType();
        ~CSitePropType();
        CSitePropType(const CSitePropType&) = delete;
        CSitePropType& operator=(const CSitePropType&) = delete;
        int value = 0;
    };
    // The document as the rows' source (the document's class is not known here).
    static const CSitePropertySource* property_source(const CPlexariumDoc& document);
    CSiteStatisticsRows m_statistics_rows{property_source(m_document)};
    CSiteSettingsRows m_settings_rows{property_source(m_document)};
    CSitePropType m_site_prop_type;

    // ---- Printing
public:
    /// The Print command: the print dialog, then the pages of the current mode (the browser
    /// modes print through the browser).
    void on_file_print();
    /// The Print Preview command.
    void on_file_print_preview();
    /// A text and title that the next print command prints instead of the view.
    void set_print_text(const std::string& text, const std::string& title);
    /// The dialog's options for the current mode (the Selection choice, no page numbers).
    bool OnPreparePrinting(wxPrintDialogData& data) const;
    /// The List View's rows, or its selected rows.
    int list_row_count(bool selected_only) const;
    /// The Page View drawn fitted into width by height logical units of a printed page.
    void draw_page_view_for_print(wxDC& dc, int width, int height);
    /// The open site's address as configured, as the user knows it, for the List View report.
    std::string configured_site_address() const;
    /// The Source View's whole text, or its selection.
    std::string source_print_text(bool selection_only) const;
    /// Whether the print dialog offers the Selection choice.
    bool has_print_selection() const;

private:
    void print_current_mode(bool prompt);
    void print_browser_page();
    bool has_pages_to_print(PrintKind kind) const;
    std::string m_print_text;
    std::string m_print_title;
};
