// dlg_read_progress.cpp: the dialog is shown with the other windows disabled (as a modal
// dialog is) and the preparation runs inside the call, so the framework's modal loop never
// starts: the waiting messages are handled by the callback and by the engine's waits.
#include "dialogs/dlg_read_progress.h"

#include "document/plexarium_doc.h"
#include "engine/bus/subscriber.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

namespace
{
std::function<void(CDlgReadProgress&)>& observer()
{
    // The static lives inside the function, so it is built on first use and all callers share the
    // one hook.
    static std::function<void(CDlgReadProgress&)> hook;
    return hook;
}
} // namespace

void CDlgReadProgress::set_observer_for_testing(std::function<void(CDlgReadProgress&)> hook)
{
    observer() = std::move(hook);
}

CDlgReadProgress::CDlgReadProgress(int mode, wxWindow* parent, CPlexariumDoc& document)
    : wxDialog(parent, wxID_ANY, wxString::FromUTF8(kProductName), wxDefaultPosition, wxDefaultSize,
               wxCAPTION),
      m_mode(mode), m_document(document)
{
    // The hook is copied here: a later change of the shared one does not reach this dialog, but
    // set_on_progress can still replace the copy.
    m_hook = observer();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Progress..."), 0, wxALL, 8);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The fixed width together with wxST_NO_AUTORESIZE keeps the row from shifting as the number
    // grows.
    m_counter = new wxStaticText(this, 1206, "0", wxDefaultPosition, wxSize(FromDIP(60), -1),
                                 wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    m_counter_label = new wxStaticText(this, 1294, "files done");
    row->Add(m_counter, 0, wxRIGHT, 6);
    row->Add(m_counter_label, 0);
    top->Add(row, 0, wxLEFT | wxRIGHT, 8);
    m_progress = new wxStaticText(this, 1055, "Progress", wxDefaultPosition,
                                  wxSize(FromDIP(360), FromDIP(60)), wxST_NO_AUTORESIZE);
    top->Add(m_progress, 0, wxALL | wxEXPAND, 8);
    m_cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    top->Add(m_cancel, 0, wxALIGN_CENTER | wxALL, 8);
    SetSizerAndFit(top);
    // With no escape id, the Escape key does not press Cancel.
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CLOSE_WINDOW,
         [this](wxCloseEvent& event)
         {
             // Closing the window only asks for cancellation. The dialog must outlive the
             // open_site call running inside DoModal, which hides it afterwards.
             if (event.CanVeto())
                 event.Veto();
             OnCancel();
         });
}

CDlgReadProgress::~CDlgReadProgress()
{
    // The adapter exists only once DoModal has run. This body runs before the members are
    // destroyed, so its handle can still be used to drop whatever subscriptions remain.
    if (m_adapter)
        CSubscriber::instance().cancel_all(m_adapter->get_hwnd());
}

std::string CDlgReadProgress::progress_text() const
{
    return m_progress->GetLabel().utf8_string();
}

std::string CDlgReadProgress::counter_text() const
{
    return m_counter->GetLabel().utf8_string();
}

bool CDlgReadProgress::is_counter_shown() const
{
    return m_counter->IsShown();
}

void CDlgReadProgress::process_pending()
{
    pump_messages();
    // No event loop may be active, hence the test. Passing true makes a nested Yield return
    // quietly instead of being reported as an error.
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->Yield(true);
}

int CDlgReadProgress::progress_callback(const std::string& text)
{
    // The text is drawn first, then waiting events run, so a click on Cancel is handled in here
    // while open_site is still on the stack. The hook comes last and sees the updated dialog.
    m_progress->SetLabel(wxString::FromUTF8(text));
    m_progress->Update();
    process_pending();
    if (m_hook)
        m_hook(*this);
    return 1;
}

LRESULT CDlgReadProgress::on_message(UINT message, WPARAM wparam, LPARAM)
{
    if (message == kMsgDlgFolderWalk)
    {
        // Each walk message stands for 100 files, so after three of them the counter shows 300.
        m_files += 100;
        m_counter->SetLabel(wxString::Format("%d", m_files));
        m_counter->Update();
    }
    else if (message == kMsgDlgRobotsFetch)
    {
        // The text is taken over from the subscriber and freed at the end of this branch. If there
        // is none, the message is shown with an empty server name.
        const std::unique_ptr<std::string> server = CSubscriber::instance().take_text(wparam);
        m_progress->SetLabel(
            wxString::FromUTF8(format_string(227, {server ? *server : std::string()})));
        m_progress->Update();
    }
    if (m_hook)
        m_hook(*this);
    return 0;
}

void CDlgReadProgress::OnCancel()
{
    // A second press, or closing the window after a press, does nothing more, so the document is
    // told to cancel once only.
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_cancel->Disable();
    m_progress->SetLabel(wxString::FromUTF8(load_string(485)));
    m_progress->Update();
    m_document.cancel_open();
}

int CDlgReadProgress::DoModal()
{
    CentreOnParent();
    // The other windows stay disabled while the read is prepared, as under a modal dialog.
    wxWindowDisabler disabler(this);
    Show();
    Raise();
    Update();
    // The first text is set and events are run before the long call, so the window is painted
    // before open_site takes over the thread.
    m_progress->SetLabel(wxString::FromUTF8(load_string(484)));
    process_pending();
    // The adapter must come before the subscriptions, since they are registered under its window
    // handle.
    m_adapter =
        std::make_unique<CWxMessageAdapter>([this](UINT message, WPARAM wparam, LPARAM lparam)
                                            { return on_message(message, wparam, lparam); });
    CError status;
    CSubscriber::instance().subscribe(kEventFolderWalkProgress, m_adapter->get_hwnd(),
                                      kMsgDlgFolderWalk, status);
    CSubscriber::instance().subscribe(kEventRobotsFetch, m_adapter->get_hwnd(), kMsgDlgRobotsFetch,
                                      status);
    // For a new address the open document cannot tell what kind of site is coming, so the prefix
    // decides, and "http" matches https as well. A re-read asks the document's own site record.
    const bool http =
        m_mode == 1 ? starts_with_no_case(m_address, "http") : m_document.site().IsLocalSite == 0;
    if (http)
    {
        // The counter is fed by folder walk messages, so it is hidden for a site read over HTTP.
        m_counter->Hide();
        m_counter_label->Hide();
    }
    const auto callback = [this](const std::string& text) { return progress_callback(text); };
    // open_site runs to its end inside this call; status texts, counter messages and Cancel all
    // reach the dialog from within it.
    if (m_mode == 1)
        m_document.open_site(m_address, callback, 0, 1);
    else
        m_document.open_site(m_document.site().SiteAddress, callback, 1, m_reread_option);
    // Both subscriptions end before the dialog is hidden, so reading that continues in the
    // background no longer sends messages to it.
    CSubscriber::instance().cancel(m_adapter->get_hwnd(), kEventFolderWalkProgress, status);
    CSubscriber::instance().cancel(m_adapter->get_hwnd(), kEventRobotsFetch, status);
    Hide();
    return 0;
}
