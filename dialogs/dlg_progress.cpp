// dlg_progress.cpp: the work runs on the UI thread itself, so the dialog empties the queue
// (ours and wx's) whenever the work touches it.
#include "dialogs/dlg_progress.h"

#include "platform/string_table.h"
#include "platform/window_messages.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Shows the progress of long work that runs on the UI thread, in a dialog the work drives by
// calling it. The caller creates the window, sets range and step, then moves the bar and polls for
// Cancel. Moving or polling first drains the message queue, which is when a click on Cancel can
// reach its handler and set the flag that the next poll reads. Range, step and position live in
// the object, apart from the controls, so they can be set before the window exists. Destroying the
// window, directly or through the destructor, gives the owner back its input.
std::string progress_percent_text(int position, int lower, int upper)
{
    if (upper == lower)
        return "0%";
    // The long long arithmetic keeps the multiplication by 100 from overflowing int once the
    // distance passes about 21 million.
    int percent = static_cast<int>((static_cast<long long>(position) - lower) * 100 /
                                   (static_cast<long long>(upper) - lower));
    // A position past the upper bound wraps: 105 in 0..100 gives 5, while exactly 100 stays 100.
    if (percent != 100)
        percent %= 100;
    return std::to_string(percent) + "%";
}

std::string cut_path_text(const std::string& text, int text_width, int control_width)
{
    // The test for a width of zero or less also protects the division below.
    if (text_width <= control_width || text_width <= 0)
        return text;
    // Keeps the share of the text that the control's width allows, less three for the dots. For 40
    // bytes measuring 200 in a control of 100, 20 - 3 leaves the last 17.
    const int n = static_cast<int>(static_cast<double>(control_width) / text_width *
                                   static_cast<double>(text.size())) -
                  3;
    if (n <= 0)
        return "...";
    return "..." + text.substr(text.size() - static_cast<std::size_t>(n));
}

CDlgProgress::CDlgProgress(int caption_id) : m_caption_id(caption_id) {}

CDlgProgress::~CDlgProgress()
{
    DestroyWindow();
}

bool CDlgProgress::create(wxWindow* parent)
{
    m_owner = parent ? wxGetTopLevelParent(parent) : wxTheApp->GetTopWindow();
    // An owner that was already disabled is left alone and not recorded, so closing this dialog
    // won't enable a window that something else disabled.
    if (m_owner != nullptr && m_owner->IsEnabled())
    {
        m_owner->Disable();
        m_owner_disabled = true;
    }
    m_dialog =
        new wxDialog(m_owner, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxCAPTION);
    if (!m_dialog->GetHandle())
    {
        if (m_owner_disabled)
            m_owner->Enable();
        m_owner_disabled = false;
        return false;
    }
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_label =
        new wxStaticText(m_dialog, 1132, wxString(), wxDefaultPosition,
                         wxSize(m_dialog->FromDIP(90), -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    m_path = new wxStaticText(m_dialog, 1005, wxString(), wxDefaultPosition,
                              wxSize(m_dialog->FromDIP(180), -1), wxST_NO_AUTORESIZE);
    row->Add(m_label, 0, wxRIGHT, 8);
    row->Add(m_path, 1);
    top->Add(row, 0, wxALL | wxEXPAND, 8);
    m_percent = new wxStaticText(m_dialog, 1004, " 0 %");
    top->Add(m_percent, 0, wxALIGN_CENTER);
    m_bar = new wxGauge(m_dialog, 1003, 100, wxDefaultPosition, wxSize(m_dialog->FromDIP(280), -1));
    top->Add(m_bar, 0, wxALL | wxEXPAND, 8);
    m_cancel = new wxButton(m_dialog, wxID_CANCEL, "Cancel");
    m_cancel->SetDefault();
    m_cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    top->Add(m_cancel, 0, wxALIGN_CENTER | wxALL, 8);
    m_dialog->Bind(wxEVT_CLOSE_WINDOW,
                   [this](wxCloseEvent& event)
                   {
                       // Closing the window counts as pressing Cancel. The veto keeps the dialog
                       // up until the work notices the flag and ends it.
                       if (event.CanVeto())
                           event.Veto();
                       OnCancel();
                   });
    m_dialog->SetSizerAndFit(top);
    if (m_caption_id != 0)
        m_dialog->SetTitle(wxString::FromUTF8(load_string(m_caption_id)));
    // Applies a range that was set before the gauge existed.
    set_range(m_lower, m_upper);
    m_bar->SetValue(0);
    m_dialog->CentreOnParent();
    m_dialog->Show();
    // Paints at once, since the work that follows occupies this thread.
    m_dialog->Update();
    return true;
}

// Handlers run inside this call, so OnCancel may set the flag before it returns. Passing true to
// Yield makes a nested call return quietly when a yield is already in progress.
void CDlgProgress::empty_queue()
{
    pump_messages();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->Yield(true);
}

void CDlgProgress::set_label(const std::string& text)
{
    if (m_label)
        m_label->SetLabel(wxString::FromUTF8(text));
}

void CDlgProgress::set_path_text(const std::string& text)
{
    if (!m_path)
        return;
    wxClientDC dc(m_path);
    dc.SetFont(m_path->GetFont());
    const wxString wide = wxString::FromUTF8(text);
    const int width = dc.GetTextExtent(wide).x;
    m_path->SetLabel(wxString::FromUTF8(cut_path_text(text, width, m_path->GetClientSize().x)));
}

int CDlgProgress::set_range(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // The gauge gets a range of at least 1, even when the bounds are equal or reversed.
    if (m_bar)
        m_bar->SetRange(std::max(1, upper - lower));
    return 1;
}

int CDlgProgress::set_step(int step)
{
    m_step = step;
    return 1;
}

// Returns the position before the move. The bar is clamped to its range, but the stored position
// and the percent text use the value as given.
int CDlgProgress::set_pos(int position)
{
    empty_queue();
    const int previous = m_position;
    m_position = position;
    if (m_bar)
        m_bar->SetValue(std::clamp(position - m_lower, 0, m_bar->GetRange()));
    update_percent(position);
    return previous;
}

int CDlgProgress::step_it()
{
    empty_queue();
    const int previous = m_position;
    m_position = previous + m_step;
    // Passing the upper bound restarts the bar at the lower one; landing exactly on it doesn't.
    if (m_position > m_upper)
        m_position = m_lower;
    if (m_bar)
        m_bar->SetValue(std::clamp(m_position - m_lower, 0, m_bar->GetRange()));
    // The text takes the position before wrapping: from 95 with step 10 in 0..100, the bar returns
    // to 0 and the text reads "5%".
    update_percent(previous + m_step);
    return previous;
}

void CDlgProgress::update_percent(int position)
{
    if (!m_percent)
        return;
    const wxString text = wxString::FromUTF8(progress_percent_text(position, m_lower, m_upper));
    // Skips the redraw when the whole percent hasn't changed, which is common with small steps.
    if (m_percent->GetLabel() != text)
        m_percent->SetLabel(text);
}

bool CDlgProgress::poll_cancel()
{
    // Draining first lets a click still waiting in the queue count in this poll. Several presses
    // between two polls are reported as one.
    empty_queue();
    const bool pressed = m_cancel_flag != 0;
    m_cancel_flag = 0;
    return pressed;
}

void CDlgProgress::hide_cancel()
{
    if (m_cancel)
        m_cancel->Hide();
}

void CDlgProgress::hide_path_line()
{
    // The controls are created and cleared together, so testing the label covers the path and the
    // dialog too.
    if (!m_label)
        return;
    m_label->SetWindowStyleFlag((m_label->GetWindowStyleFlag() & ~wxALIGN_RIGHT) |
                                wxALIGN_CENTER_HORIZONTAL);
    m_path->Hide();
    m_dialog->Layout();
}

void CDlgProgress::show_path_line()
{
    if (!m_label)
        return;
    m_label->SetWindowStyleFlag((m_label->GetWindowStyleFlag() & ~wxALIGN_CENTER_HORIZONTAL) |
                                wxALIGN_RIGHT);
    m_path->Show();
    m_dialog->Layout();
}

std::string CDlgProgress::percent_text() const
{
    return m_percent ? m_percent->GetLabel().utf8_string() : std::string();
}

// Can be called again: without a window it returns false, so the destructor may follow an explicit
// call.
bool CDlgProgress::DestroyWindow()
{
    // The owner is enabled before the window goes, so activation returns to it.
    if (m_owner_disabled && m_owner != nullptr)
        m_owner->Enable();
    m_owner_disabled = false;
    if (m_dialog == nullptr)
        return false;
    // The controls are children of the dialog and go with it. Clearing the pointers first turns
    // later calls to the setters into updates of the stored values only.
    m_label = nullptr;
    m_path = nullptr;
    m_percent = nullptr;
    m_bar = nullptr;
    m_cancel = nullptr;
    wxDialog* dialog = m_dialog;
    m_dialog = nullptr;
    return dialog->Destroy();
}
