// plexarium_view.cpp: mode switching, the Source View of a local page, and the named empty
// panes of the modes whose views are not built yet.
#include "views/plexarium_view.h"

#include "app/plexarium_doc.h"
#include "core/element.h"
#include "core/url.h"
#include "engine/read/site_manager.h"
#include "platform/folders.h"
#include "platform/string_table.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <fstream>
#include <sstream>

namespace
{

// The string with a mode's name.
int mode_name_id(int mode)
{
    // kModeContributor has no case of its own, so it gets 9009 together with any value outside the
    // enum.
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
    // The search covers the whole path, so a dot in a folder name counts when the file name has
    // none: "v1.2/readme" yields "2/readme", which matches no entry and is refused.
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = path.substr(dot + 1);
    // Folds A to Z by hand, independent of the locale, because the list below is lower case:
    // "Index.HTML" is compared as "html". Other bytes pass unchanged.
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* text : {"htm", "html", "shtm", "shtml", "stm", "stml", "asp", "txt", "css",
                             "js", "xml", "php", "cfm", "jsp"})
        if (ext == text)
            return true;
    return false;
}

// Reads at most limit bytes of a local file; false when it cannot be opened.
bool read_text_file(const std::string& native, std::string& text, std::size_t limit)
{
    std::ifstream in(native, std::ios::binary);
    if (!in)
        return false;
    // The buffer is sized to the limit first and then cut to gcount, the bytes really read. A file
    // shorter than the limit sets the stream's fail state, yet gcount stays valid, so that is not
    // an error. A longer file is cut at the limit without notice.
    text.assign(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

} // namespace

CPlexariumView::CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                               std::function<void(const std::string&)> status)
    : wxPanel(parent, wxID_ANY), m_document(document), m_status(std::move(status))
{
    // With this style wxWidgets does not erase the background before a paint event, so on_paint
    // has to fill the whole pane itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // Both controls are children of this panel, which destroys them; the member pointers must not
    // be deleted.
    m_caption = new wxStaticText(this, 1103, wxString(), wxDefaultPosition, wxSize(-1, 20),
                                 wxST_NO_AUTORESIZE | wxBORDER_RAISED);
    m_source = new wxTextCtrl(this, 1107, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    sizer->Add(m_caption, 0, wxEXPAND);
    sizer->Add(m_source, 1, wxEXPAND);
    SetSizer(sizer);
    m_caption->Hide();
    m_source->Hide();
    Bind(wxEVT_PAINT, &CPlexariumView::on_paint, this);
    create_browser_children();
    // Must follow the creation of both controls and the sizer, since show_placeholder hides the
    // controls and runs the layout.
    show_placeholder(mode_name_id(kModePageView));
}

void CPlexariumView::show_placeholder(int name_id)
{
    // The text is kept rather than drawn here: on_paint draws it later, and caption_text returns
    // it outside the Source View.
    m_placeholder = load_string(name_id);
    m_caption->Hide();
    m_source->Hide();
    Layout();
    Refresh();
}

void CPlexariumView::on_paint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    // In this mode the caption and the text control fill the pane, so the background is enough.
    if (m_mode == kModeSource)
        return;
    if (m_mode == kModeSiteProperties)
        return draw_site_properties(dc, nullptr);
    const wxSize size = GetClientSize();
    wxFont font = GetFont();
    // This is a copy of the panel's font, so GetFont still gives the normal size for the address
    // line below.
    font.SetPointSize(font.GetPointSize() + 6);
    font.MakeBold();
    dc.SetFont(font);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    const wxString name = wxString::FromUTF8(m_placeholder);
    const wxSize extent = dc.GetTextExtent(name);
    // The name ends at the middle of the pane and the address starts 8 pixels under it: at a
    // height of 400 and a text height of 24, they start at 176 and 208.
    dc.DrawText(name, (size.x - extent.x) / 2, size.y / 2 - extent.y);
    if (m_document.no_site())
        return;
    dc.SetFont(GetFont());
    const wxString site = wxString::FromUTF8(display_address(m_document.site().SiteAddress));
    const wxSize site_extent = dc.GetTextExtent(site);
    dc.DrawText(site, (size.x - site_extent.x) / 2, size.y / 2 + 8);
}

int CPlexariumView::set_view_mode(int mode)
{
    // A nonzero result counts as handled and returns before leave_view_mode, which would otherwise
    // replace m_mode.
    if (open_in_external_browser(mode) != 0)
        return 1;
    // From here on m_mode already holds the new mode, so the functions called below run with it
    // set.
    if (leave_view_mode(mode, 0) == 0)
        return 0;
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
        show_list_mode();
        break;
    default:
        // For Site Properties the name serves caption_text, while on_paint draws the property rows
        // instead of it.
        show_placeholder(mode_name_id(mode));
        if (mode == kModeList || mode == kModeSiteProperties)
            m_status(load_string(mode_name_id(mode)));
        break;
    }
    Refresh();
    return 1;
}

int CPlexariumView::leave_view_mode(int mode, int keep)
{
    // Asked before anything is changed, so a refusal leaves the current mode and its controls as
    // they were.
    if (!m_document.no_site() && m_mode == kModeSource && query_save_source() == 0)
        return 0;
    m_mode = mode;
    m_caption->Hide();
    m_source->Hide();
    hide_list_mode();
    leave_browser_modes();
    // Without a site, a nonzero keep lets the new mode stand. With keep 0 the view falls back to
    // the Page View and 0 tells set_view_mode to stop, so asking for mode 2 ends in mode 0.
    if (!m_document.no_site() || keep != 0)
        return 1;
    m_mode = kModePageView;
    show_placeholder(mode_name_id(kModePageView));
    return 0;
}

int CPlexariumView::show_page_view()
{
    m_status(load_string(728));
    show_placeholder(728);
    SetFocus();
    return 1;
}

std::string CPlexariumView::selected_path() const
{
    const CSiteManager* manager = m_document.site_manager();
    return manager != nullptr ? manager->starting_page() : std::string();
}

int CPlexariumView::show_source_view()
{
    const CSiteManager* manager = m_document.site_manager();
    std::string path = selected_path();
    std::string full;
    if (manager != nullptr && !path.empty())
        join_path(manager->base_url(), path, full);
    std::string text;
    // An empty full path means there is no site manager or no starting page; the pane then shows
    // the caption prefix over an empty text.
    if (full.empty())
        m_source_path.clear();
    else if (!is_text_document(path))
    {
        m_source_path = full;
        text = "'" + display_address(full) + load_string(730);
    }
    else
    {
        // If the file cannot be opened, read_text_file returns before touching text, so the
        // control is shown empty.
        m_source_path = full;
        // Pages of a local site are read from the disk; one of a web site is shown once its
        // fetch into the Source View editor exists.
        if (!has_url_scheme(full))
            read_text_file(to_native_path(full), text, 4 * 1024 * 1024);
    }
    m_status(load_string(731));
    m_placeholder = load_string(731);
    m_caption->SetLabel(wxString::FromUTF8(load_string(732) + display_address(full)));
    // ChangeValue, unlike SetValue, sends no text event, so loading a page does not look like
    // typing.
    m_source->ChangeValue(wxString::FromUTF8(text));
    m_source->SetModified(false);
    m_caption->Show();
    m_source->Show();
    Layout();
    m_source->SetFocus();
    return 1;
}

std::string CPlexariumView::caption_text() const
{
    if (m_mode == kModeSource)
        return m_caption->GetLabel().utf8_string();
    return m_placeholder;
}

std::string CPlexariumView::source_text() const
{
    return m_source->GetValue().utf8_string();
}

void CPlexariumView::OnUpdate(int hint)
{
    // This reloads the page from the start and moves the keyboard focus into the text control.
    if (m_mode == kModeSource && hint != kHintSiteChanged)
        show_source_view();
    list_view_update(hint);
    update_browser_modes(hint);
    Refresh();
}

void CPlexariumView::focus_active_pane()
{
    if (m_mode == kModeSource)
        m_source->SetFocus();
    else
        SetFocus();
    Refresh();
}
