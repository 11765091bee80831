// site_list_ctrl.cpp: the List View's rows, columns, selection, sorting, copying, print lines,
// export and command tests.
#include "views/list/site_list_ctrl.h"
#include "document/command_ids.h"

#include "document/menu_resources.h"

#include "app/wx_message_adapter.h"
#include "core/element.h"
#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <numeric>
#include <unordered_set>

namespace
{
// Pictures are square, and the drawing coordinates in row_image assume this size of 16, so
// changing it alone would leave the shapes off centre or cut.
constexpr int kImageSize = 16;
// Picture numbers run from 0 to 16, so a row's image must stay below 17. A new picture number
// needs this count raised too, or the constructor never adds its picture.
constexpr int kImageCount = 17;

// The size is passed along with the pointer, so the view need not end in a zero byte. The text is
// taken as UTF-8.
wxString wx_text(std::string_view text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// The row pictures, drawn with smoothed edges on a transparent ground: 4 broken link, 5 type
// 19, 6 unchecked, 7-10 active content (lines for recorded entries, a red flag for flagged),
// 12 failed Tessal, 16 marked for deployment.
wxBitmap row_image(int index)
{
    wxImage image(kImageSize, kImageSize);
    image.InitAlpha();
    // InitAlpha makes the image opaque, so the alpha bytes are cleared to leave everything not
    // drawn on transparent.
    std::fill_n(image.GetAlpha(), kImageSize * kImageSize, static_cast<unsigned char>(0));
    {
        // The context draws into the image and hands its result over when it is destroyed. The
        // inner block ends its life before the image becomes a bitmap below; without that the
        // bitmap could be made too early.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        // Without a context the picture stays fully transparent, but a bitmap is still returned,
        // so the pictures after it keep their numbers in the image list.
        if (!gc)
            return wxBitmap(image);
        const auto line =
            [&gc](const wxColour& colour, double width, double x1, double y1, double x2, double y2)
        {
            gc->SetPen(wxPen(colour, static_cast<int>(width)));
            gc->StrokeLine(x1, y1, x2, y2);
        };
        // The letter is measured in its font and then centred by giving half of the remaining
        // space to each side of the 16 pixel square.
        const auto text = [&gc](const wxString& letter, const wxColour& colour, int points)
        {
            gc->SetFont(wxFont(wxFontInfo(points).Bold()), colour);
            double width = 0, height = 0;
            gc->GetTextExtent(letter, &width, &height);
            gc->DrawText(letter, (kImageSize - width) / 2, (kImageSize - height) / 2);
        };
        switch (index)
        {
        case 4:
            line(wxColour(210, 0, 0), 3, 3.5, 3.5, 12.5, 12.5);
            line(wxColour(210, 0, 0), 3, 12.5, 3.5, 3.5, 12.5);
            break;
        case 5:
            gc->SetPen(wxPen(wxColour(0, 0, 140)));
            gc->SetBrush(wxBrush(wxColour(40, 80, 220)));
            gc->DrawRoundedRectangle(1.5, 1.5, 13, 13, 3);
            text("P", *wxWHITE, 8);
            break;
        case 6:
            text("?", wxColour(0, 0, 200), 10);
            break;
        case 7:
        case 8:
        case 9:
        case 10:
        {
            gc->SetPen(wxPen(wxColour(120, 60, 0)));
            gc->SetBrush(wxBrush(wxColour(255, 190, 40)));
            wxGraphicsPath diamond = gc->CreatePath();
            diamond.MoveToPoint(7.5, 1.5);
            diamond.AddLineToPoint(14.5, 8);
            diamond.AddLineToPoint(7.5, 14.5);
            diamond.AddLineToPoint(0.5, 8);
            diamond.CloseSubpath();
            gc->DrawPath(diamond);
            // The four pictures combine two signs: 7 is the plain diamond, 8 adds the lines, 9
            // adds the flag and 10 has both. set_active_row_image chooses among them by the same
            // numbers.
            if (index == 8 || index == 10)
                for (const double y : {6.5, 8.5, 10.5})
                    line(wxColour(60, 30, 0), 1, 4.5, y, 10.5, y);
            if (index >= 9)
            {
                line(*wxBLACK, 1, 11.5, 1, 11.5, 9);
                // The flag is filled without an outline; the pole drawn just before would
                // otherwise leave its black pen on the rectangle.
                gc->SetPen(*wxTRANSPARENT_PEN);
                gc->SetBrush(wxBrush(wxColour(220, 0, 0)));
                gc->DrawRectangle(12, 1, 4, 4);
            }
            break;
        }
        case 12:
            gc->SetPen(wxPen(wxColour(90, 90, 90)));
            gc->SetBrush(*wxWHITE_BRUSH);
            gc->DrawRectangle(3.5, 1.5, 9, 13);
            gc->SetPen(*wxTRANSPARENT_PEN);
            gc->SetBrush(wxBrush(wxColour(230, 0, 0)));
            gc->DrawEllipse(5, 5.5, 6, 6);
            break;
        case 16:
            gc->SetPen(wxPen(wxColour(0, 110, 0)));
            gc->SetBrush(wxBrush(wxColour(60, 180, 60)));
            gc->DrawRectangle(2.5, 10.5, 11, 4);
            line(wxColour(0, 110, 0), 2, 8, 1, 8, 8);
            line(wxColour(0, 110, 0), 2, 4.5, 5, 8, 8.5);
            line(wxColour(0, 110, 0), 2, 11.5, 5, 8, 8.5);
            break;
        // Numbers with no drawing give an empty picture. They are still added to the image list,
        // so that a picture's number and its place there agree. Number 0 is used this way for a
        // row without a mark.
        default:
            break;
        }
    }
    return wxBitmap(image);
}

// These are logical column numbers, not positions on screen, so the answer holds wherever the user
// has moved the column. compare_rows uses it to sort by value, which puts 9 before 10.
bool is_integer_column(int column)
{
    return column == 7 || column == 10 || column == 11 || column == 12 || column == 17 ||
           column == 18 || column == 19;
}

bool is_decimal_column(int column)
{
    return column >= 20 && column <= 23;
}

// Reads the number at the start of a cell and ignores what follows, so "12 KB" gives 12. Empty
// text, or text that begins with anything but a digit, gives -1 and so sorts below a real 0. The
// copy supplies the terminating zero that strtoll needs, and is cut at 31 characters.
long long leading_integer(std::string_view text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1;
    return std::strtoll(std::string(text.substr(0, 31)).c_str(), nullptr, 10);
}

// Works like leading_integer for cells with a fraction: "3.5 s" gives 3.5, and text not starting
// with a digit gives -1.0, below every value that can be read.
double leading_decimal(std::string_view text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return -1.0;
    return std::strtod(std::string(text.substr(0, 63)).c_str(), nullptr);
}

// Some rows show a path behind the text of string 132. The host and the site manager are given the
// path without it, so row texts pass through here before they leave the list as page paths. Text
// without the prefix comes back unchanged.
std::string without_global_prefix(std::string_view text)
{
    const std::string prefix = load_string(132);
    if (text.starts_with(prefix))
        text.remove_prefix(prefix.size());
    return std::string(text);
}

// Compares with < alone and does not subtract, so distant values cannot overflow and fractions are
// not lost.
template <class T> int sign_of(T a, T b)
{
    return a < b ? -1 : b < a ? 1 : 0;
}

// The process-wide sort state of the List View.
std::array<int, kListColumnCount> g_sort_directions = []
{
    std::array<int, kListColumnCount> flags{};
    // A 1 means descending and a 0 ascending. sort_by_column flips the flag before it sorts, so
    // starting at 1 makes the first click on a column sort ascending.
    flags.fill(1);
    return flags;
}();
// The position on screen of the column last sorted, or -1 before the first sort. It selects the
// entry in g_sort_directions.
int g_sort_index = -1;
// The logical column that stood at that position when the sort was asked for; compare_rows reads
// the cells by it.
int g_sort_logical = -1;
} // namespace

// Hands out the shared flags themselves, not a copy, so a change made through this reference
// alters the next sort in every List View. The entries go by position on screen.
std::array<int, kListColumnCount>& CSiteListCtrl::sort_directions()
{
    return g_sort_directions;
}

// Gives the position on screen, not the logical column, and -1 when nothing has been sorted yet.
int CSiteListCtrl::sorted_column()
{
    return g_sort_index;
}

// The list is virtual: the control keeps no texts and asks OnGetItemText and OnGetItemImage for
// the rows it draws. The item count must therefore be kept equal to the size of m_rows wherever
// the rows change.
CSiteListCtrl::CSiteListCtrl(wxWindow* parent, CSiteListHost& host, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      m_host(host)
{
    // The flags are shared by the process, so creating a control resets the directions for all
    // List Views.
    g_sort_directions.fill(1);
    load_kind_masks(0);
    m_images = std::make_unique<wxImageList>(kImageSize, kImageSize, true, kImageCount);
    // The order of adding gives each picture its number in the list, so none may be skipped.
    for (int i = 0; i < kImageCount; ++i)
        m_images->Add(row_image(i));
    // SetImageList does not take ownership. m_images keeps the pictures alive, and the destructor
    // detaches them before it goes.
    SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    m_layout.load(app_profile().get_string("ListControl", "DefaultConfig", "Default"));
    // The fill worker is given this adapter's window handle and reports through it, which brings
    // its messages to on_fill_message. Messages with another number are ignored.
    m_messages = std::make_unique<CWxMessageAdapter>(
        [this](UINT msg, WPARAM wparam, LPARAM lparam) -> LRESULT
        {
            if (msg == kMsgListFill)
                on_fill_message(wparam, lparam);
            return 0;
        });
    Bind(wxEVT_LIST_ITEM_SELECTED, &CSiteListCtrl::on_item_selected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CSiteListCtrl::on_item_deselected, this);
    Bind(wxEVT_LIST_COL_CLICK, &CSiteListCtrl::on_column_click, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &CSiteListCtrl::on_column_end_drag, this);
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &CSiteListCtrl::on_right_click, this);
    Bind(wxEVT_LIST_COL_RIGHT_CLICK, &CSiteListCtrl::on_header_right_click, this);
    // One handler serves the whole range of column commands; run_column_command tells them apart.
    Bind(wxEVT_MENU, &CSiteListCtrl::on_column_command, this, wx_id_of(kCmdFirstColumn),
         wx_id_of(kCmdLastColumn));
    // The rows' window gets the mouse and the keys of a report list.
    wxWindow* rows = this;
    // The generic control puts its rows in a child window, and mouse events there do not travel up
    // to the parent. If no child has this class name, the handlers are bound to the control
    // itself.
    for (wxWindow* child : GetChildren())
        if (child->GetClassInfo() != nullptr &&
            wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow")
            rows = child;
    // The header's window takes the presses that drag a column to another place. Its class is
    // the generic control's own and not declared, so it is found among the children by the
    // control's pointer to it.
    for (wxWindow* child : GetChildren())
        if (static_cast<const void*>(child) == static_cast<const void*>(m_headerWin))
            m_header = child;
    // Where no header window is found the list works without dragging columns, since
    // m_header_drag_from is set only by the handlers bound here.
    if (m_header != nullptr)
    {
        m_header->Bind(wxEVT_LEFT_DOWN, &CSiteListCtrl::on_header_left_down, this);
        m_header->Bind(wxEVT_LEFT_UP, &CSiteListCtrl::on_header_left_up, this);
        // The toolkit expects a window that captures the mouse to handle the loss of the capture.
        // The drag is dropped, so a later release does not move a column.
        m_header->Bind(wxEVT_MOUSE_CAPTURE_LOST,
                       [this](wxMouseCaptureLostEvent&) { m_header_drag_from = -1; });
    }
    rows->Bind(wxEVT_LEFT_DOWN, &CSiteListCtrl::on_left_down, this);
    rows->Bind(wxEVT_LEFT_DCLICK, &CSiteListCtrl::on_left_double_click, this);
    rows->Bind(wxEVT_KEY_DOWN, &CSiteListCtrl::on_key_down, this);
    rows->Bind(wxEVT_SET_CURSOR, &CSiteListCtrl::on_set_cursor, this);
}

CSiteListCtrl::~CSiteListCtrl()
{
    // The worker has to end first, because it posts to m_messages and its last rows go into
    // m_rows, and both are about to be destroyed.
    stop_worker();
    if (m_kind < kKindAllProblems)
        save_column_widths();
    // The base class outlives m_images during destruction, so it must not keep a pointer to the
    // picture list.
    SetImageList(nullptr, wxIMAGE_LIST_SMALL);
}

// ---- Filling ------------------------------------------------------------------------------

void CSiteListCtrl::load_kind_masks(int local)
{
    // Only the table of masks changes here. Columns already on screen stay until the next
    // rebuild_columns.
    m_masks = list_kind_masks(local != 0);
}

std::uint32_t CSiteListCtrl::kind_mask(int kind) const
{
    // A kind outside the table gets a mask with every bit set instead of a read past the array.
    if (kind < 0 || kind >= kListKindCount)
        return 0xffffffff;
    return m_masks[static_cast<std::size_t>(kind)];
}

bool CSiteListCtrl::is_filling() const
{
    return m_fill != nullptr && m_fill->is_busy();
}

// Ends the current fill and keeps what it has built so far. fill_list calls this while it already
// holds m_fill_lock, so that lock must be one the same thread can take again. Without a worker it
// does nothing, so it can be called at any time.
void CSiteListCtrl::stop_worker()
{
    std::lock_guard guard(m_fill_lock);
    if (m_fill == nullptr)
        return;
    // While this is set, fill_list returns at once, so a refill asked for during the wait cannot
    // start a second worker.
    m_stopping = 1;
    m_fill->stop_and_wait();
    // Rows finished before the stop are collected now, after the worker has ended and before it is
    // destroyed; otherwise they would be lost with it.
    take_worker_rows();
    m_fill.reset();
    m_stopping = 0;
}

// Leaves the rows read so far in the list, unlike clear_rows, which empties it.
void CSiteListCtrl::stop_fill()
{
    stop_worker();
}

void CSiteListCtrl::clear_rows()
{
    // Stopping appends the worker's last rows to m_rows, so it must come before the clearing; the
    // other way round they would reappear in an empty list.
    stop_worker();
    m_rows.clear();
    SetItemCount(0);
    Refresh();
}

// Starts a fill and returns before its rows exist; they arrive in portions through
// on_fill_message. A rebuild of 1 also makes the columns anew, which is needed whenever the set or
// order of shown columns has changed. Any other value keeps them.
void CSiteListCtrl::fill_list(int rebuild)
{
    wxBusyCursor wait;
    if (m_stopping != 0)
        return;
    std::lock_guard guard(m_fill_lock);
    // The old worker ends before the rows go, so nothing it still builds lands in the new list.
    stop_worker();
    m_rows.clear();
    SetItemCount(0);
    Refresh();
    m_host.on_list_fill_progress(0, 0);
    // A list without columns is always given them. If the columns stay, the sort arrow is removed,
    // because the new rows come in the worker's order and not in the sorted one.
    if (rebuild == 1 || m_columns.empty())
        rebuild_columns();
    else if (g_sort_index >= 0 && g_sort_index < GetColumnCount())
        RemoveSortIndicator();

    CPlexariumDoc& document = m_host.list_document();
    CListSource source;
    source.manager = document.site_manager();
    source.site = &document.site();
    source.change_file = list_change_file_path(document.site());
    CListRowContext context;
    context.manager = source.manager;
    context.site = source.site;
    // Which columns are shown is worked out here, once, into a plain array. The function given to
    // the worker holds its own copy, so the worker does not read m_layout while the user may be
    // changing it.
    const std::uint32_t mask = kind_mask(m_kind);
    std::array<bool, kListColumnCount> visible{};
    for (int column = 0; column < kListColumnCount; ++column)
        visible[static_cast<std::size_t>(column)] = m_layout.is_column_visible(column, mask);
    context.shown = [visible](int column) {
        return column >= 0 && column < kListColumnCount &&
               visible[static_cast<std::size_t>(column)];
    };

    m_fill = std::make_unique<CListFillThread>();
    // Each fill gets a new number, by which on_fill_message tells its messages from those of an
    // earlier worker.
    m_fill->set_fill_id(++m_fill_id);
    m_fill->set_source(m_kind, source, context, m_messages->get_hwnd());
    m_fill->set_flags(list_row_mode(m_kind));
    // The request comes last: the number, source, message target and row mode must be in place
    // when the worker begins.
    m_fill->request_fill();
}

void CSiteListCtrl::set_rows_for_testing(std::vector<CListItem> rows)
{
    // This also stops a running fill, so no worker rows mix with the given ones.
    clear_rows();
    m_rows.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    SetItemCount(static_cast<long>(m_rows.size()));
}

// Moves the rows the worker has ready to the end of m_rows. Both callers hold m_fill_lock, which
// keeps the worker from being replaced meanwhile.
void CSiteListCtrl::take_worker_rows()
{
    if (m_fill == nullptr)
        return;
    std::vector<CListItem> rows = m_fill->take_rows();
    // With nothing new there is no need to set the count or repaint.
    if (rows.empty())
        return;
    std::move(rows.begin(), rows.end(), std::back_inserter(m_rows));
    SetItemCount(static_cast<long>(m_rows.size()));
    show_rows_now();
}

void CSiteListCtrl::show_rows_now()
{
    // A new item count leaves the rows unplaced until the toolkit's next idle time, and a
    // paint before then draws nothing: while a read posts its messages that time may not
    // come, and the rows stayed blank until the list was scrolled. Placing them here makes
    // the paint draw them, and lets a click on them select.
    Refresh();
    // Update paints at once what Refresh only marks. For a list that is not on screen that is
    // needless, and it is painted when it is next shown.
    if (IsShownOnScreen())
        Update();
}

// The message number packs two values: the lowest bit is the progress code and the rest is the
// fill's number. Fill 5 with code 1 arrives as 11, where 11 >> 1 gives 5 and 11 & 1 gives 1.
void CSiteListCtrl::on_fill_message(WPARAM message, LPARAM count)
{
    // A late message of a fill that was replaced (or stopped with the site) tells nothing.
    if ((message >> 1) != m_fill_id || m_fill == nullptr)
        return;
    const WPARAM code = message & 1;
    {
        // The lock covers only the taking of rows and is released before the host is told, so the
        // host's code does not run under this guard.
        std::lock_guard guard(m_fill_lock);
        take_worker_rows();
    }
    // A late message of a worker that was replaced counts only the rows that are here.
    m_host.on_list_fill_progress(code, std::min<LPARAM>(count, static_cast<LPARAM>(m_rows.size())));
}

// Called by the control for the cells it draws. The column it passes is a position on screen and
// is translated through m_columns first. An item outside the rows gives empty text, so a paint
// asking for a row that is gone does no harm.
wxString CSiteListCtrl::OnGetItemText(long item, long column) const
{
    if (item < 0 || static_cast<std::size_t>(item) >= m_rows.size())
        return {};
    // A password in an address is never shown; the row keeps the address itself for commands.
    return wx_text(without_password(
        m_rows[static_cast<std::size_t>(item)].cell(logical_column(static_cast<int>(column)))));
}

int CSiteListCtrl::OnGetItemImage(long item) const
{
    // A result of -1 tells the control that the row has no picture.
    if (item < 0 || static_cast<std::size_t>(item) >= m_rows.size())
        return -1;
    return m_rows[static_cast<std::size_t>(item)].image;
}

// ---- Columns ------------------------------------------------------------------------------

void CSiteListCtrl::rebuild_columns()
{
    // Drawing is held back until Thaw, so the columns are not seen vanishing and returning one by
    // one.
    Freeze();
    DeleteAllColumns();
    // m_columns maps a position on screen to a logical column. The control's columns are inserted
    // in the same order, and every translation in this class relies on the two agreeing.
    m_columns = m_layout.shown_order(kind_mask(m_kind));
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        const int column = m_columns[i];
        const ColumnAlignment alignment = CListColumnLayout::alignment(column);
        const int format = alignment == ColumnAlignment::Left    ? wxLIST_FORMAT_LEFT
                           : alignment == ColumnAlignment::Right ? wxLIST_FORMAT_RIGHT
                                                                 : wxLIST_FORMAT_CENTRE;
        InsertColumn(static_cast<long>(i), wx_text(m_layout.column(column).title), format,
                     m_layout.column(column).width);
    }
    Thaw();
}

// Gives -1 for a position with no column, which callers use as the sign of a click beside the
// columns.
int CSiteListCtrl::logical_column(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_columns.size())
        return -1;
    return m_columns[static_cast<std::size_t>(index)];
}

// Reads the widths from the control by position, so it must run while the control and m_columns
// still agree, before the layout is changed and the columns are rebuilt. The problem lists do not
// store theirs.
void CSiteListCtrl::save_column_widths()
{
    if (m_kind >= kKindAllProblems || m_columns.empty())
        return;
    // The loop is bounded by both counts, so a control with fewer columns than m_columns is not
    // asked for a width it does not have.
    for (std::size_t i = 0; i < m_columns.size() && static_cast<int>(i) < GetColumnCount(); ++i)
        m_layout.set_width(m_columns[i], GetColumnWidth(static_cast<int>(i)));
    m_layout.save();
}

void CSiteListCtrl::on_column_end_drag(wxListEvent& event)
{
    event.Skip();
    const int column = logical_column(event.GetColumn());
    // The width is the control's once the drag ends; it is read on the next idle time.
    CallAfter(
        [this, index = event.GetColumn(), column]
        {
            // The columns may have been rebuilt between the drag and this call. The width is
            // stored only if the same logical column still stands at that position; otherwise it
            // would go to the wrong column.
            if (column >= 0 && logical_column(index) == column)
                m_layout.set_width(column, GetColumnWidth(index));
        });
}

void CSiteListCtrl::on_header_right_click(wxListEvent& event)
{
    // The commands of the menu act on this column later, in run_column_command, so it is kept
    // after the menu closes. A click beside the columns stores -1, and then no menu is made.
    m_chosen_header_column = logical_column(event.GetColumn());
    if (const std::unique_ptr<wxMenu> menu = make_header_menu())
        PopupMenu(menu.get(), ScreenToClient(wxGetMousePosition()));
}

std::unique_ptr<wxMenu> CSiteListCtrl::make_header_menu() const
{
    if (m_chosen_header_column < 0)
        return nullptr;
    auto menu = std::make_unique<wxMenu>();
    // The submenu belongs to the main menu once AppendSubMenu has taken it, so it is not deleted
    // here.
    auto* add = new wxMenu;
    const std::uint32_t mask = kind_mask(m_kind);
    // Offers a column only if it has a command to add it, this kind of list permits it and it is
    // not on screen already. Column 0 is left out because it cannot be removed.
    for (int column = 1; column < kListColumnCount; ++column)
        if (CListColumnLayout::add_command(column) != 0 &&
            !CListColumnLayout::is_column_masked(column, mask) &&
            !m_layout.is_column_visible(column, mask))
            add->Append(wx_id_of(CListColumnLayout::add_command(column)),
                        wx_text(m_layout.column(column).title));
    // The menu carries the commands' wx ids, as every menu of the program does.
    menu->AppendSubMenu(add, "&Add Column")->Enable(add->GetMenuItemCount() > 0);
    // The Path column is never removed, and the problem lists (kinds 44-47) keep their columns.
    if (m_chosen_header_column != 0 && m_kind < kKindAllProblems)
        menu->Append(wx_id_of(kCmdDeleteColumn),
                     wx_text(load_string(644) + m_layout.column(m_chosen_header_column).title +
                             load_string(645)));
    menu->Append(wx_id_of(kCmdResetColumns), "&Reset Columns");
    return menu;
}

// Finds the column under a header position by adding up the widths. With widths of 100 and 50, x =
// 101 lies within 3 pixels of the divider at 100 and gives index 0 with border set, x = 120 gives
// index 1, and x = 160 lies past the last column and gives -1. A divider belongs to the column on
// its left.
int CSiteListCtrl::header_index_at(int x, bool& border) const
{
    // The header scrolls with the rows; its dividers are three pixels wide either side, as
    // the control's own resizing takes them.
    int unscrolled = x;
    CalcUnscrolledPosition(x, 0, &unscrolled, nullptr);
    border = false;
    int right = 0;
    for (int index = 0; index < GetColumnCount(); ++index)
    {
        right += GetColumnWidth(index);
        if (std::abs(unscrolled - right) < 3)
        {
            border = true;
            return index;
        }
        if (unscrolled < right)
            return index;
    }
    return -1;
}

// Takes over presses on a column and leaves those on a divider, or beside the columns, to the
// control. A press taken over is not skipped, so the control reports no click for it and
// on_header_left_up has to do so.
void CSiteListCtrl::on_header_left_down(wxMouseEvent& event)
{
    bool border = false;
    const int index = header_index_at(event.GetX(), border);
    if (border || index < 0)
    {
        event.Skip(); // the control resizes the column
        return;
    }
    // The press may start a drag: whether it was a click (which sorts) is known on release.
    m_header_drag_from = index;
    m_header_drag_x = event.GetX();
    // With the mouse captured the release arrives even when it happens outside the header.
    if (!m_header->HasCapture())
        m_header->CaptureMouse();
}

void CSiteListCtrl::on_header_left_up(wxMouseEvent& event)
{
    // The press was left to the control, so its release must be as well, or a resize would not
    // end.
    if (m_header_drag_from < 0)
    {
        event.Skip();
        return;
    }
    const int from = m_header_drag_from;
    // Cleared before anything else happens, so whatever follows finds no drag in progress.
    m_header_drag_from = -1;
    if (m_header->HasCapture())
        m_header->ReleaseMouse();
    constexpr int kDragDistance = 4;
    // Three pixels of movement still count as a click and sort, while four or more move the
    // column. This tolerates a slightly unsteady hand.
    if (std::abs(event.GetX() - m_header_drag_x) < kDragDistance)
    {
        // The control saw no press, so its click event is made here and sent through the normal
        // handlers, where on_column_click picks it up.
        wxListEvent click(wxEVT_LIST_COL_CLICK, GetId());
        click.SetEventObject(this);
        click.m_col = from;
        GetEventHandler()->ProcessEvent(click);
        return;
    }
    bool border = false;
    int to = header_index_at(event.GetX(), border);
    // A release to the right of the last column moves the column to the end.
    if (to < 0)
        to = event.GetX() < 0 ? 0 : GetColumnCount() - 1;
    move_header_column(from, to);
}

// Both arguments are positions on screen, and the column ends up exactly at to_index. Moving from
// 1 to 3 in {0, 3, 5, 7} first gives {0, 5, 7} and then {0, 5, 7, 3}. Returns false, with the
// columns left as they are, for a bad position, no movement or a move the layout refuses.
bool CSiteListCtrl::move_header_column(int from_index, int to_index)
{
    const int count = column_count();
    if (from_index < 0 || to_index < 0 || from_index >= count || to_index >= count ||
        from_index == to_index)
        return false;
    std::vector<int> order = m_columns;
    const int column = order[static_cast<std::size_t>(from_index)];
    order.erase(order.begin() + from_index);
    order.insert(order.begin() + to_index, column);
    // The rebuild takes its widths from the layout, so widths the user has dragged are stored
    // first or they would fall back to older values.
    save_column_widths();
    if (!m_layout.move_column(column, order))
        return false;
    m_layout.save();
    // The rows hold only the texts of the columns the fill showed, so they are built again.
    fill_list(1);
    return true;
}

// A command in the range that is not a column command is passed on to other handlers.
void CSiteListCtrl::on_column_command(wxCommandEvent& event)
{
    if (!run_column_command(command_of_wx_id(event.GetId())))
        event.Skip();
}

// Returns true when the command was a column command, even if it changed nothing, and false when
// it is unknown.
bool CSiteListCtrl::run_column_command(int command)
{
    int added = 0;
    if (command != kCmdDeleteColumn && command != kCmdResetColumns)
    {
        // Commands other than delete and reset name a column to add. The search finds the column
        // whose add command this is, and reaching the end means there is none. The column is later
        // placed with reference to the chosen header column, or to column 0 if none was chosen.
        added = 1;
        while (added < kListColumnCount && CListColumnLayout::add_command(added) != command)
            ++added;
        if (added == kListColumnCount)
            return false;
    }
    // This must precede the change to the layout, while the positions on screen still match
    // m_columns.
    save_column_widths();
    if (command == kCmdDeleteColumn)
    {
        // The first column cannot be hidden, and without a chosen column there is nothing to hide.
        // The command still counts as handled.
        if (m_chosen_header_column <= 0)
            return true;
        m_layout.hide_column(m_chosen_header_column);
    }
    else if (command == kCmdResetColumns)
        m_layout.reset();
    else
        m_layout.show_column(added, m_chosen_header_column < 0 ? 0 : m_chosen_header_column);
    m_layout.save();
    // The rows hold only the texts of the columns the fill showed, so they are built again.
    fill_list(1);
    return true;
}

// ---- Rows as shown ------------------------------------------------------------------------

std::string CSiteListCtrl::cell_text(std::size_t row, int index) const
{
    // The index is a position on screen. The text is the stored one, not the form OnGetItemText
    // prepares for display.
    if (row >= m_rows.size())
        return {};
    return std::string(m_rows[row].cell(logical_column(index)));
}

// The selection lives in the control and not in the row objects, so it must be moved separately
// when the rows change places; sort_by_column does so.
bool CSiteListCtrl::is_row_selected(std::size_t row) const
{
    return GetItemState(static_cast<long>(row), wxLIST_STATE_SELECTED) != 0;
}

std::vector<long> CSiteListCtrl::selected_rows() const
{
    std::vector<long> rows;
    // Leaves early so that a long list is not searched when nothing is selected.
    if (GetSelectedItemCount() == 0)
        return rows;
    // The search runs downwards, so the result is in ascending order. Callers get a copy and may
    // change the selection while they go through it.
    for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item != -1;
         item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(item);
    return rows;
}

// Selects the first row whose whole text equals the argument, including any prefix the row shows.
// If there is none, the list is left with nothing selected. The old selection is cleared silently,
// but the new one is not suppressed, so its event can reach the host.
void CSiteListCtrl::select_row(const std::string& text)
{
    clear_selection();
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [&text](const CListItem& row) { return row.text == text; });
    if (found == m_rows.end())
        return;
    const auto item = static_cast<long>(found - m_rows.begin());
    SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    EnsureVisible(item);
    RefreshItem(item);
}

void CSiteListCtrl::clear_selection()
{
    // A counter instead of a flag lets silent sections nest: the host hears of changes again only
    // when the outermost one ends. Every increment needs its decrement.
    ++m_suppress_selection;
    for (const long item : selected_rows())
    {
        SetItemState(item, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        RefreshItem(item);
    }
    --m_suppress_selection;
}

// Changes pictures only; the marks themselves are kept by the host.
void CSiteListCtrl::mark_rows(const std::vector<std::string>& paths, int marked)
{
    const std::unordered_set<std::string> wanted(paths.begin(), paths.end());
    std::unordered_set<std::string> done;
    // The set "done" lets each path change just the first row that shows it. Later rows with the
    // same text keep their picture.
    for (CListItem& row : m_rows)
        if (wanted.count(row.text) != 0 && done.insert(row.text).second)
            row.image = marked != 0 ? 16 : 0;
    Refresh();
}

void CSiteListCtrl::set_active_row_image(const std::string& path, int has_entries, int flagged)
{
    // Pictures 7 to 10 are set only in this kind of list; in the others the call does nothing. The
    // search ends at the first row with the path.
    if (m_kind != kKindActiveContent)
        return;
    for (CListItem& row : m_rows)
        if (row.text == path)
        {
            row.image = has_entries != 0 && flagged != 0 ? 10
                        : flagged != 0                   ? 9
                        : has_entries != 0               ? 8
                                                         : 7;
            Refresh();
            return;
        }
}

// ---- Selection and the mouse --------------------------------------------------------------

void CSiteListCtrl::on_selection_changed()
{
    // Changes made by the program itself, such as clearing or sorting, are not reported to the
    // host.
    if (m_suppress_selection != 0)
        return;
    if (GetSelectedItemCount() == 0)
    {
        m_host.list_selection_cleared();
        return;
    }
    // A selection of several pages reports nothing, so the host keeps the page it was last told
    // of.
    if (is_single_page_selected())
        m_host.list_page_selected(without_global_prefix(first_selected_path()));
}

void CSiteListCtrl::on_item_selected(wxListEvent& event)
{
    event.Skip();
    // Stored before the report, which reads it through first_selected_path. It is stored even
    // while reports are suppressed, since that method checks the row again before using it.
    m_last_selected = event.GetIndex();
    on_selection_changed();
}

void CSiteListCtrl::on_item_deselected(wxListEvent& event)
{
    event.Skip();
    // Reports only when the last selected row is gone; going from three rows to two says nothing.
    if (m_suppress_selection == 0 && GetSelectedItemCount() == 0)
        m_host.list_selection_cleared();
}

// The item is written even when the answer is false, so callers must go by the result. Positions
// beside, above or below the rows do not count as hits.
bool CSiteListCtrl::hits_row(const wxPoint& point, long& item) const
{
    int flags = 0;
    item = HitTest(point, flags);
    return item != wxNOT_FOUND && (flags & (wxLIST_HITTEST_ONITEMICON | wxLIST_HITTEST_ONITEMLABEL |
                                            wxLIST_HITTEST_ONITEM)) != 0;
}

void CSiteListCtrl::on_left_down(wxMouseEvent& event)
{
    long item = -1;
    if (!hits_row(event.GetPosition(), item))
        return; // a click beside the rows changes neither the selection nor the focus
    event.Skip();
    // Alt+click shows the row's page once the press has selected the row, whether or not it
    // was selected before.
    if (event.AltDown() && m_alt_click == 0)
    {
        // Holds off further Alt+clicks until the delayed call has run, so that quick presses do
        // not queue several page changes.
        m_alt_click = 1;
        CallAfter(
            [this]
            {
                m_alt_click = 0;
                // The selection is read afresh when the call runs, and may by then be empty or
                // hold several pages.
                if (!is_single_page_selected())
                    return;
                m_host.list_page_selected(without_global_prefix(first_selected_path()));
                m_host.list_show_page_view();
            });
    }
}

void CSiteListCtrl::on_left_double_click(wxMouseEvent& event)
{
    long item = -1;
    // A double click on a row is not skipped, so the control's own handling of it does not run as
    // well.
    if (hits_row(event.GetPosition(), item))
        m_host.list_show_page_view();
    else
        event.Skip();
}

void CSiteListCtrl::on_key_down(wxKeyEvent& event)
{
    event.Skip();
    SetFocus();
}

void CSiteListCtrl::on_set_cursor(wxSetCursorEvent& event)
{
    // Only the cursor shows that a fill is running; the list stays usable meanwhile.
    if (is_filling())
        event.SetCursor(wxCursor(wxCURSOR_WAIT));
    else
        event.Skip();
}

void CSiteListCtrl::on_right_click(wxListEvent& event)
{
    show_row_menu(event.GetIndex(), event.GetPoint());
}

void CSiteListCtrl::show_row_menu(long item, const wxPoint& point)
{
    const std::unique_ptr<wxMenu> menu = make_row_menu(item);
    if (menu)
        PopupMenu(menu.get(), point);
}

// Builds the menu for one row, or returns null for a position outside the list. The entries depend
// on how the site is opened and on the row, and no entry is disabled here.
std::unique_ptr<wxMenu> CSiteListCtrl::make_row_menu(long item) const
{
    if (item < 0 || static_cast<std::size_t>(item) >= m_rows.size())
        return nullptr;
    const CSiteManager* manager = m_host.list_document().site_manager();
    // A document without a site manager is treated as not local, so the entries for local folders
    // are left out.
    const bool local = manager != nullptr && manager->access_mode() == kAccessLocalFolder;
    const CListItem& row = m_rows[static_cast<std::size_t>(item)];
    const std::string global = load_string(639);
    // A row counts as global if its text begins with string 132, or if string 639 occurs in the
    // second or third column on screen. It then gets a different command in the Tessals entry
    // below.
    const bool global_row =
        row.text.starts_with(load_string(132)) ||
        cell_text(static_cast<std::size_t>(item), 1).find(global) != std::string::npos ||
        cell_text(static_cast<std::size_t>(item), 2).find(global) != std::string::npos;
    auto menu = std::make_unique<wxMenu>();
    menu->Append(wx_id_of(kCmdViewLinks), "&View Links");
    menu->Append(wx_id_of(kCmdRecheckLink), wx_text(check_link_menu_text()));
    if (local)
        menu->Append(wx_id_of(kCmdFixLink), "F&ix Link");
    if (local)
    {
        menu->AppendSeparator();
        menu->Append(wx_id_of(kCmdMarkForDeployment), "Mar&k For Deployment");
        menu->Append(wx_id_of(kCmdUnMarkForDeployment), "&UnMark For Deployment");
    }
    menu->AppendSeparator();
    menu->Append(wx_id_of(kCmdSourceView), "&Source View");
    menu->Append(wx_id_of(kCmdBrowserView), "&Browser View");
    menu->Append(wx_id_of(kCmdQuorsetViewPopup), "&Quorset View");
    auto* open_with = new wxMenu;
    open_with->Append(wx_id_of(kCmdOpenWithEditor), "&Editor");
    open_with->Append(wx_id_of(kCmdOpenWithNotepad), "&Notepad");
    open_with->Append(wx_id_of(kCmdOpenWithWordpad), "&WordPad");
    open_with->Append(wx_id_of(kCmdOpenWithOther), "&Other...");
    menu->AppendSubMenu(open_with, "Open &With");
    if (!local)
        menu->Append(wx_id_of(kCmdSaveExternalChanges), "Save External Changes");
    if (global_row)
        menu->Append(wx_id_of(kCmdGlobalTessals), wx_text(load_string(641)));
    else
        menu->Append(wx_id_of(kCmdTessals), "&Tessals...");
    menu->AppendSeparator();
    menu->Append(wx_id_of(kCmdCopy), wx_text(load_string(894)));
    menu->Append(wx_id_of(kCmdRename), "Rena&me");
    menu->Append(wx_id_of(kCmdProperties), "Pr&operties...");
    return menu;
}

// ---- Sorting ------------------------------------------------------------------------------

int CSiteListCtrl::compare_rows(const CListItem& first, const CListItem& second) const
{
    // The comparison uses the process-wide sort state, so sort_by_column must set both values
    // before the first call.
    const std::string_view a = first.cell(g_sort_logical);
    const std::string_view b = second.cell(g_sort_logical);
    int result = 0;
    if (is_integer_column(g_sort_logical))
        result = sign_of(leading_integer(a), leading_integer(b));
    else if (is_decimal_column(g_sort_logical))
        result = sign_of(leading_decimal(a), leading_decimal(b));
    else
        result = compare_no_case(a, b);
    // The text comparison may return any negative or positive number, so the result is brought
    // down to -1, 0 or 1.
    result = result < 0 ? -1 : result > 0 ? 1 : 0;
    const int index = g_sort_index;
    // For the cells 9 and 10 the result is -1, so 9 comes first. With the direction at 1 it
    // becomes 1 and 10 comes first. Equal cells stay at 0 either way, which lets the stable sort
    // keep their earlier order.
    if (index >= 0 && index < kListColumnCount &&
        g_sort_directions[static_cast<std::size_t>(index)] == 1)
        result = -result;
    return result;
}

void CSiteListCtrl::sort_by_column(int index)
{
    // A position without a column is refused before the shared sort state is touched.
    if (index < 0 || index >= kListColumnCount || logical_column(index) < 0)
        return;
    wxBusyCursor wait;
    g_sort_index = index;
    g_sort_logical = logical_column(index);
    int& direction = g_sort_directions[static_cast<std::size_t>(index)];
    // Flipped before sorting, because compare_rows reads it. Each position remembers its own
    // direction, so sorting another column between two clicks does not disturb it.
    direction = direction != 0 ? 0 : 1;

    // Sort positions and carry the selection along to the rows' new places.
    std::vector<std::size_t> order(m_rows.size());
    // Indexes are sorted instead of rows, since the old positions are needed to move the
    // selection. Rows C, A, B sorted ascending give order {1, 2, 0}.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b)
                     { return compare_rows(m_rows[a], m_rows[b]) < 0; });
    // Read before the rows move, while the selected positions still refer to the old order.
    const std::vector<long> selected = selected_rows();
    std::vector<std::size_t> place(m_rows.size());
    std::deque<CListItem> sorted;
    // Turns the order round into a table from old to new place: {1, 2, 0} gives {2, 0, 1}, so row
    // 0 now stands at 2. The rows are moved out only here, after the last comparison.
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        place[order[i]] = i;
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    ++m_suppress_selection;
    // All old selections go before any new one is set. If rows 0 and 2 move to 2 and 1, handling
    // them one at a time would select 2 and then clear it again.
    for (const long item : selected)
        SetItemState(item, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    long first = -1;
    for (const long item : selected)
    {
        const auto moved = static_cast<long>(place[static_cast<std::size_t>(item)]);
        SetItemState(moved, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        // Keeps the topmost of the new places, which is scrolled into view at the end.
        first = first < 0 ? moved : std::min(first, moved);
    }
    --m_suppress_selection;
    // The second argument asks for the ascending arrow, and a direction of 0 is ascending.
    ShowSortIndicator(index, direction == 0);
    if (first >= 0)
        EnsureVisible(first);
    Refresh();
}

void CSiteListCtrl::on_column_click(wxListEvent& event)
{
    sort_by_column(event.GetColumn());
}

// ---- Clipboard, print lines, export -------------------------------------------------------

std::string CSiteListCtrl::paths_text() const
{
    // One path to a line in list order, as the rows show them, with a line end after the last one
    // too. get_selected_paths_text gives the same form without the prefix.
    std::string text;
    for (const long item : selected_rows())
        text += m_rows[static_cast<std::size_t>(item)].text + "\r\n";
    return text;
}

void CSiteListCtrl::copy_paths_to_clipboard()
{
    wxBusyCursor wait;
    const std::string text = paths_text();
    // Opens the clipboard and closes it again on every way out. If it cannot be opened, nothing is
    // copied and its old content remains.
    wxClipboardLocker locker;
    if (!locker)
        return;
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wx_text(text)));
    // Flushing leaves the text available after the program has ended.
    wxTheClipboard->Flush();
}

// Turns the list into tab-separated print lines. Widths are converted by comparing how wide "Ag"
// is on screen and on the printer. With 16 and 80, a page of 4800 leaves 4800 * 16 / 80 = 960
// screen pixels, and a column of 120 pixels prints 80 * 120 / 16 = 600 wide.
int CSiteListCtrl::prepare_print_rows(CListPrintLines& lines, int page_width,
                                      int printer_text_width, int selected_only) const
{
    lines = {};
    wxClientDC dc(const_cast<CSiteListCtrl*>(this));
    dc.SetFont(GetFont());
    // Both text widths are at least 1, as each is a divisor below.
    const int screen_text_width = std::max(1, dc.GetTextExtent("Ag").x);
    const int printer_ag = std::max(1, printer_text_width);
    const double usable = static_cast<double>(page_width) * screen_text_width / printer_ag;
    std::vector<double> widths;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        const std::string& title = m_layout.column(m_columns[i]).title;
        const double title_width = 1.5 * dc.GetTextExtent(wx_text(title + "  ")).x;
        const int current =
            static_cast<int>(i) < GetColumnCount() ? GetColumnWidth(static_cast<int>(i)) : 0;
        // A column is as wide as its title needs or as it is on screen, whichever is more, but
        // never more than a quarter of the page. The limit wins over the title and leaves room for
        // other columns beside the repeated first one.
        const double w = std::min(std::max(title_width, static_cast<double>(current)), usable / 4);
        widths.push_back(w);
        lines.widths.push_back(static_cast<std::uint32_t>(printer_ag * w / screen_text_width));
        const int column = m_columns[i];
        lines.alignment.push_back(column == 0 || column == 1 || column == 4 || column == 5 ? 0 : 1);
    }
    // Groups of columns that fit the page; every group after the first repeats the first column.
    std::vector<std::vector<std::size_t>> groups;
    double line_width = 0;
    // With 960 usable and six columns of 240, columns 0 to 3 fill the first group exactly. Column
    // 4 no longer fits and starts {0, 4} at 480, and column 5 joins it at 720.
    for (std::size_t i = 0; i < widths.size(); ++i)
    {
        if (i == 0)
        {
            groups.push_back({0});
            line_width = widths[0];
        }
        else if (line_width + widths[i] <= usable)
        {
            groups.back().push_back(i);
            line_width += widths[i];
        }
        else
        {
            groups.push_back({0, i});
            line_width = widths[i] + widths[0];
        }
    }
    for (const auto& group : groups)
    {
        // The entries of columns_per_line and headers go by group, in the order in which each
        // row's lines follow below.
        lines.columns_per_line.push_back(static_cast<int>(group.size()));
        std::string header;
        for (const std::size_t i : group)
            header += m_layout.column(m_columns[i]).title + "\t";
        lines.headers.push_back(std::move(header));
    }
    for (std::size_t row = 0; row < m_rows.size(); ++row)
    {
        if (selected_only != 0 && !is_row_selected(row))
            continue;
        for (const auto& group : groups)
        {
            std::string line;
            for (const std::size_t i : group)
            {
                std::string text(m_rows[row].cell(m_columns[i]));
                // A tab ends each cell, so one inside the text would shift the columns after it.
                std::erase(text, '\t');
                line += text + "\t";
            }
            lines.rows.push_back(std::move(line));
        }
    }
    return 1;
}

// Copies the shown columns of every row, with titles and cells in the same order. Unselected rows
// are included and only flagged; choosing among them is left to the export functions, which are
// told whether only the selection is wanted.
CExportTable CSiteListCtrl::export_table() const
{
    CExportTable table;
    for (const int column : m_columns)
        table.titles.push_back(m_layout.column(column).title);
    // Marking the selected rows in one walk avoids asking the control about every row in turn.
    std::vector<char> selected(m_rows.size(), 0);
    for (const long item : selected_rows())
        selected[static_cast<std::size_t>(item)] = 1;
    table.rows.reserve(m_rows.size());
    for (std::size_t row = 0; row < m_rows.size(); ++row)
    {
        CExportTable::Row out;
        for (const int column : m_columns)
            out.cells.emplace_back(m_rows[row].cell(column));
        out.selected = selected[row] != 0;
        out.item_data = m_rows[row].item_data;
        table.rows.push_back(std::move(out));
    }
    return table;
}

bool CSiteListCtrl::export_csv(std::FILE* file, const std::string& caption,
                               const std::string& site_address, int selected_only) const
{
    // The leading :: names the free function; without it the member of the same name would be
    // found and hide it.
    return ::export_csv(file, caption, site_address, selected_only != 0, export_table(), {},
                        static_cast<std::int64_t>(std::time(nullptr)));
}

bool CSiteListCtrl::export_html(std::FILE* file, const std::string& caption,
                                const std::string& site_address, int selected_only) const
{
    return ::export_html(file, caption, site_address, selected_only != 0, export_table(), {},
                         static_cast<std::int64_t>(std::time(nullptr)));
}

// ---- Selection queries and command tests --------------------------------------------------

std::string CSiteListCtrl::first_selected_path() const
{
    // The command tests ask this at every idle time: a single selection is mostly the row last
    // selected, which is checked instead of walking a long list from its top.
    long item = m_last_selected;
    // The remembered row is used only if exactly one row is selected, it lies within the list and
    // it still is that row. Sorting or refilling can make it stale, and then the control is
    // searched.
    if (GetSelectedItemCount() != 1 || item < 0 ||
        static_cast<std::size_t>(item) >= m_rows.size() ||
        GetItemState(item, wxLIST_STATE_SELECTED) == 0)
        item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    // Without a selection the path is empty, so callers that need a page test
    // is_single_page_selected first.
    if (item < 0 || static_cast<std::size_t>(item) >= m_rows.size())
        return {};
    return m_rows[static_cast<std::size_t>(item)].text;
}

// Elsewhere this simply means one selected row. In the list of broken link details several rows
// can have the same text, so there three selected rows with one text still count as one page, and
// a single different row makes it false.
bool CSiteListCtrl::is_single_page_selected() const
{
    const int count = GetSelectedItemCount();
    if (m_kind != kKindBrokenLinkDetails)
        return count == 1;
    if (count == 0)
        return false;
    const std::string first = first_selected_path();
    for (const long item : selected_rows())
        if (m_rows[static_cast<std::size_t>(item)].text != first)
            return false;
    return true;
}

// Looks up the site element behind the first selected row. The result is false without a site
// manager or when the lookup fails, and the reason for the failure is dropped. It does not check
// how many rows are selected.
bool CSiteListCtrl::selected_element(CElement& element) const
{
    const CSiteManager* manager = m_host.list_document().site_manager();
    if (manager == nullptr)
        return false;
    CError status;
    return manager->element_of(without_global_prefix(first_selected_path()), element, status);
}

// Returns 1 even when nothing is selected; callers see that from the empty vector. Earlier content
// of the vector is discarded.
int CSiteListCtrl::get_selected_paths(std::vector<std::string>& paths) const
{
    wxBusyCursor wait;
    paths.clear();
    for (const long item : selected_rows())
        paths.push_back(without_global_prefix(m_rows[static_cast<std::size_t>(item)].text));
    return 1;
}

void CSiteListCtrl::get_selected_paths_text(std::string& text) const
{
    std::vector<std::string> paths;
    get_selected_paths(paths);
    text.clear();
    for (const std::string& path : paths)
        text += path + "\r\n";
}

void CSiteListCtrl::select_all()
{
    SetFocus();
    // Asked before the selection changes, since afterwards it cannot be told whether there was
    // one.
    const bool none_before = GetSelectedItemCount() == 0;
    // Without this, every row selected in the loop would notify the host.
    ++m_suppress_selection;
    for (long item = 0; item < static_cast<long>(m_rows.size()); ++item)
        SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    --m_suppress_selection;
    Refresh();
    // The host had no page from this list before, so it is told the first one. With an earlier
    // selection it keeps what it has.
    if (none_before && !m_rows.empty())
        m_host.list_page_selected(without_global_prefix(m_rows.front().text));
}

void CSiteListCtrl::mark_selection(int mark)
{
    for (const long item : selected_rows())
    {
        CListItem& row = m_rows[static_cast<std::size_t>(item)];
        // Only rows whose text begins with a slash take a mark; other selected rows are passed
        // over and keep their picture.
        if (!row.text.starts_with('/'))
            continue;
        m_host.set_deploy_mark(row.text, mark);
        row.image = mark != 0 ? 16 : 0;
    }
    Refresh();
    // Sent once after the whole selection, and also when no row took the mark.
    m_host.list_marks_changed();
}

std::string CSiteListCtrl::check_link_menu_text() const
{
    if (!is_single_page_selected())
        return load_string(649);
    CElement element;
    const bool known = selected_element(element);
    // An element that cannot be found gets the same text as one already checked; only a known,
    // unchecked one gets string 647.
    return load_string(known && element.get_link_status() == kLinkUnchecked ? 647 : 648);
}

int CSiteListCtrl::has_rows() const
{
    return m_rows.empty() ? 0 : 1;
}

int CSiteListCtrl::can_copy() const
{
    if (GetSelectedItemCount() > 0)
        return 1;
    // With nothing selected in the list, the command falls to the tree. The command tests below
    // that ask the tree follow the same order of precedence.
    return m_host.tree_can_delete() ? 1 : 0;
}

int CSiteListCtrl::has_single_page_target() const
{
    if (is_single_page_selected() && m_kind != kKindDeletedFiles)
        return 1;
    // A selection that is no single page answers no and does not fall through to the tree, so the
    // command cannot act on something other than what is selected here.
    if (GetSelectedItemCount() > 0)
        return 0;
    return m_host.tree_is_single_file_selected() ? 1 : 0;
}

int CSiteListCtrl::has_single_page_target_strict() const
{
    // In the list of deleted files the looser test may still say yes for the tree's file when no
    // row is selected. This one says no there in any case.
    return m_kind == kKindDeletedFiles ? 0 : has_single_page_target();
}

int CSiteListCtrl::can_view_links() const
{
    return is_single_page_selected() && m_kind != kKindDeletedFiles ? 1 : 0;
}

std::string CSiteListCtrl::selected_page() const
{
    return is_single_page_selected() ? without_global_prefix(first_selected_path()) : std::string();
}

int CSiteListCtrl::can_open_with() const
{
    if (m_kind == kKindDeletedFiles || m_kind == kKindLinksNotFound)
        return 0;
    // Rows that hold an address with a scheme, such as http, have no file to open here.
    if (is_single_page_selected())
        return has_url_scheme(first_selected_path()) ? 0 : 1;
    if (GetSelectedItemCount() > 0)
        return 0;
    return m_host.tree_can_edit_file() ? 1 : 0;
}

int CSiteListCtrl::can_rename() const
{
    if (m_kind == kKindDeletedFiles || m_kind == kKindLinksNotFound)
        return 0;
    if (is_single_page_selected())
        return has_url_scheme(first_selected_path()) ? 0 : 1;
    if (GetSelectedItemCount() > 0)
        return 0;
    return m_host.tree_can_rename() ? 1 : 0;
}

int CSiteListCtrl::can_show_source() const
{
    if (m_kind == kKindDeletedFiles || m_kind == kKindLinksNotFound)
        return 0;
    if (is_single_page_selected())
    {
        CElement element;
        // The element must be found and be a text document; a failed lookup counts as no.
        return selected_element(element) && element.is_text_document() ? 1 : 0;
    }
    if (GetSelectedItemCount() > 0)
        return 0;
    return m_host.tree_can_show_source() ? 1 : 0;
}

int CSiteListCtrl::can_fix_link() const
{
    // A fix needs one definite page, so unlike its neighbours this test neither accepts several
    // rows nor asks the tree.
    if (m_kind == kKindDeletedFiles || !is_single_page_selected())
        return 0;
    CElement element;
    return selected_element(element) && element.get_link_status() == kLinkBroken ? 1 : 0;
}

int CSiteListCtrl::can_recheck_link() const
{
    if (m_kind == kKindDeletedFiles)
        return 0;
    if (is_single_page_selected())
    {
        CElement element;
        // Only an element that is found and excluded by the robots rules is refused. One that
        // cannot be found may still be checked.
        return selected_element(element) && element.is_robots_excluded() ? 0 : 1;
    }
    return GetSelectedItemCount() > 0 ? 1 : 0;
}

int CSiteListCtrl::selection_has_files() const
{
    if (m_kind == kKindDeletedFiles)
        return 0;
    // The text is tested as the row shows it, so a row with the global prefix is judged by the
    // prefix's first character.
    if (is_single_page_selected())
        return first_selected_path().starts_with('/') ? 1 : 0;
    for (const long item : selected_rows())
        if (m_rows[static_cast<std::size_t>(item)].text.starts_with('/'))
            return 1;
    return 0;
}

int CSiteListCtrl::can_save_external_changes() const
{
    if (m_kind == kKindDeletedFiles)
        return 0;
    const CPlexariumDoc& document = m_host.list_document();
    if (is_single_page_selected())
    {
        CElement element;
        // An external edit is looked up by the element's own path here, while the walk over
        // several rows below uses their texts.
        return selected_element(element) && document.find_external_edit(element.get_path()) != 0
                   ? 1
                   : 0;
    }
    if (GetSelectedItemCount() == 0)
        return 0;
    // The cast is needed because the list of edits is reached through a non-const method; it is
    // only read. With no edits at all the walk over the selection is spared.
    if (const_cast<CPlexariumDoc&>(document).external_edits().empty())
        return 0;
    for (const long item : selected_rows())
        if (document.find_external_edit(m_rows[static_cast<std::size_t>(item)].text) != 0)
            return 1;
    return 0;
}
