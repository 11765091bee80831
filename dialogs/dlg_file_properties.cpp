// dlg_file_properties.cpp: every text starts as "n/a" and is replaced by what the site knows;
// the attributes change on disk only at Apply or OK.
#include "dialogs/dlg_file_properties.h"

#include "app/wx_message_adapter.h"
#include "core/url.h"
#include "core/utilities.h"
#include "dialogs/dialog_texts.h"
#include "dialogs/file_properties_texts.h"
#include "engine/bus/subscriber.h"
#include "platform/window_messages.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>

namespace
{
// Shows what a site knows about one element on a property sheet and writes the read-only choice to
// disk on Apply or OK. The General page fills its labels by control id; for a folder of the site
// it subscribes to the totals event and then starts a worker thread, whose results come back as
// messages to show_totals. The HTML page is filled once, in its constructor. A click on the
// read-only box reaches the sheet through on_modified, which enables Apply, and press_apply has
// the General page write the change. Destroying the General page cancels the subscription and then
// waits for the worker.
std::string not_available()
{
    return dialog_text(6228);
}

/// Shortens text with "..." until it fits the control (at 1.2 times its width, as the texts of
/// these pages may run a little past their place).
void fit_text(wxStaticText& control, std::string text, bool cut_at_start)
{
    // Before the sheet is laid out the control has only the width it asked for.
    const int width = std::max(control.GetClientSize().GetWidth(), control.GetMinSize().GetWidth());
    // Integer arithmetic, multiplied before dividing: a width of 320 gives a limit of 384.
    const int limit = width * 12 / 10;
    // Each pass drops four bytes and adds three dots, so the text shrinks by one byte: "/abcdefgh"
    // cut at the start becomes "...defgh", then "...efgh". The loop ends at four bytes even if the
    // text is still too wide.
    while (text.size() > 4 && control.GetTextExtent(wxString::FromUTF8(text)).GetWidth() > limit)
        text = cut_at_start ? "..." + text.substr(4) : text.substr(0, text.size() - 4) + "...";
    control.SetLabel(wxString::FromUTF8(text));
}

/// The rows of a page: a label and a value text (id) each.
class CRows
{
public:
    // The grid belongs to the outer sizer once added, so a CRows object may go out of scope while
    // its rows stay on the page.
    CRows(wxWindow* parent, wxSizer& sizer) : m_parent(parent)
    {
        m_grid = new wxFlexGridSizer(2, 4, 12);
        m_grid->AddGrowableCol(1);
        sizer.Add(m_grid, 0, wxALL | wxEXPAND, 8);
    }
    // Adds the label first and the value right after it; hide() relies on that order. The value
    // control is returned for callers that set its text directly, and it can be found later by its
    // id.
    wxStaticText* add(int label_id, const char* label, int id)
    {
        auto* l = new wxStaticText(m_parent, label_id, label);
        auto* v = new wxStaticText(m_parent, id, wxString::FromUTF8(not_available()),
                                   wxDefaultPosition, wxSize(m_parent->FromDIP(300), -1),
                                   wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        m_grid->Add(l, 0, wxALIGN_CENTER_VERTICAL);
        m_grid->Add(v, 1, wxEXPAND);
        return v;
    }
    // Hides a value together with its label, which may have no id of its own. An id that the
    // parent does not know changes nothing.
    void hide(int id)
    {
        for (wxWindow* w : {m_parent->FindWindow(id)})
            if (w != nullptr)
            {
                m_grid->Hide(w);
                // The label stands just before its value in the grid.
                const wxSizerItemList& items = m_grid->GetChildren();
                for (auto it = items.begin(); it != items.end(); ++it)
                    if ((*it)->GetWindow() == w && it != items.begin())
                        (*std::prev(it))->Show(false);
            }
    }
    wxFlexGridSizer* grid() const { return m_grid; }

private:
    wxWindow* m_parent;
    wxFlexGridSizer* m_grid;
};
} // namespace

// ---- The folder total ------------------------------------------------------------------------

CBackgroundTask::~CBackgroundTask()
{
    if (m_state.load() == kRunning)
        stop_and_wait();
    // A count that ended by itself still leaves a joinable thread, and destroying a joinable
    // std::thread terminates the program.
    if (m_thread.joinable())
        m_thread.join();
}

// Holds the lock until m_thread is assigned. The worker needs the same lock to report kFinished,
// so nobody can see a finished task whose thread object is not yet in place.
void CBackgroundTask::start()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int state = m_state.load();
    if (state != kIdle && state != kFinished)
        return;
    // The old thread must be joined before a new one is assigned over it, or std::thread
    // terminates the program. Joining under the lock cannot deadlock: kFinished is stored with the
    // lock held, so the worker has released it by the time this code owns it.
    if (m_thread.joinable())
        m_thread.join();
    m_state.store(kRunning);
    m_thread = std::thread(
        [this]
        {
            if (m_source != nullptr)
                m_source->count_folder(m_path);
            // Pairs with the check in stop_and_wait. Without the lock, kFinished could be stored
            // between that check and the store of kStopRequested, be overwritten, and leave the
            // wait loop running for ever.
            std::lock_guard<std::mutex> inner(m_lock);
            m_state.store(kFinished);
        });
}

void CBackgroundTask::stop_and_wait()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Nothing to wait for. The join of a finished thread is left to start() or the destructor.
        if (m_state.load() == kFinished || m_state.load() == kIdle)
            return;
        m_state.store(kStopRequested);
    }
    // The count does not look at the request; the user interface keeps running meanwhile.
    while (m_state.load() != kFinished)
    {
        pump_messages();
        // With an active event loop, pending events of all categories are handled; without one,
        // only those queued for the application. Other handlers can therefore run in the middle of
        // this call. The lock is not held here, so the worker can finish.
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_ALL);
        else if (wxTheApp != nullptr)
            wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (m_thread.joinable())
        m_thread.join();
}

// ---- General -------------------------------------------------------------------------------

CDlgPropGeneral::CDlgPropGeneral(wxWindow* parent, const CElement& element,
                                 CFilePropertiesSource& source)
    : wxPanel(parent, 108), m_element(element), m_source(source)
{
    const bool folder = m_element.get_type() == element_type::kFolder;
    const bool external = m_element.is_external();
    const std::string& path = m_element.get_path();
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(new wxStaticBitmap(this, 1356,
                                 wxArtProvider::GetBitmap(folder ? wxART_FOLDER : wxART_NORMAL_FILE,
                                                          wxART_OTHER, FromDIP(wxSize(32, 32)))),
              0, wxRIGHT, 12);
    // Stays empty until fit_text sets the name at the end of the constructor, after Layout.
    auto* name = new wxStaticText(this, 1017, wxString(), wxDefaultPosition,
                                  wxSize(FromDIP(320), -1), wxST_NO_AUTORESIZE);
    head->Add(name, 1, wxALIGN_CENTER_VERTICAL);
    top->Add(head, 0, wxALL | wxEXPAND, 8);
    top->Add(new wxStaticLine(this, 1340), 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    CRows rows(this, *top);
    rows.add(wxID_ANY, "Type:", 1019);
    auto* location = rows.add(wxID_ANY, "Location:", 1018);
    rows.add(wxID_ANY, "Size:", 1020);
    rows.add(1350, "Total size:", 1024);
    rows.add(1183, "Load time (28.8 kbit/s):", 1154);
    rows.add(1351, "HTTP Code:", 1025);
    top->Add(new wxStaticText(this, 1352, "Redirected from:"), 0, wxLEFT | wxRIGHT, 8);
    m_redirects = new wxTextCtrl(this, 1321, wxString(), wxDefaultPosition, wxSize(-1, FromDIP(48)),
                                 wxTE_MULTILINE | wxTE_READONLY);
    top->Add(m_redirects, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    top->Add(new wxStaticLine(this, 1344), 0, wxALL | wxEXPAND, 8);
    CRows times(this, *top);
    times.add(1353, "Created:", 1021);
    times.add(1354, "Modified:", 1022);
    auto* attributes = new wxBoxSizer(wxHORIZONTAL);
    attributes->Add(new wxStaticText(this, 1355, "Attributes:"), 0, wxRIGHT, 12);
    m_read_only = new wxCheckBox(this, 1013, "&Read-Only");
    m_archive = new wxCheckBox(this, 1014, "Ar&chive");
    m_hidden = new wxCheckBox(this, 1015, "Hi&dden");
    m_system = new wxCheckBox(this, 1016, "&System");
    for (wxCheckBox* box : {m_read_only, m_archive, m_hidden, m_system})
        attributes->Add(box, 0, wxRIGHT, 8);
    top->Add(attributes, 0, wxALL, 8);
    SetSizer(top);

    set_text(1019, m_source.type_text_of(m_element.get_type()));
    if (!folder)
    {
        // A known status is shown as its number, for example 404. With status 0 the failure kind
        // picks the text: kind 2 shows text 316, and a kind other than 1, 2 or 3 shows "n/a".
        const int status = m_source.status_code_of(path);
        if (status != 0)
            set_text(1025, std::to_string(status));
        else
        {
            const int kind = m_source.failure_kind_of(path);
            set_text(1025, kind == 1   ? dialog_text(315)
                           : kind == 2 ? dialog_text(316)
                           : kind == 3 ? dialog_text(406)
                                       : not_available());
        }
        if ((status == 301 || status == 302) && m_element.get_type() != element_type::kNetData)
        {
            // Addresses equal to the element's own path, or to that path joined with the default
            // page, are left out of the list. Slashes are converted first so that the comparison
            // sees one form.
            std::string with_default;
            join_path(path, m_source.default_page(), with_default);
            std::string lines;
            for (std::string address : m_source.redirected_locations(path))
            {
                to_forward_slashes(address);
                if (address == path || address == with_default)
                    continue;
                // The line break goes before each address but the first, so the box does not end
                // with an empty line.
                lines += (lines.empty() ? "" : "\n") + address;
            }
            m_redirects->ChangeValue(wxString::FromUTF8(lines));
        }
    }
    // Stays 0, which leaves the boxes clear, for an external element and for a file whose size is
    // reported as 0.
    std::int32_t attribute_word = 0;
    if (!external)
    {
        std::string tree_path = path;
        if (folder)
        {
            // Turns the bus message back into a call on this page. A message without a payload is
            // ignored.
            m_adapter = std::make_unique<CWxMessageAdapter>(
                [this](UINT message, WPARAM wparam, LPARAM) -> LRESULT
                {
                    if (message == kMsgDlgFolderTotals)
                        if (const auto totals = take_event_payload<CFolderTotals>(wparam))
                            show_totals(*totals);
                    return 0;
                });
            CError status;
            CSubscriber::instance().subscribe(kEventFolderTotals, m_adapter->get_hwnd(),
                                              kMsgDlgFolderTotals, status);
            m_task.set_source(&m_source);
            m_task.set_path(path);
            // The count starts only after the subscription is made, since totals published earlier
            // would have no receiver.
            m_task.start();
            // The tree is asked about a folder with a closing slash: "docs" becomes "docs/" and
            // "docs/" stays as it is. The count gets the path unchanged.
            if (tree_path.empty() || tree_path.back() != '/')
                tree_path += '/';
        }
        const auto time_text = [](std::int64_t t)
        {
            const std::string text = format_date_time(t, 2, 2, false);
            return text.empty() ? not_available() : text;
        };
        // A folder's size is not asked for here; it arrives later through show_totals.
        const std::uint64_t size = folder ? 0 : m_source.file_size_of(tree_path);
        if (folder || size != 0)
        {
            set_text(1021, time_text(m_source.file_create_time_of(tree_path)));
            set_text(1022, time_text(m_source.file_time_of(tree_path)));
            attribute_word = m_source.file_attributes_of(tree_path);
        }
        if (!folder && size != 0)
        {
            set_text(1020, size_with_bytes_text(size));
            const std::uint64_t total = m_source.total_page_size_of(path);
            set_text(1024, size_with_bytes_text(total));
            set_text(1154, load_time_text(total));
        }
    }
    // Bit 2 of the word stands for read-only and bit 8 for hidden, so a word of 10 ticks both
    // boxes. m_read_only_value holds the state that apply_settings writes; the box only mirrors
    // it.
    m_read_only_value = (attribute_word & 2) != 0 ? 1 : 0;
    m_read_only->SetValue(m_read_only_value != 0);
    m_hidden->SetValue((attribute_word & 8) != 0);
    // Only the owner's write permission can be changed here: hiding would rename the file,
    // which the site's links would no longer reach; archive and system have no meaning.
    const bool known = folder || m_source.file_known(path);
    m_read_only->Enable(m_source.is_local_site() && known && !external);
    m_archive->Disable();
    m_hidden->Disable();
    m_system->Disable();
    m_read_only->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { click_read_only(); });

    std::string shown_name, shown_location;
    name_and_location(path, folder, external, m_source.root_url(), shown_name, shown_location);
    // Gives the controls their widths, which fit_text measures next.
    Layout();
    fit_text(*name, shown_name, true);
    // A location inside the site loses its start and keeps the end; an external one is cut at the
    // end, so its beginning stays readable.
    fit_text(*location, shown_location, !external);
    if (folder)
    {
        rows.hide(1025);
        rows.hide(1154);
        FindWindow(1352)->Hide();
        m_redirects->Hide();
        // For a folder, show_totals puts the file and folder counts into the value beside this
        // label, so the label changes to match.
        static_cast<wxStaticText*>(FindWindow(1350))->SetLabel(dialog_text(887));
    }
    Layout();
}

CDlgPropGeneral::~CDlgPropGeneral()
{
    // No totals reach the page once it goes; a count still running is waited for.
    if (m_adapter)
    {
        CError status;
        CSubscriber::instance().cancel(m_adapter->get_hwnd(), kEventFolderTotals, status);
    }
    // The worker reads the task's path and source, so it must have ended before the members are
    // destroyed. Cancelling first keeps new totals from being sent to an adapter that is about to
    // go.
    m_task.stop_and_wait();
}

// Each message replaces both texts, so the totals grow on the page while the count runs and the
// last message stands.
void CDlgPropGeneral::show_totals(const CFolderTotals& totals)
{
    set_text(1020, size_with_bytes_text(totals.bytes));
    set_text(1024, folder_totals_text(totals.files, totals.folders));
}

void CDlgPropGeneral::set_text(int id, const std::string& text)
{
    // An id that does not belong to a static text of this page is ignored.
    if (auto* control = dynamic_cast<wxStaticText*>(FindWindow(id)))
        control->SetLabel(wxString::FromUTF8(text));
}

std::string CDlgPropGeneral::text_of(int id) const
{
    const wxWindow* control = FindWindow(id);
    // The content of a text control is its value, not its label, so the redirect box is read
    // apart. An unknown id gives an empty string.
    if (const auto* edit = dynamic_cast<const wxTextCtrl*>(control))
        return edit->GetValue().utf8_string();
    return control != nullptr ? control->GetLabel().utf8_string() : std::string();
}

// The stored value decides, not the box: it is flipped and the box is set to match, so a direct
// call works like a real click. Two clicks restore the old value but leave m_modified set, and
// Apply then still writes it.
void CDlgPropGeneral::click_read_only()
{
    if (!m_read_only->IsEnabled())
    {
        m_read_only->SetValue(m_read_only_value != 0);
        return;
    }
    m_read_only_value = m_read_only_value != 0 ? 0 : 1;
    m_read_only->SetValue(m_read_only_value != 0);
    m_modified = true;
    if (on_modified)
        on_modified();
}

bool CDlgPropGeneral::apply_settings()
{
    // Without a change the disk is not touched. As the flag is cleared below, OK pressed right
    // after Apply writes nothing again.
    if (m_modified)
    {
        // A refusal of the file system leaves the file as it was; the entry is read again
        // either way, so the page and the tree show what the disk holds.
        set_read_only(m_source.native_path_of(m_element), m_read_only_value != 0);
        m_source.refresh_entry(m_element);
    }
    m_modified = false;
    return true;
}

// ---- HTML ---------------------------------------------------------------------------------------

CDlgPropHtml::CDlgPropHtml(wxWindow* parent, const CElement& element, CFilePropertiesSource& source)
    : wxPanel(parent, 109)
{
    const std::string& url = element.get_path();
    auto* top = new wxBoxSizer(wxVERTICAL);
    CRows rows(this, *top);
    const auto text_or_na = [](const std::string& t) { return t.empty() ? not_available() : t; };
    rows.add(wxID_ANY, "Author:", 1021)
        ->SetLabel(wxString::FromUTF8(text_or_na(element.get_author())));
    rows.add(wxID_ANY, "Created with:", 1022)
        ->SetLabel(wxString::FromUTF8(text_or_na(element.get_generator())));
    top->Add(new wxStaticLine(this, 1340), 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    CRows links(this, *top);
    // Outbound and external links are counted only when the element's link was found, otherwise
    // both show 0. The inbound count is asked for either way.
    const bool found = element.get_link_status() == kLinkFound;
    links.add(1341, "Inbound links:", 1156)
        ->SetLabel(std::to_string(source.inbound_link_count(url)));
    links.add(1342, "Outbound links:", 1157)
        ->SetLabel(std::to_string(found ? source.outbound_link_count(url) : 0));
    links.add(1343, "External links:", 1158)
        ->SetLabel(std::to_string(found ? source.external_link_count(url) : 0));
    top->Add(new wxStaticLine(this, 1344), 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    top->Add(new wxStaticText(this, 1345, "Other Meta Data:"), 0, wxALL, 8);
    // The control sorts its rows by their text, such as "author = x" before "robots = y", so a row
    // number need not match a position in meta_list().
    m_meta = new wxListBox(this, 1020, wxDefaultPosition, wxSize(-1, FromDIP(100)), 0, nullptr,
                           wxLB_SORT);
    for (const CMetaData& meta : element.meta_list())
        m_meta->Append(wxString::FromUTF8(meta.name + " = " + meta.content));
    top->Add(m_meta, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 8);
    SetSizer(top);
}

// The lookup has to start at this page because both pages use some of the same ids: 1021 is the
// author here but the creation time on the General page.
std::string CDlgPropHtml::text_of(int id) const
{
    const wxWindow* control = FindWindow(id);
    return control != nullptr ? control->GetLabel().utf8_string() : std::string();
}

// ---- The sheet
// ------------------------------------------------------------------------------------

CDlgFileProperties::CDlgFileProperties(wxWindow* parent, const CElement& element,
                                       CFilePropertiesSource& source)
{
    // Must come first: it creates the book control that the buttons and pages are then placed
    // around.
    Create(parent, wxID_ANY, wxString::FromUTF8(dialog_text(528)));
    CreateButtons(wxOK | wxCANCEL | wxAPPLY);
    m_general = new CDlgPropGeneral(GetBookCtrl(), element, source);
    GetBookCtrl()->AddPage(m_general, "General", true);
    if (element.get_type() != element_type::kFolder)
    {
        m_html = new CDlgPropHtml(GetBookCtrl(), element, source);
        GetBookCtrl()->AddPage(m_html, " HTML ");
    }
    LayoutDialog();
    wxWindow* apply = FindWindow(wxID_APPLY);
    if (apply != nullptr)
    {
        // Apply stays disabled until on_modified reports a change.
        apply->Disable();
        apply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { press_apply(); });
    }
    m_general->on_modified = [apply]
    {
        if (apply != nullptr)
            apply->Enable();
    };
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event)
        {
            // The change is written first; Skip then lets the dialog's own handling of OK close
            // the sheet.
            press_apply();
            event.Skip();
        },
        wxID_OK);
}

// Also runs for OK. Apply is disabled again until the next click on the read-only box, whatever
// the outcome on disk.
bool CDlgFileProperties::press_apply()
{
    const bool done = m_general->apply_settings();
    if (wxWindow* apply = FindWindow(wxID_APPLY))
        apply->Disable();
    return done;
}

int CDlgFileProperties::DoModal()
{
    CentreOnParent();
    return ShowModal();
}
