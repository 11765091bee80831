// cool_bar.h: the cool bar of the main window: its bands (main toolbar, throbber, view band,
// address bar, progress band) as docked panes that the user can drag to other places and rows,
// the layout kept in the settings, and the tables of the bands and the view combo.
#pragma once

#include <string>
#include <utility>
#include <vector>

class wxAuiManager;
class wxWindow;

/// Band ids.
constexpr int kBandMainToolbar = 231;
constexpr int kBandPageView = 232;
constexpr int kBandViewCombo = 233;
constexpr int kBandAddress = 234;
constexpr int kBandSourceView = 235;
constexpr int kBandBrowser = 236;
constexpr int kBandProgress = 237;
constexpr int kBandSiteProperties = 238;
constexpr int kBandQuorset = 239;
constexpr int kBandThrobber = 240;
constexpr int kBandContributor = 241;

/// One band of a saved layout: starts a new row, width in pixels (0: its own size), band id.
struct CBandRecord
{
    int break_flag = 0;
    int width = 0;
    int id = 0;
    bool operator==(const CBandRecord&) const = default;
};

/// The layout in the settings: Toolbars\Number, then Toolbars\Toolbar<i> Break, Width and ID.
std::vector<CBandRecord> load_band_layout();
void save_band_layout(const std::vector<CBandRecord>& records);

/// A toolbar resource: its buttons (command numbers, 0 a separator) and its label string.
struct CToolbarResource
{
    int band_id;
    int resource;
    std::vector<int> buttons;
    int labels_id;
};
/// The toolbar of a band id (231 and the view toolbars); null for any other id.
const CToolbarResource* toolbar_resource(int band_id);
/// The labels of a label string, one per button (separators skipped); entries past the last
/// button belong to none.
std::vector<std::string> toolbar_labels(int string_id);
/// The band id of the view band for a view mode, and the string of the band's text.
int view_toolbar_for_mode(int mode);
int view_band_text_id(int band_id);
/// The view combo's entries for a local site or one read over HTTP: (text, List View kind).
std::vector<std::pair<std::string, int>> view_combo_entries(bool local_site);
/// The progress band's picture for the n-th text in a progress mode (0 reading, 1 idle, 2 other
/// work).
int progress_picture(int mode, unsigned n);

/// The bands of the cool bar as panes of the frame's pane manager, docked at the top.
class CCoolBar
{
public:
    explicit CCoolBar(wxAuiManager& manager) : m_manager(manager) {}

    /// Adds the band at the end: on a new row with break_flag, else after the last band of the
    /// last row. A width above 0 is the band's width; a fixed band keeps its own size.
    void insert_band(int id, wxWindow* child, int width, bool break_flag, bool fixed);
    bool has_band(int id) const;
    /// Takes the band out (its child is hidden); nothing when it is not there.
    void remove_band(int id);
    /// The bands in display order (row by row, left to right) with their widths.
    std::vector<CBandRecord> layout() const;
    void save_layout() const { save_band_layout(layout()); }
    /// Lays the frame out again after a change.
    void update();

private:
    wxAuiManager& m_manager;
};
