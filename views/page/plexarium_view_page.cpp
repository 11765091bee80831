// plexarium_view_page.cpp: the Page View's painting from its model, its pictures, and its mouse
// handling: selecting, expanding and collapsing boxes, panning, re-centring, the hover frame with
// its delayed tip and thumbnail, the context menu, and the zoom.
#include "document/command_ids.h"
#include "views/main/plexarium_view.h"

#include "app/wx_menus.h"
#include "document/menu_resources.h"

#include "core/url.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/profile.h"
#include "views/main/tip_popup.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace
{

// ---- Pictures ----------------------------------------------------------------------------------
// Every picture is drawn as vector shapes at the size it is shown, so that zoomed boxes stay
// sharp. Sizes at zoom 1 by image list:
constexpr int kImageSizes[][2] = {{10, 10}, {20, 20}, {113, 131}, {32, 32},
                                  {14, 7},  {20, 20}, {16, 16}};

// Icon indexes of the type pictures (small and large lists share them).
constexpr int kIconUnknown = 0;
constexpr int kIconBroken = 1;
constexpr int kIconPage = 2;
constexpr int kIconText = 3;
constexpr int kIconImage = 4;
constexpr int kIconDocument = 5;
constexpr int kIconVideo = 6;
constexpr int kIconSound = 7;
constexpr int kIconMail = 8;
constexpr int kIconScript = 9;
constexpr int kIconArchive = 10;
constexpr int kIconProgram = 11;
constexpr int kIconComponent = 12;
constexpr int kIconExternal = 13;
constexpr int kIconFolder = 14;
constexpr int kIconFrame = 15;
constexpr int kIconStyle = 16;
constexpr int kIconOffice = 17;
constexpr int kIconUnchecked = 22;
constexpr int kIconExcluded = 34;

// The type picture of an element.
int icon_index_for_type(int type)
{
    namespace et = element_type;
    switch (type)
    {
    case et::kHTMLPage:
    case et::kBookmark:
        return kIconPage;
    case et::kText:
        return kIconText;
    case et::kGIF:
    case et::kJPEG:
    case et::kBitmap:
    case et::kPNG:
    case et::kImageMap:
        return kIconImage;
    case et::kPDF:
    case et::kPostScript:
        return kIconDocument;
    case et::kVideo:
        return kIconVideo;
    case et::kSound:
        return kIconSound;
    case et::kMailto:
        return kIconMail;
    case et::kCGI:
    case et::kNetData:
        return kIconScript;
    case et::kZip:
    case et::kGzip:
    case et::kCompressed:
        return kIconArchive;
    case et::kExecutable:
        return kIconProgram;
    case et::kJavaApplet:
    case et::kActiveX:
        return kIconComponent;
    case et::kFTP:
    case et::kGopher:
    case et::kNews:
    case et::kTelnet:
        return kIconExternal;
    case et::kFolder:
        return kIconFolder;
    case et::kType26:
        return kIconFrame;
    case et::kScript:
    case et::kStyleSheet:
        return kIconStyle;
    default:
        // The range test runs after the named cases, so a type listed above keeps its own picture
        // even if its number falls inside the range. It relies on the order of the type numbers
        // from kDominoDatabase to kWordPerfect; a new type placed between them gets the office
        // picture without any change here.
        if (type >= et::kDominoDatabase && type <= et::kWordPerfect)
            return kIconOffice;
        return kIconUnknown;
    }
}

// Status goes before type: a broken or unchecked mail link shows its state, and the mail picture
// appears once neither state applies. Any type other than mail gets the external picture.
int icon_index_for_link(int type, std::int32_t status)
{
    if (status == kLinkBroken)
        return kIconBroken;
    if (status == kLinkUnchecked)
        return kIconUnchecked;
    return type == element_type::kMailto ? kIconMail : kIconExternal;
}

// The order of the tests decides the picture. External elements leave first, so robots exclusion
// is looked at just for unchecked elements of the site itself. An unchecked page gives
// kIconUnchecked (22), or kIconExcluded (34) when robots rules keep it out; the type matters when
// the link is neither unchecked nor broken.
int type_icon_index(const CElement& element)
{
    if (element.is_external())
        return icon_index_for_link(element.get_type(), element.get_link_status());
    if (element.get_link_status() == kLinkUnchecked)
        return element.is_robots_excluded() ? kIconExcluded : kIconUnchecked;
    if (element.get_link_status() == kLinkBroken)
        return kIconBroken;
    return icon_index_for_type(element.get_type());
}

// The label points at a string literal, so it needs no freeing and outlives the struct. It may be
// empty but is not null, which lets draw_type_picture call strlen on it.
struct CIconStyle
{
    wxColour colour;
    const char* label;
};

// Indexes without a case of their own, kIconUnknown and the unused numbers among them, fall
// through to the grey question mark, so any integer gives a usable style.
CIconStyle icon_style(int index)
{
    switch (index)
    {
    case kIconBroken:
        return {wxColour(200, 30, 30), "!"};
    case kIconPage:
        return {wxColour(40, 100, 200), ""};
    case kIconText:
        return {wxColour(120, 120, 120), ""};
    case kIconImage:
        return {wxColour(40, 150, 60), ""};
    case kIconDocument:
        return {wxColour(190, 40, 40), "PDF"};
    case kIconVideo:
        return {wxColour(120, 60, 170), "AV"};
    case kIconSound:
        return {wxColour(220, 120, 20), "AU"};
    case kIconMail:
        return {wxColour(60, 110, 170), "@"};
    case kIconScript:
        return {wxColour(100, 100, 40), "CGI"};
    case kIconArchive:
        return {wxColour(140, 90, 40), "ZIP"};
    case kIconProgram:
        return {wxColour(70, 70, 70), "EXE"};
    case kIconComponent:
        return {wxColour(160, 80, 40), "J"};
    case kIconExternal:
        return {wxColour(20, 130, 160), ""};
    case kIconFolder:
        return {wxColour(220, 180, 60), ""};
    case kIconFrame:
        return {wxColour(40, 130, 130), ""};
    case kIconStyle:
        return {wxColour(150, 60, 130), "{}"};
    case kIconOffice:
        return {wxColour(40, 80, 150), "DOC"};
    case kIconUnchecked:
        return {wxColour(150, 150, 150), "?"};
    case kIconExcluded:
        return {wxColour(150, 150, 150), "-"};
    default:
        return {wxColour(150, 150, 150), "?"};
    }
}

// A pen of a fractional width: the pictures are drawn in their own units, then scaled.
void set_pen(wxGraphicsContext& gc, const wxColour& colour, double width)
{
    // wxPen takes whole-number widths, so the pen is built from a wxGraphicsPenInfo, which keeps a
    // width such as 1.2 or 2.5.
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour).Width(width)));
}

// Centres the label on (cx, cy) by measuring it first. The font must be set before the measuring,
// as GetTextExtent uses the context's current font. An empty or null label draws nothing.
void centred_label(wxGraphicsContext& gc, const char* label, double cx, double cy, double size,
                   const wxColour& colour)
{
    if (label == nullptr || *label == '\0')
        return;
    wxFont font(wxFontInfo(1).Family(wxFONTFAMILY_SWISS).Bold());
    font.SetFractionalPointSize(size);
    gc.SetFont(font, colour);
    double w = 0;
    double h = 0;
    gc.GetTextExtent(label, &w, &h);
    gc.DrawText(label, cx - w / 2, cy - h / 2);
}

// A type picture in a 32 by 32 box: a sheet with a folded corner, coloured by kind.
void draw_type_picture(wxGraphicsContext& gc, int index)
{
    // Folder, external and mail pictures have outlines of their own and return early. The
    // remaining indexes share the folded sheet and then add a mark: lines, a landscape, a cross or
    // a label.
    const CIconStyle style = icon_style(index);
    if (index == kIconFolder)
    {
        set_pen(gc, style.colour.ChangeLightness(70), 1);
        gc.SetBrush(wxBrush(style.colour));
        gc.DrawRoundedRectangle(2, 9, 28, 19, 2);
        gc.DrawRoundedRectangle(2, 6, 12, 6, 2);
        return;
    }
    if (index == kIconExternal || index == kIconMail)
    {
        set_pen(gc, style.colour.ChangeLightness(70), 2);
        gc.SetBrush(wxBrush(style.colour.ChangeLightness(170)));
        if (index == kIconMail)
        {
            gc.DrawRectangle(3, 8, 26, 17);
            wxGraphicsPath flap = gc.CreatePath();
            flap.MoveToPoint(3, 8);
            flap.AddLineToPoint(16, 18);
            flap.AddLineToPoint(29, 8);
            gc.StrokePath(flap);
            return;
        }
        // A globe: the full circle, the equator through y = 16, and a 12-wide ellipse centred on x
        // = 16 as the meridians.
        gc.DrawEllipse(3, 3, 26, 26);
        gc.StrokeLine(3, 16, 29, 16);
        gc.DrawEllipse(10, 3, 12, 26);
        return;
    }
    wxGraphicsPath sheet = gc.CreatePath();
    sheet.MoveToPoint(6, 2);
    sheet.AddLineToPoint(21, 2);
    sheet.AddLineToPoint(27, 8);
    sheet.AddLineToPoint(27, 30);
    sheet.AddLineToPoint(6, 30);
    sheet.CloseSubpath();
    set_pen(gc, style.colour.ChangeLightness(60), 1);
    // The four neutral kinds get a near-white sheet; the others get a pale tint of their own
    // colour, so that the darker mark drawn over it stays readable.
    gc.SetBrush(wxBrush(index == kIconText || index == kIconUnknown || index == kIconUnchecked ||
                                index == kIconExcluded
                            ? wxColour(250, 250, 250)
                            : style.colour.ChangeLightness(175)));
    gc.DrawPath(sheet);
    wxGraphicsPath fold = gc.CreatePath();
    fold.MoveToPoint(21, 2);
    fold.AddLineToPoint(21, 8);
    fold.AddLineToPoint(27, 8);
    gc.StrokePath(fold);
    set_pen(gc, style.colour, 2);
    if (index == kIconPage || index == kIconText || index == kIconFrame)
    {
        // The lines stand at y = 12, 16.5, 21 and 25.5. The last one stops at x = 18 instead of
        // 23, like the end of a paragraph.
        for (int row = 0; row < 4; ++row)
            gc.StrokeLine(10, 12 + row * 4.5, row == 3 ? 18 : 23, 12 + row * 4.5);
        if (index == kIconFrame)
            gc.StrokeLine(16, 10, 16, 27);
    }
    else if (index == kIconImage)
    {
        gc.SetBrush(wxBrush(style.colour));
        gc.SetPen(*wxTRANSPARENT_PEN);
        wxGraphicsPath hill = gc.CreatePath();
        hill.MoveToPoint(8, 27);
        hill.AddLineToPoint(14, 17);
        hill.AddLineToPoint(18, 23);
        hill.AddLineToPoint(21, 19);
        hill.AddLineToPoint(26, 27);
        hill.CloseSubpath();
        gc.FillPath(hill);
        gc.SetBrush(wxBrush(wxColour(240, 190, 40)));
        gc.DrawEllipse(10, 9, 5, 5);
    }
    else if (index == kIconBroken)
    {
        set_pen(gc, style.colour, 3);
        gc.StrokeLine(10, 12, 23, 26);
        gc.StrokeLine(23, 12, 10, 26);
    }
    else
        centred_label(gc, style.label, 16.5, 19, std::strlen(style.label) > 2 ? 7 : 11,
                      style.colour.ChangeLightness(60));
}

struct CBadgeStyle
{
    wxColour colour;
    const char* label;
};

// The indexes are those draw_centre_badges passes in. An index without a case gives a plain grey
// square with an empty label, which centred_label skips.
CBadgeStyle badge_style(int index)
{
    switch (index)
    {
    case 1:
        return {wxColour(160, 80, 40), "J"};
    case 2:
        return {wxColour(40, 130, 130), "Fr"};
    case 3:
        return {wxColour(40, 100, 200), "F"};
    case 4:
        return {wxColour(120, 60, 170), "AX"};
    case 5:
        return {wxColour(200, 160, 0), "JS"};
    case 6:
        return {wxColour(30, 60, 130), "VB"};
    case 14:
        return {wxColour(200, 30, 30), "x"};
    case 15:
        return {wxColour(40, 150, 60), "ok"};
    case 16:
        return {wxColour(230, 130, 20), "?"};
    case 17:
        return {wxColour(90, 90, 90), "P"};
    case 23:
        return {wxColour(40, 120, 180), "D"};
    case 25:
        return {wxColour(170, 20, 20), "!"};
    default:
        return {wxColour(150, 150, 150), ""};
    }
}

// Draws in the natural units of the list, as given in kImageSizes; image() has already scaled the
// context to the wanted size. A list without a case leaves the picture fully transparent.
void draw_picture(wxGraphicsContext& gc, int list, int index)
{
    switch (list)
    {
    case CPlexariumView::kImageExpander:
        set_pen(gc, wxColour(90, 90, 90), 1);
        gc.SetBrush(*wxWHITE_BRUSH);
        gc.DrawRectangle(0.5, 0.5, 8.5, 8.5);
        set_pen(gc, *wxBLACK, 1.2);
        gc.StrokeLine(2.5, 4.75, 7, 4.75);
        // Index 1 adds the upright stroke and makes a plus, index 0 stays a minus. draw_node
        // passes 1 for a collapsed box and 0 for an expanded one.
        if (index == 1)
            gc.StrokeLine(4.75, 2.5, 4.75, 7);
        break;
    case CPlexariumView::kImageSmallType:
        // The small list reuses the 32-unit drawing. This scale multiplies the one image() has
        // set, so the 32 units end up filling the small picture.
        gc.Scale(20.0 / 32, 20.0 / 32);
        draw_type_picture(gc, index);
        break;
    case CPlexariumView::kImageLargeType:
        draw_type_picture(gc, index);
        break;
    case CPlexariumView::kImagePageSheet:
    {
        // The centre box's background: a sheet with a shadow and a folded corner.
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(wxColour(0, 0, 0, 50)));
        gc.DrawRectangle(6, 6, 105, 123);
        wxGraphicsPath sheet = gc.CreatePath();
        sheet.MoveToPoint(2, 2);
        sheet.AddLineToPoint(90, 2);
        sheet.AddLineToPoint(108, 20);
        sheet.AddLineToPoint(108, 126);
        sheet.AddLineToPoint(2, 126);
        sheet.CloseSubpath();
        set_pen(gc, wxColour(110, 110, 110), 1);
        gc.SetBrush(wxBrush(index == 0 ? wxColour(255, 255, 250) : wxColour(235, 235, 235)));
        gc.DrawPath(sheet);
        wxGraphicsPath fold = gc.CreatePath();
        fold.MoveToPoint(90, 2);
        fold.AddLineToPoint(90, 20);
        fold.AddLineToPoint(108, 20);
        fold.CloseSubpath();
        gc.SetBrush(wxBrush(wxColour(220, 220, 215)));
        gc.DrawPath(fold);
        break;
    }
    case CPlexariumView::kImageLinkArrow:
    {
        set_pen(gc, wxColour(60, 60, 60), 1.5);
        // The shaft stops at x = 11, inside the head, which narrows to a point at 14. A shaft
        // drawn right to the tip would blunt it with its own width of 1.5.
        gc.StrokeLine(0, 3.5, 11, 3.5);
        wxGraphicsPath head = gc.CreatePath();
        head.MoveToPoint(8, 0.5);
        head.AddLineToPoint(14, 3.5);
        head.AddLineToPoint(8, 6.5);
        head.CloseSubpath();
        gc.SetBrush(wxBrush(wxColour(60, 60, 60)));
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.FillPath(head);
        break;
    }
    case CPlexariumView::kImageBadges:
    {
        const CBadgeStyle style = badge_style(index);
        set_pen(gc, style.colour.ChangeLightness(60), 1);
        gc.SetBrush(wxBrush(style.colour));
        gc.DrawRoundedRectangle(1, 1, 17, 17, 4);
        // Two-letter labels such as "JS" are drawn at 6.5 and single ones at 9, so both fit the
        // 17-unit square, whose middle is 9.5.
        centred_label(gc, style.label, 9.5, 9.5, std::strlen(style.label) > 1 ? 6.5 : 9, *wxWHITE);
        break;
    }
    case CPlexariumView::kImageProgress:
    {
        // Eight dots in a ring, one dark that walks round; 11 is the finished mark.
        if (index == 11)
        {
            set_pen(gc, wxColour(40, 150, 60), 2.5);
            gc.StrokeLine(3, 8, 7, 12);
            gc.StrokeLine(7, 12, 13, 4);
            break;
        }
        // Indexes 3 to 10 light dots 0 to 7. Index 5, for example, lights dot 2 at a quarter turn,
        // which is the bottom of the ring because y grows downwards. Indexes below 3 leave all
        // eight dots pale.
        for (int dot = 0; dot < 8; ++dot)
        {
            const double angle = dot * 3.14159265 / 4;
            const bool lit = index >= 3 && dot == index - 3;
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.SetBrush(wxBrush(lit ? wxColour(40, 40, 40) : wxColour(180, 180, 180)));
            gc.DrawEllipse(8 + 5 * std::cos(angle) - 1.5, 8 + 5 * std::sin(angle) - 1.5, 3, 3);
        }
        break;
    }
    default:
        break;
    }
}

wxFont page_view_font(int height, bool bold)
{
    // The font is chosen by pixel height, with a width of 0 leaving the proportions to the font.
    // At a small zoom the height can round down to 0, which is no usable size, hence the minimum
    // of 1.
    wxFont font(wxFontInfo(wxSize(0, std::max(1, height))).Family(wxFONTFAMILY_SWISS));
    if (bold)
        font.MakeBold();
    return font;
}

wxRect to_wx(const CPageRect& r)
{
    return {r.left, r.top, r.width(), r.height()};
}

} // namespace

// The model must hold the new bits before the layout runs, as the layout works from the model. The
// bits are also written to the profile so that the choice can outlast the session.
void CPlexariumView::apply_page_view_filter(int bits)
{
    m_model.apply_page_view_filter(bits);
    app_profile().write_int("Settings", "PageViewFilter", bits);
    layout_page_view();
}

// The model is brought up to date with the site first, then laid out; after_layout comes last
// because it needs the finished layout for the scroll range and the repaint.
void CPlexariumView::layout_page_view()
{
    refresh_model_site();
    m_model.layout_page_view();
    after_layout();
}

// Only hands the zoom to the model. No layout, scroll range or repaint is asked for here, so a
// caller that wants the change on screen must see to that. The result is true for any value.
bool CPlexariumView::set_zoom(float zoom)
{
    m_model.set_zoom(zoom);
    return true;
}

// A fit other than 0 also switches panning off: on_left_down_at starts a pan only while the
// model's fit is 0.
void CPlexariumView::set_fit(bool fit)
{
    m_model.set_fit(fit ? 1 : 0);
}

// Looks the picture up by list, index and pixel size and draws it on the first request. The width
// and height must be positive and the list a valid row of kImageSizes, as neither is checked here.
// A later call may empty the cache, so use the returned reference at once and do not keep it.
const wxBitmap& CPlexariumView::image(int list, int index, int width, int height)
{
    const auto key = std::make_tuple(list, index, width, height);
    auto found = m_images.find(key);
    if (found != m_images.end())
        return found->second;
    wxImage picture(width, height);
    picture.InitAlpha();
    // InitAlpha makes the picture opaque, so the alpha is cleared by hand. Without this the parts
    // no shape covers would show as black.
    std::fill_n(picture.GetAlpha(), static_cast<std::size_t>(width) * height, 0);
    {
        // The context writes its pixels back to the image when it is destroyed. The inner block
        // makes that happen before the image is turned into a bitmap below; without it the bitmap
        // could come out empty.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(picture));
        if (gc)
        {
            gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
            // The two directions are scaled apart, since width and height are rounded separately.
            // A large type picture asked for at 64 by 64 gets a scale of 2 both ways.
            gc->Scale(static_cast<double>(width) / kImageSizes[list][0],
                      static_cast<double>(height) / kImageSizes[list][1]);
            draw_picture(*gc, list, index);
        }
    }
    // A handful of zooms and a few dozen pictures each: the cache stays small.
    if (m_images.size() > 2000)
        m_images.clear();
    // The new picture goes in after any clearing, so the reference returned here is to an entry
    // that is still in the cache.
    return m_images.emplace(key, wxBitmap(picture)).first->second;
}

// The picture depends on the type alone: unlike type_icon_index it does not show broken, unchecked
// or excluded states. The bitmap is returned by value, so the caller's copy survives a clearing of
// the cache.
wxBitmap CPlexariumView::type_picture(int element_type, int size)
{
    return image(kImageLargeType, icon_index_for_type(element_type), size, size);
}

void CPlexariumView::draw_image(wxDC& dc, int list, int index, int x, int y, bool printing)
{
    const double z = m_model.zoom();
    const int width = zoomed(kImageSizes[list][0], z);
    const int height = zoomed(kImageSizes[list][1], z);
    // At a very small zoom a picture can shrink to nothing. It is left out then, because image()
    // needs positive sizes.
    if (width <= 0 || height <= 0)
        return;
    if (printing)
    {
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
    }
    dc.DrawBitmap(image(list, index, width, height), x, y, true);
}

// ---- Painting ----------------------------------------------------------------------------------

void CPlexariumView::shadow_line(wxDC& dc, CPagePoint from, CPagePoint to)
{
    // The grey copy is drawn first, down and to the right, so that the black line lies on top
    // where they meet. The black pen stays selected afterwards.
    const int d = zoomed(2, m_model.zoom());
    dc.SetPen(wxPen(wxColour(0x80, 0x80, 0x80), 1));
    dc.DrawLine(from.x + d, from.y + d, to.x + d, to.y + d);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(from.x, from.y, to.x, to.y);
}

// Paints from back to front: background, the columns left of the centre, the centre column, the
// columns on the right, and the hover frame last. A null clip draws every box. The font set here
// is the one draw_node takes as normal, and the device origin is put back at the end because
// DoPrepareDC moves it.
void CPlexariumView::paint_page_view(wxDC& dc, const wxRegion* clip, bool printing)
{
    const wxPoint origin = dc.GetDeviceOrigin();
    // A printed page keeps the printout's scale and has no scroll position.
    if (!printing)
        DoPrepareDC(dc);
    const double z = m_model.zoom();
    const wxFont font = page_view_font(zoomed(10, z), false);
    dc.SetFont(font);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxBLACK);
    dc.SetPen(*wxBLACK_PEN);
    // Paper gets white whatever the desktop theme says; a dark window colour would otherwise fill
    // the whole printed page.
    const wxColour background =
        printing ? *wxWHITE : wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    dc.SetBrush(wxBrush(background));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, m_model.canvas_width(), m_model.canvas_height());
    dc.SetPen(*wxBLACK_PEN);
    // Without a site or columns the background above is all that is painted, which also wipes what
    // was shown before.
    if (!m_document.no_site() && m_model.column_count() > 0)
    {
        // Columns are numbered from left to right. Those below this index lead into the centre
        // page and those above it lead out of it, which is why the two sides use opposite anchors.
        const int centre = m_model.centre_column();
        for (int c = 0; c < centre; ++c)
        {
            const int count = m_model.page_view_column_size(c);
            for (int row = 0; row < count; ++row)
            {
                const CPageViewNode& node = *m_model.page_view_node(c, row);
                draw_node(dc, node, clip);
                // Once the zoom makes the one-pixel gap round down to nothing, the short line out
                // of the box is left out.
                if (zoomed(1, z) >= 1)
                {
                    const CPagePoint anchor = node.get_anchor(true);
                    shadow_line(dc, anchor, {node.get_box().right + zoomed(1, z), anchor.y});
                }
            }
            // The column hangs on the expanded box of its neighbour nearer the centre. When there
            // is none, or the column is empty, the connectors are skipped; this also keeps the row
            // lookups below from using row 0 or count - 1 of an empty column.
            const int expanded = m_model.first_expanded_row(c + 1);
            if (count == 0 || expanded < 0)
                continue;
            const CPagePoint first = m_model.page_view_node(c, 0)->get_anchor(true);
            const CPagePoint last = m_model.page_view_node(c, count - 1)->get_anchor(true);
            // The connector meets the column's upright half way between the first and last anchor:
            // with anchors at y = 100 and 300 it arrives at 200.
            const CPagePoint middle{last.x, (first.y + last.y) / 2};
            const CPagePoint target = m_model.page_view_node(c + 1, expanded)->get_anchor(false);
            if (c + 1 == centre)
                shadow_line(dc, target, middle);
            else
            {
                const CPagePoint bend{target.x + zoomed(6, z), target.y};
                shadow_line(dc, target, bend);
                shadow_line(dc, bend, middle);
            }
            // A single box has the same first and last anchor, so there is no upright to draw.
            if (count > 1)
                shadow_line(dc, first, last);
        }
        for (int row = 0; row < m_model.page_view_column_size(centre); ++row)
            draw_node(dc, *m_model.page_view_node(centre, row), clip);
        // Works from the outermost column inwards. Unlike the left side, the connectors here are
        // drawn before the column's boxes, so the boxes lie over the line ends.
        for (int c = m_model.column_count() - 1; c > centre; --c)
        {
            const int count = m_model.page_view_column_size(c);
            const int expanded = m_model.first_expanded_row(c - 1);
            if (count > 0 && expanded >= 0)
            {
                const CPagePoint first = m_model.page_view_node(c, 0)->get_anchor(false);
                const CPagePoint last = m_model.page_view_node(c, count - 1)->get_anchor(false);
                const CPagePoint middle{last.x, (first.y + last.y) / 2};
                const CPagePoint target = m_model.page_view_node(c - 1, expanded)->get_anchor(true);
                const CPagePoint bend{target.x + zoomed(6, z), target.y};
                shadow_line(dc, target, bend);
                shadow_line(dc, bend, middle);
                if (count > 1)
                    shadow_line(dc, first, last);
            }
            for (int row = 0; row < count; ++row)
                draw_node(dc, *m_model.page_view_node(c, row), clip);
        }
        // Comes after all the boxes so that none of them covers the frame. A printout has no
        // pointer and so gets no frame.
        if (!printing && m_model.hovered_node() != nullptr)
            draw_hover_frame(dc, *m_model.hovered_node());
    }
    // Null objects take the local font, pens and brushes out of the DC before they go away, and
    // the caller gets its DC back with the origin it had.
    dc.SetFont(wxNullFont);
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
    dc.SetDeviceOrigin(origin.x, origin.y);
}

void CPlexariumView::draw_node(wxDC& dc, const CPageViewNode& node, const wxRegion* clip)
{
    const double z = m_model.zoom();
    const CPageRect box = node.get_box();
    // The clip region is compared with the box in window coordinates, not canvas ones. A box that
    // is even partly inside is drawn whole.
    if (clip != nullptr && clip->Contains(device_box(node)) == wxOutRegion)
        return;
    const bool selected = m_model.is_selected_node(&node);
    const wxFont normal = dc.GetFont();
    // The selected box is set in bold at 12 instead of 10. The old font is put back at the end, as
    // the next box would otherwise take the bold one for its normal font.
    if (selected)
        dc.SetFont(page_view_font(zoomed(12, z), true));
    const int middle = box.top + box.height() / 2;
    const CElement& element = node.element();
    if (node.kind == kNodeCentre)
    {
        draw_centre_badges(dc, box, element, node);
        const int icon_x = (box.left + box.right) / 2 - zoomed(16, z);
        // Below half size there is no caption, so the icon moves to the middle of the box;
        // otherwise it sits near the top and leaves room for the text.
        const int icon_y =
            z < 0.5 ? box.top + box.height() / 2 - zoomed(16, z) : box.top + zoomed(4, z);
        draw_image(dc, kImageLargeType, type_icon_index(element), icon_x, icon_y);
        const std::string caption = centre_caption(element);
        if (!caption.empty() && z >= 0.5)
        {
            // "Ag" has both a tall letter and one that hangs below the line, so its height serves
            // as the height of a line.
            const int line = dc.GetTextExtent("Ag").y;
            wxRect area(box.left + zoomed(6, z), box.top + zoomed(45, z),
                        zoomed(107, z) - zoomed(6, z), box.bottom - box.top - zoomed(45, z));
            // Room for four lines at zoom 1 and above, where the line height itself grows with the
            // zoom. Below 1 the limit shrinks twice: at zoom 0.5 with lines of 6 pixels it is 4 *
            // 6 * 0.5 = 12, or two lines.
            const int max_height = static_cast<int>(4 * line * std::min(z, 1.0));
            // Each candidate is measured on a fresh copy of the area, because a measuring call
            // changes the rectangle it is given. Reusing one rectangle would measure later
            // candidates against an earlier result.
            const PageTextMeasure measure = [&](const std::string& text)
            {
                wxRect r = area;
                draw_text(dc, text, -1, r, kDrawWordBreak | kDrawCalcRect);
                return CPagePoint{r.width, r.height};
            };
            const std::string shown = fit_centre_caption(caption, measure, area.width, max_height);
            // The chosen caption is measured once more to get its real size; the rectangle is then
            // widened a little and centred in the box, keeping its place below the icon.
            wxRect r = area;
            draw_text(dc, shown, -1, r, kDrawWordBreak | kDrawCalcRect | kDrawCenter);
            r.Inflate(zoomed(2, z), zoomed(2, z));
            r.x = box.left + (box.width() - r.width) / 2;
            dc.SetTextForeground(*wxBLACK);
            draw_text(dc, shown, -1, r, kDrawWordBreak | kDrawCenter);
        }
        if (node.has_inbound() != 0)
        {
            const CPagePoint anchor = node.get_anchor(false);
            draw_image(dc, kImageLinkArrow, 0, anchor.x, anchor.y - zoomed(2, z));
        }
    }
    else
    {
        // The left edge of what follows. It moves right by the width of the expander when there is
        // one, and the icon and the label both move with it.
        int content = box.left;
        const int expander = node.expanded != 0 ? 0 : 1;
        // The mouse handlers test this same rectangle, so the square that is drawn is the one that
        // reacts to a click.
        const CPageRect square = node.get_expander_rect();
        if (node.kind == kNodeInbound)
        {
            // An inbound box without links into it gets neither square nor arrow. An outbound box
            // differs: it has its arrow in any case, and the square depends on having links of its
            // own.
            if (node.has_inbound() != 0)
            {
                draw_image(dc, kImageExpander, expander, square.left, square.top);
                draw_image(dc, kImageLinkArrow, 0, box.left + zoomed(9, z), middle - zoomed(2, z));
                content += zoomed(9, z);
            }
        }
        else
        {
            draw_image(dc, kImageLinkArrow, 0, box.left, middle - zoomed(2, z));
            if (node.has_outbound() != 0)
            {
                draw_image(dc, kImageExpander, expander, square.left, square.top);
                content += zoomed(9, z);
            }
        }
        draw_image(dc, kImageSmallType, type_icon_index(element), content + zoomed(14, z),
                   middle - zoomed(10, z));
        wxRect text(content + zoomed(14, z) + zoomed(22, z), box.top, 0, box.height());
        // SetRight keeps x and sets the width, and wxRect counts its right edge as inside, hence
        // the - 1. With box.right at 300 and x at 136 the width becomes 164, ending exactly at the
        // box's edge.
        text.SetRight(box.right - 1);
        wxRect measured = text;
        std::string label;
        // Below half size the label stays empty, and only a narrow width is noted so that the line
        // at the end of this branch starts just after the icon.
        if (z >= 0.5)
        {
            const int limit = box.right - static_cast<int>(3 * z);
            // Besides answering, this leaves the size of the candidate it tried in measured. The +
            // 1 turns wxRect's inclusive right and bottom into the exclusive edges the box uses.
            const auto fits = [&](const std::string& candidate)
            {
                measured = text;
                draw_text(dc, candidate, -1, measured,
                          kDrawWordBreak | kDrawPathEllipsis | kDrawCalcRect);
                return measured.GetRight() + 1 <= limit && measured.GetBottom() + 1 <= box.bottom;
            };
            label = shorten_box_label(node.path(), fits);
            // Called for its side effect: the last candidate that was tried need not be the one
            // chosen, so measured is set again for the final label.
            fits(label);
            // The label is centred in height: in a box 20 high, text of 12 starts 4 below the top.
            measured.y = box.top + (box.height() - measured.height) / 2;
        }
        else
            measured.width = zoomed(2, z);
        dc.SetTextForeground(*wxBLACK);
        wxRect drawn = measured;
        // Adds up to two pixels of slack so that a label that just fits does not wrap when drawn,
        // but does not go past the text area. With an area of 164, a label of 50 gets 52 and one
        // of 163 gets 164.
        drawn.width = std::max(drawn.width, std::min(text.width, drawn.width + 2));
        draw_text(dc, label, -1, drawn, kDrawWordBreak | kDrawPathEllipsis);
        // Carries the line from the end of the label to the right edge, where the connectors
        // outside the box take over. Inbound boxes have theirs on the right whether expanded or
        // not; the others need it only when a column hangs on them.
        if (node.expanded != 0 || node.kind == kNodeInbound)
            shadow_line(dc, {std::min(measured.GetRight() + 1, box.right) + zoomed(2, z), middle},
                        {box.right, middle});
    }
    if (selected)
        dc.SetFont(normal);
}

void CPlexariumView::draw_centre_badges(wxDC& dc, const CPageRect& box, const CElement& element,
                                        const CPageViewNode& node)
{
    const double z = m_model.zoom();
    // The sheet is centred across the box: in a box from 200 to 333 at zoom 1 it starts at 200 +
    // (333 - 113 - 200) / 2 = 210. It must come first, as the badges, the icon and the caption are
    // drawn over it.
    draw_image(dc, kImagePageSheet, 0, box.left + (box.right - zoomed(113, z) - box.left) / 2,
               box.top);
    int x = box.left + zoomed(34, z);
    const int y = box.top + zoomed(104, z);
    // Moves the position on after each badge, so those present stand side by side without gaps for
    // the missing ones.
    const auto badge = [&](int index)
    {
        draw_image(dc, kImageBadges, index, x, y);
        x += zoomed(20, z);
    };
    const std::int32_t flags = element.get_content_flags();
    // These two share one place: a page with both flags shows the password badge alone.
    if ((flags & kContentPasswordProtected) != 0)
        badge(17);
    else if ((flags & kContentForbidden) != 0)
        badge(25);
    // The order of the table is the order on screen, and each flag that is set adds its badge. A
    // page with only a form and JavaScript shows badge 3 at 34 from the left and badge 5 at 54, at
    // zoom 1.
    const std::pair<std::int32_t, int> kinds[] = {{kContentForm, 3},     {kContentFrames, 2},
                                                  {kContentApplet, 1},   {kContentJavaScript, 5},
                                                  {kContentVBScript, 6}, {kContentActiveX, 4}};
    for (const auto& [flag, index] : kinds)
        if ((flags & flag) != 0)
            badge(index);
    // Results 1, 2 and 3 show as "x", "ok" and "?"; any other value adds no badge.
    switch (node.get_tessal_result())
    {
    case 2:
        badge(15);
        break;
    case 3:
        badge(16);
        break;
    case 1:
        badge(14);
        break;
    default:
        break;
    }
    // There may be no site manager, and then no deployment mark. The mark is the last in the row,
    // so x need not move on after it.
    const CSiteManager* manager = m_document.site_manager();
    if (manager != nullptr && manager->deploy_flag_of(element.get_path()) != 0)
        draw_image(dc, kImageBadges, 23, x, y);
}

// At zoom 1 the steps add up to left + 16, right - 18, top - 6 and bottom + 8 for the centre box,
// and to left + 12, right - 4 and bottom - 2 for the others. Each term is zoomed by itself, so
// merging them could shift an edge by a pixel at other zooms. A change here may need a matching
// one in invalidate_node.
CPageRect CPlexariumView::hover_frame_rect(const CPageViewNode& node) const
{
    const double z = m_model.zoom();
    CPageRect r = node.get_box();
    if (node.kind == kNodeCentre)
    {
        r.left += zoomed(8, z) + zoomed(-4, z);
        r.right -= zoomed(8, z) - zoomed(-6, z);
        r.top -= zoomed(6, z);
        r.bottom += zoomed(6, z) + zoomed(4, z);
    }
    r.right += zoomed(-2, z);
    r.left += zoomed(12, z);
    r.right -= zoomed(2, z);
    r.bottom -= zoomed(2, z);
    return r;
}

void CPlexariumView::draw_hover_frame(wxDC& dc, const CPageViewNode& node)
{
    const int d = zoomed(2, m_model.zoom());
    const CPageRect r = hover_frame_rect(node);
    // The shadow: the frame's rectangle moved by d, less the rectangle itself.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(0x80, 0x80, 0x80)));
    // Two strips are enough: one along the right side and one along the bottom, both starting d
    // further on. Filling the whole moved rectangle would cover the box.
    dc.DrawRectangle(r.right, r.top + d, d, r.height());
    dc.DrawRectangle(r.left + d, r.bottom, r.width() - d, d);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(to_wx(r));
}

// Null is accepted, so callers can pass the hovered node or the node under the pointer without a
// test of their own.
void CPlexariumView::invalidate_node(const CPageViewNode* node)
{
    if (node == nullptr)
        return;
    wxRect r = device_box(*node);
    // The centre box's frame reaches beyond the box: at zoom 1 by 6 above, and by 8 plus 2 of
    // shadow below. Growing by 12 covers that; too small a value would leave pieces of old frames
    // behind. The other boxes hold their frame inside and need just the margin of 2.
    const int grow = node->kind == kNodeCentre ? zoomed(12, m_model.zoom()) : 0;
    r.Inflate(grow + 2, grow + 2);
    RefreshRect(r, false);
}

// ---- Coordinates and scrolling -----------------------------------------------------------------

wxPoint CPlexariumView::logical(wxPoint device) const
{
    // Model boxes are in canvas coordinates and mouse events in window ones, so each mouse
    // position passes through here before it is compared with a box. device_box goes the other
    // way.
    return CalcUnscrolledPosition(device);
}

wxRect CPlexariumView::device_box(const CPageViewNode& node) const
{
    // Scrolling moves a box without changing its size, so only the corner is converted.
    const wxRect r = to_wx(node.get_box());
    return wxRect(CalcScrolledPosition(r.GetPosition()), r.GetSize());
}

bool CPlexariumView::is_point_visible(CPagePoint logical_point) const
{
    const wxPoint device = CalcScrolledPosition(wxPoint(logical_point.x, logical_point.y));
    return wxRect(GetClientSize()).Contains(device);
}

void CPlexariumView::scroll_by_even(int dx, int dy)
{
    // Even steps keep the dotted and shadowed lines in step with the pixels.
    dx -= dx % 2;
    // The remainder takes the sign of the step, so both directions round towards zero: 231 becomes
    // 230 and -401 becomes -400.
    dy -= dy % 2;
    const wxPoint at = GetViewStart();
    // Scroll reads -1 as "leave this direction alone", so a negative target has to be raised to 0
    // to reach the edge. The sums mix pixels with scroll units and so count on a unit of one
    // pixel.
    Scroll(std::max(0, at.x + dx), std::max(0, at.y + dy));
}

void CPlexariumView::after_layout()
{
    // Drops the extra range scroll_to_centre may have set for an earlier layout. It has to be
    // cleared before the scroll sizes are worked out.
    m_vertical_range = 0;
    update_scroll_sizes();
    Refresh();
}

void CPlexariumView::notify_selection()
{
    if (m_selection_listener)
        m_selection_listener(m_model.selected_element());
}

void CPlexariumView::scroll_to_centre(int hint)
{
    wxBusyCursor wait;
    // The listener is told before the mode is tested, so it learns of the selection even when the
    // Page View is not the one on show.
    if (m_model.column_count() > 0)
        notify_selection();
    (void)hint;
    // In another mode the centring is only noted in m_pending_centre and nothing is scrolled.
    if (m_mode != kModePageView)
    {
        m_pending_centre = true;
        return;
    }
    const CPagePoint centre = m_model.centre_point();
    const wxSize client = GetClientSize();
    const int top = centre.y - client.y / 2;
    // Makes the canvas tall enough for the centre page to reach the middle of the window. With the
    // centre at y = 900 and a window 600 high, top is 600 and the range 1250. It must be in force
    // before the Scroll below, which could otherwise stop short.
    m_vertical_range = top + client.y + 50;
    update_scroll_sizes();
    Scroll(std::max(0, centre.x - client.x / 2), std::max(0, top));
    Refresh();
}

void CPlexariumView::center_on_selected()
{
    if (!m_model.has_selected_node())
        return;
    // The selected page is made the current one first, because scroll_to_centre takes its target
    // from the model's centre point.
    select_page(m_model.selected_node()->path());
    scroll_to_centre(kHintSelection);
}

// Stops the wait for a tip but leaves a tip or thumbnail already on screen; callers that want
// those gone hide them as well.
void CPlexariumView::stop_hover_timer()
{
    m_tip_timer.Stop();
}

// ---- Mouse -------------------------------------------------------------------------------------

void CPlexariumView::on_mouse(wxMouseEvent& event)
{
    const wxPoint at = event.GetPosition();
    if (event.LeftDown())
    {
        SetFocus();
        on_left_down_at(at);
    }
    else if (event.LeftDClick())
        on_left_double_click_at(at);
    else if (event.LeftUp())
        on_left_up_at();
    else if (event.RightDown())
    {
        if (m_mode == kModePageView || m_mode == kModeList)
        {
            // A right press first acts as a left one, so the menu's commands apply to the box
            // under the pointer. Outside the Page View this call returns at once.
            on_left_down_at(at);
            stop_hover_timer();
            if (m_tips != nullptr)
            {
                m_tips->hide_tip();
                m_tips->hide_thumbnail();
            }
            const wxPoint point = logical(at);
            // The box is looked up afresh, since the press above may have expanded or collapsed a
            // column and moved the boxes or the scroll position.
            if (m_mode == kModePageView && m_model.node_at_point(point.x, point.y) != nullptr)
                show_context_menu(at);
        }
    }
    else if (event.Moving() || event.Dragging())
        on_mouse_move_at(at, event.LeftIsDown());
    else if (event.Leaving() && !m_panning)
    {
        // A pan does not come here, because the captured mouse may well leave the window during
        // it. Otherwise the timer is stopped so that no tip comes up after the pointer has gone,
        // and the old box is repainted before it is forgotten.
        stop_hover_timer();
        if (m_model.hovered_node() != nullptr)
            invalidate_node(m_model.hovered_node());
        m_model.set_hovered_node(nullptr);
    }
    // Each event is passed on, so the window's default handling still takes place.
    event.Skip();
}

void CPlexariumView::on_left_down_at(wxPoint device)
{
    if (m_mode != kModePageView || m_document.no_site())
        return;
    const wxPoint point = logical(device);
    CPageViewNode* node = m_model.node_at_point(point.x, point.y);
    if (node == nullptr)
    {
        if (m_model.fit() == 0)
        {
            // on_left_up_at releases the mouse once, so it must not be captured twice. The capture
            // keeps the moves coming when the pointer leaves the window.
            if (!HasCapture())
                CaptureMouse();
            m_press_point = device;
            m_press_scroll = GetViewStart();
            m_panning = true;
            SetCursor(wxCursor(wxCURSOR_SIZING));
        }
        return;
    }
    // Both the old and the new box are repainted, because the selection changes the font of each.
    if (CPageViewNode* before = m_model.selected_node())
        invalidate_node(before);
    m_model.set_selected_node(node);
    invalidate_node(node);
    const CPageRect square = node->get_expander_rect();
    const bool on_square = square.contains(point.x, point.y);
    if (node->kind == kNodeOutbound && node->has_outbound() != 0 && on_square)
    {
        wxBusyCursor wait;
        const int column = node->column;
        // The column and the height are noted before the layout changes. The visibility test below
        // then pairs the new column's x with the height of the clicked box, so the view scrolls
        // sideways only if the column is out of sight across.
        const int anchor_y = node->get_anchor(true).y;
        if (node->expanded != 0)
            m_model.collapse_node(node);
        else if (m_model.expand_node(node) != 0)
        {
            // The wider scroll range has to be in place before the view can move into the new
            // column.
            update_scroll_sizes();
            const CPageViewNode* first = m_model.page_view_node(column + 1, 0);
            if (first != nullptr && !is_point_visible({first->get_anchor(true).x, anchor_y}))
                scroll_by_even(230, 0);
        }
        after_layout();
    }
    else if (node->kind == kNodeInbound && node->has_inbound() != 0 && on_square)
    {
        wxBusyCursor wait;
        const int anchor_y = node->get_anchor(true).y;
        if (node->expanded != 0)
            m_model.collapse_node(node);
        else
        {
            m_model.expand_node(node);
            // Here too the range comes first. The new column is looked for at index 0, since it is
            // added at the left end and the clicked box's own column number may no longer hold.
            update_scroll_sizes();
            // The new column is on the left: scroll towards it when it is out of sight.
            const CPageViewNode* first = m_model.page_view_node(0, 0);
            if (first != nullptr && !is_point_visible({first->get_anchor(true).x, anchor_y}))
                scroll_by_even(-400, 0);
        }
        after_layout();
    }
    notify_selection();
    // Paints at once instead of waiting for the next idle moment, so the click shows its effect
    // straight away.
    Update();
}

void CPlexariumView::on_left_double_click_at(wxPoint device)
{
    if (m_mode != kModePageView || m_document.no_site())
        return;
    const wxPoint point = logical(device);
    CPageViewNode* node = m_model.node_at_point(point.x, point.y);
    if (node == nullptr)
        return;
    // The second press of a quick pair arrives as a double click, not as a press. Passing it on
    // makes two fast clicks on the square expand and collapse it again.
    if (node->get_expander_rect().contains(point.x, point.y))
    {
        on_left_down_at(device);
        return;
    }
    m_model.set_selected_node(node);
    center_on_selected();
}

void CPlexariumView::on_left_up_at()
{
    // Any release of the left button comes here, and so does on_mouse_move_at when it ends a pan;
    // without a pan there is nothing to undo.
    if (!m_panning)
        return;
    m_panning = false;
    if (HasCapture())
        ReleaseMouse();
    SetCursor(wxNullCursor);
}

void CPlexariumView::on_mouse_move_at(wxPoint device, bool left_down)
{
    if (m_panning)
    {
        // Ends a pan whose button is no longer down, for example when the release was not
        // delivered. Without this the canvas would stick to the pointer.
        if (!left_down)
        {
            on_left_up_at();
            return;
        }
        device.x -= device.x % 2;
        device.y -= device.y % 2;
        // Worked out from where the press began, not from the last move, so rounding errors do not
        // add up. With the view at 100 and a press at 50, a pointer at 31 is evened to 30 and
        // gives 120: the canvas follows the hand.
        const wxPoint to = m_press_scroll + m_press_point - device;
        Scroll(std::max(0, to.x), std::max(0, to.y));
        return;
    }
    if (m_mode != kModePageView)
    {
        stop_hover_timer();
        if (m_tips != nullptr)
        {
            m_tips->hide_tip();
            m_tips->hide_thumbnail();
        }
        return;
    }
    // Remembered for on_tip_timer, which compares it with where the pointer is when the wait is
    // over.
    m_tip_point = device;
    const wxPoint point = logical(device);
    CPageViewNode* node = m_model.node_at_point(point.x, point.y);
    CTipPopups& tips = tip_popups();
    // The expander square counts as outside as far as tips go, but the box is still marked as
    // hovered below and keeps its frame.
    if (node != nullptr && !node->get_expander_rect().contains(point.x, point.y))
    {
        // While no tip is shown, each move starts the wait again, so the tip comes up after the
        // pointer has rested for a second. Once it is shown, moves within the same box leave it
        // alone.
        if (node != m_model.hovered_node() || !tips.is_tip_shown())
        {
            stop_hover_timer();
            tips.hide_tip();
            tips.hide_thumbnail();
            const std::string text = node->get_tip_text();
            tips.set_tip_text(text);
            const wxSize size = tips.measure_tip_text(text);
            // The tip gets its size now, while hidden; on_tip_timer reads it back to keep the tip
            // inside the window.
            tips.move_tip(wxRect(wxPoint(0, 0), size), false);
            m_tip_timer.StartOnce(1000);
            if (tips.thumbnails_enabled())
            {
                const std::string& path = node->path();
                std::string target;
                // A mail address has no page to picture, so its target stays empty. A web address
                // is used as it stands, and any other path is joined to the site root. Without a
                // site manager that last case leaves the target empty too.
                if (starts_with_no_case(path, "mailto:"))
                    target.clear();
                else if (is_http_url(path))
                    target = path;
                else if (const CSiteManager* manager = m_document.site_manager())
                    join_path(manager->site_root(), path, target);
                tips.set_thumbnail_path(target);
                if (const CSiteManager* manager = m_document.site_manager())
                    tips.set_default_page_name(manager->default_page());
            }
        }
    }
    else
    {
        stop_hover_timer();
        tips.hide_tip();
        tips.hide_thumbnail();
    }
    // The frame moves on the next paint: the old box and the new one are repainted.
    if (node != m_model.hovered_node())
    {
        // The old box must be repainted before the model forgets it. Either of the two may be
        // null, which invalidate_node accepts.
        invalidate_node(m_model.hovered_node());
        invalidate_node(node);
        m_model.set_hovered_node(node);
    }
}

void CPlexariumView::on_tip_timer()
{
    stop_hover_timer();
    // The pointer is read again because it may have moved on during the wait. More than 5 pixels
    // in either direction means it is no longer resting there, and no tip is shown.
    const wxPoint cursor = ScreenToClient(wxGetMousePosition());
    if (std::abs(cursor.x - m_tip_point.x) > 5 || std::abs(cursor.y - m_tip_point.y) > 5)
        return;
    CTipPopups& tips = tip_popups();
    wxWindow* owner = wxGetTopLevelParent(this);
    wxRect size;
    tips.get_tip_client_rect(size);
    wxPoint at = cursor + wxPoint(16, 24);
    const wxSize client = GetClientSize();
    // Moves the tip back by what sticks out plus a margin of 4. In a window 800 wide, a tip of 100
    // at x = 750 goes to 696 and ends at 796. The height is treated in the same way.
    if (at.x + size.width > client.x)
        at.x -= at.x + size.width - client.x + 4;
    if (at.y + size.height > client.y)
        at.y -= at.y + size.height - client.y + 4;
    // The tip is placed in the coordinates of the top-level window, so the position goes through
    // screen coordinates to get from this view to that one.
    const wxPoint in_owner = owner->ScreenToClient(ClientToScreen(at));
    tips.set_tip_pos(in_owner.x, in_owner.y, 0, 0, true);
    tips.set_tip_shown(true);
    tips.show_thumbnail();
}

void CPlexariumView::on_set_cursor(wxSetCursorEvent& event)
{
    if (m_mode == kModePageView)
    {
        // Panning is tested before the tip, so the drag cursor stays even if a tip is still on
        // screen. Other cases are skipped, which leaves the cursor to the default handling.
        if (m_panning)
        {
            event.SetCursor(wxCursor(wxCURSOR_SIZING));
            return;
        }
        if (m_tips != nullptr && m_tips->is_tip_shown())
        {
            event.SetCursor(wxCursor(wxCURSOR_HAND));
            return;
        }
    }
    event.Skip();
}

void CPlexariumView::show_context_menu(wxPoint device)
{
    // PopupMenu returns once the menu is closed and does not take the menu over, so it is freed at
    // the end of this function.
    const std::unique_ptr<wxMenu> menu = make_context_menu();
    PopupMenu(menu.get(), device);
}

std::unique_ptr<wxMenu> CPlexariumView::make_context_menu() const
{
    // The menu resource's items carry the main window's command ids, so the main window runs
    // them all, "Move to Center" included.
    std::unique_ptr<wxMenu> menu(build_popup_menu(kMenuPageView));
    // Destroy deletes the item, where Remove would merely detach it. A command the menu does not
    // hold is passed over.
    const auto remove = [&menu](int command)
    {
        if (wxMenuItem* item = menu->FindItem(wx_id_of(command)))
            menu->Destroy(item);
    };
    remove(kCmdDefect);
    // The two kinds of site lose different commands: a local one has no external changes to save,
    // while for the others link fixing and deployment marks are taken out.
    if (m_document.is_local_site())
        remove(kCmdSaveExternalChanges);
    else
    {
        // The separator above the deployment marks goes first, while their position can still be
        // found; left behind, it would divide nothing. A position of 0 or less means there is no
        // item above to look at.
        const int marks = find_menu_item_position(*menu, kCmdMarkForDeployment);
        if (marks > 0 &&
            menu->FindItemByPosition(static_cast<std::size_t>(marks - 1))->IsSeparator())
            menu->Destroy(menu->FindItemByPosition(static_cast<std::size_t>(marks - 1)));
        for (const int command : {kCmdFixLink, kCmdMarkForDeployment, kCmdUnMarkForDeployment})
            remove(command);
    }
    return menu;
}
