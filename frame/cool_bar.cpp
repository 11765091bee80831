// cool_bar.cpp: the bands of the cool bar and their saved layout.
#include "frame/cool_bar.h"
#include "document/command_ids.h"

#include "platform/profile.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"

#include <wx/aui/framemanager.h>
#include <wx/window.h>

#include <algorithm>

namespace
{

// Keeps the cool bar's bands as panes of the wxAUI manager and carries their arrangement to and
// from the profile. A band id travels inside the pane's name, which pane_name writes and pane_id
// reads back, so other panes under the same manager are told apart by name alone. Inserting
// appends after the last shown band, and layout() turns the docked panes back into records that
// save_band_layout writes and load_band_layout reads at a later start. The free functions are
// lookup tables keyed by band id, view mode or picture mode. Changes to the panes show only after
// update().
wxString pane_name(int id)
{
    return wxString::Format("band%d", id);
}

// Gives 0 for a pane that is not a band, so 0 cannot serve as a band id. "band236" gives 236;
// "panes", the name the main window gives its centre pane, fails the prefix test and gives 0, and
// so does "band" followed by something that is no number.
int pane_id(const wxAuiPaneInfo& pane)
{
    long id = 0;
    return pane.name.StartsWith("band") && pane.name.Mid(4).ToLong(&id) ? static_cast<int>(id) : 0;
}

} // namespace

// Reads one section per record, in the order they were saved. The clamp makes a stored count of -5
// read nothing and one of 1000 read 64 sections. A missing value becomes 0, so a missing section
// still yields a record, with id 0.
std::vector<CBandRecord> load_band_layout()
{
    CProfile& profile = app_profile();
    const int count = profile.get_int("Toolbars", "Number", 0);
    std::vector<CBandRecord> records;
    // A damaged count is not trusted to size anything: the bar has eleven band ids.
    for (int i = 0; i < std::clamp(count, 0, 64); ++i)
    {
        const std::string section = "Toolbars\\Toolbar" + std::to_string(i);
        records.push_back({profile.get_int(section, "Break", 0),
                           profile.get_int(section, "Width", 0),
                           profile.get_int(section, "ID", 0)});
    }
    return records;
}

// Sections left from a longer layout are not removed. After five bands shrink to three, Toolbar3
// and Toolbar4 stay in the profile, and the count of 3 is what keeps load_band_layout from reading
// them.
void save_band_layout(const std::vector<CBandRecord>& records)
{
    CProfile& profile = app_profile();
    profile.write_int("Toolbars", "Number", static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const std::string section = "Toolbars\\Toolbar" + std::to_string(i);
        profile.write_int(section, "Break", records[i].break_flag);
        profile.write_int(section, "Width", records[i].width);
        profile.write_int(section, "ID", records[i].id);
    }
}

// The table is built on the first call and lives until the program ends, so the returned pointer
// may be kept. The view combo, address, progress and throbber bands have no row and give null.
const CToolbarResource* toolbar_resource(int band_id)
{
    static const std::vector<CToolbarResource> toolbars = {
        {kBandMainToolbar,
         50,
         {kCmdOpenSite, kCmdCompareSites, kCmdDeploySite, kCmdPrint, 0, kCmdGoToHomePage,
          kCmdReloadSite, kCmdStopReading, 0, kCmdPageView, kCmdListView, kCmdSourceView,
          kCmdSitePropertiesView, kCmdBrowserView, kCmdQuorsetView, 0, kCmdContextHelp},
         3026},
        {kBandBrowser,
         52,
         {kCmdGoBackToPreviousPage, kCmdGoForwardToNextPage, kCmdStopLoadingThisPage,
          kCmdRefreshThisPage, 0, kCmdSiteHTMLReports, kCmdComparisonReports},
         177},
        {kBandContributor,
         353,
         {kCmdGoBackToPreviousPage, kCmdGoForwardToNextPage, kCmdStopLoadingThisPage,
          kCmdRefreshThisPage},
         780},
        {kBandPageView,
         277,
         {kCmdZoomOut, kCmdZoomIn, kCmdShowDuplicateLinks, kCmdShowLinksToImages,
          kCmdShowExternalLinks, kCmdShowUnrecognizedFiles},
         178},
        {kBandSourceView,
         279,
         {kCmdSaveSourceChanges, kCmdViewCut, kCmdViewCopy, kCmdViewPaste, 0, kCmdFetchForEditing},
         179},
        {kBandQuorset,
         281,
         {kCmdPreviousPageWithActiveContent, kCmdNextPageWithActiveContent, kCmdStopLoadingThisPage,
          kCmdRefreshThisPage},
         218},
        {kBandSiteProperties,
         340,
         {kCmdPropertiesOrderStatistics, kCmdPropertiesOrderSettings},
         402},
    };
    for (const CToolbarResource& toolbar : toolbars)
        if (toolbar.band_id == band_id)
            return &toolbar;
    return nullptr;
}

// Splits the string at line feeds. "Open\nPrint\n" gives two labels, because a final line feed
// starts no further one, while an empty line in the middle does give an empty label and so keeps
// the later labels at their places.
std::vector<std::string> toolbar_labels(int string_id)
{
    std::vector<std::string> labels;
    const std::string text = load_string(string_id);
    std::size_t start = 0;
    while (start < text.size())
    {
        const std::size_t end = text.find('\n', start);
        // Without a further line feed, end is npos and the length becomes huge; substr cuts it to
        // the rest of the text, which is the last label.
        labels.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return labels;
}

// Browser and comparison modes share one band. A mode without a case of its own, the Page View
// among them, gets the Page View band.
int view_toolbar_for_mode(int mode)
{
    switch (mode)
    {
    case kModeBrowser:
    case kModeComparison:
        return kBandBrowser;
    case kModeSource:
        return kBandSourceView;
    case kModeList:
        return kBandViewCombo;
    case kModeSiteProperties:
        return kBandSiteProperties;
    case kModeQuorset:
        return kBandQuorset;
    case kModeContributor:
        return kBandContributor;
    default:
        return kBandPageView;
    }
}

// Pairs with view_toolbar_for_mode: the band id returned there selects the text here. The Page
// View band has no case and takes the default, 181, as an unknown id does.
int view_band_text_id(int band_id)
{
    switch (band_id)
    {
    case kBandBrowser:
        return 180;
    case kBandSourceView:
        return 182;
    case kBandViewCombo:
        return 183;
    case kBandSiteProperties:
        return 403;
    case kBandQuorset:
        return 219;
    case kBandContributor:
        return 781;
    default:
        return 181;
    }
}

std::vector<std::pair<std::string, int>> view_combo_entries(bool local_site)
{
    // -1: local sites only, 1: sites read over HTTP only.
    static const struct
    {
        const char* text;
        int kind;
        int only;
    } entries[] = {
        {"All Files and Links", 0, 0},
        {"All Files", 1, 0},
        {"HTML Pages", 2, 0},
        {"Image Files", 42, 0},
        {"Video Files", 34, 0},
        {"Sound Files", 35, 0},
        {"CGI Scripts", 31, 0},
        {"Java Applets", 33, 0},
        {"ActiveX Controls", 36, 0},
        {"Adobe Acrobat Documents", 37, 0},
        {"Server Side Image Maps", 43, 0},
        {"Cascading Style Sheets", 38, 0},
        {"Links to External Sites", 41, 0},
        {"Mailto Links", 40, 0},
        {"Files Marked For Deployment", 16, 0},
        {"All Problems", 44, 0},
        {"Pages with Broken Links", 4, 0},
        {"Links Not Found", 39, 0},
        {"Pages with Broken Links - Details", 45, 0},
        {"Failed Tessals", 47, 0},
        {"Permanently Moved Pages", 14, 1},
        {"Slowly Downloading Pages", 12, 0},
        {"Files with Viruses", 13, -1},
        {"Orphan Files", 3, -1},
        {"Pages With Active Content", 11, 0},
        {"Pages Using Java", 7, 0},
        {"Pages Using JavaScript", 9, 0},
        {"Pages Using ActiveX", 10, 0},
        {"Pages Using VB Script", 8, 0},
        {"Pages Using Frames", 5, 0},
        {"Pages Using Forms", 6, 0},
        {"Tessals", 46, 0},
        {"Files added in the previous day", 21, 0},
        {"Files deleted in the previous day", 32, 0},
        {"Files modified in the previous day", 22, 0},
        {"Lotus Domino Databases", 25, 0},
        {"Lotus Domino Views", 27, 0},
        {"Lotus Domino Documents", 24, 0},
        {"Lotus Domino Forms", 26, 0},
        {"Lotus Domino Navigators", 28, 0},
        {"Lotus Domino Searches", 29, 0},
        {"Lotus Domino Agents", 30, 0},
    };
    std::vector<std::pair<std::string, int>> list;
    // The second test compares two truths. For a local site (true) an entry marked -1 passes and
    // one marked 1 fails; over HTTP (false) it is the other way round. "Orphan Files" is therefore
    // listed for local sites and "Permanently Moved Pages" for HTTP ones.
    for (const auto& entry : entries)
        if (entry.only == 0 || (entry.only == -1) == local_site)
            list.emplace_back(entry.text, entry.kind);
    return list;
}

// Mode 0 cycles through pictures 3 to 10 and mode 2 through 1 and 2; other modes rest on picture
// 0. For n = 9, mode 0 gives 3 + 1 = 4 and mode 2 gives 1 + 1 = 2. Both cycle lengths divide the
// range of unsigned, so a wrapping counter causes no jump.
int progress_picture(int mode, unsigned n)
{
    if (mode == 0)
        return 3 + static_cast<int>(n % 8);
    if (mode == 2)
        return 1 + static_cast<int>(n % 2);
    return 0;
}

// A null child or an id already present is ignored, which keeps pane names unique. The pane is
// only registered here; the caller has to call update() before it is laid out.
void CCoolBar::insert_band(int id, wxWindow* child, int width, bool break_flag, bool fixed)
{
    if (child == nullptr || has_band(id))
        return;
    int row = 0;
    int position = 0;
    bool any = false;
    const wxAuiPaneInfoArray& panes = m_manager.GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i)
    {
        const wxAuiPaneInfo& pane = panes.Item(i);
        // Panes that are not bands, and hidden bands, do not count in finding the end of the bar.
        if (pane_id(pane) == 0 || !pane.IsShown())
            continue;
        // Tracks the highest row seen and the highest position within it. A higher row replaces
        // the position outright, since positions in lower rows say nothing about where that row
        // ends.
        if (!any || pane.dock_row > row)
        {
            row = pane.dock_row;
            position = pane.dock_pos;
        }
        else if (pane.dock_row == row)
            position = std::max(position, pane.dock_pos);
        any = true;
    }
    if (any)
    {
        // With the last band at row 1, position 2, a break puts the new one at row 2, position 0,
        // and no break at row 1, position 3. The first band of an empty bar stays at row 0,
        // position 0 whatever its flag.
        if (break_flag)
        {
            ++row;
            position = 0;
        }
        else
            ++position;
    }
    // A little room beyond the child's own size: a toolbar hides a button that does not fit
    // whole, and the pane's gripper takes its share.
    wxSize size = child->GetBestSize();
    if (!fixed)
        size.x += 12;
    // A stored width replaces the padded best width but is not taken below the child's minimum: 20
    // stored for a child that needs 60 gives 60. A fixed band ignores it and uses its best size as
    // minimum too.
    if (width > 0 && !fixed)
        size.x = std::max(width, child->GetMinSize().x);
    wxAuiPaneInfo info;
    info.Name(pane_name(id))
        .ToolbarPane()
        .Top()
        .Row(row)
        .Position(position)
        .BestSize(size)
        .MinSize(fixed ? size : wxSize(child->GetMinSize().x + 12, child->GetMinSize().y))
        .Gripper(!fixed)
        .Floatable(false)
        .LeftDockable(false)
        .RightDockable(false)
        .BottomDockable(false)
        .PaneBorder(true);
    m_manager.AddPane(child, info);
    child->Show();
}

bool CCoolBar::has_band(int id) const
{
    // For an unknown name the manager returns its null pane, whose IsOk() is false.
    return m_manager.GetPane(pane_name(id)).IsOk();
}

void CCoolBar::remove_band(int id)
{
    wxAuiPaneInfo& pane = m_manager.GetPane(pane_name(id));
    if (!pane.IsOk())
        return;
    // The window pointer is copied first because detaching removes the entry that pane refers to.
    // The child is not destroyed, so it can be inserted again.
    wxWindow* child = pane.window;
    m_manager.DetachPane(child);
    child->Hide();
}

// The manager's array is not in display order, so pointers to the bands are sorted by row, then by
// position. They point into that array and stay valid only while no pane is added or removed.
std::vector<CBandRecord> CCoolBar::layout() const
{
    std::vector<const wxAuiPaneInfo*> bands;
    const wxAuiPaneInfoArray& panes = m_manager.GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i)
        if (pane_id(panes.Item(i)) != 0)
            bands.push_back(&panes.Item(i));
    std::sort(bands.begin(), bands.end(),
              [](const wxAuiPaneInfo* a, const wxAuiPaneInfo* b) {
                  return a->dock_row != b->dock_row ? a->dock_row < b->dock_row
                                                    : a->dock_pos < b->dock_pos;
              });
    std::vector<CBandRecord> records;
    int last_row = -1;
    for (const wxAuiPaneInfo* pane : bands)
    {
        // A band that has not been laid out yet has no rectangle; its best width is recorded
        // instead.
        const int width = pane->rect.width > 0 ? pane->rect.width : pane->best_size.x;
        // The first band of a row carries the break flag. Rows 0, 0, 1 give flags 1, 0, 1;
        // last_row starts at -1 so that the very first band gets one too.
        records.push_back({pane->dock_row != last_row ? 1 : 0, std::max(width, 0), pane_id(*pane)});
        last_row = pane->dock_row;
    }
    return records;
}

void CCoolBar::update()
{
    m_manager.Update();
}
