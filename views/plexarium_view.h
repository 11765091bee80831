// plexarium_view.h: the main view, the right-hand pane of the main window, which switches
// between the view modes. The modes whose views come later show an empty pane with their name.
#pragma once

#include <wx/panel.h>

#include <functional>
#include <string>

class CPlexariumDoc;
class wxStaticText;
class wxTextCtrl;

/// The view modes.
enum ViewMode
{
    kModePageView = 0,
    kModeBrowser = 1,
    kModeSource = 2,
    kModeList = 3,
    kModeSiteProperties = 4,
    kModeQuorset = 5,
    kModeComparison = 6,
    kModeContributor = 7,
};

/// The update hints: 1 the site changed, 2 the selection changed, 3 the slow-page lists.
constexpr int kHintSiteChanged = 1;
constexpr int kHintSelection = 2;
constexpr int kHintSlowPages = 3;

class CPlexariumView final : public wxPanel
{
public:
    /// status shows a text in the main window's status bar (pane 0).
    CPlexariumView(wxWindow* parent, CPlexariumDoc& document,
                   std::function<void(const std::string&)> status);

    /// 1 when handled, 0 when refused (no open site, or the Source View's question cancelled).
    int set_view_mode(int mode);
    /// 0 when the switch must not happen.
    int leave_view_mode(int mode, int keep);
    int get_view_mode() const { return m_mode; }
    /// 0 cancel, 1 nothing to save or discarded, 2 saved. The Source View is read-only here,
    /// so there is never anything to save.
    int query_save_source() const { return 1; }
    void OnUpdate(int hint);
    int show_page_view();
    int show_source_view();
    void focus_active_pane();
    void clear_source_path() { m_source_path.clear(); }
    /// The pane's caption (the mode's name, or the Source View's file line).
    std::string caption_text() const;
    /// The text the Source View shows.
    std::string source_text() const;
    /// The site path the view shows: the start page until the Page View can select others.
    std::string selected_path() const;

private:
    void show_placeholder(int name_id);
    void on_paint(wxPaintEvent& event);

    CPlexariumDoc& m_document;
    std::function<void(const std::string&)> m_status;
    int m_mode = kModePageView;
    wxStaticText* m_caption = nullptr;
    wxTextCtrl* m_source = nullptr;
    std::string m_source_path;
    std::string m_placeholder;
};
