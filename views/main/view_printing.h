// view_printing.h: printing and print preview of the main view. One printout pages what the
// view's mode shows (a text, the List View report, the Page View, the Site Properties rows);
// the functions beside it are the pieces of its page layout.
//
// Every page is drawn in printer pixels: the printout scales the DC so that one logical unit
// is one pixel of the printer, on paper and in the preview alike.
#pragma once

#include "views/list/site_list_ctrl.h"

#include <wx/font.h>
#include <wx/prntbase.h>
#include <wx/string.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class CPlexariumView;
class wxDC;
class wxPrintDialogData;

/// What a printout prints.
enum class PrintKind
{
    Nothing,        // the browser modes print through the browser, the Quorset View not at all
    Text,           // the Source View, or a text handed over with set_print_text
    List,           // the List View as a report of columns
    PageView,       // the Page View as one drawing fitted to the page
    SiteProperties, // the Site Properties rows over pages
};

/// What the view prints in a mode, or with a text handed over.
PrintKind print_kind_of(int mode, bool has_text);

/// The Site Properties drawing's state between printed pages. Entry n - 1 of each array
/// belongs to page n; page 1 starts at row 0 with nothing carried over.
struct CSitePropertiesPrint
{
    int page = 1;
    int page_width = 0;  // logical units (printer pixels)
    int page_height = 0; // logical units (printer pixels)
    /// The resolution that turns a font's points into logical units (font_of_height).
    double font_ppi = 96.0;
    /// Lays the page out without drawing it.
    bool measure_only = false;
    /// The row each page starts with.
    std::vector<std::size_t> start_rows{0};
    /// The lines of a list value that did not fit on the page before, CR LF between lines.
    std::vector<std::string> continuations{std::string()};
    /// Set by the page that drew the last row.
    bool reached_end = false;
};

/// The pages of a report: groups times the blocks of rows_per_page rows; 0 without rows.
int list_report_page_count(const CListPrintLines& report, int rows_per_page);
/// The shown-column indexes of a group, the repeated first column included.
std::vector<std::size_t> list_report_group_columns(const CListPrintLines& report,
                                                   std::size_t group);

/// A cell's text as it prints in width: line breaks become blanks; a text that is wider than
/// width with two blanks after it loses characters until it fits with "...  " after it, and
/// then ends in "...". measure gives a text's width.
std::string fitted_text(std::string text, int width,
                        const std::function<int(const std::string&)>& measure);
/// Draws fitted_text at (x, y), centred in width when centred is set.
void draw_fitted(wxDC& dc, const std::string& text, int x, int y, int width, bool centred);

/// A font whose em is em logical units on a DC whose fonts map points at font_ppi.
wxFont font_of_height(double em, double font_ppi, wxFontFamily family, bool bold);

/// One printed page of text: its lines, tabs expanded, and the number of characters of the
/// text (counted from the page's start) that they took.
struct CTextPage
{
    std::vector<wxString> lines;
    std::size_t consumed = 0;
};
/// Word-wraps text from start into at most max_lines lines of width logical units, as a
/// multi-line edit box shows it: breaks after blanks, a word wider than the line broken where
/// it overflows, tabs every eight characters. At least one line is taken while text is left,
/// so every page moves on.
CTextPage layout_text_page(const wxDC& dc, const wxString& text, std::size_t start, int width,
                           int max_lines);

/// The printout of the main view's current mode. Its pages are laid out once the DC is known
/// (OnPreparePrinting), so the preview can show them in any order and the page count is
/// exact from the start.
class CViewPrintout final : public wxPrintout
{
public:
    /// text and title replace the Source View's content when text is not empty. choices, when
    /// given, is the print dialog's data, read for its Selection choice once printing starts.
    CViewPrintout(CPlexariumView& view, PrintKind kind, std::string text, std::string title,
                  const wxPrintDialogData* choices);

    void OnPreparePrinting() override;
    void GetPageInfo(int* min_page, int* max_page, int* from_page, int* to_page) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

    PrintKind kind() const { return m_kind; }
    /// The pages once laid out.
    int page_count() const { return m_page_count; }
    /// Text printing: the lines a page holds.
    int text_lines_per_page() const { return m_lines_per_page; }
    /// List View printing: the print lines the list gave.
    const CListPrintLines& list_report() const { return m_report; }
    /// The pages drawn so far, the preview's included.
    int pages_printed() const { return m_pages_printed; }

private:
    struct CPageFrame
    {
        wxRect page; // the drawing rectangle less 200 units a side
        int line_height = 0;
        double font_ppi = 96.0;
        double printer_ppi = 600.0;
    };
    CPageFrame prepare_dc(wxDC& dc) const;
    wxFont points_font(const CPageFrame& frame, double points, wxFontFamily family,
                       bool bold) const;
    void prepare_text(wxDC& dc, const CPageFrame& frame);
    void prepare_list(wxDC& dc, const CPageFrame& frame);
    void prepare_site_properties(wxDC& dc, const CPageFrame& frame);
    void print_text_page(wxDC& dc, const CPageFrame& frame, int page);
    void print_list_page(wxDC& dc, const CPageFrame& frame, int page);
    void print_page_view(wxDC& dc, const CPageFrame& frame);
    void print_site_properties_page(wxDC& dc, const CPageFrame& frame, int page);
    void draw_footer(wxDC& dc, const CPageFrame& frame, int page);
    bool selection_only() const;

    CPlexariumView& m_view;
    PrintKind m_kind;
    std::string m_text;
    std::string m_title;
    const wxPrintDialogData* m_choices;
    bool m_prepared = false;
    int m_page_count = 0;
    int m_lines_per_page = 0;
    int m_pages_printed = 0;
    // Text: each page's lines.
    std::vector<CTextPage> m_text_pages;
    // List View: the report, its rows per page and the title of its header.
    CListPrintLines m_report;
    int m_rows_per_page = 1;
    std::string m_report_title;
    // Site Properties: the rows' positions between pages.
    CSitePropertiesPrint m_properties;
};

/// Prints the printout to a PostScript file without a dialog; the number of pages printed
/// (0: nothing to print, and no file).
int print_to_file_for_testing(wxPrintout& printout, const std::string& path);
