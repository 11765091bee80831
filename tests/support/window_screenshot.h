// window_screenshot.h: a PNG of a shown window as the screen has it, for the GUI tests.
#pragma once

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <string>

/// Lets GTK paint for a while (it paints from its frame clock, which runs in a real event loop),
/// then saves the window's screen area as a PNG. False when the file could not be written.
inline bool save_window_screenshot(wxWindow& window, const std::string& path, int settle_ms)
{
    {
        wxEventLoop loop;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
        timer.StartOnce(settle_ms);
        loop.Run();
    }
    const wxRect rect = window.GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxMemoryDC memory(bitmap);
        wxScreenDC screen;
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    return bitmap.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}
