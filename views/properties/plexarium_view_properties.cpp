// plexarium_view_properties.cpp: the Site Properties View, the main view's own painting of the
// open site's property rows, on the screen and on printed pages, and its row-order setting.
#include "views/main/plexarium_view.h"

#include "core/link_values.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "platform/profile.h"
#include "views/main/view_printing.h"

#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// The layout values of the page: the value column starts halfway between the edges.
constexpr int kLeftEdge = 0;
constexpr int kRightEdge = 700;
constexpr int kWidthAllowance = 350;
constexpr int kRowHeight = 16;
constexpr int kCharWidth = 8;
constexpr int kGap = 13;
// A printed page is laid out as a screen this many pixels wide.
constexpr double kPrintedScreenWidth = 640.0;

constexpr int kPictureWidth = 20;
constexpr int kPictureHeight = 16;

// One row picture: a coloured badge with a short mark, or nothing for picture 0.
struct CPicture
{
    unsigned char red, green, blue;
    const char* mark;
};

// Pictures by row icon number.
constexpr std::array<CPicture, 25> kPictures = {{
    {0, 0, 0, nullptr},   // 0 none
    {176, 96, 16, "J"},   // 1 Java applets
    {64, 112, 176, "Fr"}, // 2 frames
    {32, 144, 96, "Fm"},  // 3 forms
    {128, 64, 160, "AX"}, // 4 ActiveX controls
    {208, 160, 0, "JS"},  // 5 JavaScript
    {48, 96, 160, "VB"},  // 6 VB Script
    {192, 64, 96, "Ac"},  // 7 active content
    {32, 96, 192, "<>"},  // 8 HTML pages
    {200, 32, 32, "!"},   // 9 links not found
    {96, 144, 48, "G"},   // 10 GIF files
    {160, 112, 48, "JP"}, // 11 JPEG files
    {64, 128, 128, "@"},  // 12 mailto links
    {96, 96, 96, "Ex"},   // 13 external links
    {176, 48, 48, "T"},   // 14 failed Tessals
    {0, 0, 0, nullptr},   // 15
    {0, 0, 0, nullptr},   // 16
    {144, 112, 32, "R"},  // 17 realms
    {48, 128, 160, "Ft"}, // 18 FTP information
    {112, 80, 160, "D"},  // 19 Domino actions
    {128, 96, 64, "rb"},  // 20 robots.txt exclusions
    {112, 112, 112, "X"}, // 21 excluded files and folders
    {48, 112, 80, "Sv"},  // 22 other servers
    {0, 0, 0, nullptr},   // 23
    {96, 80, 144, "Al"},  // 24 aliases
}};

// The picture on a transparent ground (the screen) or on white (paper).
wxImage make_picture(std::size_t index, bool white_ground)
{
    const wxColour key(0, 255, 0);
    wxBitmap bitmap(kPictureWidth, kPictureHeight, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(key));
        dc.Clear();
        const CPicture& p = kPictures[index < kPictures.size() ? index : 0];
        if (p.mark != nullptr)
        {
            dc.SetPen(wxPen(wxColour(p.red / 2, p.green / 2, p.blue / 2)));
            dc.SetBrush(wxBrush(wxColour(p.red, p.green, p.blue)));
            dc.DrawRoundedRectangle(1, 1, kPictureWidth - 4, kPictureHeight - 2, 3);
            dc.SetFont(wxFont(wxFontInfo(6.5).Family(wxFONTFAMILY_SWISS).Bold()));
            dc.SetTextForeground(*wxWHITE);
            const wxSize extent = dc.GetTextExtent(p.mark);
            dc.DrawText(p.mark, 1 + (kPictureWidth - 4 - extent.x) / 2,
                        1 + (kPictureHeight - 2 - extent.y) / 2);
        }
    }
    wxImage image = bitmap.ConvertToImage();
    if (white_ground)
        image.Replace(key.Red(), key.Green(), key.Blue(), 255, 255, 255);
    else
        image.SetMaskColour(key.Red(), key.Green(), key.Blue());
    return image;
}

// The pictures of the rows, made once.
const wxImage& picture(std::size_t index, bool white_ground)
{
    static std::array<wxImage, kPictures.size()> screen;
    static std::array<wxImage, kPictures.size()> paper;
    auto& set = white_ground ? paper : screen;
    const std::size_t i = index < set.size() ? index : 0;
    if (!set[i].IsOk())
        set[i] = make_picture(i, white_ground);
    return set[i];
}

// A row text as wx draws it: CR LF starts a new line; nothing else in it is markup.
wxString plain_text(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                continue;
            out += '\n';
            continue;
        }
        out += text[i];
    }
    return wxString::FromUTF8(out);
}

// Draws a line under each line of a text drawn at (x, y). The heading font's own underline
// is not used: scaled for a preview it comes out as a thick bar.
void underline(wxDC& dc, const wxString& text, int x, int y, double s)
{
    dc.SetPen(wxPen(dc.GetTextForeground(), std::max(static_cast<int>(s), 1)));
    int line_y = y;
    for (const wxString& line : wxSplit(text, '\n', '\0'))
    {
        wxCoord width = 0;
        wxCoord height = 0;
        wxCoord descent = 0;
        dc.GetTextExtent(line.empty() ? wxString("Ag") : line, &width, &height, &descent);
        if (!line.empty())
        {
            const int base = line_y + height - descent + std::max(descent / 3, 1);
            dc.DrawLine(x, base, x + width, base);
        }
        line_y += height;
    }
}

// Draws the text at (x, y), underlined for a heading, unless only measuring; its size either
// way.
wxSize put_text(wxDC& dc, const wxString& text, double x, double y, bool draw, bool heading,
                double s)
{
    if (text.empty())
        return wxSize(0, 0);
    const wxSize size = dc.GetMultiLineTextExtent(text);
    if (!draw)
        return size;
    dc.DrawText(text, static_cast<int>(x), static_cast<int>(y));
    if (heading)
        underline(dc, text, static_cast<int>(x), static_cast<int>(y), s);
    return size;
}

// Cuts the last lines off value until what is left is at most room high or a single line;
// returns the lines cut off, in their order. All lines have the font's one line height, so
// the lines that fit are counted rather than measured one cut at a time.
std::string cut_to_fit(wxDC& dc, std::string& value, double room)
{
    const int line = dc.GetMultiLineTextExtent("Ag").y;
    if (line <= 0 || dc.GetMultiLineTextExtent(plain_text(value)).y <= room)
        return {};
    const std::size_t keep = std::max<std::size_t>(static_cast<std::size_t>(room / line), 1);
    std::size_t end = 0;
    std::size_t from = 0;
    for (std::size_t kept = 0; kept < keep; ++kept)
    {
        end = value.find("\r\n", from);
        if (end == std::string::npos)
            return {};
        from = end + 2;
    }
    std::string rest = value.substr(end + 2);
    value.erase(end);
    return rest;
}

} // namespace

const CSitePropertySource* CPlexariumView::property_source(const CPlexariumDoc& document)
{
    return &document;
}

CPlexariumView::CSitePropType::CSitePropType()
    : value(app_profile().get_int("Settings", "SitePropType", 0))
{
}

CPlexariumView::CSitePropType::~CSitePropType()
{
    app_profile().write_int("Settings", "SitePropType", value);
}

void CPlexariumView::set_site_props_order(int order)
{
    m_site_prop_type.value = order;
    if (m_mode == kModeSiteProperties)
        Refresh();
}

const CSitePropertyRows& CPlexariumView::site_property_rows() const
{
    if (m_site_prop_type.value == 0)
        return m_statistics_rows;
    return m_settings_rows;
}

wxSize CPlexariumView::site_properties_virtual_size() const
{
    const CSiteManager* manager = m_document.site_manager();
    const wxString root = wxString::FromUTF8(manager != nullptr ? manager->site_root() : "");
    const int width = static_cast<int>(root.length()) * kCharWidth + kWidthAllowance + 25;
    const int rows = static_cast<int>(site_property_rows().size());
    double lines = rows + 9;
    if (m_site_prop_type.value != 0)
        lines += extra_text_lines(m_document.property_site()) * 13.0 / 16;
    const int height = static_cast<int>(display_scale() * kRowHeight * lines);
    return wxSize(width, height);
}

void CPlexariumView::draw_site_properties(wxDC& dc, CSitePropertiesPrint* print)
{
    const bool printing = print != nullptr;
    const bool draw = !printing || !print->measure_only;
    const double s = printing ? print->page_width / kPrintedScreenWidth : 1.0;
    const double value_x = std::trunc(s * (kRightEdge - kLeftEdge) * 0.5);
    const double gap = kGap * 0.35 * s;
    const double bottom = printing ? print->page_height - kRowHeight * s : 0.0;
    const int width = printing ? print->page_width : GetClientSize().x;
    double y = -15 * s;
    double previous = std::trunc(kRowHeight * s);

    const double font_ppi = printing ? print->font_ppi : dc.GetPPI().y;
    const wxFont normal = font_of_height(10 * s, font_ppi, wxFONTFAMILY_SWISS, false);
    const wxFont heading = font_of_height(10 * s, font_ppi, wxFONTFAMILY_SWISS, true);
    const wxFont before = dc.GetFont();
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(printing ? *wxBLACK
                                  : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.SetFont(normal);

    const CSitePropertyRows& rows = site_property_rows();
    std::size_t row = 0;
    // The list lines this page leaves for the next one.
    std::string carried;
    const std::size_t page = printing ? static_cast<std::size_t>(std::max(print->page, 1)) : 1;
    if (printing)
    {
        if (print->start_rows.size() < page + 1)
            print->start_rows.resize(page + 1, rows.size());
        if (print->continuations.size() < page + 1)
            print->continuations.resize(page + 1);
        print->continuations[page].clear();
        print->reached_end = false;
        row = std::min(print->start_rows[page - 1], rows.size());
        std::string left = print->continuations[page - 1];
        if (!left.empty())
        {
            y += kRowHeight * s;
            carried = cut_to_fit(dc, left, bottom - y);
            previous = put_text(dc, plain_text(left), value_x, y, draw, false, s).y;
        }
    }

    for (; row < rows.size(); ++row)
    {
        const CSitePropertyRow& r = rows[row];
        bool heading_font = false;
        if (r.style() != PropertyRowStyle::Value)
        {
            dc.SetFont(heading);
            heading_font = true;
            y += 6 * s;
        }
        y += previous + gap;
        if (printing && (y > bottom || !carried.empty()))
            break;
        double caption_x = 5 * s;
        if (r.icon() >= 1)
        {
            y += 3 * s;
            caption_x = 30 * s;
        }
        if (r.style() == PropertyRowStyle::Title)
        {
            y -= 6 * s;
            const wxString value = plain_text(r.value_text());
            const wxSize size = dc.GetMultiLineTextExtent(value);
            previous =
                put_text(dc, value, std::max((width - size.x) / 2, 0), y, draw, heading_font, s).y;
            y -= 6 * s;
        }
        else
        {
            if (draw)
            {
                wxImage image = picture(static_cast<std::size_t>(r.icon()), printing);
                if (s != 1.0)
                    image = image.Scale(std::max(static_cast<int>(kPictureWidth * s), 1),
                                        std::max(static_cast<int>(kPictureHeight * s), 1),
                                        wxIMAGE_QUALITY_NEAREST);
                dc.DrawBitmap(wxBitmap(image), 2, static_cast<int>(y - 3 * s), !printing);
            }
            const int caption_height =
                put_text(dc, plain_text(r.caption()), caption_x, y, draw, heading_font, s).y;
            if (r.style() == PropertyRowStyle::List)
            {
                dc.SetFont(normal);
                heading_font = false;
            }
            std::string value = r.value_text();
            if (printing)
                carried = cut_to_fit(dc, value, bottom - y);
            const int value_height =
                put_text(dc, plain_text(value), value_x, y, draw, heading_font, s).y;
            previous = std::max(caption_height, value_height);
        }
        if (heading_font)
        {
            dc.SetFont(normal);
            y += 6 * s;
        }
    }
    dc.SetFont(before);
    if (!printing)
        return;
    if (!carried.empty() || row < rows.size())
    {
        print->start_rows[page] = row;
        print->continuations[page] = carried;
    }
    else
        print->reached_end = true;
}
