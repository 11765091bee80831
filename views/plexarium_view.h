// plexarium_view.h: the main view, the right-hand pane of the main window: a scrolling view
// that shows one view mode at a time. The Page View and the Site Properties View are painted by
// the view itself; the other modes show child windows that the view creates, places and shows.
// Modes whose windows are not built yet show an empty pane with their name.
#pragma once

#include "views/page_view_model.h"

#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>

class CPlexariumDoc;
class CTipPopups;
class wxStaticBitmap;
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

/// The Page View's context-menu commands, and the zoom levels its commands step through.
constexpr int kCmdMoveToCenter = 32853;
constexpr float kPageViewZoomLevels[] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

class CPlexariumView final : public wxScrolledCanvas
{
public:
    /// status shows a text in the main window's status bar (pane 0).
    CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                   std::function<void(const std::string&)> status);
    /// Stores "SitePropType" and "PageViewFilter".
    ~CPlexariumView() override;

    // ---- Modes ------------------------------------------------------------------------------

    /// 1 when handled, 0 when refused (no open site, or the Source View's question cancelled).
    int set_view_mode(int mode);
    /// 0 when the switch must not happen.
    int leave_view_mode(int mode, int keep);
    int get_view_mode() const { return m_mode; }
    /// 0 cancel, 1 nothing to save or discarded, 2 saved. The Source View is read-only here,
    /// so there is never anything to save.
    int query_save_source() const { return 1; }
    /// The document changed (hints above).
    void OnUpdate(int hint);
    int show_page_view();
    int show_source_view();
    void focus_active_pane();
    void clear_source_path() { m_source_path.clear(); }
    /// The pane's caption (the mode's name, or the Source View's file line).
    std::string caption_text() const;
    /// The text the Source View shows.
    std::string source_text() const;
    /// The selected page's full path or address (the start page until one is chosen).
    std::string selected_path() const;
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
    /// The process-wide user-agent text of the reading engine.
    std::string user_agent_string() const;
    /// The open site's "InternetSiteRoot".
    std::string internet_site_root() const;
    int site_props_order() const { return m_site_prop_type; }
    int set_site_props_order(int order);
    /// The popups this view's hover uses; the main window gives its own, else the view makes
    /// a pair for its top-level window on first use.
    void set_tip_popups(CTipPopups* popups) { m_tips = popups; }
    CTipPopups& tip_popups();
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
    float get_zoom() const { return m_model.zoom(); }
    void set_zoom(float zoom) { m_model.set_zoom(zoom); }
    int get_fit() const { return m_model.fit(); }
    /// The zoom commands: a level (fit cleared), the next level up or down, or fit to the pane.
    void zoom_to(float zoom);
    void zoom_in();
    void zoom_out();
    void zoom_to_fit();
    /// Scrolls so that the centre box is in the middle of the pane (in another mode: once the
    /// Page View shows again).
    void scroll_to_centre(int hint = kHintSelection);
    void update_and_center(int hint = kHintSelection) { scroll_to_centre(hint); }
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
    /// The progress picture (0-11) drawn at the view's top-left corner on the next paint; -1
    /// for none.
    void set_progress_picture(int index);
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

private:
    void show_placeholder(int name_id);
    void on_paint(wxPaintEvent& event);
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

    CPlexariumDoc& m_document;
    std::function<void(const std::string&)> m_status;
    int m_mode = kModePageView;
    // The Site Properties layout values and row order ("SitePropType").
    int m_site_prop_left = 0;
    int m_site_prop_right = 700;
    int m_site_prop_width = 350;
    int m_site_prop_row_height = 16;
    int m_site_prop_char_width = 8;
    int m_site_prop_gap = 13;
    int m_site_prop_type = 0;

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
    std::unique_ptr<CTipPopups> m_own_tips;
    std::function<void(const CElement&)> m_selection_listener;
    // Scaled pictures by (list, index, width, height).
    std::map<std::tuple<int, int, int, int>, wxBitmap> m_images;

    // Child windows.
    wxStaticText* m_caption = nullptr;         // 1103, the List View's and Source View's caption
    wxStaticBitmap* m_close_box = nullptr;     // 1104, inside the caption
    wxStaticText* m_quorset_caption = nullptr; // 1106
    wxTextCtrl* m_source = nullptr;            // 1107, the Source View
    std::string m_source_path;
    std::string m_placeholder;
};
