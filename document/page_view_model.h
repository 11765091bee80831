// page_view_model.h: the Page View's picture of one page's link neighbourhood: the centre page,
// the columns of linking pages on its left and of linked pages and files on its right, which
// box is expanded, the layout for a zoom, the selection and the hit test. No wx: the view draws
// what this holds, and the tests drive it without a display.
#pragma once

#include "core/element.h"
#include "core/filter.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSiteManager;
class CPageViewModel;

/// A rectangle in logical units: left and top inside, right and bottom just outside.
struct CPageRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CPageRect&) const = default;
};

struct CPagePoint
{
    int x = 0;
    int y = 0;
    bool operator==(const CPagePoint&) const = default;
};

/// At most this many columns in the picture, and this many list entries visited per column.
constexpr int kPageViewColumns = 30;
constexpr int kPageViewColumnLimit = 200;

/// The "PageViewFilter" bits.
constexpr int kPageViewDuplicates = 0x1; // the same page may appear more than once in a column
constexpr int kPageViewExternal = 0x2;   // links outside the site are shown
constexpr int kPageViewImages = 0x4;     // GIF, JPEG, PNG and BMP files are shown
constexpr int kPageViewUnknown = 0x8;    // files of the unknown type are shown
constexpr int kDefaultPageViewFilter = 14;

/// Node kinds: a linking page left of the centre, a linked page right of it, the centre page.
constexpr int kNodeInbound = 0;
constexpr int kNodeOutbound = 1;
constexpr int kNodeCentre = 2;

/// trunc(value * zoom): every zoomed length of the picture.
int zoomed(double value, double zoom);

/// Whether a page has active content: some content flag set, but it is no frameset and neither
/// password protected nor forbidden.
bool is_active_content_page(const CElement& element);

/// One box of the picture. Owned by the model's column that holds it.
class CPageViewNode
{
public:
    explicit CPageViewNode(int node_kind, const CPageViewModel* model = nullptr);

    int column = 0;
    int kind = kNodeInbound;
    /// 1 when the next column on this node's outer side lists its links; always 1 for the centre.
    int expanded = 0;
    /// x is the box's left edge, y its vertical middle (logical units).
    int x = 0;
    int y = 0;

    void set_position(int new_x, int new_y)
    {
        x = new_x;
        y = new_y;
    }
    /// The geometry for the model's zoom (1.0 without a model).
    CPageRect get_box() const;
    CPageRect get_expander_rect() const;
    CPagePoint get_anchor(bool right_side) const;

    /// Copies the element and asks the site manager whether the page has links either way
    /// under the filter. The caller holds the graph's main lock or shares the graph with no one.
    void set_element(const CElement& element, const CFilter& filter, const CSiteManager* manager);
    void set_tessal_result(int result) { m_tessal_result = result; }
    int get_tessal_result() const { return m_tessal_result; }
    int has_outbound() const { return m_has_outbound; }
    int has_inbound() const { return m_has_inbound; }
    const CElement& element() const { return m_element; }
    CElement get_element() const { return m_element; }
    std::string get_path() const { return m_element.get_path(); }
    const std::string& path() const { return m_element.get_path(); }
    /// The page summary shown in the hover tip.
    std::string get_tip_text() const;

private:
    double zoom() const;

    const CPageViewModel* m_model;
    CElement m_element;
    int m_tessal_result = 3;
    int m_has_outbound = 0;
    int m_has_inbound = 0;
};

/// The Page View's columns and their layout. User-interface thread only; the site manager's
/// lists are read under the graph's main lock.
class CPageViewModel
{
public:
    CPageViewModel();
    ~CPageViewModel();
    CPageViewModel(const CPageViewModel&) = delete;
    CPageViewModel& operator=(const CPageViewModel&) = delete;

    // ---- What the picture is made from ----------------------------------------------------

    /// The open site's manager (null: none). Another manager than before empties the columns,
    /// since their boxes belong to the site that was open.
    void set_site_manager(const CSiteManager* manager);
    const CSiteManager* site_manager() const { return m_manager; }
    /// The open site's address; select_page refuses while it is empty.
    void set_site_address(std::string address) { m_site_address = std::move(address); }
    /// The view's zoom factor and fit flag, and its client size (device pixels).
    float zoom() const { return m_zoom; }
    void set_zoom(float zoom) { m_zoom = zoom; }
    int fit() const { return m_fit; }
    void set_fit(int fit) { m_fit = fit; }
    void set_client_size(int width, int height)
    {
        m_client_width = width;
        m_client_height = height;
    }

    // ---- Building the columns --------------------------------------------------------------

    /// Makes the named page (a path, or "NoSelection" for the starting page) the centre page
    /// with its inbound and outbound columns. 1 when it did; 0 when the page is unknown or no
    /// site is open, and then the picture stays as it was.
    int select_page(const std::string& name);
    /// Fills column c from the page's links, direction 0 inbound, 1 outbound (frames first, typed
    /// as frames). 1 when the limit of 200 visited entries stopped it, else 0.
    int build_page_column(int column, int direction, const CElement& page);
    /// Shows the node's links in a new column on its outer side. 0 when 30 columns are in use.
    int expand_node(CPageViewNode* node);
    /// Removes the columns on the node's outer side. Always 1.
    int collapse_node(CPageViewNode* node);
    /// Builds every column again with the current filter, keeping the expansions and the
    /// selection where their pages are still shown.
    void rebuild_page_view();
    /// A new filter from the "PageViewFilter" bits, then rebuild_page_view.
    void apply_page_view_filter(int bits);
    int page_view_filter() const { return m_filter_bits; }
    const CFilter& filter() const { return m_filter; }
    bool deduplicates() const { return m_dedup != 0; }
    /// Positions every box for the zoom and sets the canvas size; a rectangle (printing) or the
    /// fit flag fits the picture into that rectangle or the client area, changing the zoom.
    void layout_page_view(const CPageRect* rect = nullptr);
    /// Empties all columns (a site closed or read again).
    void clear();

    // ---- Reading the picture ---------------------------------------------------------------

    int column_count() const { return m_column_count; }
    int centre_column() const { return m_centre_column; }
    int canvas_width() const { return m_canvas_width; }
    int canvas_height() const { return m_canvas_height; }
    /// The first node whose box holds the logical point, or null.
    CPageViewNode* node_at_point(int x, int y) const;
    int page_view_column_size(int column) const;
    CPageViewNode* page_view_node(int column, int row) const;
    /// The row of the first expanded node of a column; -1 when there is none.
    int first_expanded_row(int column) const;
    /// The middle of the centre box; (0, 0) without columns.
    CPagePoint centre_point() const;

    /// Returns the node selected before.
    CPageViewNode* set_selected_node(CPageViewNode* node);
    CPageViewNode* selected_node() const { return m_selected; }
    bool has_selected_node() const { return m_selected != nullptr; }
    bool is_selected_node(const CPageViewNode* node) const { return node == m_selected; }
    /// A copy of the selected node's element; an empty element when nothing is selected.
    CElement selected_element() const;
    /// The selected page's full path or address; empty when nothing is selected.
    void get_selected_path(std::string& out) const;
    std::string selected_path() const;
    /// The site manager's element of a path; an empty element when the path is unknown.
    CElement element_of(const std::string& path) const;

    /// The node under the mouse that carries the hover frame. Every change of the columns
    /// clears it, so it never points at a deleted node.
    CPageViewNode* hovered_node() const { return m_hovered; }
    void set_hovered_node(CPageViewNode* node) { m_hovered = node; }

private:
    using Column = std::vector<std::unique_ptr<CPageViewNode>>;

    void empty_column(int column);
    /// Columns from..to-1 are deleted; the ones after them move down to from.
    void remove_columns(int from, int to);
    /// Every column moves one place to the right.
    void shift_right();
    void renumber();
    void create_centre_node(const CElement& element, int column);
    /// Drops columns that no shown box stands for any more (a rebuilt filter hid their box).
    void drop_unattached_columns();
    bool owns(const CPageViewNode* node) const;

    const CSiteManager* m_manager = nullptr;
    std::string m_site_address;
    std::array<Column, kPageViewColumns> m_columns;
    int m_column_count = 0;
    int m_centre_column = 0;
    int m_canvas_width = 0;
    int m_canvas_height = 0;
    CPageViewNode* m_selected = nullptr;
    CPageViewNode* m_hovered = nullptr;
    CFilter m_filter;
    int m_filter_bits = kDefaultPageViewFilter;
    int m_dedup = 1;
    float m_zoom = 1.0f;
    int m_fit = 0;
    int m_client_width = 0;
    int m_client_height = 0;
};

// ---- Box texts ---------------------------------------------------------------------------------

/// Measures a text as it would be drawn into a rectangle of the given width with word breaks:
/// the width and height it takes.
using PageTextMeasure = std::function<CPagePoint(const std::string& text)>;

/// The label of a side box: the path, or when it does not fit, ".../" and its last folders,
/// then its start with "..." behind it. fits tells whether a text fits the box.
std::string shorten_box_label(const std::string& path,
                              const std::function<bool(const std::string&)>& fits);
/// The centre box's caption: "title\r (file)", or "file\r" + type name when the title is empty
/// or the page is a placeholder (type 19).
std::string centre_caption(const CElement& element);
/// The caption cut by three characters at a time, "..." behind it, until it takes at most
/// max_width by max_height.
std::string fit_centre_caption(const std::string& caption, const PageTextMeasure& measure,
                               int max_width, int max_height);
/// The display name of an element type ("Hypertext Document", ...; "Unknown" for others).
std::string type_name(int type);
