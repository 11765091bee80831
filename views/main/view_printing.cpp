// view_printing.cpp: the print commands of the main view, its printout and the page layouts
// of a text, the List View report, the Page View and the Site Properties rows.
#include "views/main/view_printing.h"

#include "core/utilities.h"
#include "document/plexarium_doc.h"
#include "platform/string_table.h"
#include "views/browser/web_browser.h"
#include "views/main/plexarium_view.h"
#include "views/source/source_edit_ctrl.h"

#include <wx/cmndata.h>
#include <wx/dc.h>
#include <wx/dcps.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/webview.h>

#include <algorithm>
#include <ctime>

namespace
{

// Text pages keep this many units from each side of the drawing rectangle.
constexpr int kPageMargin = 200;
// The site properties stop after this many pages whatever is left.
constexpr int kMostSitePropertyPages = 200;
// The width of a text's tab stops, in characters.
constexpr std::size_t kTabColumns = 8;

// The page setup and printer of the session, kept from one print to the next.
wxPrintDialogData& print_dialog_data()
{
    // Constructed on the first call. print_current_mode and the preview command share this one
    // object, and a completed print stores the user's settings back into it.
    static wxPrintDialogData data;
    return data;
}

// Expects UTF-8: bytes that do not form valid UTF-8 convert to an empty wxString.
wxString wx_text(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// Measured with the font currently selected in dc, so the caller sets the font before measuring or
// fitting a text.
int text_width(const wxDC& dc, const std::string& text)
{
    return dc.GetTextExtent(wx_text(text)).x;
}

// "A" reaches up and "g" reaches down, so their joint extent serves as the line height of the font
// selected in dc.
int ag_height(const wxDC& dc)
{
    return dc.GetTextExtent("Ag").y;
}

// The same text with its first "&" removed, as a caption shows its hot key.
std::string without_hot_key(std::string caption)
{
    const std::size_t amp = caption.find('&');
    if (amp != std::string::npos)
        caption.erase(amp, 1);
    return caption;
}

// A text drawn in a rectangle's width, centred, at y.
void draw_centred(wxDC& dc, const wxString& text, int left, int width, int y)
{
    // A text wider than width gives a negative offset, so it sticks out by the same amount on both
    // sides.
    const int w = dc.GetTextExtent(text).x;
    dc.DrawText(text, left + (width - w) / 2, y);
}

// The cells of one tab-separated line; the tab after the last cell ends it.
std::vector<std::string> cells_of(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    // "a\t\tb\t" gives "a", "" and "b": an empty cell in the middle keeps its place, so later
    // cells stay in their columns, while the closing tab adds no cell. An empty line gives no
    // cells.
    while (start < line.size())
    {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string::npos)
        {
            cells.push_back(line.substr(start));
            break;
        }
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return cells;
}

} // namespace

// ---- Layout pieces --------------------------------------------------------------------------

int list_report_page_count(const CListPrintLines& report, int rows_per_page)
{
    const std::size_t groups = report.columns_per_line.size();
    if (groups == 0 || rows_per_page <= 0)
        return 0;
    // rows holds one print line per column group for each list row, so 150 lines in 3 groups are
    // 50 list rows.
    const std::size_t rows = report.rows.size() / groups;
    // Rounds up, so that a last, partly filled block gets its pages: 50 rows at 40 a page make (50
    // + 39) / 40 = 2 blocks, and with 3 groups 6 pages.
    const std::size_t blocks = (rows + static_cast<std::size_t>(rows_per_page) - 1) /
                               static_cast<std::size_t>(rows_per_page);
    return static_cast<int>(groups * blocks);
}

std::vector<std::size_t> list_report_group_columns(const CListPrintLines& report, std::size_t group)
{
    std::vector<std::size_t> columns;
    if (group >= report.columns_per_line.size())
        return columns;
    // Every group after the first starts with the first column again.
    std::size_t next = 0;
    // Counts the columns used up by the groups before this one, leaving out their repeated first
    // column. With columns_per_line {4, 3, 3}, group 1 starts at 4 and gives {0, 4, 5}; group 2
    // starts at 4 + 2 = 6 and gives {0, 6, 7}.
    for (std::size_t g = 0; g < group; ++g)
        next +=
            static_cast<std::size_t>(std::max(report.columns_per_line[g] - (g == 0 ? 0 : 1), 0));
    const int count = report.columns_per_line[group];
    if (group > 0 && count > 0)
        columns.push_back(0);
    for (int i = group > 0 ? 1 : 0; i < count; ++i)
        columns.push_back(next++);
    return columns;
}

std::string fitted_text(std::string text, int width,
                        const std::function<int(const std::string&)>& measure)
{
    // Each break character becomes one blank, so CR LF turns into two blanks and the cell stays on
    // a single printed line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    // The two blanks are measured but not returned; they keep a gap between this cell and the next
    // column.
    if (measure(text + "  ") <= width)
        return text;
    // With a measure of one unit per character, "abcdefgh" in width 9 needs 10, so it shrinks
    // until text plus five characters fits and ends as "abcd...". In a column too narrow even for
    // that, the text runs empty and "..." alone is returned.
    while (!text.empty() && measure(text + "...  ") > width)
    {
        // Drop a whole UTF-8 character, never a part of one.
        std::size_t cut = text.size() - 1;
        // UTF-8 continuation bytes have the form 10xxxxxx, so the mask steps back over them to the
        // lead byte. For a two-byte character such as C3 A9, both bytes go together.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.erase(cut);
    }
    return text + "...";
}

void draw_fitted(wxDC& dc, const std::string& text, int x, int y, int width, bool centred)
{
    const std::string fitted =
        fitted_text(text, width, [&dc](const std::string& t) { return text_width(dc, t); });
    // Centres by the width of the shortened text, since that is what gets drawn.
    if (centred)
        x += (width - text_width(dc, fitted)) / 2;
    dc.DrawText(wx_text(fitted), x, y);
}

wxFont font_of_height(double em, double font_ppi, wxFontFamily family, bool bold)
{
    // Inverts the DC's mapping of points to units: an em of 50 at 96 ppi asks for 37.5 points,
    // which the DC maps back to 37.5 * 96 / 72 = 50. An em below 1 is raised to 1, and a
    // resolution that is not positive falls back to 96.
    const double points = std::max(em, 1.0) * 72.0 / (font_ppi > 0 ? font_ppi : 96.0);
    return wxFont(wxFontInfo(points).Family(family).Bold(bold));
}

CTextPage layout_text_page(const wxDC& dc, const wxString& text, std::size_t start, int width,
                           int max_lines)
{
    CTextPage page;
    const std::size_t length = text.length();
    // At least one line and one unit of width are enforced here, because prepare_text loops until
    // the text is used up and depends on every call moving forward.
    const std::size_t most_lines = static_cast<std::size_t>(std::max(max_lines, 1));
    width = std::max(width, 1);
    // No character is narrower than an eighth of "Ag": this caps how much of a long line a
    // page can hold, so a huge line is measured a page at a time.
    const int narrowest = std::max(dc.GetTextExtent("Ag").x / 8, 1);
    // If "Ag" is 160 units wide, narrowest is 20, and a width of 4000 allows 200 + 8 = 208
    // characters a line. With 50 lines left on the page, at most about 10400 characters are
    // expanded and measured.
    const std::size_t per_line = static_cast<std::size_t>(width / narrowest) + kTabColumns;
    std::size_t pos = start;
    while (pos < length && page.lines.size() < most_lines)
    {
        const std::size_t eol = text.find('\n', pos);
        // next lies past the newline and end lies before it, so the newline is counted as consumed
        // but never drawn.
        const std::size_t next = eol == wxString::npos ? length : eol + 1;
        const std::size_t end = eol == wxString::npos ? length : eol;
        // Expand the tabs of what the rest of the page can hold; source maps each character
        // of the expanded line back to the text.
        const std::size_t cap = (most_lines - page.lines.size()) * per_line;
        wxString line;
        std::vector<std::size_t> source;
        std::size_t i = pos;
        for (; i < end && line.length() < cap; ++i)
        {
            const wxUniChar c = text[i];
            // Carriage returns are not drawn, but their positions still count as consumed because
            // pos moves in terms of the source text.
            if (c == '\r')
                continue;
            if (c == '\t')
            {
                // A tab adds at least one blank and then fills up to the next multiple of eight:
                // at column 5 it adds 3 blanks, at column 8 it adds 8. Each of those blanks maps
                // back to the same tab in source.
                do
                {
                    line += ' ';
                    source.push_back(i);
                } while (line.length() % kTabColumns != 0);
                continue;
            }
            line += c;
            source.push_back(i);
        }
        // False when the cap stopped the expansion; the rest of the source line is then taken up
        // again from i.
        const bool whole_line = i >= end;
        // A line that is empty, or holds just carriage returns, still takes one printed line,
        // which keeps blank lines of the text visible.
        if (line.empty())
        {
            page.lines.emplace_back();
            pos = whole_line ? next : i;
            continue;
        }
        wxArrayInt extents;
        // extents[n] is the width from the start of the line through character n. One call serves
        // all the breaks of this line, with no measuring per word.
        dc.GetPartialTextExtents(line, extents);
        const std::size_t count = line.length();
        std::size_t a = 0;
        while (a < count && page.lines.size() < most_lines)
        {
            // Takes off the width of the part already printed, so the comparison below measures
            // just the piece that starts at a.
            const int base = a == 0 ? 0 : extents[a - 1];
            std::size_t b = a;
            while (b < count && extents[b] - base <= width)
                ++b;
            if (b == count)
            {
                page.lines.push_back(line.Mid(a));
                a = count;
                break;
            }
            // b is the first character that does not fit. In "hello world" with room for 8
            // characters, b is 8 (the "r") and the search goes back to 6, so "hello" prints and
            // "world" starts the next line. If b is itself a blank, the word before it fits
            // exactly and the cut stays at b.
            std::size_t cut = b;
            if (line[b] != ' ')
            {
                // Back to the last blank; a word wider than the line breaks where it overflows.
                std::size_t k = b;
                while (k > a && line[k - 1] != ' ')
                    --k;
                if (k > a)
                    cut = k;
            }
            // Not even one character fits the width. Taking it anyway keeps the loop from standing
            // still.
            if (cut == a)
                cut = a + 1;
            wxString shown = line.Mid(a, cut - a);
            shown.Trim(true);
            page.lines.push_back(shown);
            // The blanks at a break stay with the line they end.
            a = cut;
            while (a < count && line[a] == ' ')
                ++a;
        }
        // If the page filled up in the middle of a line, a stands on a character that is not a
        // blank, since the blanks at the break were skipped. source[a] is therefore the exact
        // place in the text where the next page begins, and never the inside of an expanded tab.
        if (a >= count)
            pos = whole_line ? next : i;
        else
            pos = source[a];
    }
    // Counted in characters of the source text, not of the expanded lines: "ab\r\n" gives one line
    // and consumes 4.
    page.consumed = pos - start;
    return page;
}

// ---- The printout ---------------------------------------------------------------------------

CViewPrintout::CViewPrintout(CPlexariumView& view, PrintKind kind, std::string text,
                             std::string title, const wxPrintDialogData* choices)
    : wxPrintout(kProductName), m_view(view), m_kind(kind), m_text(std::move(text)),
      m_title(std::move(title)), m_choices(choices)
{
}

bool CViewPrintout::selection_only() const
{
    // Asked for at layout time and not in the constructor, because the print dialog fills in these
    // choices after the printout has been built. A preview passes no choices and so covers the
    // whole content.
    return m_choices != nullptr && m_choices->GetSelection();
}

CViewPrintout::CPageFrame CViewPrintout::prepare_dc(wxDC& dc) const
{
    CPageFrame frame;
    int page_width = 0;
    int page_height = 0;
    GetPageSizePixels(&page_width, &page_height);
    int dc_width = 0;
    int dc_height = 0;
    dc.GetSize(&dc_width, &dc_height);
    // The DC can be a printer or a smaller preview bitmap. With a page 4800 pixels wide on a
    // bitmap of 600, the scale is 0.125, and the same layout coordinates work on both.
    if (page_width > 0 && page_height > 0)
        dc.SetUserScale(static_cast<double>(dc_width) / page_width,
                        static_cast<double>(dc_height) / page_height);
    // A page of 5100 by 6600 leaves a rectangle of 4700 by 6200 at (200, 200).
    frame.page = wxRect(kPageMargin, kPageMargin, page_width - 2 * kPageMargin,
                        page_height - 2 * kPageMargin);
    int ppi_x = 0;
    int ppi_y = 0;
    GetPPIScreen(&ppi_x, &ppi_y);
    // A resolution that is not positive leaves the defaults of CPageFrame in place, for the screen
    // here and for the printer below.
    if (ppi_y > 0)
        frame.font_ppi = ppi_y;
    GetPPIPrinter(&ppi_x, &ppi_y);
    if (ppi_y > 0)
        frame.printer_ppi = ppi_y;
    return frame;
}

wxFont CViewPrintout::points_font(const CPageFrame& frame, double points, wxFontFamily family,
                                  bool bold) const
{
    // Turns points into printer pixels first: 10 points at 600 ppi are an em of about 83.3 units.
    // font_of_height then asks for 62.5 points at a font_ppi of 96, which the DC maps to the same
    // 83.3 units.
    return font_of_height(points * frame.printer_ppi / 72.0, frame.font_ppi, family, bold);
}

void CViewPrintout::OnPreparePrinting()
{
    wxDC* dc = GetDC();
    // Set before the check for a DC, so that a failed preparation reports no pages through
    // GetPageInfo and not the open count.
    m_prepared = true;
    m_page_count = 0;
    if (dc == nullptr)
        return;
    const CPageFrame frame = prepare_dc(*dc);
    switch (m_kind)
    {
    case PrintKind::Text:
        prepare_text(*dc, frame);
        break;
    case PrintKind::List:
        prepare_list(*dc, frame);
        break;
    case PrintKind::PageView:
        m_page_count = 1;
        break;
    case PrintKind::SiteProperties:
        prepare_site_properties(*dc, frame);
        break;
    case PrintKind::Nothing:
        break;
    }
}

void CViewPrintout::GetPageInfo(int* min_page, int* max_page, int* from_page, int* to_page)
{
    // Before the DC is known the count is open; the pages themselves then say where they end.
    const int count = m_prepared ? m_page_count : 32000;
    *min_page = count > 0 ? 1 : 0;
    *max_page = count;
    *from_page = count > 0 ? 1 : 0;
    *to_page = count;
}

bool CViewPrintout::HasPage(int page)
{
    // Before preparation the count is 0 and no page exists. OnPrintPage relies on this check to
    // keep page - 1 inside the page vectors.
    return page >= 1 && page <= m_page_count;
}

bool CViewPrintout::OnPrintPage(int page)
{
    wxDC* dc = GetDC();
    if (dc == nullptr || !HasPage(page))
        return false;
    wxBusyCursor wait;
    // The scale is set again for each page, because the DC given for a page need not be the one
    // used for the layout.
    const CPageFrame frame = prepare_dc(*dc);
    dc->SetBackgroundMode(wxTRANSPARENT);
    dc->SetTextForeground(*wxBLACK);
    dc->SetPen(*wxBLACK_PEN);
    switch (m_kind)
    {
    case PrintKind::Text:
        print_text_page(*dc, frame, page);
        break;
    case PrintKind::List:
        print_list_page(*dc, frame, page);
        break;
    case PrintKind::PageView:
        print_page_view(*dc, frame);
        break;
    case PrintKind::SiteProperties:
        print_site_properties_page(*dc, frame, page);
        break;
    case PrintKind::Nothing:
        return false;
    }
    ++m_pages_printed;
    return true;
}

// Uses whatever font is selected in dc, so callers set the body font first; its height decides
// where the rule and the footer text lie.
void CViewPrintout::draw_footer(wxDC& dc, const CPageFrame& frame, int page)
{
    const wxString number = wx_text(format_string(654, {std::to_string(page)}));
    const wxString when =
        wx_text(format_date_time_text(static_cast<std::int64_t>(std::time(nullptr)), 1, 1, false));
    const int height = dc.GetTextExtent(number).y;
    const int y = frame.page.GetBottom() - height;
    draw_centred(dc, number, frame.page.x, frame.page.width, y);
    dc.DrawText(when, frame.page.GetRight() - dc.GetTextExtent(when).x, y);
    dc.DrawLine(frame.page.x, y - 2, frame.page.GetRight(), y - 2);
}

// ---- Text -----------------------------------------------------------------------------------

void CViewPrintout::prepare_text(wxDC& dc, const CPageFrame& frame)
{
    // A text handed over by the caller wins over the Source View, and the Selection choice then
    // has no effect.
    std::string text = m_text;
    if (text.empty())
        text = m_view.source_print_text(selection_only());
    // Must be the same font that print_text_page selects for the body, or the line breaks and the
    // lines per page worked out here would not match what is drawn.
    dc.SetFont(points_font(frame, 10, wxFONTFAMILY_TELETYPE, false));
    const int line = ag_height(dc);
    // The text lies between two line heights below the top and one above the bottom.
    const int height = frame.page.height - 3 * line;
    // With a height of 6200 and lines of 100 units, (6200 - 300) / 100 = 59 lines fit.
    m_lines_per_page = std::max(line > 0 ? height / line : 1, 1);
    const wxString all = wx_text(text);
    std::size_t start = 0;
    m_text_pages.clear();
    // Runs at least once, so an empty text still prints one page with title and footer. Each page
    // starts where the one before stopped, which is why all pages are laid out in order up front.
    do
    {
        m_text_pages.push_back(
            layout_text_page(dc, all, start, frame.page.width, m_lines_per_page));
        start += m_text_pages.back().consumed;
    } while (start < all.length());
    m_page_count = static_cast<int>(m_text_pages.size());
}

void CViewPrintout::print_text_page(wxDC& dc, const CPageFrame& frame, int page)
{
    dc.SetFont(points_font(frame, 10, wxFONTFAMILY_SWISS, true));
    const wxString title =
        wx_text(!m_title.empty() ? m_title : format_string(651, {m_view.selected_path()}));
    draw_centred(dc, title, frame.page.x, frame.page.width, frame.page.y);
    const int rule = frame.page.y + dc.GetTextExtent(title).y + 2;
    dc.DrawLine(frame.page.x, rule, frame.page.GetRight(), rule);

    dc.SetFont(points_font(frame, 10, wxFONTFAMILY_TELETYPE, false));
    const int line = ag_height(dc);
    // Two line heights are left for the title and its rule, as prepare_text reckoned.
    int y = frame.page.y + 2 * line;
    for (const wxString& text : m_text_pages[static_cast<std::size_t>(page - 1)].lines)
    {
        dc.DrawText(text, frame.page.x, y);
        y += line;
    }
    draw_footer(dc, frame, page);
}

// ---- List View ------------------------------------------------------------------------------

void CViewPrintout::prepare_list(wxDC& dc, const CPageFrame& frame)
{
    dc.SetFont(points_font(frame, 8, wxFONTFAMILY_SWISS, false));
    const int line = ag_height(dc);
    // Five line heights are kept back: four above the first row, for the report title, the
    // address, the column titles and the rule, and one for the footer. A height of 6200 with lines
    // of 80 gives 77 - 5 = 72 rows.
    m_rows_per_page = std::max(line > 0 ? frame.page.height / line - 5 : 1, 1);
    const bool selected = selection_only();
    m_report = CListPrintLines();
    // A result of 0 empties the report again, so the page count below comes out as 0 whatever was
    // filled in.
    if (m_view.prepare_list_print_rows(m_report, frame.page.width, dc.GetTextExtent("Ag").x,
                                       selected ? 1 : 0) == 0)
        m_report = CListPrintLines();
    m_report_title = load_string(652) +
                     without_hot_key(CPlexariumView::list_view_caption(m_view.list_kind())) +
                     " - " + std::to_string(m_view.list_row_count(selected)) + load_string(653);
    m_page_count = list_report_page_count(m_report, m_rows_per_page);
}

void CViewPrintout::print_list_page(wxDC& dc, const CPageFrame& frame, int page)
{
    const std::size_t groups = m_report.columns_per_line.size();
    // Pages run through all column groups of one block of rows before moving down to the next
    // block. With 3 groups, page 5 shows group 1 of block 1. groups cannot be 0 here, because a
    // report without groups has no pages and OnPrintPage turns the call away.
    const std::size_t group = static_cast<std::size_t>(page - 1) % groups;
    const std::size_t block = static_cast<std::size_t>(page - 1) / groups;
    const std::vector<std::size_t> columns = list_report_group_columns(m_report, group);
    const auto width_of = [this](std::size_t column)
    { return column < m_report.widths.size() ? static_cast<int>(m_report.widths[column]) : 0; };
    const auto centred = [this](std::size_t column)
    { return column < m_report.alignment.size() && m_report.alignment[column] != 0; };
    // Draws one tab-separated line, each cell in its column from the left edge on.
    const auto draw_cells = [&](const std::string& text, int y)
    {
        const std::vector<std::string> cells = cells_of(text);
        int x = frame.page.x;
        for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i)
        {
            const int width = width_of(columns[i]);
            draw_fitted(dc, cells[i], x, y, width, centred(columns[i]));
            x += width;
        }
    };

    // The line height comes from the 8 point row font even for the bold header lines, so the
    // positions agree with the row count that prepare_list worked out.
    dc.SetFont(points_font(frame, 8, wxFONTFAMILY_SWISS, false));
    const int line = ag_height(dc);
    dc.SetFont(points_font(frame, 10, wxFONTFAMILY_SWISS, true));
    draw_fitted(dc, m_report_title, frame.page.x, frame.page.y, frame.page.width, true);
    draw_fitted(dc, m_view.configured_site_address(), frame.page.x, frame.page.y + line,
                frame.page.width, true);
    {
        // The column titles, each centred in its column.
        const std::vector<std::string> titles = cells_of(m_report.headers[group]);
        int x = frame.page.x;
        for (std::size_t i = 0; i < titles.size() && i < columns.size(); ++i)
        {
            const int width = width_of(columns[i]);
            draw_fitted(dc, titles[i], x, frame.page.y + 2 * line, width, true);
            x += width;
        }
    }
    const int rule = frame.page.y + 3 * line + 2;
    dc.DrawLine(frame.page.x, rule, frame.page.GetRight(), rule);

    // The header left the bold font selected; the footer and the rows both need the row font back.
    dc.SetFont(points_font(frame, 8, wxFONTFAMILY_SWISS, false));
    draw_footer(dc, frame, page);
    const std::size_t rows = m_report.rows.size() / groups;
    const std::size_t first = block * static_cast<std::size_t>(m_rows_per_page);
    int y = frame.page.y + 4 * line;
    // The first bound ends the last block early when fewer rows are left than a page holds.
    for (std::size_t r = first; r < rows && r < first + static_cast<std::size_t>(m_rows_per_page);
         ++r)
    {
        draw_cells(m_report.rows[r * groups + group], y);
        y += line;
    }
}

// ---- Page View and Site Properties ----------------------------------------------------------

void CViewPrintout::print_page_view(wxDC& dc, const CPageFrame& frame)
{
    // Draws through the live view, which lays its model out for the page and then restores the
    // screen layout, so each drawing also touches what the window shows.
    m_view.draw_page_view_for_print(dc, frame.page.width + 500, frame.page.height);
}

void CViewPrintout::prepare_site_properties(wxDC& dc, const CPageFrame& frame)
{
    m_properties = CSitePropertiesPrint();
    GetPageSizePixels(&m_properties.page_width, &m_properties.page_height);
    m_properties.font_ppi = frame.font_ppi;
    // A dry run finds the page count. It goes in page order because a page's first row and
    // carried-over text come from the page before it.
    m_properties.measure_only = true;
    int page = 1;
    for (; page <= kMostSitePropertyPages; ++page)
    {
        m_properties.page = page;
        m_view.draw_site_properties(dc, &m_properties);
        if (m_properties.reached_end)
            break;
    }
    // After a break, page is the last page; if the loop runs out instead, page is one past the
    // limit and is cut back to it.
    m_page_count = std::min(page, kMostSitePropertyPages);
    // The positions gathered by the dry run stay in m_properties, so the real pages can then be
    // drawn in any order.
    m_properties.measure_only = false;
}

void CViewPrintout::print_site_properties_page(wxDC& dc, const CPageFrame&, int page)
{
    m_properties.page = page;
    m_view.draw_site_properties(dc, &m_properties);
}

// ---- The view's print commands ---------------------------------------------------------------

void CPlexariumView::set_print_text(const std::string& text, const std::string& title)
{
    // Held until a print or preview job copies and clears it. While it is not empty, print_kind_of
    // chooses Text whatever the mode.
    m_print_text = text;
    m_print_title = title;
}

bool CPlexariumView::has_print_selection() const
{
    switch (m_mode)
    {
    case kModeSource:
        return !source_print_text(true).empty();
    case kModeList:
        return list_row_count(true) > 0;
    default:
        return false;
    }
}

bool CPlexariumView::OnPreparePrinting(wxPrintDialogData& data) const
{
    data.EnableSelection(has_print_selection());
    // The dialog data lives on between prints, so a Selection choice from an earlier job would
    // otherwise carry over to this one.
    data.SetSelection(false);
    data.EnablePageNumbers(false);
    return true;
}

PrintKind print_kind_of(int mode, bool has_text)
{
    // Tested before the mode, so a handed-over text prints from modes that have nothing of their
    // own to print.
    if (has_text)
        return PrintKind::Text;
    switch (mode)
    {
    case kModePageView:
        return PrintKind::PageView;
    case kModeSource:
        return PrintKind::Text;
    case kModeList:
        return PrintKind::List;
    case kModeSiteProperties:
        return PrintKind::SiteProperties;
    default:
        return PrintKind::Nothing;
    }
}

namespace
{

bool is_browser_mode(int mode)
{
    return mode == kModeBrowser || mode == kModeComparison || mode == kModeContributor;
}

} // namespace

void CPlexariumView::print_current_mode(bool prompt)
{
    // Must come first: print_kind_of gives Nothing for the browser modes, and the command would
    // end without printing.
    if (is_browser_mode(m_mode))
        return print_browser_page();
    const PrintKind kind = print_kind_of(m_mode, !m_print_text.empty());
    if (!has_pages_to_print(kind))
        return;
    wxPrintDialogData& data = print_dialog_data();
    if (!OnPreparePrinting(data))
        return;
    // The printout keeps a pointer to this printer's dialog data, so the printer is declared first
    // and destroyed last.
    wxPrinter printer(&data);
    // The printout gets its own copies of text and title, which is why the members can be cleared
    // before printing begins.
    CViewPrintout printout(*this, kind, m_print_text, m_print_title, &printer.GetPrintDialogData());
    // The text handed over is printed once, by this job.
    m_print_text.clear();
    m_print_title.clear();
    // The settings are kept only when the print succeeds; a cancelled or failed job leaves the
    // session's earlier ones.
    if (printer.Print(this, &printout, prompt))
        data = printer.GetPrintDialogData();
}

// An empty List View has no page: the printers take a printout without pages for a fault of
// the program and say so, so the job does not start.
bool CPlexariumView::has_pages_to_print(PrintKind kind) const
{
    return kind != PrintKind::Nothing && (kind != PrintKind::List || list_row_count(false) > 0);
}

bool CPlexariumView::can_print() const
{
    if (is_browser_mode(m_mode))
        return m_browser.window() != nullptr;
    // Outside the browser modes, printing and previewing are open under the same conditions.
    return can_print_preview();
}

bool CPlexariumView::can_print_preview() const
{
    switch (m_mode)
    {
    case kModePageView:
    case kModeSource:
    case kModeSiteProperties:
        return true;
    case kModeList:
        return can_print_list();
    default:
        return false;
    }
}

void CPlexariumView::on_file_print()
{
    print_current_mode(true);
}

// The browser prints its own page, with its own dialog; the view's page loop is not used.
void CPlexariumView::print_browser_page()
{
    if (wxWebView* page = m_browser.window())
        page->Print();
}

void CPlexariumView::on_file_print_preview()
{
    // A browser page has no preview of the view's own.
    const PrintKind kind = print_kind_of(m_mode, !m_print_text.empty());
    if (is_browser_mode(m_mode) || !has_pages_to_print(kind))
        return;
    wxPrintDialogData& data = print_dialog_data();
    if (!OnPreparePrinting(data))
        return;
    // The preview owns both printouts: the first draws the pages on screen, the second serves
    // printing from the preview window. Each lays out its own pages, so both need the text and
    // title before these are cleared.
    auto* preview = new wxPrintPreview(
        new CViewPrintout(*this, kind, m_print_text, m_print_title, nullptr),
        new CViewPrintout(*this, kind, m_print_text, m_print_title, nullptr), &data);
    m_print_text.clear();
    m_print_title.clear();
    // No frame has taken over the preview yet, so it is deleted here, and its printouts go with
    // it.
    if (!preview->IsOk())
    {
        delete preview;
        return;
    }
    auto* frame = new wxPreviewFrame(preview, wxGetTopLevelParent(this), kProductName,
                                     wxDefaultPosition, wxSize(800, 700));
    // Modal, so that the view and its document outlive the pages it draws.
    frame->InitializeWithModality(wxPreviewFrame_AppModal);
    frame->Show();
}

// ---- Printing without a dialog ---------------------------------------------------------------

int print_to_file_for_testing(wxPrintout& printout, const std::string& path)
{
    // The printer's page loop, without its dialogs: the progress window it shows would stand
    // in front of other windows of a shared test display.
    wxPrintData data;
    data.SetFilename(wx_text(path));
    data.SetPrintMode(wxPRINT_MODE_FILE);
    wxPostScriptDC dc(data);
    if (!dc.IsOk())
        return 0;
    // Gives the printout the page size and resolutions of this DC, which prepare_dc reads during
    // the layout.
    if (!printout.SetUp(dc))
        return 0;
    // The order matters: OnPreparePrinting lays the pages out on this DC, and GetPageInfo knows
    // the exact count only after that.
    printout.SetDC(&dc);
    printout.OnPreparePrinting();
    int min_page = 0;
    int max_page = 0;
    int from_page = 0;
    int to_page = 0;
    printout.GetPageInfo(&min_page, &max_page, &from_page, &to_page);
    int printed = 0;
    // With no pages the document is never started, so no file is written and the result is 0.
    if (max_page > 0 && dc.StartDoc(printout.GetTitle()))
    {
        printout.OnBeginPrinting();
        if (printout.OnBeginDocument(from_page, to_page))
        {
            for (int page = from_page; page <= to_page && printout.HasPage(page); ++page)
            {
                dc.StartPage();
                const bool ok = printout.OnPrintPage(page);
                dc.EndPage();
                // The failed page has been ended properly but is not counted, and no later page is
                // tried.
                if (!ok)
                    break;
                ++printed;
            }
            printout.OnEndDocument();
        }
        printout.OnEndPrinting();
        dc.EndDoc();
    }
    // The DC is local to this function, while the printout belongs to the caller and must not keep
    // a pointer to it.
    printout.SetDC(nullptr);
    return printed;
}

// ---- What the view gives its printout --------------------------------------------------------

std::string CPlexariumView::source_print_text(bool selection_only) const
{
    // The returned string copies the bytes before the temporary buffer is released.
    if (selection_only)
        return m_source->GetSelectedTextRaw().data();
    return m_source->text_bytes();
}

std::string CPlexariumView::configured_site_address() const
{
    return m_document.no_site() ? std::string() : display_address(m_document.get_configured_root());
}

int CPlexariumView::list_row_count(bool selected_only) const
{
    // Without a list control there are no rows, so has_pages_to_print turns the List kind away.
    if (m_list == nullptr)
        return 0;
    return selected_only ? m_list->GetSelectedItemCount() : static_cast<int>(m_list->row_count());
}

// The picture is laid out again to fit the page, drawn for paper, then laid out for the
// screen again with the centre box where it was on the screen.
void CPlexariumView::draw_page_view_for_print(wxDC& dc, int width, int height)
{
    const float zoom = m_model.zoom();
    const CPagePoint before = m_model.centre_point();
    // Where the centre box stands relative to the scroll position. With the box at (900, 700) and
    // the view at (400, 300) the offset is (500, 400); if the new layout puts the box at (950,
    // 700), the view scrolls to (450, 300).
    const wxPoint offset = wxPoint(before.x, before.y) - GetViewStart();
    refresh_model_site();
    const CPageRect page{0, 0, width, height};
    m_model.layout_page_view(&page);
    paint_page_view(dc, nullptr, true);
    // The zoom saved at the start goes back before the screen layout is made again, and only after
    // the page has been painted, since both layouts share the one model.
    m_model.set_zoom(zoom);
    layout_page_view();
    const CPagePoint after = m_model.centre_point();
    const wxPoint at = wxPoint(after.x, after.y) - offset;
    if (m_mode == kModePageView)
    {
        // Makes the range reach a full window height below the target: at.y of 300 and a client
        // height of 600 give 950. The scroll sizes are updated before Scroll so that the position
        // is within reach.
        m_vertical_range = at.y + GetClientSize().y + 50;
        update_scroll_sizes();
    }
    Scroll(at);
    // Reads the position back instead of storing at, because scrolling can stop short of the
    // requested point.
    m_remembered_scroll = GetViewStart();
    Refresh();
}
