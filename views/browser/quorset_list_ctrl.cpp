// quorset_list_ctrl.cpp: the Quorset View's list of recorded requests.
#include "views/browser/quorset_list_ctrl.h"

#include "document/command_ids.h"

#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/read/site_manager.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"
#include "views/main/plexarium_view.h"

#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

// Keeps a page's recorded requests as report rows and carries the user's actions on them to the
// document and the main view. Loading a page and recording a request both go through one
// row-adding path, which splits the request's query into parameters and makes columns for new
// names. Added and deleted rows are passed on to the document, then saved through the site manager
// when there is one. Opening commands read the selected row's text and hand it to the view with a
// mode. A page must be loaded first, since records are filed under the path of the page last
// loaded.
std::vector<std::pair<std::string, std::string>> request_parameters(const std::string& request)
{
    std::vector<std::pair<std::string, std::string>> out;
    // With "p?a=1&b=2" the result is (a, 1) and (b, 2). Without a "?" the result is empty, while a
    // request that ends at the "?" still gives one pair with empty name and value.
    const std::size_t query = request.find('?');
    if (query == std::string::npos)
        return out;
    std::string_view rest = std::string_view(request).substr(query + 1);
    for (;;)
    {
        const std::size_t eq = rest.find('=');
        std::string name;
        if (eq != std::string_view::npos)
        {
            name.assign(rest.substr(0, eq));
            rest = rest.substr(eq + 1);
        }
        const std::size_t amp = rest.find('&');
        if (amp == std::string_view::npos)
        {
            // A part without "=" is all value, and so is the last one.
            out.emplace_back(std::move(name), std::string(rest));
            break;
        }
        out.emplace_back(std::move(name), std::string(rest.substr(0, amp)));
        rest = rest.substr(amp + 1);
    }
    return out;
}

// The first column is made once here and holds the whole request text; loading a page leaves it in
// place. The menu commands are bound on the control itself because it is the window that pops up
// the menu.
CQuorsetListCtrl::CQuorsetListCtrl(CPlexariumView* view, CPlexariumDoc& document, int id)
    : wxListCtrl(view, id, wxPoint(200, 0), wxSize(400, 100), wxLC_REPORT | wxBORDER_SUNKEN),
      m_view(view), m_document(document)
{
    Hide();
    InsertColumn(0, wxString::FromUTF8(load_string(725)), wxLIST_FORMAT_LEFT, 150);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CQuorsetListCtrl::on_item_state, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CQuorsetListCtrl::on_item_state, this);
    Bind(wxEVT_RIGHT_UP, &CQuorsetListCtrl::on_right_up, this);
    Bind(wxEVT_LEFT_DCLICK, &CQuorsetListCtrl::on_double_click, this);
    Bind(wxEVT_KEY_DOWN, &CQuorsetListCtrl::on_key_down, this);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { view_links(); }, kCmdQuorsetViewLinks);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { show_in_browser_view(); }, kCmdQuorsetBrowserView);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { show_in_source_view(); }, kCmdQuorsetSourceView);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { show_entry_properties(); }, kCmdQuorsetProperties);
}

std::string CQuorsetListCtrl::cell_text(long row, int column) const
{
    return GetItemText(row, column).utf8_string();
}

void CQuorsetListCtrl::load_entries(const CElement& page)
{
    Freeze();
    m_page = page;
    DeleteAllItems();
    // Columns go from the last down to 1, so the numbers of those still to be deleted do not
    // shift. The name list must be emptied along with them, because a name's place in it gives its
    // column number.
    for (int column = GetColumnCount() - 1; column >= 1; --column)
        DeleteColumn(column);
    m_column_names.clear();
    CopyableStringList entries;
    m_document.quorset_entries_of(page.get_path(), entries);
    for (const std::string& entry : entries)
        add_entry_row(entry);
    Thaw();
}

long CQuorsetListCtrl::add_entry_row(const std::string& text)
{
    // Rows stay in ascending order of their first column (without case): the new one goes
    // before the first row that sorts after it.
    long low = 0;
    // Rows before low sort at or before the text, and rows from high on sort after it. With rows
    // a, c, c, e and a new c, the search tries row 2, then row 3, and inserts at 3, so an equal
    // text lands after the existing ones. This relies on the rows already being in order.
    long high = GetItemCount();
    while (low < high)
    {
        const long middle = low + (high - low) / 2;
        if (compare_no_case(cell_text(middle, 0), text) <= 0)
            low = middle + 1;
        else
            high = middle;
    }
    const long row = InsertItem(low, wxString::FromUTF8(text));
    for (const auto& [name, value] : request_parameters(text))
    {
        // Names are matched without case, so "ID" and "id" share the column headed by whichever
        // came first. With two names known, a third gets index 2 and column 3, as column 0 holds
        // the request text. If a request repeats a name, its last value is the one shown.
        std::size_t index = 0;
        while (index < m_column_names.size() && !equals_no_case(m_column_names[index], name))
            ++index;
        if (index == m_column_names.size())
        {
            m_column_names.push_back(name);
            InsertColumn(static_cast<long>(index + 1), wxString::FromUTF8(name), wxLIST_FORMAT_LEFT,
                         80);
        }
        SetItem(row, static_cast<int>(index + 1), wxString::FromUTF8(value));
    }
    return row;
}

// A negative row only clears the selection.
void CQuorsetListCtrl::select_only(long row)
{
    clear_selection();
    if (row < 0)
        return;
    SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED | wxLIST_STATE_DROPHILITED,
                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED | wxLIST_STATE_DROPHILITED);
    RefreshItem(row);
    EnsureVisible(row);
}

void CQuorsetListCtrl::add_recorded_entry(const CElement& request, bool posted)
{
    // The row number is used at once, since a later insertion above it would make it stale. The
    // document must hold the new entry before the save below, or the saved page would lack it.
    select_only(add_entry_row(request.get_path()));
    m_document.add_quorset_entry(m_page.get_path(), request, posted);
    // The entry is kept in the site's Quorset folder at once, so the next reading finds it.
    if (CSiteManager* manager = m_document.site_manager())
    {
        CError ignored;
        manager->graph().save_active_page_entry(m_page.get_path(), ignored);
    }
}

// The first row that matches without case wins; if none does, nothing stays selected.
void CQuorsetListCtrl::select_entry(const std::string& text)
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (equals_no_case(cell_text(row, 0), text))
        {
            select_only(row);
            return;
        }
    clear_selection();
}

void CQuorsetListCtrl::clear_selection()
{
    wxBusyCursor busy;
    // While this is set, on_item_state ignores the events that the changes below raise. It is a
    // plain flag and not a counter, so a nested use would end the outer one early.
    m_selecting = 1;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    {
        SetItemState(row, 0,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED | wxLIST_STATE_DROPHILITED);
        RefreshItem(row);
    }
    m_selecting = 0;
}

int CQuorsetListCtrl::selected_count() const
{
    int count = 0;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ++count;
    return count;
}

bool CQuorsetListCtrl::can_delete() const
{
    return selected_count() > 0 && !m_document.is_reading() && !m_document.is_checking_external();
}

bool CQuorsetListCtrl::has_one_selected() const
{
    return selected_count() == 1;
}

// Having exactly one row selected ensures that the first selected text is the row meant. A request
// the document has no node for gives false.
bool CQuorsetListCtrl::can_show_source() const
{
    if (!has_one_selected())
        return false;
    const CGraphNode* node = m_document.node_of(first_selected_text());
    return node != nullptr && node->element.is_text_document();
}

void CQuorsetListCtrl::delete_entries()
{
    // Tested here as well as in can_delete, because the Delete key calls this directly. It comes
    // before the selection is looked at, so the message appears even with no row selected.
    if (m_document.is_reading() || m_document.is_checking_external())
    {
        m_view->browser_message(497, format_string(497, {kProductName}), wxICON_EXCLAMATION);
        return;
    }
    const std::string page = m_page.get_path();
    // The selected rows are taken first and deleted from the last up: the control may move
    // its selection to a neighbour of a deleted row, which must not be deleted in turn.
    std::vector<long> rows;
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(row);
    if (rows.empty())
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        // The text must be read before the row goes, since the same number would then mean the
        // next row. With rows 2 and 5 selected, deleting 5 first leaves 2 valid.
        m_document.remove_quorset_entry(page, cell_text(*it, 0));
        DeleteItem(*it);
    }
    clear_selection();
    // One save after the loop covers the whole batch of removals.
    if (CSiteManager* manager = m_document.site_manager())
    {
        CError ignored;
        manager->graph().save_active_page_entry(page, ignored);
    }
    // The document's removal has told the Active Content list the page's state (entries left
    // or not, its flag); the other views follow.
    m_document.host().update_all_views(kHintSiteChanged);
}

// With several rows selected this is the topmost one; an empty string tells the callers that none
// is.
std::string CQuorsetListCtrl::first_selected_text() const
{
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row == -1 ? std::string() : cell_text(row, 0);
}

void CQuorsetListCtrl::open_entry(int mode)
{
    // A local copy, so changes to the list during the calls below cannot alter the text.
    const std::string text = first_selected_text();
    if (text.empty())
        return;
    m_view->select_browser_page(text);
    m_view->set_view_mode(mode);
}

void CQuorsetListCtrl::view_links()
{
    open_entry(kModePageView);
}

void CQuorsetListCtrl::show_in_browser_view()
{
    open_entry(kModeBrowser);
}

void CQuorsetListCtrl::show_in_source_view()
{
    open_entry(kModeSource);
}

void CQuorsetListCtrl::show_entry_properties()
{
    const std::string text = first_selected_text();
    if (text.empty())
        return;
    // The file property pages are not built yet: the entry's summary stands for them.
    CElement element;
    // The bare path serves when the document has no node for the request; otherwise the node's
    // element replaces it.
    element.set_path(text);
    if (const CGraphNode* node = m_document.node_of(text))
        element = node->element;
    std::string summary = element.full_url() + "\n";
    page_summary_text(element, summary);
    m_view->browser_message(456, summary, wxICON_INFORMATION);
}

void CQuorsetListCtrl::on_item_state(wxListEvent& event)
{
    event.Skip();
    if (m_selecting != 0)
        return;
    // The selection stays visible while another window has the focus.
    const long row = event.GetIndex();
    // Read from the control, so one handler serves both selecting and deselecting. The mask below
    // names only the highlight, which leaves the selection itself untouched.
    const bool selected = (GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) != 0;
    SetItemState(row, selected ? wxLIST_STATE_DROPHILITED : 0, wxLIST_STATE_DROPHILITED);
}

void CQuorsetListCtrl::on_right_up(wxMouseEvent& event)
{
    event.Skip();
    wxMenu menu;
    menu.Append(kCmdQuorsetViewLinks, wxString::FromUTF8("&View Links"));
    menu.Append(kCmdQuorsetBrowserView, wxString::FromUTF8("&Browser View"));
    menu.Append(kCmdQuorsetSourceView, wxString::FromUTF8("&Source View"));
    menu.Append(kCmdQuorsetProperties, wxString::FromUTF8("&Properties"));
    // Worked out anew at each opening, so the items match the selection of that moment.
    menu.Enable(kCmdQuorsetViewLinks, has_one_selected());
    menu.Enable(kCmdQuorsetBrowserView, has_one_selected());
    menu.Enable(kCmdQuorsetSourceView, can_show_source());
    menu.Enable(kCmdQuorsetProperties, has_one_selected());
    PopupMenu(&menu, event.GetPosition());
}

void CQuorsetListCtrl::on_double_click(wxMouseEvent& event)
{
    event.Skip();
    // Put off until the current mouse event has been handled, because view_links switches the
    // view's mode. The selection is read only then, and nothing happens if no row is selected.
    CallAfter([this] { view_links(); });
}

void CQuorsetListCtrl::on_key_down(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_DELETE)
        delete_entries();
    // Skipped for all keys, so the control's own handling, such as moving with the arrows, goes
    // on.
    event.Skip();
}
