// plexarium_view.h: the main view, the right-hand pane of the main window, which switches
// between the view modes. The modes whose views come later show an empty pane with their name.
#pragma once

#include "reports/site_property_rows.h"

#include <wx/panel.h>

#include <functional>
#include <string>

class CPlexariumDoc;
class wxStaticText;
class wxTextCtrl;
class wxDC;
class wxPrintDialogData;
struct CSitePropertiesPrint;
struct CListPrintReport;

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

    // ---- Site Properties View
public:
    /// 0 shows the statistics rows, any other value the settings rows; repaints in mode 4.
    void set_site_props_order(int order);
    int get_site_props_order() const { return m_site_prop_type.value; }
    /// The rows of the current order.
    const CSitePropertyRows& site_property_rows() const;
    /// The size of the scrollable page in mode 4.
    wxSize site_properties_virtual_size() const;
    /// Paints the rows in logical units: on the screen when print is null, else the page
    /// print->page of a printout (see CSitePropertiesPrint).
    void draw_site_properties(wxDC& dc, CSitePropertiesPrint* print);

private:
    // The row order, read from "Settings" "SitePropType" when the view is made and stored back
    // when it goes.
    struct CSitePropType
    {
        CSitePropType();
        ~CSitePropType();
        CSitePropType(const CSitePropType&) = delete;
        CSitePropType& operator=(const CSitePropType&) = delete;
        int value = 0;
    };
    // The document as the rows' source (the document's class is not known here).
    static const CSitePropertySource* property_source(const CPlexariumDoc& document);
    CSiteStatisticsRows m_statistics_rows{property_source(m_document)};
    CSiteSettingsRows m_settings_rows{property_source(m_document)};
    CSitePropType m_site_prop_type;

    // ---- Printing
public:
    /// The Print command: the print dialog, then the pages of the current mode (the browser
    /// modes print through the browser).
    void on_file_print();
    /// The Print Direct command: the same without the dialog.
    void on_file_print_direct();
    /// The Print Preview command.
    void on_file_print_preview();
    /// A text and title that the next print command prints instead of the view.
    void set_print_text(const std::string& text, const std::string& title);
    /// The dialog's options for the current mode (the Selection choice, no page numbers).
    bool OnPreparePrinting(wxPrintDialogData& data) const;
    /// The List View's print lines for a page of page_width printer units, where the text
    /// "Ag" is ag_width wide. 1 when the lines were made.
    int prepare_list_print_rows(CListPrintReport& report, int page_width, int ag_width,
                                int selected_only) const;
    /// The List View's caption (with the "&" before its hot key) and its row counts.
    std::string list_print_caption() const;
    int list_row_count(bool selected_only) const;
    /// The Page View drawn fitted into width by height logical units of a printed page, whose
    /// fonts map points at font_ppi (font_of_height).
    void draw_page_view_for_print(wxDC& dc, int width, int height, double font_ppi);
    /// The open site's address as configured, for the List View report's header.
    std::string configured_site_address() const;
    /// The Source View's whole text, or its selection.
    std::string source_print_text(bool selection_only) const;
    /// Whether the print dialog offers the Selection choice.
    bool has_print_selection() const;

private:
    void print_current_mode(bool prompt);
    std::string m_print_text;
    std::string m_print_title;
};
