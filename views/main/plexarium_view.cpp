// plexarium_view.cpp: the view's child windows and their placement, the mode switch, the update
// dispatch, scroll sizes, the keyboard, the Source View of a local page, and the shared text
// drawing. The Page View's painting and mouse handling are in plexarium_view_page.cpp.
#include "views/main/plexarium_view.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/tip_popup.h"
#include "views/source/source_edit_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{

// The string with a mode's name.
int mode_name_id(int mode)
{
    // Returns string table ids, not the text itself. kModeContributor has no case here, so it gets
    // 9009 just like a number that is no mode at all.
    switch (mode)
    {
    case kModePageView:
        return 728;
    case kModeBrowser:
        return 9006;
    case kModeSource:
        return 731;
    case kModeList:
        return 729;
    case kModeSiteProperties:
        return 735;
    case kModeQuorset:
        return 9007;
    case kModeComparison:
        return 9008;
    default:
        return 9009;
    }
}

// Page types the Source View can show as text.
bool is_text_document(const std::string& path)
{
    // The text after the last dot of the whole path must equal one entry of the list, whatever its
    // case: "/docs/Index.HTM" gives "htm" and passes. A path without a dot, such as a folder
    // address, is refused.
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const std::string ext = lowered(path.substr(dot + 1));
    for (const char* text : {"htm", "html", "shtm", "shtml", "stm", "stml", "asp", "txt", "css",
                             "js", "xml", "php", "cfm", "jsp"})
        if (ext == text)
            return true;
    return false;
}

wxString wx_string(int id)
{
    return wxString::FromUTF8(load_string(id));
}

wxFont caption_font()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

// The close box of the List View's caption: a small cross.
wxBitmap close_box_bitmap()
{
    wxBitmap bitmap(15, 15);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.DrawLine(4, 4, 11, 11);
    dc.DrawLine(11, 4, 4, 11);
    // A bitmap has to be taken out of the memory DC before it is used anywhere else, so this comes
    // before the return.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// ---- Text layout of draw_text ---------------------------------------------------------------

std::vector<std::string> paragraphs_of(const std::string& text, bool single_line)
{
    // Starting with one empty paragraph means that empty text still yields one line, and that a
    // closing line break yields an empty last one: "a\r\nb\n" becomes "a", "b" and "". With
    // single_line the breaks are dropped and nothing replaces them, so "a\nb" becomes "ab".
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if ((c == '\r' || c == '\n') && !single_line)
        {
            // CR LF counts as one break; without this skip the LF would add a second, empty
            // paragraph.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out.emplace_back();
        }
        else if (c != '\r' && c != '\n')
            out.back() += c;
    }
    return out;
}

int text_width(wxDC& dc, const std::string& text)
{
    return dc.GetTextExtent(wxString::FromUTF8(text)).x;
}

// Lines broken at blanks to fit width; a word wider than width keeps its own line whole.
std::vector<std::string> wrap_words(wxDC& dc, const std::string& paragraph, int width)
{
    // Words are added to line as long as the joined text still fits. If "one two" fits and "one
    // two three" does not, the result is "one two" and "three", and the blank at the break is
    // dropped. The loop runs while at equals the size as well, so the end of the text counts as
    // the end of a word.
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at <= paragraph.size())
    {
        std::size_t end = paragraph.find(' ', at);
        if (end == std::string::npos)
            end = paragraph.size();
        const std::string word = paragraph.substr(at, end - at);
        std::string longer = line;
        if (!longer.empty())
            longer += ' ';
        longer += word;
        // The test for an empty line lets the first word in unmeasured; without it an overlong
        // first word would push an empty line ahead of itself.
        if (!line.empty() && text_width(dc, longer) > width)
        {
            lines.push_back(line);
            line = word;
        }
        else
            line = longer;
        at = end + 1;
    }
    // The line still being built is added here, so even an empty paragraph returns one empty line
    // and keeps its height in draw_text.
    lines.push_back(line);
    return lines;
}

// The line with the end of its folder part replaced by "..." until it fits; the file name
// after the last "/" stays.
std::string path_ellipsis(wxDC& dc, const std::string& line, int width)
{
    if (text_width(dc, line) <= width)
        return line;
    // For "/docs/guide/page.htm" head is "/docs/guide" and tail "/page.htm", so the first try is
    // "/docs/guid.../page.htm". Without a slash the whole line is head and the tail is empty,
    // which gives the same result as end_ellipsis.
    const std::size_t slash = line.find_last_of('/');
    std::string head = slash == std::string::npos ? line : line.substr(0, slash);
    const std::string tail = slash == std::string::npos ? std::string() : line.substr(slash);
    while (!head.empty())
    {
        head.pop_back();
        std::string shorter = head;
        shorter.append("...").append(tail);
        if (text_width(dc, shorter) <= width)
            return shorter;
    }
    // Even with the folder part used up the line may be wider than width; draw_text's clipping
    // cuts off the rest.
    return "..." + tail;
}

std::string end_ellipsis(wxDC& dc, const std::string& line, int width)
{
    if (text_width(dc, line) <= width)
        return line;
    std::string head = line;
    while (!head.empty())
    {
        head.pop_back();
        if (text_width(dc, head + "...") <= width)
            return head + "...";
    }
    // Returned even when the dots alone do not fit, so here too the caller has to clip.
    return "...";
}

} // namespace

// The table is indexed by the mode's number, so its order must follow the values of the mode
// constants. A mode outside 0 to 7 gets 232, the same as mode 0.
int view_mode_band(int mode)
{
    static const int kBands[] = {232, 236, 235, 233, 238, 239, 236, 241};
    return mode >= 0 && mode <= 7 ? kBands[mode] : 232;
}

// Breaks the text into lines, then either measures them (kDrawCalcRect) or draws them inside rect.
// Both return the height of all the lines, even if rect is too low to show them. A negative
// length, or one past the end, takes the whole text.
int CPlexariumView::draw_text(wxDC& dc, const std::string& text, int length, wxRect& rect,
                              int format)
{
    format |= kDrawNoPrefix;
    const std::string shown = length < 0 || static_cast<std::size_t>(length) >= text.size()
                                  ? text
                                  : text.substr(0, static_cast<std::size_t>(length));
    const bool single = (format & kDrawSingleLine) != 0;
    std::vector<std::string> lines;
    for (const std::string& paragraph : paragraphs_of(shown, single))
    {
        // Wrapping uses rect.width, so a caller that measures wrapped text must set the width
        // first. kDrawSingleLine overrides kDrawWordBreak.
        if ((format & kDrawWordBreak) != 0 && !single)
            for (std::string& line : wrap_words(dc, paragraph, rect.width))
                lines.push_back(std::move(line));
        else
            lines.push_back(paragraph);
    }
    const int line_height = dc.GetCharHeight();
    const int height = line_height * static_cast<int>(lines.size());
    // Measuring draws nothing and replaces only the size of rect; x and y stay. The width becomes
    // that of the widest line, so it can shrink, or grow past the given width for a word that
    // could not be broken. Ellipses are applied later and do not count here.
    if ((format & kDrawCalcRect) != 0)
    {
        int width = 0;
        for (const std::string& line : lines)
            width = std::max(width, text_width(dc, line));
        rect.width = width;
        rect.height = height;
        return height;
    }
    // The clip lasts until the function returns and cuts off lines that are wider or lower than
    // rect.
    wxDCClipper clip(dc, rect);
    int y = rect.y;
    // Only a single line is centred vertically: a line of 14 in a rect of height 20 starts 3 below
    // its top.
    if (single && (format & kDrawVCenter) != 0)
        y = rect.y + (rect.height - line_height) / 2;
    for (std::string line : lines)
    {
        // When both ellipsis flags are set, the path form wins.
        if ((format & kDrawPathEllipsis) != 0)
            line = path_ellipsis(dc, line, rect.width);
        else if ((format & kDrawEndEllipsis) != 0)
            line = end_ellipsis(dc, line, rect.width);
        const int width = text_width(dc, line);
        int x = rect.x;
        // Centring wins over right alignment. GetRight() is the last pixel inside rect, hence the
        // + 1 for right alignment: with x 10, width 100 and a text of 30, x becomes 109 + 1 - 30 =
        // 80, and the text ends on pixel 109.
        if ((format & kDrawCenter) != 0)
            x = rect.x + (rect.width - width) / 2;
        else if ((format & kDrawRight) != 0)
            x = rect.GetRight() + 1 - width;
        // DrawText shows the text as it stands: no markup, no mnemonics.
        dc.DrawText(wxString::FromUTF8(line), x, y);
        y += line_height;
    }
    return height;
}

CPlexariumView::CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                               std::function<void(const std::string&)> status)
    : wxScrolledCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      m_document(document), m_status(std::move(status))
{
    // wxAutoBufferedPaintDC in on_paint requires this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The scroll position is in pixels; the wheel and the arrows step by more.
    SetScrollRate(1, 1);
    // The id 1 must match the one given when wxEVT_TIMER is bound below, or on_tip_timer would not
    // be called.
    m_tip_timer.SetOwner(this, 1);
    m_model.apply_page_view_filter(
        app_profile().get_int("Settings", "PageViewFilter", kDefaultPageViewFilter));
    {
        // The display scale from the view's font: its height in sixteenths.
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        // A character height of 16 gives a scale of 1.0, a height of 20 gives 1.25.
        set_display_scale(dc.GetCharHeight() / 16.0);
    }
    // Hidden children at (200, 0, 400, 100) until a mode shows them; each mode fills what it
    // uses. The caption and the pane below it are laid out over the client area (Layout),
    // whatever the scroll position.
    const wxPoint at(200, 0);
    const wxSize size(200, 100);
    // Has to come before the sizer is filled, since m_source is added to it.
    create_source_editor(at, size);
    m_caption = new wxStaticText(this, 1103, wx_string(727), at, wxSize(200, 20),
                                 wxST_NO_AUTORESIZE | wxBORDER_RAISED);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Proportion 0 keeps the caption at its own height, and the source editor with proportion 1
    // takes the rest of the pane.
    sizer->Add(m_caption, 0, wxEXPAND);
    sizer->Add(m_source, 1, wxEXPAND);
    SetSizer(sizer);
    // The sizer must not set the scroll sizes: the modes do.
    SetAutoLayout(false);
    // A static text cannot hold children here: the close box is the view's own, laid over
    // the caption's left end.
    m_close_box = new wxStaticBitmap(this, 1104, close_box_bitmap(), wxPoint(2, 2), wxSize(15, 15));
    m_fill_picture =
        new wxStaticBitmap(this, wxID_ANY, wxBitmap(16, 16), wxPoint(0, 2), wxSize(16, 16));
    m_caption->SetFont(caption_font());
    for (wxWindow* child :
         {static_cast<wxWindow*>(m_source), static_cast<wxWindow*>(m_caption),
          static_cast<wxWindow*>(m_close_box), static_cast<wxWindow*>(m_fill_picture)})
        child->Hide();
    Bind(wxEVT_PAINT, &CPlexariumView::on_paint, this);
    Bind(wxEVT_SIZE, &CPlexariumView::on_size, this);
    Bind(wxEVT_KEY_DOWN, &CPlexariumView::on_key_down, this);
    for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                            wxEVT_MOTION, wxEVT_LEAVE_WINDOW})
        Bind(type, &CPlexariumView::on_mouse, this);
    // The toolkit expects a window that captures the mouse to handle losing it; the loss is
    // treated like a release of the left button.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { on_left_up_at(); });
    Bind(wxEVT_SET_CURSOR, &CPlexariumView::on_set_cursor, this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { on_tip_timer(); }, 1);
    create_browser_children();
    m_placeholder = load_string(mode_name_id(kModePageView));
}

// Replaces the scrolled window's own layout, which would spread the sizer over the virtual size
// and shift it by the scroll position. Here the children always fill the visible client area.
bool CPlexariumView::Layout()
{
    if (GetSizer() != nullptr)
        GetSizer()->SetDimension(wxPoint(0, 0), GetClientSize());
    return true;
}

// The popups are made on first use. m_tips is the plain pointer used for access and m_own_tips
// keeps the object alive when the view made it itself; an m_tips that is already set is used as it
// is.
CTipPopups& CPlexariumView::tip_popups()
{
    if (m_tips == nullptr)
    {
        m_own_tips = std::make_shared<CTipPopups>(wxGetTopLevelParent(this));
        m_tips = m_own_tips.get();
    }
    return *m_tips;
}

void CPlexariumView::show_placeholder(int name_id)
{
    m_placeholder = load_string(name_id);
    Refresh();
}

// Hands the model the site manager, the address and the pane's size. It must run before the model
// selects or lays out pages, or they would work from the old site or size. The document's site is
// read only when there is one.
void CPlexariumView::refresh_model_site()
{
    m_model.set_site_manager(m_document.site_manager());
    m_model.set_site_address(m_document.no_site() ? std::string() : m_document.site().SiteAddress);
    const wxSize client = GetClientSize();
    m_model.set_client_size(client.x, client.y);
}

// The pending centring and the remembered scroll position belong to the picture being cleared; if
// they stayed, the next picture would open at the old place.
void CPlexariumView::clear_page_view()
{
    m_model.clear();
    m_pending_centre = false;
    m_remembered_scroll = wxPoint();
    update_scroll_sizes();
    Refresh();
}

void CPlexariumView::place_children()
{
    Layout();
}

void CPlexariumView::on_size(wxSizeEvent& event)
{
    // Only a picture fitted to the pane depends on the pane's size. The model has to learn the new
    // size before it is laid out, and the scroll sizes follow from that layout.
    if (m_mode == kModePageView && m_model.fit() != 0)
    {
        refresh_model_site();
        m_model.layout_page_view();
        update_scroll_sizes();
    }
    place_children();
    Refresh();
    // Skipping the event lets the scrolled window do its own work on a size change, such as
    // adjusting the scroll bars.
    event.Skip();
}

void CPlexariumView::update_scroll_sizes()
{
    // Modes that do not scroll get 10 by 10, smaller than any usual pane, so no scroll bars are
    // needed. In the Page View, m_vertical_range can make the area higher than the picture: a
    // canvas of 800 with a range of 1050 gives 1050.
    wxSize total(10, 10);
    if (m_mode == kModePageView && m_model.column_count() > 0)
        total = wxSize(m_model.canvas_width(), std::max(m_model.canvas_height(), m_vertical_range));
    else if (m_mode == kModeSiteProperties && !m_document.no_site())
        total = site_properties_virtual_size();
    if (GetVirtualSize() != total)
        SetVirtualSize(total);
}

void CPlexariumView::set_page_scroll_range(wxSize size)
{
    if (m_mode != kModePageView)
        return;
    // The area must exceed the wanted position by a full pane, or the scroll would stop short of
    // it. For a position of 400 in a pane of 600 the range is 1050, so scrolling can reach 450.
    m_vertical_range = size.y + GetClientSize().y + 50;
    update_scroll_sizes();
}

wxPoint CPlexariumView::get_page_scroll_position() const
{
    if (m_mode != kModePageView)
        return {};
    // The view start is counted in scroll units, which are pixels here because the scroll rate is
    // 1.
    return GetViewStart();
}

// Returns 1 when the mode was entered or the external browser took the request, and 0 when leaving
// the old mode was refused or no site is open. The external browser is asked first, so that the
// current mode stays untouched when it takes over.
int CPlexariumView::set_view_mode(int mode)
{
    if (open_in_external_browser(mode) != 0)
        return 1;
    if (leave_view_mode(mode, 0) == 0)
        return 0;
    // Until its window has painted, a mode's pane shows its own name, never the last mode's.
    m_placeholder = load_string(mode_name_id(mode));
    switch (mode)
    {
    case kModeBrowser:
        show_browser_view(selected_element());
        break;
    case kModeQuorset:
        show_quorset_view();
        break;
    case kModeComparison:
        show_comparison_page();
        break;
    case kModeContributor:
        show_contributor_page();
        break;
    case kModePageView:
        show_page_view();
        break;
    case kModeSource:
        show_source_view();
        break;
    case kModeList:
        m_status(load_string(729));
        show_list_mode();
        // The close box is shown in this mode only and leave_view_mode hides it again. It is
        // raised because it overlaps the caption.
        m_close_box->Show();
        m_close_box->Raise();
        break;
    case kModeSiteProperties:
        m_status(load_string(735));
        show_placeholder(mode_name_id(mode));
        // The Site Properties are painted by the view itself, so they need their own scroll area
        // and start at its top.
        update_scroll_sizes();
        Scroll(0, 0);
        SetFocus();
        break;
    default:
        show_placeholder(mode_name_id(mode));
        break;
    }
    Refresh();
    // Paints the new pane at once instead of waiting for the next paint event.
    Update();
    return 1;
}

// Puts away everything the old mode shows and makes mode the current one. Returns 1 when the
// caller may go on. Without a site it falls back to the Page View's placeholder and returns 0,
// unless keep is set.
int CPlexariumView::leave_view_mode(int mode, int keep)
{
    if (!m_document.no_site())
    {
        // Asked before anything changes: when the answer is 0 the Source View stays as it was.
        if (m_mode == kModeSource && query_save_source() == 0)
            return 0;
        // The position must be read while the old mode is current; update_scroll_sizes below
        // shrinks the area and would lose it. show_page_view scrolls back to it.
        if (m_mode == kModePageView)
            m_remembered_scroll = GetViewStart();
        leave_quorset_page();
        if (!m_document.is_reading() && !m_document.is_checking_external())
            m_document.host().stop_throbber();
    }
    // Set before update_scroll_sizes, which chooses the size by m_mode.
    m_mode = mode;
    m_caption->Hide();
    m_close_box->Hide();
    set_progress_picture(-1);
    m_source->Hide();
    hide_list_mode();
    leave_browser_modes();
    stop_hover_timer();
    // Tests the pointer instead of calling tip_popups(), which would create the popups just to
    // hide them.
    if (m_tips != nullptr)
    {
        m_tips->hide_tip();
        m_tips->hide_thumbnail();
    }
    m_model.set_hovered_node(nullptr);
    // Other modes scroll nothing; their child windows sit at fixed places.
    update_scroll_sizes();
    if (m_mode != kModePageView && m_mode != kModeSiteProperties)
        Scroll(0, 0);
    if (!m_document.no_site() || keep != 0)
        return 1;
    m_mode = kModePageView;
    show_placeholder(mode_name_id(kModePageView));
    update_scroll_sizes();
    Refresh();
    return 0;
}

// Brings the model up to date and, if it has no picture yet, builds one. m_pending_centre is only
// noted here; show_page_view or OnUpdate carries it out once the scroll sizes are right.
void CPlexariumView::enter_page_view_state()
{
    refresh_model_site();
    // The first picture of a site starts at its starting page, centred in the pane.
    if (m_model.column_count() == 0 && !m_document.no_site() &&
        m_model.select_page("NoSelection") != 0)
        m_pending_centre = true;
}

int CPlexariumView::show_page_view()
{
    // The Page View is the view's own painting: no child window of another mode stays on it.
    for (wxWindow* child : GetChildren())
        if (!child->IsTopLevel())
            child->Hide();
    m_status(load_string(728));
    m_placeholder = load_string(728);
    enter_page_view_state();
    if (m_model.column_count() > 0)
        m_model.rebuild_page_view();
    // The sizes come before any scrolling, because a position outside the current virtual size
    // cannot be reached. A pending centring takes precedence over the remembered position.
    update_scroll_sizes();
    if (m_pending_centre)
    {
        m_pending_centre = false;
        scroll_to_centre(kHintSelection);
    }
    else
        Scroll(m_remembered_scroll);
    SetFocus();
    Refresh();
    return 1;
}

// Without a selected node the site's starting page stands in; without a site manager the result is
// empty.
std::string CPlexariumView::selected_path() const
{
    if (m_model.has_selected_node())
        return m_model.selected_node()->path();
    const CSiteManager* manager = m_document.site_manager();
    return manager != nullptr ? manager->starting_page() : std::string();
}

// Like selected_path, but the starting page is joined to the site's base address. An empty result
// makes show_source_view show an empty note.
std::string CPlexariumView::selected_full_path() const
{
    if (m_model.has_selected_node())
        return m_model.selected_path();
    const CSiteManager* manager = m_document.site_manager();
    if (manager == nullptr || manager->starting_page().empty())
        return {};
    std::string full;
    join_path(manager->base_url(), manager->starting_page(), full);
    return full;
}

int CPlexariumView::select_page(const std::string& name)
{
    refresh_model_site();
    const int done = m_model.select_page(name);
    if (done != 0)
    {
        // The extra height belonged to the previous selection; with 0 the scroll area is again the
        // canvas height alone. A failed selection leaves the view unchanged.
        m_vertical_range = 0;
        update_scroll_sizes();
        Refresh();
    }
    return done;
}

// Chooses between an empty note, a note for a page that is not text, the page already fetched over
// FTP, and a newly opened page. Every case ends with caption and editor shown and focused.
int CPlexariumView::show_source_view()
{
    Scroll(0, 0);
    const std::string full = selected_full_path();
    const std::string path = m_model.has_selected_node() ? m_model.selected_node()->path() : full;
    std::string caption = load_string(732) + display_address(full);
    bool shown = false;
    if (full.empty())
        m_source->show_note(std::string(), std::string());
    else if (!is_text_document(path))
        m_source->show_note(full, "'" + display_address(full) + load_string(730));
    else if (!m_source_via_ftp.empty() && m_source_via_ftp == path)
    {
        // The page stays the one fetched over FTP for editing (a re-read only recolours it).
        caption = load_string(745) + display_address(full);
        // Opens the editor's own current file again, not the page's address, so the fetched copy
        // stays in the editor.
        m_source->open_file(m_source->path(), 1);
        shown = true;
    }
    else
    {
        m_source_via_ftp.clear();
        // A page of a web site is edited through the site's FTP server when it has one.
        const bool ftp_edit = !m_document.is_local_site() && path.starts_with("/") &&
                              app_profile().get_int("Http", "FtpEdit", 1) != 0 &&
                              !selected_element().is_in_domino_database() && open_source_over_ftp();
        if (ftp_edit)
            caption = load_string(733) + display_address(full);
        else
            m_source->open_file(full, 1);
        shown = true;
    }
    // When only a note is shown no fetched page is in the editor, so the mark is dropped and the
    // next visit does not take the FTP branch.
    if (!shown)
        m_source_via_ftp.clear();
    m_status(load_string(731));
    m_placeholder = load_string(731);
    m_caption->SetLabel(wxString::FromUTF8(caption));
    m_caption->Show();
    m_source->Show();
    place_children();
    m_source->SetFocus();
    return 1;
}

void CPlexariumView::clear_source_path()
{
    m_source->clear_path();
    m_source_via_ftp.clear();
}

std::string CPlexariumView::caption_text() const
{
    // Only the Source View has its text in the caption control; for the other modes this is the
    // placeholder name, even while a child window covers it.
    if (m_mode == kModeSource)
        return m_caption->GetLabel().utf8_string();
    return m_placeholder;
}

std::string CPlexariumView::source_text() const
{
    return m_source->text_bytes();
}

// Takes the document's hints. The model is refreshed first, since the steps below read it. The
// lists and browser modes get every hint, even when no node is selected and the rest is skipped.
void CPlexariumView::OnUpdate(int hint)
{
    enter_page_view_state();
    if (m_pending_centre && m_mode == kModePageView)
    {
        m_pending_centre = false;
        update_scroll_sizes();
        scroll_to_centre(hint);
    }
    // The List View and the browser modes follow every hint themselves.
    list_view_update(hint);
    update_browser_modes(hint);
    if (!m_model.has_selected_node())
    {
        Refresh();
        return;
    }
    if (hint == kHintSlowPages)
        return;
    switch (m_mode)
    {
    case kModePageView:
        if (hint == kHintSiteChanged || hint == kHintSelection)
        {
            // The centre box stays where it is on the screen across the rebuild.
            const CPagePoint before = m_model.centre_point();
            m_model.rebuild_page_view();
            const CPagePoint after = m_model.centre_point();
            // If the centre box moves from (300, 200) to (340, 260) while the view starts at (100,
            // 50), the new start is (140, 110): the box and the view move by the same amount.
            const wxPoint at = GetViewStart() + wxPoint(after.x - before.x, after.y - before.y);
            // The same allowance as in set_page_scroll_range; it must be in place before Scroll,
            // or the position could be cut short. The start is then read back because the toolkit
            // may have limited it.
            m_vertical_range = at.y + GetClientSize().y + 50;
            update_scroll_sizes();
            Scroll(at);
            m_remembered_scroll = GetViewStart();
        }
        Refresh();
        break;
    case kModeSource:
        // A changed site leaves the text in the editor alone; the other hints that get this far
        // load the selected page again.
        if (hint != kHintSiteChanged)
            show_source_view();
        break;
    case kModeSiteProperties:
        Refresh();
        break;
    default:
        if (hint == kHintSiteChanged)
            m_model.rebuild_page_view();
        Refresh();
        break;
    }
}

void CPlexariumView::focus_active_pane()
{
    if (m_mode == kModeSource)
        m_source->SetFocus();
    else
        SetFocus();
    Refresh();
}

void CPlexariumView::on_key_down(wxKeyEvent& event)
{
    // In the other modes the key is passed on for its usual handling.
    if (m_mode != kModePageView && m_mode != kModeSiteProperties)
    {
        event.Skip();
        return;
    }
    const wxSize client = GetClientSize();
    const wxSize total = GetVirtualSize();
    // A line is a hundredth of the picture (10 units in the Site Properties), a page the pane.
    const int line_x = m_mode == kModeSiteProperties ? 10 : std::max(1, total.x / 100);
    const int line_y = m_mode == kModeSiteProperties ? 10 : std::max(1, total.y / 100);
    const int page_y = m_mode == kModeSiteProperties ? 50 : std::max(1, client.y);
    switch (event.GetKeyCode())
    {
    case WXK_PAGEUP:
        scroll_by_even(0, -page_y);
        break;
    case WXK_PAGEDOWN:
        scroll_by_even(0, page_y);
        break;
    case WXK_UP:
        scroll_by_even(0, -line_y);
        break;
    case WXK_DOWN:
        scroll_by_even(0, line_y);
        break;
    case WXK_LEFT:
        scroll_by_even(-line_x, 0);
        break;
    case WXK_RIGHT:
        scroll_by_even(line_x, 0);
        break;
    default:
        event.Skip();
        break;
    }
}

void CPlexariumView::on_paint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    if (m_mode == kModePageView)
    {
        const wxRegion clip = GetUpdateRegion();
        paint_page_view(dc, &clip, false);
    }
    else if (m_mode == kModeSiteProperties)
    {
        // Shifts the drawing by the scroll position, which a bound paint handler does not get by
        // itself. The Page View above is handed the DC without this shift. The origin is put back
        // after the drawing.
        DoPrepareDC(dc);
        draw_site_properties(dc, nullptr);
        dc.SetDeviceOrigin(0, 0);
    }
    else if (m_mode != kModeSource)
    {
        // A mode whose window is not built yet names itself.
        const wxSize size = GetClientSize();
        wxFont font = GetFont();
        font.SetPointSize(font.GetPointSize() + 6);
        font.MakeBold();
        dc.SetFont(font);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
        const wxString name = wxString::FromUTF8(m_placeholder);
        const wxSize extent = dc.GetTextExtent(name);
        // The name ends at the middle of the pane and the site address starts 8 pixels below it:
        // in a pane 400 high, a name of height 30 takes 170 to 200 and the address starts at 208.
        dc.DrawText(name, (size.x - extent.x) / 2, size.y / 2 - extent.y);
        if (!m_document.no_site())
        {
            dc.SetFont(GetFont());
            const wxString site =
                wxString::FromUTF8(display_address(m_document.site().SiteAddress));
            const wxSize site_extent = dc.GetTextExtent(site);
            dc.DrawText(site, (size.x - site_extent.x) / 2, size.y / 2 + 8);
        }
    }
}

void CPlexariumView::ScrollWindow(int, int, const wxRect*)
{
    // Only the painted modes scroll, and their child windows are hidden then: moving those
    // would only upset the toolkit.
    Refresh();
}

// A negative index hides the picture, and so does a hidden caption, since the picture is placed by
// the caption's rectangle. The index is kept either way. A mode must therefore show its caption
// before it calls this.
void CPlexariumView::set_progress_picture(int index)
{
    m_progress_picture = index;
    if (index < 0 || !m_caption->IsShown())
    {
        m_fill_picture->Hide();
        return;
    }
    // The caption is a text that cannot hold children: the picture is the view's own, laid
    // over the caption's right end as the close box is over its left.
    m_fill_picture->SetBitmap(image(kImageProgress, index, 16, 16));
    const wxRect caption = m_caption->GetRect();
    // With the caption's last pixel at 599 the picture starts at 580 and leaves 4 pixels free at
    // its right. In a caption 20 high it sits 2 pixels down; one lower than 16 puts it at the top
    // edge.
    m_fill_picture->Move(caption.GetRight() - 19,
                         caption.y + std::max(0, (caption.height - 16) / 2));
    m_fill_picture->Show();
    m_fill_picture->Raise();
}
