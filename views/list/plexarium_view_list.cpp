// plexarium_view_list.cpp: the main view's List View: showing a list kind with its caption and
// fill progress, the edit commands and the command tests the main window asks of the list, and
// the Export List View command.
#include "views/main/plexarium_view.h"
#include "views/source/source_edit_ctrl.h"

#include "core/element.h"
#include "core/error.h"
#include "core/link_values.h"
#include "core/url.h"
#include "dialogs/dlg_export.h"
#include "document/plexarium_doc.h"
#include "engine/read/site_manager.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "reports/list_export.h"
#include "views/list/site_list_ctrl.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>

namespace
{
// The view's side of the list: the document, the fill messages and the selection.
class CViewListHost final : public CSiteListHost
{
public:
    // Keeps references only, so the host must not outlive the view or the document; the view holds
    // it in m_list_host.
    CViewListHost(CPlexariumView& view, CPlexariumDoc& document)
        : m_view(view), m_document(document)
    {
    }
    CPlexariumDoc& list_document() override { return m_document; }
    // Code 0 comes while the list is still filling and code 1 when it has finished; the view puts
    // both into its caption.
    void on_list_fill_progress(WPARAM code, LPARAM count) override
    {
        m_view.on_list_fill_progress(code, count);
    }
    void list_page_selected(const std::string& path) override { m_select(path); }
    void list_selection_cleared() override { m_view.OnUpdate(kHintSelection); }
    void list_show_page_view() override { m_view.view_links(); }
    // Without a site manager there is nowhere to keep the mark and the call does nothing.
    void set_deploy_mark(const std::string& path, int mark) override
    {
        if (CSiteManager* manager = m_document.site_manager(); manager != nullptr)
        {
            CError status;
            manager->mark_for_deployment(path, mark, status);
        }
    }
    void list_marks_changed() override { m_view.OnUpdate(kHintSiteChanged); }

    // Set by show_list_mode before the list gets this host. Calling it while empty would throw
    // std::bad_function_call, so the order there matters.
    std::function<void(const std::string&)> m_select;

private:
    CPlexariumView& m_view;
    CPlexariumDoc& m_document;
};
} // namespace

// Stopping here, in the destructor's body, means m_list_host and the view's other members still
// exist while the worker winds down.
CPlexariumView::~CPlexariumView()
{
    // The worker ends before the document it reads can go.
    if (m_list != nullptr)
        m_list->stop_fill();
}

std::string CPlexariumView::list_view_caption(int kind)
{
    // The leading :: picks the free function of the same name; without it this member would call
    // itself without end.
    return ::list_view_caption(kind);
}

int CPlexariumView::list_kind() const
{
    // Before the list is first shown the answer is kKindHTMLPages, so callers need no test of
    // their own.
    return m_list != nullptr ? m_list->get_kind() : kKindHTMLPages;
}

void CPlexariumView::show_list_mode()
{
    // The list is built on first use and then kept; later calls only show it again.
    if (m_list == nullptr)
    {
        auto host = std::make_unique<CViewListHost>(*this, m_document);
        host->m_select = [this](const std::string& path) { list_page_selected(path); };
        // The list gets a reference to the host. Moving the unique_ptr on the next line does not
        // move the object, so that reference stays good. The list itself is a child window, which
        // wxWidgets deletes with its parent.
        m_list = new CSiteListCtrl(this, *host, 1102);
        m_list_host = std::move(host);
        // -1 equals neither 0 (remote) nor 1 (local), so the first sync_list_masks with an open
        // site is sure to call on_site_opened.
        m_list_local = -1;
        // The list fills the pane below the caption; the view's own size handling skips on.
        Bind(wxEVT_SIZE,
             [this](wxSizeEvent& event)
             {
                 // Bound in the creation branch, so there is one handler however often the List
                 // View is shown.
                 place_list_view();
                 event.Skip();
             });
    }
    // Comes before the caption is built, because on_site_opened may replace a kind that does not
    // suit the site, and the caption names the kind.
    sync_list_masks();
    m_placeholder = load_string(729);
    m_status(load_string(729));
    // The closing " -" is needed: on_list_fill_progress cuts the caption after its last dash and
    // appends the count there.
    m_caption->SetLabel(wxString::FromUTF8(load_string(125) + " - " +
                                           list_view_caption(m_list->get_kind()) + " -"));
    m_caption->Show();
    m_list->Show();
    // The layout goes first, so that the rectangle set by place_list_view has the last word.
    Layout();
    place_list_view();
    m_list->show_rows_now();
}

void CPlexariumView::place_list_view()
{
    if (m_list == nullptr)
        return;
    const wxSize client = GetClientSize();
    constexpr int kCaptionHeight = 20;
    // A client area of 600 x 400 gives a list 380 high at y 20. The lower limit matters in a very
    // small window: a height of 19 would give -1, which wxWidgets takes as "default size" and not
    // as a length.
    m_list->SetSize(0, kCaptionHeight, client.x, std::max(0, client.y - kCaptionHeight));
}

void CPlexariumView::hide_list_mode()
{
    // Only hides: the rows stay and a running fill goes on, its messages being dropped by
    // on_list_fill_progress in the other modes.
    if (m_list != nullptr)
        m_list->Hide();
}

void CPlexariumView::show_list_view(int kind)
{
    // Read before set_kind below overwrites it; the choice between a new fill and the present rows
    // depends on it.
    const int previous = list_kind();
    if (set_view_mode(kModeList) == 0 || m_list == nullptr)
        return;
    // The widths are saved while the list still has its old kind and columns.
    m_list->save_column_widths();
    m_list->set_kind(kind);
    m_caption->SetLabel(
        wxString::FromUTF8(load_string(125) + " - " + list_view_caption(kind) + " -"));
    // The same kind with finished rows needs no new fill. Repeating the "finished" message puts
    // the count back into the caption, which was just reset, and selects the remembered page
    // again. Otherwise fill_list gets 0 for the same kind and 1 for a changed one.
    if (kind == previous && m_list->has_rows() != 0 && !m_list->is_filling())
        on_list_fill_progress(1, static_cast<std::intptr_t>(m_list->row_count()));
    else
        m_list->fill_list(kind == previous ? 0 : 1);
}

void CPlexariumView::on_list_fill_progress(std::uintptr_t code, std::intptr_t count)
{
    // The caption and the progress picture are shared with the other modes, so a late message from
    // the list must not touch them.
    if (m_mode != kModeList)
        return;
    // Code 0 with count 0 gives text 103, code 0 with count 40 gives text 104 with "40", and any
    // other code gives text 109 with the final count.
    std::string text =
        code == 0 ? (count == 0 ? load_string(103) : format_string(104, {std::to_string(count)}))
                  : format_string(109, {std::to_string(count)});
    // "A - B - 12 pages" is cut to "A - B -" before the new text is added, so the texts replace
    // each other. This relies on the progress texts having no dash: one would become the last
    // dash, and the part before it would stay.
    std::string caption = m_caption->GetLabel().utf8_string();
    if (const std::size_t dash = caption.rfind('-'); dash != std::string::npos)
        caption.erase(dash + 1);
    m_caption->SetLabel(wxString::FromUTF8(caption + " " + text));
    // Eight steps of the turning ring while the list fills; none once it is complete.
    ++m_list_progress;
    // The counter is raised first and its remainder runs from 0 to 7, so 7 is followed by 0; -1
    // takes the picture away.
    set_progress_picture(code == 0 ? m_list_progress % 8 : -1);
    if (code == 1 && m_list != nullptr)
    {
        // Selecting waits for the end of the fill, when the page's row can be expected to be
        // there. The page chosen in the list goes before the view's own selection. The local copy
        // stays valid if selecting the row reports back and assigns m_list_page.
        const std::string page = m_list_page.empty() ? selected_path() : m_list_page;
        if (!page.empty())
            m_list->select_row(page);
    }
}

std::string CPlexariumView::list_caption_text() const
{
    return m_caption->GetLabel().utf8_string();
}

// Reached through the host's m_select. The path is used when a fill ends and forgotten by
// reset_list_view.
void CPlexariumView::list_page_selected(const std::string& path)
{
    // The document keeps no current page yet: the List View remembers the one it chose.
    m_list_page = path;
}

void CPlexariumView::stop_list_fill()
{
    if (m_list != nullptr)
        m_list->stop_fill();
}

void CPlexariumView::reset_list_view()
{
    // The remembered page goes with the rows; otherwise the next fill would try to select a page
    // of the former site.
    m_list_page.clear();
    if (m_list != nullptr)
        m_list->clear_rows();
}

// Prepares the list for a local (nonzero) or remote (0) site but does not fill it; that is left to
// the caller. If there is no list yet, show_list_mode catches up through sync_list_masks.
void CPlexariumView::on_site_opened(int local)
{
    if (m_list == nullptr)
        return;
    m_list_local = local;
    // Must come before load_kind_masks and rebuild_columns, which replace the columns whose widths
    // are being saved.
    m_list->save_column_widths();
    m_list->load_kind_masks(local);
    const int kind = m_list->get_kind();
    // Moved pages are listed for remote sites only, orphan files and viruses for local ones only.
    // Opening a local site while moved pages are shown therefore falls back to the HTML pages,
    // before the columns are rebuilt for the final kind.
    if ((local != 0 && kind == kKindMovedPages) ||
        (local == 0 && (kind == kKindOrphanFiles || kind == kKindViruses)))
        m_list->set_kind(kKindHTMLPages);
    m_list->rebuild_columns();
}

void CPlexariumView::sync_list_masks()
{
    if (m_list == nullptr || m_document.no_site())
        return;
    // The prefix also covers "https" and is compared without regard to case; an address of any
    // other form counts as local.
    const int local = starts_with_no_case(m_document.site().SiteAddress, "http") ? 0 : 1;
    // Only a change between local and remote sets the list up again, so this can be called on
    // every update at little cost.
    if (local != m_list_local)
        on_site_opened(local);
}

void CPlexariumView::list_view_update(int hint)
{
    // A selection hint ends here too, so selecting rows does not start a new fill.
    if (m_mode != kModeList || m_list == nullptr || hint != kHintSiteChanged)
        return;
    // Before the fill, since it may change the kind that is to be filled.
    sync_list_masks();
    m_list->fill_list(0);
}

int CPlexariumView::prepare_list_print_rows(CListPrintLines& lines, int page_width,
                                            int printer_text_width, int selected_only) const
{
    // Without a list the result is 0 and lines is left as it was.
    if (m_list == nullptr)
        return 0;
    return m_list->prepare_print_rows(lines, page_width, printer_text_width, selected_only);
}

// ---- Edit operations ------------------------------------------------------------------------
// The Source View's go to its editor, the List View's to the list.

bool CPlexariumView::can_cut() const
{
    // The mode is tested first, so the editor is asked only while the Source View is shown. Cut,
    // paste, delete and undo have no counterpart in the List View and are off there.
    return m_mode == kModeSource && m_source->can_cut();
}

bool CPlexariumView::can_copy() const
{
    if (m_mode == kModeSource)
        return m_source->can_copy();
    return m_mode == kModeList && m_list != nullptr && m_list->can_copy() != 0;
}

bool CPlexariumView::can_paste() const
{
    return m_mode == kModeSource && m_source->can_paste();
}

bool CPlexariumView::can_delete() const
{
    return m_mode == kModeSource && m_source->can_delete();
}

bool CPlexariumView::can_undo() const
{
    return m_mode == kModeSource && m_source->can_undo_edit();
}

bool CPlexariumView::can_select_all() const
{
    // The Source View needs a loaded text; the List View offers the command even without rows.
    return (m_mode == kModeSource && m_source->is_loaded() == 1) || m_mode == kModeList;
}

void CPlexariumView::cut()
{
    // The test is repeated here, so a command sent without asking can_cut first does nothing.
    // Paste, delete and undo do the same.
    if (m_mode == kModeSource && m_source->can_cut())
        m_source->Cut();
}

void CPlexariumView::copy()
{
    if (m_mode == kModeSource && m_source->can_copy())
        m_source->Copy();
    else if (m_mode == kModeList && m_list != nullptr)
        m_list->copy_paths_to_clipboard();
}

void CPlexariumView::paste()
{
    if (m_mode == kModeSource && m_source->can_paste())
        m_source->Paste();
}

void CPlexariumView::delete_selection()
{
    if (m_mode == kModeSource && m_source->can_delete())
        m_source->delete_selection();
}

void CPlexariumView::undo()
{
    if (m_mode == kModeSource && m_source->can_undo_edit())
        m_source->Undo();
}

void CPlexariumView::select_all()
{
    if (m_mode == kModeSource)
        m_source->select_all_text();
    else if (m_mode == kModeList && m_list != nullptr)
        m_list->select_all();
}

// ---- Command operations -----------------------------------------------------------------------

void CPlexariumView::set_deploy_marks(int mark)
{
    if (m_mode == kModeList && m_list != nullptr)
        m_list->mark_selection(mark);
}

bool CPlexariumView::can_print_list() const
{
    return m_mode == kModeList && m_list != nullptr && m_list->has_rows() != 0;
}

bool CPlexariumView::can_export_list() const
{
    return can_print_list();
}

std::vector<std::string> CPlexariumView::get_list_selected_paths() const
{
    std::vector<std::string> paths;
    // The mode is not looked at: a hidden list still gives its selected rows, so callers that mean
    // the visible list ask in_list_mode first.
    if (m_list != nullptr)
        m_list->get_selected_paths(paths);
    return paths;
}

int CPlexariumView::list_defect_kind() const
{
    // Both broken link kinds share 1. Kinds without a number of their own get 7, and so does a
    // view whose list does not exist yet.
    switch (list_kind())
    {
    case kKindLinksNotFound:
        return 0;
    case kKindPagesWithBrokenLinks:
    case kKindBrokenLinkDetails:
        return 1;
    case kKindOrphanFiles:
        return 2;
    case kKindSlowPages:
        return 3;
    case kKindViruses:
        return 4;
    case kKindMovedPages:
        return 5;
    case kKindTessals:
        return 6;
    default:
        return 7;
    }
}

void CPlexariumView::set_list_row_image(const std::string& path, int has_entries, int flagged)
{
    // Not tied to the List View's mode, so a hidden list is kept up to date as well.
    if (m_list != nullptr)
        m_list->set_active_row_image(path, has_entries, flagged);
}

bool CPlexariumView::list_column_command(int command)
{
    // False in the other modes, which also makes the three column functions further down do
    // nothing there.
    return m_mode == kModeList && m_list != nullptr && m_list->run_column_command(command);
}

// ---- Tests and actions of the page commands ---------------------------------------------------
// In the List View they are the list's own, for its selected rows; in the other modes they
// ask about the view's selected page.

bool CPlexariumView::selected_page_element(CElement& element) const
{
    const CSiteManager* manager = m_document.site_manager();
    const std::string path = selected_path();
    // On this early return the element keeps its initial state, so callers must look at the result
    // before they use it.
    if (manager == nullptr || path.empty())
        return false;
    CError status;
    return manager->element_of(path, element, status);
}

bool CPlexariumView::in_list_mode() const
{
    // True also promises that m_list is not null; the functions below use the pointer on the
    // strength of it.
    return m_mode == kModeList && m_list != nullptr;
}

bool CPlexariumView::can_rename() const
{
    if (m_document.is_reading() || !m_document.is_local_site())
        return false;
    // Outside the List View an idle local site is enough; whether a page is selected is not asked.
    return !in_list_mode() || m_list->can_rename() != 0;
}

bool CPlexariumView::can_show_source() const
{
    if (in_list_mode())
        return m_list->can_show_source() != 0;
    CElement element;
    return selected_page_element(element) && element.is_text_document();
}

bool CPlexariumView::can_show_browser() const
{
    if (in_list_mode())
        return m_list->has_single_page_target() != 0;
    CElement element;
    // Net data is refused on a local site only; the same type on a remote site can be shown.
    return selected_page_element(element) &&
           !(element.get_type() == element_type::kNetData && m_document.is_local_site());
}

bool CPlexariumView::can_show_quorset_view() const
{
    if (in_list_mode())
        return m_list->has_single_page_target() != 0;
    CElement element;
    return selected_page_element(element);
}

bool CPlexariumView::can_show_properties() const
{
    return can_open_list_selection();
}

bool CPlexariumView::can_open_list_selection() const
{
    // Uses the list's strict form of the single page test, unlike the browser and Quorset View
    // commands. The Properties command follows this one.
    if (in_list_mode())
        return m_list->has_single_page_target_strict() != 0;
    CElement element;
    return selected_page_element(element);
}

bool CPlexariumView::can_edit_file() const
{
    if (in_list_mode())
        return m_list->can_open_with() != 0;
    CElement element;
    return selected_page_element(element) && !element.is_external();
}

bool CPlexariumView::can_view_links() const
{
    if (in_list_mode())
        return m_list->can_view_links() != 0;
    CElement element;
    return selected_page_element(element);
}

void CPlexariumView::view_links()
{
    // The selected row's page becomes the centre of the Page View; the Page View shows its
    // own selection.
    if (in_list_mode())
    {
        const std::string page = m_list->selected_page();
        // The Page View is not up yet, so centring is only noted, ahead of the mode change. If the
        // page cannot be selected, the mode still changes, without the note.
        if (!page.empty() && select_page(page) != 0)
            m_pending_centre = true;
        set_view_mode(kModePageView);
        return;
    }
    set_view_mode(kModePageView);
    // Centring needs the Page View, hence after the mode change.
    update_and_center();
}

bool CPlexariumView::can_recheck() const
{
    if (in_list_mode())
        return m_list->can_recheck_link() != 0;
    CElement element;
    return selected_page_element(element) && !element.is_robots_excluded();
}

void CPlexariumView::recheck_label(std::string& text) const
{
    if (in_list_mode())
    {
        text = m_list->check_link_menu_text();
        return;
    }
    CElement element;
    const bool known = selected_page_element(element);
    // The status counts only if the element was found: an unchecked link gives text 739, while a
    // checked link or an unknown page gives 740.
    text = load_string(known && element.get_link_status() == kLinkUnchecked ? 739 : 740);
}

void CPlexariumView::recheck_external()
{
    if (in_list_mode())
    {
        // The list hands over all its selected rows at once; the other modes have a single page.
        m_document.recheck_external_links(get_list_selected_paths());
        return;
    }
    if (const std::string path = selected_path(); !path.empty())
        m_document.check_selected_links(path);
}

void CPlexariumView::recheck_selection()
{
    if (in_list_mode())
    {
        m_document.recheck_pages(get_list_selected_paths());
        return;
    }
    // The scheme test applies to this single path only, not to the list's rows above. It ignores
    // case, so "MAILTO:" is skipped too; an empty path matches no scheme and is stopped by the
    // last test.
    const std::string path = selected_path();
    // Addresses of other schemes are no pages to read again.
    for (const char* scheme : {"mailto:", "news:", "telnet:", "gopher:"})
        if (starts_with_no_case(path, scheme))
            return;
    if (!path.empty())
        m_document.refresh_page(path);
}

bool CPlexariumView::can_mark_for_deployment() const
{
    if (in_list_mode())
        return m_list->selection_has_files() != 0;
    if (m_mode != kModePageView)
        return false;
    CElement element;
    return selected_page_element(element) && element.get_path().starts_with('/');
}

bool CPlexariumView::can_fix_link() const
{
    if (in_list_mode())
        return m_list->can_fix_link() != 0;
    CElement element;
    return m_mode == kModePageView && selected_page_element(element) &&
           element.get_link_status() == kLinkBroken;
}

bool CPlexariumView::fix_link_element(CElement& element) const
{
    if (in_list_mode())
        return m_list->selected_element(element);
    // Gives the element whatever its link status; testing for a broken link is left to
    // can_fix_link.
    return m_mode == kModePageView && selected_page_element(element);
}

bool CPlexariumView::can_save_external_changes() const
{
    if (in_list_mode())
        return m_list->can_save_external_changes() != 0;
    CElement element;
    // Looks up the element's own path, the same one save_external_changes passes on.
    return selected_page_element(element) && m_document.find_external_edit(element.get_path());
}

void CPlexariumView::save_external_changes()
{
    std::vector<std::string> paths;
    CElement element;
    if (in_list_mode())
        paths = get_list_selected_paths();
    else if (selected_page_element(element))
        paths.push_back(element.get_path());
    // Also reached with an empty list when nothing is selected.
    m_document.save_external_changes(paths);
}

void CPlexariumView::show_list_column(int column)
{
    // Valid columns run from 1 to kListColumnCount - 1; column 0 cannot be added by this command.
    if (column > 0 && column < kListColumnCount)
        list_column_command(CListColumnLayout::add_command(column));
}

void CPlexariumView::hide_list_column()
{
    list_column_command(kCmdDeleteColumn);
}

void CPlexariumView::reset_list_columns()
{
    list_column_command(kCmdResetColumns);
}

// ---- Export List View ---------------------------------------------------------------------------

void CPlexariumView::export_list_view()
{
    if (m_list == nullptr)
        return;
    CDlgExportFiles dialog(false, "txt", "VPExport", load_string(743), this);
    dialog.SetTitle(wxString::FromUTF8(load_string(744)));
    dialog.set_filter_index(app_profile().get_int("Settings", "Export Type", 1));
    // With no row selected, the choice to export only the selection is withdrawn.
    if (m_list->GetSelectedItemCount() == 0)
        dialog.set_allow_selected(false);
    if (dialog.run() != wxID_OK)
        return;
    const std::string path = dialog.path();
    // Stored only after OK, so a cancelled dialog leaves the remembered type alone.
    app_profile().write_int("Settings", "Export Type", dialog.filter_index());
    const CSiteManager* manager = m_document.site_manager();
    const std::string base = manager != nullptr ? manager->base_url() : std::string();
    wxBusyCursor wait;
    // Paired with stop_throbber after the export; a return added between the two would leave it
    // running.
    m_document.host().start_throbber();
    // The main window's percent progress: "Creating File View - %d%% done" in its status bar.
    const ExportProgress progress = [this](int percent)
    { m_status(format_string(540, {std::to_string(percent)})); };
    const int message = export_list_to_file(
        path, list_view_caption(m_list->get_kind()), base, dialog.export_selected() != 0,
        m_list->export_table(), progress, static_cast<std::int64_t>(std::time(nullptr)));
    m_document.host().stop_throbber();
    // 0 means success. 335 has a text of its own with the product name and the path; every other
    // number is shown as 336, which takes the path alone.
    if (message == 335)
        m_document.host().show_error(335, format_string(335, {kProductName, path}));
    else if (message != 0)
        m_document.host().show_error(336, format_string(336, {path}));
}
