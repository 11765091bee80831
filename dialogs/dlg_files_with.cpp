// dlg_files_with.cpp: the "Files With" results window of a global find or replace.
#include "dialogs/dlg_files_with.h"

#include "core/link_values.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{
// Lists the files matched by a global find or replace with their hit counts, a tick for visited
// ones, and totals below. m_results holds the data and fill_list rebuilds the list from it; each
// row carries the index of its entry, so sorting moves rows without touching the entries. Opening
// a file and replacing everywhere are handed to the callbacks given to the constructor. The window
// destroys itself on closing; its place is read from the profile when it is built and written back
// by the destructor.
constexpr const char* kPlacement = "Settings\\GlobalDisplayDialog";

wxString wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string utf8(const wxString& text)
{
    return text.ToStdString(wxConvUTF8);
}

/// Each column's direction, kept for the whole run: true while the next click sorts ascending
/// after a descending start.
bool g_descending[2] = {true, true};

// What one sort needs. It lives on the stack of sort_by_column while SortItems runs.
struct CSortContext
{
    const CFindResults* results;
    int column;
    bool descending;
};

/// The sort that runs (on the user-interface thread, inside SortItems).
const CSortContext* g_sort = nullptr;

// Receives the rows' item data, which are indexes into the entries and not row numbers. Counts are
// compared as numbers, so 9 comes before 10, and paths without regard to case; a descending sort
// negates the result.
int wxCALLBACK compare_rows(wxIntPtr first, wxIntPtr second, wxIntPtr)
{
    const CSortContext& sort = *g_sort;
    const CFileEntry& a = sort.results->entries.at(static_cast<std::size_t>(first));
    const CFileEntry& b = sort.results->entries.at(static_cast<std::size_t>(second));
    int order = 0;
    if (sort.column == 1)
        order = a.count < b.count ? -1 : (a.count > b.count ? 1 : 0);
    else
        order = wx(a.path).CmpNoCase(wx(b.path));
    return sort.descending ? -order : order;
}

wxBitmap tick_image()
{
    wxBitmap tick = wxArtProvider::GetBitmap(wxART_TICK_MARK, wxART_OTHER, wxSize(12, 12));
    // The image list takes 12 by 12 pictures, so a theme's mark of another size is not used.
    if (tick.IsOk() && tick.GetWidth() == 12 && tick.GetHeight() == 12)
        return tick;
    // A theme without the mark: draw one.
    wxBitmap drawn(12, 12);
    wxMemoryDC dc(drawn);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(*wxBLACK, 2));
    dc.DrawLine(2, 6, 5, 9);
    dc.DrawLine(5, 9, 10, 2);
    // The bitmap has to be released from the device context before it is handed out.
    dc.SelectObject(wxNullBitmap);
    return drawn;
}

// A fully transparent picture for rows not yet visited: alpha 0 hides every pixel.
wxBitmap empty_image()
{
    wxImage image(12, 12);
    image.InitAlpha();
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y)
            image.SetAlpha(x, y, 0);
    return wxBitmap(image);
}
} // namespace

CDlgFilesWith::CDlgFilesWith(wxWindow* parent, CFindResults results, CFilesWithActions actions)
    : wxDialog(parent, 128, wxString(), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX),
      m_results(std::move(results)), m_actions(std::move(actions))
{
    wxBusyCursor busy;
    m_list = new wxListCtrl(this, 1133, wxDefaultPosition, wxSize(300, 160),
                            wxLC_REPORT | wxLC_SINGLE_SEL);
    m_edit = new wxButton(this, wxID_OK, "&Edit File");
    m_close = new wxButton(this, wxID_CANCEL, "&Close");
    m_replace_all = new wxButton(this, 1135, "Replace &All");
    m_files_label = new wxStaticText(this, 1239, "Total files:");
    m_total_files = new wxStaticText(this, 1237, wxString());
    m_hits_label = new wxStaticText(this, 1240, "Total hits:");
    m_total_hits = new wxStaticText(this, 1238, wxString());

    m_images = std::make_unique<wxImageList>(12, 12, true, 2);
    // The order matters: fill_list and rows() take index 0 as the tick and index 1 as the empty
    // picture.
    m_images->Add(tick_image());
    m_images->Add(empty_image());
    // SetImageList does not take ownership, so m_images must keep the list alive while the control
    // uses it.
    m_list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    m_list->AppendColumn(wx(load_string(458)), wxLIST_FORMAT_LEFT, 240);
    m_list->AppendColumn(wx(load_string(459)), wxLIST_FORMAT_CENTRE, 60);

    place_controls();
    if (!m_results.replace_mode)
    {
        m_replace_all->Hide();
        m_edit->SetLabel(wx(load_string(461)));
    }
    SetTitle(wx(load_string(460) + "\"" + m_results.search_text + "\""));

    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { open_selected(); });
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { open_selected(); });
    m_replace_all->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { replace_all(); });
    m_close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    m_list->Bind(wxEVT_LIST_COL_CLICK,
                 [this](wxListEvent& event) { sort_by_column(event.GetColumn()); });
    // Closing (Close, Escape, the close box) destroys the modeless window.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    // Escape acts as the Close button, so it ends in the same close event and Destroy.
    SetEscapeId(wxID_CANCEL);

    const CProfile& profile = app_profile();
    SetSize(profile.get_int(kPlacement, "Left", 25), profile.get_int(kPlacement, "Top", 75),
            profile.get_int(kPlacement, "Width", 400), profile.get_int(kPlacement, "Height", 300));
    Layout();
    const int width = m_list->GetClientSize().GetWidth();
    m_list->SetColumnWidth(0, width * 80 / 100);
    // The remainder, not a separate 20 percent, so rounding loses no pixel: a width of 383 gives
    // 306 and 77.
    m_list->SetColumnWidth(1, width - width * 80 / 100);
    fill_list({});
    // More rows than fit bring a vertical scroll bar, so the count column gives up 14 pixels but
    // keeps at least 10.
    if (m_list->GetItemCount() > m_list->GetCountPerPage())
        m_list->SetColumnWidth(1, std::max(10, m_list->GetColumnWidth(1) - 14));
    m_list->SetFocus();
}

CDlgFilesWith::~CDlgFilesWith()
{
    // The base class destroys the list control after m_images is gone, so the control must let go
    // of the pictures first.
    m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    // Restored first so that the normal place and size are saved, not those of the minimized
    // window.
    if (IsIconized())
        Iconize(false);
    const wxRect rect = GetRect();
    CProfile& profile = app_profile();
    profile.write_int(kPlacement, "Left", rect.x);
    profile.write_int(kPlacement, "Top", rect.y);
    profile.write_int(kPlacement, "Width", rect.width);
    profile.write_int(kPlacement, "Height", rect.height);
}

void CDlgFilesWith::place_controls()
{
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* button : {m_edit, m_close, m_replace_all})
        buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 5);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_list, 1, wxEXPAND | wxRIGHT, 20);
    top->Add(buttons, 0);
    auto* totals = new wxBoxSizer(wxHORIZONTAL);
    totals->Add(m_files_label, 0, wxRIGHT, 5);
    totals->Add(m_total_files, 0, wxRIGHT, 20);
    totals->Add(m_hits_label, 0, wxRIGHT, 5);
    totals->Add(m_total_hits, 0);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 1, wxEXPAND | wxLEFT | wxTOP | wxRIGHT, 20);
    sizer->Add(totals, 0, wxALL, 20);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
}

// Rebuilds the rows in the order of the entries, which undoes a column sort, and selects the row
// whose path equals name. Returns the sum of all hits.
std::int64_t CDlgFilesWith::fill_list(const std::string& name)
{
    m_list->DeleteAllItems();
    std::int64_t total = 0;
    long selected = -1;
    for (std::size_t at = 0; at < m_results.entries.size(); ++at)
    {
        const CFileEntry& entry = m_results.entries[at];
        const long row =
            m_list->InsertItem(static_cast<long>(at), wx(entry.path), entry.visited != 0 ? 0 : 1);
        total += entry.count;
        if (!name.empty() && entry.path == name)
            selected = row;
        // Ties the row to its entry for compare_rows and selected_path, as row numbers change with
        // sorting.
        m_list->SetItemData(row, static_cast<long>(at));
        m_list->SetItem(row, 1, std::to_string(entry.count));
    }
    m_edit->Enable(m_list->GetItemCount() > 0);
    if (m_list->GetItemCount() > 0)
    {
        // Without a name, or with one that is not listed, the first row is selected.
        if (selected < 0)
            selected = 0;
        m_list->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(selected);
    }
    m_total_files->SetLabel(wx(format_thousands(m_list->GetItemCount())));
    m_total_hits->SetLabel(wx(format_thousands(total)));
    m_list->SetFocus();
    return total;
}

void CDlgFilesWith::refresh(const std::string& name)
{
    fill_list(name);
}

void CDlgFilesWith::add_file(const std::string& path)
{
    // Only an entry already in the results is marked as visited; an unknown path adds no row.
    if (CFileEntry* entry = m_results.entry_of(path))
        entry->visited = 1;
    refresh(path);
}

std::string CDlgFilesWith::total_files_text() const
{
    return utf8(m_total_files->GetLabel());
}

std::string CDlgFilesWith::total_hits_text() const
{
    return utf8(m_total_hits->GetLabel());
}

std::vector<CDlgFilesWith::CRow> CDlgFilesWith::rows() const
{
    std::vector<CRow> rows;
    for (long row = 0; row < m_list->GetItemCount(); ++row)
    {
        wxListItem item;
        item.SetId(row);
        // The picture is returned only when the mask asks for it; it tells whether the row has the
        // tick.
        item.SetMask(wxLIST_MASK_IMAGE);
        m_list->GetItem(item);
        rows.push_back({utf8(m_list->GetItemText(row, 0)), utf8(m_list->GetItemText(row, 1)),
                        item.GetImage() == 0});
    }
    return rows;
}

void CDlgFilesWith::sort_by_column(int column)
{
    if (column < 0 || column > 1)
        return;
    wxBusyCursor busy;
    // Flipped before use: starting from true, the first click on a column sorts ascending and the
    // second descending. Each column keeps its own direction.
    g_descending[column] = !g_descending[column];
    const CSortContext sort{&m_results, column, g_descending[column]};
    g_sort = &sort;
    m_list->SortItems(compare_rows, 0);
    // The context is a local variable, so the pointer must not outlive this call.
    g_sort = nullptr;
}

std::string CDlgFilesWith::selected_path() const
{
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return {};
    // Goes through the item data because after a sort the row number no longer matches the entry.
    return m_results.entries.at(static_cast<std::size_t>(m_list->GetItemData(row))).path;
}

void CDlgFilesWith::open_selected()
{
    const std::string path = selected_path();
    if (path.empty() || !m_actions.open_file)
        return;
    // Remembered so that replace_all can select this file again.
    m_selected_file = path;
    m_actions.open_file(path, m_results);
}

void CDlgFilesWith::replace_all()
{
    if (!m_actions.replace_all)
        return;
    m_actions.replace_all(m_results);
    // Refilled after the callback, so the list shows the results as they stand then.
    refresh(m_selected_file);
}
