// page_view_model.cpp: building, expanding and laying out the Page View's columns.
#include "document/page_view_model.h"

#include "core/error.h"
#include "core/url.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/string_table.h"

#include <algorithm>
#include <unordered_set>

namespace
{
// The first string of the element type names; type t is this + t.
constexpr int kTypeNameStrings = 7300;
} // namespace

// The cut is toward zero, and the model's float zoom can widen to a double just under its decimal
// value: zoomed(190, 0.9f) gives 170, not 171. Code that must agree on a length should therefore
// call this with the same arguments.
int zoomed(double value, double zoom)
{
    return static_cast<int>(value * zoom);
}

bool is_active_content_page(const CElement& element)
{
    const std::int32_t flags = element.get_content_flags();
    return flags != 0 &&
           (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) == 0;
}

// ---- CPageViewNode -----------------------------------------------------------------------------

CPageViewNode::CPageViewNode(int node_kind, const CPageViewModel* model)
    : kind(node_kind), m_model(model)
{
}

double CPageViewNode::zoom() const
{
    return m_model != nullptr ? static_cast<double>(m_model->zoom()) : 1.0;
}

CPageRect CPageViewNode::get_box() const
{
    // The size follows the model's current zoom at once, while x and y keep the values of the last
    // layout. After set_zoom a layout_page_view is needed to bring positions and sizes back into
    // step.
    const double z = zoom();
    const int half = kind == kNodeCentre ? zoomed(64, z) : zoomed(14, z);
    return {x, y - half, x + zoomed(168, z), y + half};
}

CPageRect CPageViewNode::get_expander_rect() const
{
    const double z = zoom();
    const CPageRect box = get_box();
    CPageRect r;
    r.left = box.left + (kind == kNodeOutbound ? zoomed(14, z) : 0);
    // At zoom 1 with y = 100 a side box spans 86 to 114, so the expander spans 96 to 105, a 9-unit
    // square whose middle row is y. Outbound boxes have it 14 units further in.
    r.top = box.top + box.height() / 2 - zoomed(4, z);
    r.right = r.left + zoomed(9, z);
    r.bottom = r.top + zoomed(9, z);
    return r;
}

CPagePoint CPageViewNode::get_anchor(bool right_side) const
{
    const CPageRect box = get_box();
    // The right anchor is box.right, which already lies just outside the box.
    return {right_side ? box.right : box.left, box.top + box.height() / 2};
}

void CPageViewNode::set_element(const CElement& element, const CFilter& filter,
                                const CSiteManager* manager)
{
    m_element = element;
    // Both flags are reset before the manager test, so a node filled without a manager reports no
    // links instead of its earlier answers. They are a snapshot under the given filter; a filter
    // change takes effect only when the boxes are built again.
    m_has_outbound = 0;
    m_has_inbound = 0;
    if (manager == nullptr)
        return;
    CError status;
    m_has_outbound = manager->has_outbound_links(element.get_path(), status, filter) ? 1 : 0;
    m_has_inbound = manager->has_inbound_links(element.get_path(), status, filter) ? 1 : 0;
}

std::string CPageViewNode::get_tip_text() const
{
    std::string text;
    page_summary_text(m_element, text);
    return text;
}

// ---- CPageViewModel ----------------------------------------------------------------------------

CPageViewModel::CPageViewModel()
{
    // Derives m_filter and m_dedup from the default bits: 14 is external + images + unknown, so
    // duplicates are dropped. The rebuild at its end returns early because there are no columns
    // yet.
    apply_page_view_filter(kDefaultPageViewFilter);
}

CPageViewModel::~CPageViewModel() = default;

void CPageViewModel::set_site_manager(const CSiteManager* manager)
{
    // The same manager again keeps the columns, so a caller whose site was read again under it has
    // to call clear itself.
    if (manager == m_manager)
        return;
    clear();
    m_manager = manager;
}

// Zoom, fit flag, filter, manager and site address survive, which lets select_page call this and
// build on with them.
void CPageViewModel::clear()
{
    for (int c = 0; c < kPageViewColumns; ++c)
        empty_column(c);
    m_column_count = 0;
    m_centre_column = 0;
    m_selected = nullptr;
    m_hovered = nullptr;
}

void CPageViewModel::empty_column(int column)
{
    Column& nodes = m_columns[static_cast<std::size_t>(column)];
    // The selection and the hover are raw pointers into the columns, so they are dropped before
    // nodes.clear() deletes the boxes. Code that deletes boxes should go through here, or the two
    // may dangle.
    for (const auto& node : nodes)
    {
        if (node.get() == m_selected)
            m_selected = nullptr;
        if (node.get() == m_hovered)
            m_hovered = nullptr;
    }
    nodes.clear();
}

// owns searches only the column that a node names, so after columns move, a stale number would
// make a live box look foreign.
void CPageViewModel::renumber()
{
    for (int c = 0; c < kPageViewColumns; ++c)
        for (auto& node : m_columns[static_cast<std::size_t>(c)])
            node->column = c;
}

void CPageViewModel::remove_columns(int from, int to)
{
    // An empty range is normal here: it occurs when the node's column is already the outermost
    // one.
    if (to <= from)
        return;
    for (int c = from; c < to; ++c)
        empty_column(c);
    const auto first = m_columns.begin() + from;
    // The emptied columns go to the end of the array and the later ones close the gap: with from 1
    // and to 3, column 3 becomes column 1 and column 4 becomes column 2. m_column_count and
    // m_centre_column are left to the caller to adjust.
    std::rotate(first, m_columns.begin() + to, m_columns.end());
    renumber();
}

void CPageViewModel::shift_right()
{
    // The last column is empty whenever this runs (fewer than 30 columns are in use).
    std::rotate(m_columns.rbegin(), m_columns.rbegin() + 1, m_columns.rend());
    // The rotation over reverse iterators has put the empty last column at index 0, ready to be
    // filled. The boxes themselves stay at their addresses, so the selection remains valid.
    renumber();
}

int CPageViewModel::build_page_column(int column, int direction, const CElement& page)
{
    if (m_manager == nullptr || column < 0 || column >= kPageViewColumns)
        return 0;
    Column& nodes = m_columns[static_cast<std::size_t>(column)];
    // New boxes are appended to what the column holds, so the paths already there count as seen.
    // The set also spans both lists of the outbound case: a page that is both a frame and a link
    // appears once, as the frame.
    std::unordered_set<std::string> seen;
    for (const auto& node : nodes)
        seen.insert(node->path());
    int count = 0;
    // The graph's nodes are read under its main lock, which the queries take again inside.
    const auto lock = m_manager->graph().lock();
    const auto add = [&](const NodeList& list, int kind, bool as_frame)
    {
        for (const CGraphNode* entry : list)
        {
            // The limit counts entries visited, not boxes made, and is shared by both outbound
            // lists: 150 frames leave room for 50 links, and skipped duplicates use it up too.
            if (count >= kPageViewColumnLimit)
                return;
            ++count;
            if (m_dedup != 0 && !seen.insert(entry->path()).second)
                continue;
            auto node = std::make_unique<CPageViewNode>(kind, this);
            node->column = column;
            if (as_frame)
            {
                // The type is changed on a copy, because the entry belongs to the graph and must
                // keep its own type.
                CElement frame = entry->element;
                frame.set_type(element_type::kType26);
                node->set_element(frame, m_filter, m_manager);
            }
            else
                node->set_element(entry->element, m_filter, m_manager);
            nodes.push_back(std::move(node));
        }
    };
    NodeList list;
    if (direction == 0)
    {
        m_manager->inbound_nodes_of(list, page.get_path(), m_filter);
        add(list, kNodeInbound, false);
    }
    else
    {
        CError status;
        m_manager->frame_nodes_of(page.get_path(), list, status, m_filter);
        add(list, kNodeOutbound, true);
        m_manager->outbound_and_contained_nodes_of(page.get_path(), list, status, m_filter);
        add(list, kNodeOutbound, false);
    }
    // The result is also 1 when the lists ended exactly at the 200th entry.
    return count >= kPageViewColumnLimit ? 1 : 0;
}

void CPageViewModel::create_centre_node(const CElement& element, int column)
{
    auto node = std::make_unique<CPageViewNode>(kNodeCentre, this);
    if (m_manager != nullptr)
    {
        // set_element expects its caller to hold this lock. Without a manager the whole block is
        // skipped and the box keeps an empty element.
        const auto lock = m_manager->graph().lock();
        node->set_element(element, m_filter, m_manager);
        node->set_tessal_result(m_manager->tessal_result_of(element.get_path()));
    }
    node->expanded = 1;
    node->column = column;
    // Taken before the move below, which hands over ownership but leaves the box at the same
    // address. Creating a centre box thus always selects it; rebuild_page_view has to restore
    // another selection afterwards.
    m_selected = node.get();
    m_columns[static_cast<std::size_t>(column)].push_back(std::move(node));
}

int CPageViewModel::select_page(const std::string& name)
{
    if (m_site_address.empty() || m_manager == nullptr)
        return 0;
    std::string path = name == "NoSelection" ? m_manager->starting_page() : name;
    to_forward_slashes(path);
    CElement element;
    CError status;
    // The path with forward slashes is tried first, then the name exactly as it was given.
    if (!m_manager->element_of(path, element, status) &&
        !m_manager->element_of(name, element, status))
        return 0;
    // Nothing is emptied until the page has been found, which is what keeps the old picture on
    // failure.
    clear();
    create_centre_node(element, 1);
    build_page_column(0, 0, element);
    build_page_column(2, 1, element);
    // Three columns are counted even when a side list came back empty, so the centre page is in
    // column 1 in any case.
    m_column_count = 3;
    m_centre_column = 1;
    layout_page_view();
    return 1;
}

int CPageViewModel::expand_node(CPageViewNode* node)
{
    // The count is tested before any column is removed, so a full picture refuses even an
    // expansion that would free columns. It also guarantees that shift_right finds the last column
    // empty and that k + 1 is a valid index.
    if (m_column_count >= kPageViewColumns || !owns(node))
        return 0;
    m_hovered = nullptr;
    const int k = node->column;
    // The neighbouring column can list the links of one box only, so a column has at most one
    // expanded box after this.
    for (auto& other : m_columns[static_cast<std::size_t>(k)])
        other->expanded = 0;
    node->expanded = 1;
    if (k < m_centre_column)
    {
        if (k > 0)
        {
            // Drops the columns further out, then makes room for the new one. With 4 columns,
            // centre 2 and k = 1: the removal gives 3 columns and centre 1 with the node in column
            // 0; the shift gives 4 and 2 again, the node is back in column 1 and column 0 is free.
            // After this k no longer has to match node->column.
            remove_columns(0, k);
            m_column_count -= k;
            m_centre_column -= k;
        }
        shift_right();
        ++m_column_count;
        ++m_centre_column;
        build_page_column(0, 0, node->element());
    }
    else
    {
        // The centre page takes this branch too, so expanding it renews the right side and leaves
        // the inbound columns alone. The node's own column is never removed, which keeps node
        // valid for the calls below.
        remove_columns(k + 1, m_column_count);
        CError status;
        // A page without outbound links under the filter gets no column, so the picture ends at
        // its own.
        if (m_manager != nullptr && m_manager->has_outbound_links(node->path(), status, m_filter))
        {
            build_page_column(k + 1, 1, node->element());
            m_column_count = k + 2;
        }
        else
            m_column_count = k + 1;
    }
    layout_page_view();
    return 1;
}

int CPageViewModel::collapse_node(CPageViewNode* node)
{
    if (!owns(node))
        return 1;
    m_hovered = nullptr;
    const int k = node->column;
    if (k < m_centre_column)
    {
        // Columns 0 to k - 1 go and the node's own becomes column 0: with 5 columns, centre 3 and
        // k = 1, 4 columns remain and the centre is 2.
        remove_columns(0, k);
        m_column_count -= k;
        m_centre_column -= k;
    }
    else
    {
        remove_columns(k + 1, m_column_count);
        m_column_count = k + 1;
    }
    // The centre box always shows its links.
    if (node->kind != kNodeCentre)
        node->expanded = 0;
    layout_page_view();
    return 1;
}

void CPageViewModel::rebuild_page_view()
{
    // Column and path are saved as values because the rebuild deletes the selected box.
    const int selected_column = m_selected != nullptr ? m_selected->column : 0;
    const std::string selected = selected_element().get_path();
    if (m_column_count == 0)
        return;
    const auto remark = [this](int column, const std::string& path)
    {
        for (auto& node : m_columns[static_cast<std::size_t>(column)])
            if (node->path() == path)
            {
                node->expanded = 1;
                return;
            }
    };
    const auto expanded_of = [this](int column) -> CPageViewNode*
    {
        const int row = first_expanded_row(column);
        return row < 0 ? nullptr : page_view_node(column, row);
    };
    // Works from the outermost column inwards, so that the box whose links fill column c is still
    // the old one in column c + 1, with its expanded mark. Refilling the inner column first could
    // lose that box to the new filter.
    for (int c = 0; c < m_centre_column; ++c)
    {
        std::string kept;
        // Column 0 has nothing further out, so no expanded mark needs carrying over.
        if (c > 0)
            if (const CPageViewNode* node = expanded_of(c))
                kept = node->path();
        const CPageViewNode* source = expanded_of(c + 1);
        const CElement page = source != nullptr ? source->element() : CElement();
        empty_column(c);
        if (source != nullptr)
            build_page_column(c, 0, page);
        if (c > 0)
            remark(c, kept);
    }
    // The mirror image for the right side: with 6 columns and centre 2 the order is 5, 4, 3, each
    // filled from the box on its left.
    for (int c = m_column_count - 1; c > m_centre_column; --c)
    {
        std::string kept;
        if (c < m_column_count - 1)
            if (const CPageViewNode* node = expanded_of(c))
                kept = node->path();
        const CPageViewNode* source = expanded_of(c - 1);
        const CElement page = source != nullptr ? source->element() : CElement();
        empty_column(c);
        if (source != nullptr)
            build_page_column(c, 1, page);
        if (c < m_column_count - 1)
            remark(c, kept);
    }
    const std::string centre = page_view_column_size(m_centre_column) > 0
                                   ? page_view_node(m_centre_column, 0)->path()
                                   : std::string();
    // The centre comes last because both loops read its box as the source of the columns beside
    // it. Its path was copied above, since emptying the column deletes the box.
    empty_column(m_centre_column);
    create_centre_node(element_of(centre), m_centre_column);
    m_hovered = nullptr;
    // The new centre box is selected at this point, and stays so when the earlier page is no
    // longer in its column. This has to precede drop_unattached_columns, which may renumber the
    // columns and make selected_column stale.
    for (auto& node : m_columns[static_cast<std::size_t>(selected_column)])
        if (node->path() == selected)
        {
            m_selected = node.get();
            break;
        }
    drop_unattached_columns();
    layout_page_view();
}

void CPageViewModel::drop_unattached_columns()
{
    // A side column lists the links of the one expanded box next to it on its inner side; where
    // the rebuilt column no longer shows that box, everything further out goes.
    for (int c = m_centre_column - 1; c >= 1; --c)
        if (first_expanded_row(c) < 0)
        {
            // Column c itself stays, as its inner neighbour still stands for it. With centre 3 and
            // no expanded box in column 2, columns 0 and 1 go and the centre becomes 1.
            remove_columns(0, c);
            m_column_count -= c;
            m_centre_column -= c;
            break;
        }
    for (int c = m_centre_column + 1; c < m_column_count - 1; ++c)
        if (first_expanded_row(c) < 0)
        {
            remove_columns(c + 1, m_column_count);
            m_column_count = c + 1;
            break;
        }
    // Reached with no selection when the selected box was in a dropped column; the centre page
    // takes its place.
    if (m_selected == nullptr && page_view_column_size(m_centre_column) > 0)
        m_selected = page_view_node(m_centre_column, 0);
}

void CPageViewModel::apply_page_view_filter(int bits)
{
    m_filter_bits = bits;
    // Starts from a fresh filter each time, so types hidden by earlier bits do not pile up.
    m_filter =
        CFilter(CFilter::kStatusAll, (bits & kPageViewExternal) != 0 ? CFilter::kLocationAll
                                                                     : CFilter::kLocationInternal);
    m_dedup = (bits & kPageViewDuplicates) != 0 ? 0 : 1;
    if ((bits & kPageViewImages) == 0)
        for (int type :
             {element_type::kGIF, element_type::kJPEG, element_type::kPNG, element_type::kBitmap})
            m_filter.hide_type(type);
    if ((bits & kPageViewUnknown) == 0)
        m_filter.hide_type(element_type::kUnclassified);
    rebuild_page_view();
}

void CPageViewModel::layout_page_view(const CPageRect* rect)
{
    const double z = m_zoom;
    int colw = std::max(1, zoomed(190, z));
    int rowh = std::max(1, zoomed(32, z));
    int maxcount = 0;
    // The fullest column sets the height, counted in full row steps even where the boxes below use
    // the shorter step, so its steps never add up to more than was reserved.
    for (int c = 0; c < m_column_count; ++c)
        maxcount = std::max(maxcount, page_view_column_size(c));
    if (m_fit == 0 && rect == nullptr)
    {
        // The canvas is at least 1.2 times the client area. At zoom 1 three columns need 3 * 190 +
        // 64 = 634; a client width of 800 makes it 960.
        m_canvas_width =
            std::max(m_column_count * colw + zoomed(64, z), static_cast<int>(1.2 * m_client_width));
        m_canvas_height =
            std::max(maxcount * rowh + zoomed(64, z), static_cast<int>(1.2 * m_client_height));
    }
    else
    {
        // Only the size of the rectangle counts: its left and top are not used, and the boxes are
        // placed on a canvas starting at (0, 0).
        const CPageRect area =
            rect != nullptr ? *rect : CPageRect{0, 0, m_client_width, m_client_height};
        // The new zoom is a multiple of this value, so starting from 0 could never grow again.
        const double start = z < 0.01 ? 0.01 : z;
        int width = m_column_count * colw;
        int height = maxcount * rowh;
        if (rect != nullptr)
        {
            width += zoomed(4, start);
            height += zoomed(4, start);
        }
        // Without columns or boxes there is nothing to fit: the zoom stays.
        if (m_column_count > 0 && maxcount > 0 && width > 0 && height > 0)
        {
            // The tighter direction decides. At zoom 1, 3 columns by 10 rows take 570 by 320; in
            // an area of 1140 by 480 the ratios are 2 and 1.5, so the zoom becomes 1.5, with steps
            // of 285 and 48. The result replaces m_zoom, so a caller that fits a picture for
            // printing must set the view's zoom again and lay out anew.
            const double s = std::min(static_cast<double>(area.width()) / width,
                                      static_cast<double>(area.height()) / height);
            m_zoom = static_cast<float>(s * start);
            colw = zoomed(190, m_zoom);
            rowh = zoomed(32, m_zoom);
        }
        m_canvas_width = area.width();
        m_canvas_height = area.height();
    }
    const int cx = m_canvas_width / 2;
    const int cy = m_canvas_height / 2;
    const int half = m_column_count / 2;
    const bool even = m_column_count % 2 == 0;
    for (int c = 0; c < m_column_count; ++c)
    {
        Column& nodes = m_columns[static_cast<std::size_t>(c)];
        // A path with a space in it gets the full step, others three quarters of it: 32 or 24 at
        // zoom 1. Multiplying first matters, as 6 / 8 alone is 0 in integers. The total and the
        // advance below must use the same step.
        const auto step_of = [rowh](const CPageViewNode& node)
        { return node.path().find(' ') != std::string::npos ? rowh : rowh * 6 / 8; };
        int total = 0;
        for (const auto& node : nodes)
            total += step_of(*node);
        // Centres the run of columns, not the centre page. With steps of 190, three columns start
        // at cx - 285, cx - 95 and cx + 95; four start at cx - 380, cx - 190, cx and cx + 190.
        int x = 0;
        if (even)
            x = c <= half ? cx - (half - c) * colw : cx + (c - half) * colw;
        else
            x = c <= half ? cx - static_cast<int>((half - c + 0.5) * colw)
                          : cx + static_cast<int>((c - half - 0.5) * colw);
        int y = cy - total / 2;
        for (auto& node : nodes)
        {
            node->set_position(x, y);
            y += step_of(*node);
        }
    }
}

CPageViewNode* CPageViewModel::node_at_point(int x, int y) const
{
    // Where boxes overlap, the leftmost column and then the earlier row wins.
    for (int c = 0; c < m_column_count; ++c)
        for (const auto& node : m_columns[static_cast<std::size_t>(c)])
            if (node->get_box().contains(x, y))
                return node.get();
    return nullptr;
}

int CPageViewModel::page_view_column_size(int column) const
{
    // Bad columns count as empty, so page_view_node returns null and first_expanded_row -1 for
    // them without checks of their own.
    if (column < 0 || column >= kPageViewColumns)
        return 0;
    return static_cast<int>(m_columns[static_cast<std::size_t>(column)].size());
}

CPageViewNode* CPageViewModel::page_view_node(int column, int row) const
{
    if (row < 0 || row >= page_view_column_size(column))
        return nullptr;
    return m_columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)].get();
}

int CPageViewModel::first_expanded_row(int column) const
{
    for (int row = 0; row < page_view_column_size(column); ++row)
        if (page_view_node(column, row)->expanded != 0)
            return row;
    return -1;
}

CPagePoint CPageViewModel::centre_point() const
{
    const CPageViewNode* centre = page_view_node(m_centre_column, 0);
    if (m_column_count == 0 || centre == nullptr)
        return {};
    const CPageRect box = centre->get_box();
    return {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
}

bool CPageViewModel::owns(const CPageViewNode* node) const
{
    // The node's column is read before the search, so the pointer must be null or point to a box
    // that still exists.
    if (node == nullptr || node->column < 0 || node->column >= kPageViewColumns)
        return false;
    for (const auto& own : m_columns[static_cast<std::size_t>(node->column)])
        if (own.get() == node)
            return true;
    return false;
}

CPageViewNode* CPageViewModel::set_selected_node(CPageViewNode* node)
{
    CPageViewNode* before = m_selected;
    // Null clears the selection; a box that is not in this model leaves it unchanged.
    m_selected = node == nullptr || owns(node) ? node : m_selected;
    return before;
}

CElement CPageViewModel::selected_element() const
{
    return m_selected != nullptr ? m_selected->get_element() : CElement();
}

void CPageViewModel::get_selected_path(std::string& out) const
{
    out.clear();
    if (m_selected != nullptr)
        m_selected->element().get_full_path(out);
}

std::string CPageViewModel::selected_path() const
{
    std::string out;
    get_selected_path(out);
    return out;
}

CElement CPageViewModel::element_of(const std::string& path) const
{
    CElement element;
    CError status;
    // A failed lookup returns a new empty element, not the local one the call may have written to.
    if (m_manager == nullptr || !m_manager->element_of(path, element, status))
        return CElement();
    return element;
}

// ---- Box texts ---------------------------------------------------------------------------------

std::string shorten_box_label(const std::string& path,
                              const std::function<bool(const std::string&)>& fits)
{
    // A box shows a link's address, never the password in it.
    std::string text = without_password(path);
    if (fits(text))
        return text;
    // A text that already starts with ".../" loses one more folder: ".../a/b/c.htm" becomes
    // ".../b/c.htm". With no further slash it stays as it is.
    if (text.rfind(".../", 0) == 0)
    {
        const std::size_t next = text.find('/', 4);
        if (next != std::string::npos)
            text = ".../" + text.substr(next + 1);
    }
    bool fitted = false;
    // The search starts at 1 to pass over a leading slash: "/docs/a/b.htm" and "docs/a/b.htm" both
    // become ".../a/b.htm".
    const std::size_t slash = text.find('/', 1);
    if (slash != std::string::npos)
    {
        text = "..." + text.substr(slash);
        fitted = fits(text);
        if (fitted)
            return text;
    }
    // Cut from the end until the text with "..." behind it fits.
    while (!text.empty())
    {
        if (fitted)
            return text + "...";
        fitted = fits(text + "...");
        text.pop_back();
    }
    // Reached once the text has run empty; the dots are returned without asking whether they fit.
    return "...";
}

std::string centre_caption(const CElement& element)
{
    std::string folder;
    std::string file;
    split_url(element.get_path(), folder, file);
    // If the split finds no file name, the part behind the first colon stands in, so "mailto:x"
    // would show "x". Without a colon the name stays empty.
    if (file.empty())
    {
        const std::size_t colon = element.get_path().find(':');
        if (colon != std::string::npos)
            file = element.get_path().substr(colon + 1);
    }
    std::string title;
    // Line breaks are removed because the caption uses "\r" itself to separate its two lines. A
    // title made only of line breaks counts as empty.
    for (char c : element.get_title())
        if (c != '\r' && c != '\n')
            title += c;
    if (!title.empty() && element.get_type() != element_type::kBookmark)
        return title + "\r (" + file + ")";
    return file + "\r" + type_name(element.get_type());
}

std::string fit_centre_caption(const std::string& caption, const PageTextMeasure& measure,
                               int max_width, int max_height)
{
    std::string text = caption;
    bool cut = false;
    // The first measurement is without dots, so a caption that fits is returned unchanged; later
    // ones include the dots that will be added.
    CPagePoint size = measure(text);
    while (!text.empty() && (size.y > max_height || size.x > max_width))
    {
        // Three characters or fewer shrink to nothing, which ends the loop: lengths run 10, 7, 4,
        // 1, 0. At 0 the result is "..." even if that is still too large.
        text.resize(text.size() > 3 ? text.size() - 3 : 0);
        cut = true;
        size = measure(text + "...");
    }
    return cut ? text + "..." : text;
}

std::string type_name(int type)
{
    // Handled first because this type's string has a placeholder to fill in, which load_string
    // alone would not do.
    if (type == element_type::kBookmark)
        return format_string(kTypeNameStrings + type, {"Vorda Plexarium"});
    // Keeps the string number within the block of type names; its first string serves everything
    // else, the site map type included.
    if (type < 1 || type > element_type::kWordPerfect || type == element_type::kSiteMap)
        return load_string(kTypeNameStrings);
    return load_string(kTypeNameStrings + type);
}
