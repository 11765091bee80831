// main_frame_bars.cpp: the cool bar of the main window (main toolbar, throbber, view band,
// address bar, progress band), the recent-site list with its File-menu items, and the
// opening of an address typed or chosen in the address bar.
#include "document/command_ids.h"
#include "frame/main_frame.h"

#include "core/url.h"
#include "dialogs/dlg_open_site.h"
#include "document/menu_resources.h"
#include "document/open_site_form.h"
#include "document/typed_address.h"
#include "frame/commands/command_row.h"
#include "frame/cool_bar.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"

#include <wx/animate.h>
#include <wx/artprov.h>
#include <wx/aui/auibar.h>
#include <wx/bmpcbox.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/generic/animate.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>

namespace
{

// Builds the window's bands once and then keeps them in step with the view mode, the reading state
// and the saved layout. create_bars makes the windows and ends in restore_band_layout, which hands
// them to the cool bar; rebuild_main_toolbar repeats that last step after it has replaced the
// toolbar. The view toolbars and the view combo share one band, whose id is kept in
// m_current_view_toolbar and changes with what it shows. A typed or chosen address goes through
// open_address to open_site, while add_to_history and rebuild_history_menu refill the address list
// and the File menu from the stored history.
wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// A recent site as the user reads it: local folders and site maps are kept in the model's drive
// form ("C:/home/ann/site"), which is shown as the native path.
std::string history_display_text(const std::string& entry)
{
    const bool drive_form = entry.size() >= 2 &&
                            std::isalpha(static_cast<unsigned char>(entry[0])) && entry[1] == ':' &&
                            entry.find("://") == std::string::npos;
    if (!drive_form)
        return entry;
    const std::string native = to_native_path(entry);
    // An entry without a native form is shown as stored, so it does not become a blank line in the
    // list.
    return native.empty() ? entry : native;
}

// The process-wide count of progress texts, which turns the progress band's picture.
unsigned g_progress_count = 0;

// The desktop theme's icon for a command, by its freedesktop name.
const char* icon_name_of(int command)
{
    // Some commands share an icon, so a name does not lead back to one command. A command without
    // a case still gets a name to ask the theme for, and tool_bitmap draws a letter if the theme
    // has no such icon.
    switch (command)
    {
    case kCmdOpenSite:
        return "document-open";
    case kCmdCompareSites:
        return "edit-find-replace";
    case kCmdDeploySite:
        return "go-up";
    case kCmdPrint:
        return "document-print";
    case kCmdGoToHomePage:
        return "go-home";
    case kCmdReloadSite:
        return "view-refresh";
    case kCmdStopReading:
    case kCmdStopLoadingThisPage:
        return "process-stop";
    case kCmdPageView:
        return "text-x-generic";
    case kCmdListView:
        return "view-list";
    case kCmdSourceView:
        return "text-x-script";
    case kCmdSitePropertiesView:
        return "document-properties";
    case kCmdBrowserView:
        return "web-browser";
    case kCmdQuorsetView:
        return "input-keyboard";
    case kCmdContextHelp:
        return "help-browser";
    case kCmdGoBackToPreviousPage:
    case kCmdPreviousPageWithActiveContent:
        return "go-previous";
    case kCmdGoForwardToNextPage:
    case kCmdNextPageWithActiveContent:
        return "go-next";
    case kCmdRefreshThisPage:
        return "view-refresh";
    case kCmdSiteHTMLReports:
        return "x-office-document";
    case kCmdComparisonReports:
        return "edit-copy";
    case kCmdZoomOut:
        return "zoom-out";
    case kCmdZoomIn:
        return "zoom-in";
    case kCmdShowDuplicateLinks:
        return "edit-copy";
    case kCmdShowLinksToImages:
        return "image-x-generic";
    case kCmdShowExternalLinks:
        return "network-workgroup";
    case kCmdShowUnrecognizedFiles:
        return "dialog-question";
    case kCmdSaveSourceChanges:
        return "document-save";
    case kCmdViewCut:
        return "edit-cut";
    case kCmdViewCopy:
        return "edit-copy";
    case kCmdViewPaste:
        return "edit-paste";
    case kCmdFetchForEditing:
        return "folder-remote";
    case kCmdPropertiesOrderStatistics:
        return "x-office-spreadsheet";
    case kCmdPropertiesOrderSettings:
        return "preferences-system";
    default:
        return "image-missing";
    }
}

// A plain picture with the command's first letter, for a theme that lacks the icon.
wxBitmap drawn_bitmap(int command, const wxSize& size)
{
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxColour(70, 110, 170)));
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    const std::string text = command_text_of(command);
    char letter = '?';
    // The letter after the first "&" is the menu's access key: "Save &As" gives "A". A text
    // without "&" gives its first character, and an empty text leaves the "?".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '&' && i + 1 < text.size())
        {
            letter = text[i + 1];
            break;
        }
    if (letter == '?' && !text.empty())
        letter = text[0];
    dc.DrawLabel(wxString(letter), wxRect(size), wxALIGN_CENTER);
    // The bitmap must be released from the drawing context before it is handed out, since some
    // platforms finish the drawing only then.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// Asks the theme first and falls back on drawn_bitmap, so that a toolbar button has a picture
// under an incomplete theme too.
wxBitmap tool_bitmap(int command, const wxSize& size)
{
    wxBitmap bitmap = wxArtProvider::GetBitmap(icon_name_of(command), wxART_TOOLBAR, size);
    if (!bitmap.IsOk())
        bitmap = drawn_bitmap(command, size);
    return bitmap;
}

// The progress band's eleven pictures: 0 idle, 1 and 2 other work, 3 to 10 a reading dot
// going round.
wxBitmap progress_bitmap(int index)
{
    const int side = 16;
    wxBitmap bitmap(side, side);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(90, 90, 90)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawCircle(side / 2, side / 2, 6);
    dc.SetPen(*wxTRANSPARENT_PEN);
    if (index >= 3)
    {
        // Eight steps of 45 degrees, starting at the right: index 3 puts the dot at (14, 8), index
        // 4 at (12, 12) and index 5 at (8, 14). As y grows downwards, the dot runs clockwise, and
        // index 10 is the last place before it is back at the start.
        const double angle = (index - 3) * 3.14159265 / 4.0;
        dc.SetBrush(wxBrush(wxColour(40, 110, 200)));
        dc.DrawCircle(side / 2 + static_cast<int>(std::lround(6 * std::cos(angle))),
                      side / 2 + static_cast<int>(std::lround(6 * std::sin(angle))), 3);
    }
    else if (index > 0)
    {
        dc.SetBrush(wxBrush(wxColour(200, 120, 30)));
        // The two pictures differ in the half of the circle that is filled: index 1 draws from x =
        // 3 and index 2 from x = 8, so alternating them makes the block jump from side to side.
        dc.DrawRectangle(index == 1 ? 3 : 8, 5, 5, 6);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A horizontal band panel: its text, then its child or children.
wxPanel* make_band_panel(wxWindow* parent, int id)
{
    // The parent window owns the panel and the panel owns its sizer, so neither is deleted by
    // hand. Callers reach the sizer through GetSizer to add the children.
    auto* panel = new wxPanel(parent, id);
    panel->SetSizer(new wxBoxSizer(wxHORIZONTAL));
    return panel;
}

} // namespace

// ---- Creating the bars ----------------------------------------------------------------------

bool CMainFrame::create_bars()
{
    // The order of the steps matters. The throbber takes its size from the main toolbar, and
    // restore_band_layout needs the toolbar, the three band panels and m_view to exist. A toolbar
    // without a resource ends the method with false before a band has been inserted.
    m_cool_bar = std::make_unique<CCoolBar>(m_aui);
    CProfile& profile = app_profile();
    int show_text = profile.get_int("Settings", "ShowToolbarText", 1);
    // A display narrower than 800 pixels turns the labels off and also stores the 0, so they stay
    // off on a later start with a wider display until the setting is written again.
    if (wxGetDisplaySize().x < 800 || show_text == 0)
    {
        show_text = 0;
        profile.write_int("Settings", "ShowToolbarText", 0);
    }
    m_main_toolbar =
        static_cast<wxAuiToolBar*>(make_view_toolbar(kBandMainToolbar, this, show_text != 0));
    if (m_main_toolbar == nullptr)
        return false;

    m_view_band = make_band_panel(this, wxID_ANY);
    m_view_band_text = new wxStaticText(m_view_band, wxID_ANY, wx(load_string(181)));
    m_view_band->GetSizer()->Add(m_view_band_text, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT,
                                 4);
    for (const int id : {kBandBrowser, kBandContributor, kBandPageView, kBandSourceView,
                         kBandQuorset, kBandSiteProperties})
    {
        wxWindow* toolbar = make_view_toolbar(id, m_view_band, true);
        if (toolbar == nullptr)
            return false;
        // The toolbars start hidden because they share one band; restore_band_layout and
        // show_view_toolbar pick the one to show from m_view_toolbars by its id.
        toolbar->Hide();
        m_view_band->GetSizer()->Add(toolbar, 0, wxALIGN_CENTER_VERTICAL);
        m_view_toolbars.emplace_back(id, toolbar);
    }
    const int char_width = GetCharWidth();
    m_view_combo = new wxBitmapComboBox(m_view_band, kBandViewCombo, wxString(), wxDefaultPosition,
                                        wxSize(char_width * 50, -1), 0, nullptr, wxCB_READONLY);
    m_view_combo->Hide();
    m_view_band->GetSizer()->Add(m_view_combo, 0, wxALIGN_CENTER_VERTICAL);
    // The combo is entered under its own id like a toolbar, so show_view_toolbar can switch to it
    // without a special case.
    m_view_toolbars.emplace_back(kBandViewCombo, m_view_combo);
    m_view_combo->Bind(wxEVT_COMBOBOX, &CMainFrame::on_view_combo_selected, this);

    m_address_band = make_band_panel(this, wxID_ANY);
    m_address_band->GetSizer()->Add(new wxStaticText(m_address_band, wxID_ANY, "Site"), 0,
                                    wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    // Without wxTE_PROCESS_ENTER the control would send no wxEVT_TEXT_ENTER, and a typed address
    // could not be opened with the Enter key.
    m_address = new wxBitmapComboBox(m_address_band, kBandAddress, wxString(), wxDefaultPosition,
                                     wxSize(char_width * 50, -1), 0, nullptr,
                                     wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    // These entries last until rebuild_history_menu clears the list. While they stand and the
    // history is shorter, open_address takes the shown text of the chosen one.
    for (const char* sample :
         {"http://www.example.com/", "http://www.example.org/", "http://www.example.net/"})
        m_address->Append(sample);
    m_address_band->GetSizer()->Add(m_address, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    m_address->Bind(wxEVT_TEXT_ENTER, &CMainFrame::on_address_enter, this);
    m_address->Bind(wxEVT_COMBOBOX, &CMainFrame::on_address_selected, this);

    m_throbber_band = make_band_panel(this, wxID_ANY);
    m_throbber = new wxGenericAnimationCtrl(m_throbber_band, kBandThrobber, wxNullAnimation);
    m_throbber_band->GetSizer()->Add(m_throbber, 0, wxALIGN_CENTER | wxALL, 2);
    open_throbber_clip();

    // The progress band: its picture and text.
    m_band_image = new wxStaticBitmap(m_band, wxID_ANY, progress_bitmap(0));
    m_band->GetSizer()->Insert(0, m_band_image, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);

    restore_band_layout();
    return true;
}

// Builds a toolbar from its resource, for the main band and the view bands alike, and returns null
// if the band id has no resource. A 0 in the button list stands for a separator. The parent owns
// the toolbar; rebuild_main_toolbar is the place that destroys one explicitly.
wxWindow* CMainFrame::make_view_toolbar(int band_id, wxWindow* parent, bool labels)
{
    const CToolbarResource* resource = toolbar_resource(band_id);
    if (resource == nullptr)
        return nullptr;
    const bool main = band_id == kBandMainToolbar;
    long style = wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_PLAIN_BACKGROUND;
    // The view toolbars show no labels: their band is narrow, and their tooltips name them.
    const bool with_labels = main && labels;
    if (with_labels)
        style |= wxAUI_TB_TEXT;
    auto* toolbar = new wxAuiToolBar(parent, band_id, wxDefaultPosition, wxDefaultSize, style);
    const wxSize size = main ? wxSize(22, 22) : wxSize(16, 16);
    toolbar->SetToolBitmapSize(size);
    const std::vector<std::string> texts = toolbar_labels(resource->labels_id);
    std::size_t index = 0;
    for (const int command : resource->buttons)
    {
        if (command == 0)
        {
            toolbar->AddSeparator();
            continue;
        }
        // The label texts count buttons and not separators, so index moves on only past the
        // separator branch. With buttons {A, 0, B} the second text belongs to B. A button beyond
        // the end of the texts gets an empty label.
        const std::string label = with_labels && index < texts.size() ? texts[index] : "";
        ++index;
        std::string tip = command_text_of(command);
        std::string plain;
        // The tooltip is the command text up to the first tab or backspace, without its "&" marks:
        // "&Open\tCtrl+O" becomes "Open". Without such a character find_first_of gives npos, and
        // substr keeps the whole text.
        for (const char c : tip.substr(0, tip.find_first_of("\t\b")))
            if (c != '&')
                plain += c;
        toolbar->AddTool(wx_id_of(command), wx(label), tool_bitmap(command, size), wx(plain),
                         is_command_checkable(command) ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    // wxAuiToolBar lays out its tools in Realize, so this must follow the last AddTool.
    toolbar->Realize();
    if (main)
        m_main_toolbar_labels = with_labels;
    return toolbar;
}

// Loads the clip and sizes the control to the main toolbar. It is called again when that toolbar
// is rebuilt, and an animation that is running is stopped for the loading and started again
// afterwards.
void CMainFrame::open_throbber_clip()
{
    if (m_throbber == nullptr)
        return;
    const bool playing = m_throbber->IsPlaying();
    if (playing)
        m_throbber->Stop();
    const std::string path = resource_folder() + "/plexarium/throbber.gif";
    if (m_throbber->LoadFile(wx(path)))
    {
        // At rest the throbber shows its tenth picture.
        const wxAnimation& clip = m_throbber->GetAnimation();
        // Frames count from 0, so the tenth is number 9 and exists only in a clip of at least ten
        // frames. A shorter clip gets no resting picture set here.
        if (clip.GetFrameCount() > 9)
            m_throbber->SetInactiveBitmap(wxBitmap(clip.GetFrame(9)));
    }
    // With the main toolbar's 22-pixel pictures h is 32, which gives a minimum size of 36 by 35
    // after the fractions are cut off. The 30 serves when there is no main toolbar yet.
    const int h = m_main_toolbar != nullptr ? m_main_toolbar->GetToolBitmapSize().y + 10 : 30;
    m_throbber->SetMinSize(wxSize(static_cast<int>(h * 1.15), static_cast<int>(h * 1.1)));
    if (playing)
        m_throbber->Play();
}

// Sets the animation going once; a further call while it plays has no effect. Without a control
// the flag alone is set, which records that the throbber should be playing. Calls are not counted,
// so a single stop_throbber ends it however many starts came before.
void CMainFrame::start_throbber()
{
    if (m_throbber == nullptr || m_throbber_playing)
    {
        m_throbber_playing = true;
        return;
    }
    m_throbber_playing = true;
    m_throbber->Play();
}

// The counterpart of start_throbber: the flag is cleared in either case, and the control is
// stopped only if it exists and was marked as playing.
void CMainFrame::stop_throbber()
{
    if (m_throbber == nullptr || !m_throbber_playing)
    {
        m_throbber_playing = false;
        return;
    }
    m_throbber_playing = false;
    m_throbber->Stop();
}

// Inserts the bands in the order of the saved records, or in a default order if there are none. It
// expects a cool bar without these bands, as after create_bars has made it or remove_all_bands has
// emptied it.
void CMainFrame::restore_band_layout()
{
    const std::vector<CBandRecord> records = load_band_layout();
    const int button_height = m_main_toolbar->GetBestSize().y;
    const auto throbber = [&](bool break_flag)
    {
        m_throbber_band->SetMinSize(
            wxSize(static_cast<int>(button_height * 1.15), static_cast<int>(button_height * 1.1)));
        m_cool_bar->insert_band(kBandThrobber, m_throbber_band, 0, break_flag, true);
    };
    // The view band goes in with the Page View toolbar; it is brought to the present mode below.
    for (const auto& [id, child] : m_view_toolbars)
        child->Show(id == kBandPageView);
    m_view_band_text->SetLabel(wx(load_string(181)));
    // The id must match the one under which the view band is inserted below, because
    // show_view_toolbar looks the pane up by this id before renaming it.
    m_current_view_toolbar = kBandPageView;
    m_view_band->Layout();
    m_view_band->SetMinSize(m_view_band->GetBestSize());
    if (records.empty())
    {
        // The default is two rows: the main toolbar with the throbber, then the view band with the
        // address band. The break flag is what begins a new row.
        m_cool_bar->insert_band(kBandMainToolbar, m_main_toolbar, 0, true, false);
        throbber(false);
        m_cool_bar->insert_band(kBandPageView, m_view_band, 0, true, false);
        m_cool_bar->insert_band(kBandAddress, m_address_band, 0, false, false);
    }
    for (const CBandRecord& record : records)
    {
        const bool brk = record.break_flag != 0;
        if (record.id == kBandMainToolbar)
            m_cool_bar->insert_band(kBandMainToolbar, m_main_toolbar, record.width, brk, false);
        else if (record.id == kBandAddress)
            m_cool_bar->insert_band(kBandAddress, m_address_band, record.width, brk, false);
        else if (record.id == kBandProgress)
        {
            // A saved progress band comes back only while progress is meant to be shown, so a
            // layout saved during a reading does not bring up an idle band later.
            if (m_progress_band_shown)
            {
                m_cool_bar->insert_band(kBandProgress, m_band, record.width, brk, false);
                on_progress_text(true);
            }
        }
        else if (record.id == kBandThrobber)
            throbber(brk);
        else if (record.id >= kBandPageView && record.id <= kBandContributor)
            m_cool_bar->insert_band(kBandPageView, m_view_band, record.width, brk, false);
    }
    m_cool_bar->update();
    // This comes after the bands are in place because it changes the view band's pane. If the mode
    // calls for the Page View toolbar, it returns at once, as that one is already shown.
    show_view_toolbar(view_toolbar_for_mode(m_view->get_view_mode()));
}

void CMainFrame::remove_all_bands()
{
    // stop_throbber also clears m_throbber_playing, so a caller that wants the animation back must
    // note the flag beforehand, as rebuild_main_toolbar does.
    stop_throbber();
    // The view band is removed under m_current_view_toolbar, the id it bears at the moment;
    // kBandPageView would miss it in another view.
    for (const int id :
         {kBandMainToolbar, kBandThrobber, kBandAddress, kBandProgress, m_current_view_toolbar})
        m_cool_bar->remove_band(id);
}

// Replaces the main toolbar, because its label style is chosen when it is made. The layout is
// saved before the bands are removed, so that restore_band_layout can put them back where the user
// had them.
void CMainFrame::rebuild_main_toolbar(bool labels)
{
    const bool was_playing = m_throbber_playing;
    m_cool_bar->save_layout();
    remove_all_bands();
    wxAuiToolBar* old = m_main_toolbar;
    // The member is cleared before the old toolbar is destroyed, so nothing reaches the old window
    // through it while the new one is being made.
    m_main_toolbar = nullptr;
    old->Destroy();
    m_main_toolbar = static_cast<wxAuiToolBar*>(make_view_toolbar(kBandMainToolbar, this, labels));
    if (m_main_toolbar == nullptr)
        return;
    open_throbber_clip();
    restore_band_layout();
    // remove_all_bands has stopped the throbber. It starts again if it was playing before, or if
    // the document is reading or checking external links now.
    if (was_playing || m_document.is_reading() || m_document.is_checking_external())
        start_throbber();
}

// Switches the view band to another toolbar or to the combo. A toolbar that is already current, or
// an id not in m_view_toolbars, leaves everything as it is.
void CMainFrame::show_view_toolbar(int toolbar_id)
{
    if (toolbar_id == m_current_view_toolbar || m_cool_bar == nullptr)
        return;
    wxWindow* target = nullptr;
    for (const auto& [id, child] : m_view_toolbars)
        if (id == toolbar_id)
            target = child;
    if (target == nullptr)
        return;
    for (const auto& [id, child] : m_view_toolbars)
        child->Show(child == target);
    m_view_band_text->SetLabel(wx(load_string(view_band_text_id(toolbar_id))));
    // The band takes the toolbar's id, so a saved layout names the view it showed.
    wxAuiPaneInfo& pane = m_aui.GetPane(wxString::Format("band%d", m_current_view_toolbar));
    // The pane has to be looked up under the old id before this assignment. Afterwards the new
    // name and m_current_view_toolbar agree again, which the next switch and remove_all_bands rely
    // on.
    m_current_view_toolbar = toolbar_id;
    if (pane.IsOk())
        pane.Name(wxString::Format("band%d", toolbar_id));
    update_view_band_size();
}

// Hidden children take no room in a sizer, so the best size is that of the text and the one
// visible toolbar. The pane is found by its window and not by its name, so this works whatever id
// the band bears.
void CMainFrame::update_view_band_size()
{
    m_view_band->Layout();
    const wxSize size = m_view_band->GetBestSize();
    m_view_band->SetMinSize(size);
    wxAuiPaneInfo& pane = m_aui.GetPane(m_view_band);
    if (pane.IsOk())
    {
        pane.BestSize(size).MinSize(size);
        // Changes to a pane's info take effect only when the manager is updated.
        m_aui.Update();
    }
}

// Reads the buttons back in the form make_view_toolbar takes them: command ids, with 0 for a
// separator.
std::vector<int> CMainFrame::main_toolbar_buttons() const
{
    std::vector<int> buttons;
    for (std::size_t i = 0; i < m_main_toolbar->GetToolCount(); ++i)
    {
        const wxAuiToolBarItem* tool = m_main_toolbar->FindToolByIndex(static_cast<int>(i));
        buttons.push_back(tool->GetKind() == wxITEM_SEPARATOR ? 0
                                                              : command_of_wx_id(tool->GetId()));
    }
    return buttons;
}

// ---- The progress band ----------------------------------------------------------------------

void CMainFrame::show_progress(bool shown)
{
    m_progress_band_shown = shown;
    if (m_cool_bar == nullptr || m_cool_bar->has_band(kBandProgress) == shown)
        return;
    if (shown)
    {
        m_band_text->SetLabel(wx(load_string(595)));
        // The band starts a row of its own and asks for half the width of the window's client
        // area.
        m_cool_bar->insert_band(kBandProgress, m_band, GetClientSize().x / 2, true, false);
    }
    else
        m_cool_bar->remove_band(kBandProgress);
    m_cool_bar->update();
}

bool CMainFrame::is_progress_shown() const
{
    // Asks the cool bar and not m_progress_band_shown, which may already be set while no band
    // exists.
    return m_cool_bar != nullptr && m_cool_bar->has_band(kBandProgress);
}

void CMainFrame::set_progress_mode(int mode)
{
    if (m_cool_bar != nullptr)
        m_progress_mode = mode;
}

void CMainFrame::set_progress_text(const std::string& text)
{
    // Texts that arrive while the band is absent are dropped and do not advance the picture count.
    if (m_cool_bar == nullptr || !m_cool_bar->has_band(kBandProgress))
        return;
    const wxString shown = wx(text);
    // The count goes up with each accepted call, even if the text is the same, so the picture can
    // keep turning while the label stands still.
    const int picture = progress_picture(m_progress_mode, g_progress_count++);
    if (picture != m_progress_image_index)
    {
        m_progress_image_index = picture;
        m_band_image->SetBitmap(progress_bitmap(picture));
    }
    // Setting an equal label is skipped to avoid needless repainting; m_progress_updates therefore
    // counts changes of the text, not calls.
    if (m_band_text->GetLabel() != shown)
    {
        m_band_text->SetLabel(shown);
        ++m_progress_updates;
    }
}

std::string CMainFrame::progress_text() const
{
    return m_band_text->GetLabel().utf8_string();
}

// ---- The view combo -------------------------------------------------------------------------

namespace
{
// The list kind an entry of the view combo opens, held by the entry.
class CViewKindData : public wxClientData
{
public:
    // The combo takes ownership of this object with the entry and deletes it when the entry goes.
    explicit CViewKindData(int list_kind) : kind(list_kind) {}
    const int kind;
};

int view_kind_of(const wxBitmapComboBox& combo, unsigned entry)
{
    const auto* data = dynamic_cast<const CViewKindData*>(combo.GetClientObject(entry));
    // An entry without such data gives -1, which on_view_combo_selected takes as nothing to open.
    return data != nullptr ? data->kind : -1;
}
} // namespace

void CMainFrame::fill_view_combo()
{
    // Clear also deletes the kind objects of the old entries. The entries are then chosen by
    // whether the site is local.
    m_view_combo->Clear();
    for (const auto& [text, kind] : view_combo_entries(m_document.is_local_site()))
        m_view_combo->Append(wx(text), wxNullBitmap, new CViewKindData(kind));
    // The second entry is preselected; with fewer than two entries nothing is selected.
    // SetSelection sends no event, so this does not open a list.
    if (m_view_combo->GetCount() > 1)
        m_view_combo->SetSelection(1);
}

// Selects the first entry of the given kind without opening it. If no entry has that kind, the
// selection stays as it was.
void CMainFrame::select_view_combo_kind(int kind)
{
    for (unsigned i = 0; i < m_view_combo->GetCount(); ++i)
        if (view_kind_of(*m_view_combo, i) == kind)
        {
            m_view_combo->SetSelection(static_cast<int>(i));
            return;
        }
}

std::vector<std::pair<std::string, int>> CMainFrame::view_combo_items() const
{
    std::vector<std::pair<std::string, int>> items;
    for (unsigned i = 0; i < m_view_combo->GetCount(); ++i)
        items.emplace_back(m_view_combo->GetString(i).utf8_string(),
                           view_kind_of(*m_view_combo, i));
    return items;
}

int CMainFrame::view_combo_selection_kind() const
{
    // wxNOT_FOUND is tested before the cast, which would otherwise turn it into a huge index.
    const int selection = m_view_combo->GetSelection();
    if (selection == wxNOT_FOUND)
        return -1;
    return view_kind_of(*m_view_combo, static_cast<unsigned>(selection));
}

void CMainFrame::on_view_combo_selected(wxCommandEvent&)
{
    const int kind = view_combo_selection_kind();
    if (kind >= 0)
        m_view->show_list_view(kind);
}

// ---- Recent sites and the address bar -------------------------------------------------------

void CMainFrame::add_to_history(const std::string& address, int replace_top)
{
    CDlgOpenSite::add_to_history(address, replace_top != 0);
    rebuild_history_menu();
    if (m_address->GetCount() > 0)
        m_address->SetSelection(0);
}

void CMainFrame::rebuild_history_menu()
{
    // The list is refilled in the order of read_history, because open_address uses the position of
    // a chosen entry as an index into those same entries.
    m_address->Clear();
    // The four menu items are disabled first and enabled again as entries are found, so with two
    // recent sites the third and fourth stay disabled. The command ids must follow one another
    // from kCmdRecentSite1.
    for (int i = 0; i < 4; ++i)
        m_file_menu->Enable(wx_id_of(kCmdRecentSite1 + i), false);
    const std::vector<std::string> entries = read_history();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (i < 4)
        {
            const int id = wx_id_of(kCmdRecentSite1 + static_cast<int>(i));
            // The entry is a text, not a label: an "&" in an address stays an "&".
            wxString label = wx(history_display_text(entries[i]));
            label.Replace("&", "&&");
            // The single "&" before the number makes it the access key: a first entry "a&b"
            // becomes "&1. a&&b" and is shown as "1. a&b".
            m_file_menu->SetLabel(id, wxString::Format("&%d. ", static_cast<int>(i) + 1) + label);
            m_file_menu->Enable(id, true);
        }
        m_address->Append(wx(history_display_text(entries[i])));
    }
}

void CMainFrame::on_address_selected(wxCommandEvent&)
{
    // Null tells open_address to take the entry from the list's selection instead of a text.
    open_address(nullptr);
}

void CMainFrame::on_address_enter(wxCommandEvent& event)
{
    const std::string text = event.GetString().utf8_string();
    open_address(&text);
}

// Opens the given text, or the selected entry if the pointer is null. Nothing happens while
// stop_state is not 0, if no entry is selected, or if the address turns out empty.
void CMainFrame::open_address(const std::string* address)
{
    if (stop_state() != 0)
        return;
    std::string text;
    if (address != nullptr)
        text = *address;
    else
    {
        const int selection = m_address->GetSelection();
        if (selection == wxNOT_FOUND)
            return;
        // The entry as stored, not as shown, so that the list keeps one form of each site.
        const std::vector<std::string> entries = read_history();
        text = static_cast<std::size_t>(selection) < entries.size()
                   ? entries[static_cast<std::size_t>(selection)]
                   : m_address->GetString(static_cast<unsigned>(selection)).utf8_string();
        // The limit of 255 bytes applies to a chosen entry; a typed text goes to
        // read_typed_address at full length.
        text = text.substr(0, 255);
    }
    CTypedAddress typed = read_typed_address(text);
    if (typed.address.empty())
        return;
    // A folder is read as a folder, with or without its "/".
    struct stat info
    {
    };
    // back() needs a non-empty string, which the return above ensures. The test for "http" ignores
    // case and keeps web addresses away from the disk. If "C:/home/ann/site" is a folder it gains
    // its "/" here, before the comparison with the configured root below.
    if (!starts_with_no_case(typed.address, "http") && typed.address.back() != '/' &&
        ::stat(display_address(typed.address).c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        typed.address += '/';
    // The choice is stored before that comparison, so it is remembered even if the site turns out
    // to be open already.
    app_profile().write_int("Settings", "OpenHTTP", typed.open_http);
    if (typed.address == m_document.get_configured_root())
    {
        message_box(272, load_string(272), wxOK | wxICON_INFORMATION);
        return;
    }
    // The recent list takes the address once its site has opened (on_site_known).
    open_site(typed.address, 1);
}
