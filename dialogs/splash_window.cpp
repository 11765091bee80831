// splash_window.cpp: the splash is a borderless frame above the main window, never above a
// dialog: one that opens closes it. The presses that close it are seen by an event filter, which
// sees every event of the program before its window does, so a click on any window closes it and
// still does what it would have done.
#include "dialogs/splash_window.h"

#include "app/plexarium_app.h"
#include "core/utilities.h"
#include "document/plexarium_doc.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dialog.h>
#include <wx/eventfilter.h>
#include <wx/modalhook.h>

namespace
{
CSplashWindow* g_current = nullptr;

class CSplashFilter final : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        // A dialog shown without a modal loop (the reading dialog) closes it too.
        const bool dialog_shown = type == wxEVT_SHOW &&
                                  static_cast<wxShowEvent&>(event).IsShown() &&
                                  dynamic_cast<wxDialog*>(event.GetEventObject()) != nullptr;
        if (type == wxEVT_KEY_DOWN || type == wxEVT_LEFT_DOWN || type == wxEVT_RIGHT_DOWN ||
            type == wxEVT_MIDDLE_DOWN || dialog_shown)
            CSplashWindow::splash_pretranslate();
        return Event_Skip;
    }
};

// Every modal dialog, the toolkit's message boxes and file choosers included, closes the
// splash before it shows: the splash would otherwise stand over the question.
class CSplashDialogHook final : public wxModalDialogHook
{
protected:
    int Enter(wxDialog*) override
    {
        CSplashWindow::splash_pretranslate();
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};
} // namespace

CSplashWindow* CSplashWindow::current()
{
    return g_current;
}

wxBitmap CSplashWindow::make_picture()
{
    const wxSize size(420, 240);
    wxBitmap bitmap(size.x, size.y, 24);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(size), wxColour(0x1f, 0x4e, 0x8c), wxColour(0x6f, 0xa8, 0xdc),
                          wxSOUTH);
    dc.SetTextForeground(*wxWHITE);
    wxFont title(wxFontInfo(24).Family(wxFONTFAMILY_SWISS).Bold());
    dc.SetFont(title);
    const wxString name = wxString::FromUTF8(kProductName);
    const wxSize name_size = dc.GetTextExtent(name);
    dc.DrawText(name, (size.x - name_size.x) / 2, size.y / 2 - name_size.y);
    dc.SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS)));
    const wxString version = wxString::FromUTF8(format_file_version(kProgramVersion));
    const wxSize version_size = dc.GetTextExtent(version);
    dc.DrawText(version, (size.x - version_size.x) / 2, size.y / 2 + 8);
    dc.SetPen(wxPen(*wxWHITE, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(size));
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

void CSplashWindow::show(wxWindow* main_window)
{
    if (!is_splash_enabled() || g_current != nullptr)
        return;
    auto* splash = new CSplashWindow(main_window);
    if (!splash->m_picture.IsOk())
    {
        splash->Destroy();
        return;
    }
    splash->Show();
    splash->Update();
}

CSplashWindow::CSplashWindow(wxWindow* main_window)
    : wxFrame(main_window, wxID_ANY, wxString::FromUTF8(kProductName), wxDefaultPosition,
              wxDefaultSize, wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT),
      m_main_window(main_window), m_picture(make_picture()), m_timer(this)
{
    g_current = this;
    SetClientSize(m_picture.GetSize());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    CentreOnScreen();
    Bind(wxEVT_PAINT,
         [this](wxPaintEvent&)
         {
             wxPaintDC dc(this);
             dc.DrawBitmap(m_picture, 0, 0);
         });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { close_now(); });
    m_timer.StartOnce(kShowMilliseconds);
    m_filter = new CSplashFilter;
    wxEvtHandler::AddFilter(m_filter);
    m_dialog_hook = new CSplashDialogHook;
    m_dialog_hook->Register();
}

CSplashWindow::~CSplashWindow()
{
    m_timer.Stop();
    if (m_filter != nullptr)
    {
        wxEvtHandler::RemoveFilter(m_filter);
        delete m_filter;
    }
    if (m_dialog_hook != nullptr)
    {
        m_dialog_hook->Unregister();
        delete m_dialog_hook;
    }
    if (g_current == this)
        g_current = nullptr;
}

void CSplashWindow::splash_pretranslate()
{
    if (g_current != nullptr)
        g_current->close_now();
}

void CSplashWindow::close_now()
{
    if (g_current != this)
        return;
    g_current = nullptr;
    m_timer.Stop();
    Hide();
    Destroy();
    if (m_main_window != nullptr)
    {
        m_main_window->Refresh();
        m_main_window->Update();
    }
}
