// splash_window.h: the picture shown while the program starts. It closes by itself after a few
// seconds, or at once when the user presses a key or a mouse button in any of the program's
// windows, or when a dialog opens.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

class wxEventFilter;
class wxModalDialogHook;

class CSplashWindow final : public wxFrame
{
public:
    /// How long the splash stays when nobody presses anything.
    static constexpr int kShowMilliseconds = 3500;

    /// Shows the splash over the main window when it is enabled and none is shown yet.
    static void show(wxWindow* main_window);
    /// The splash shown now, or null.
    static CSplashWindow* current();
    /// A key or mouse-button press anywhere in the program: the splash closes and the main window
    /// is repainted; the press itself goes on as usual.
    static void splash_pretranslate();

    /// The picture: the product's name and version on a drawn ground.
    static wxBitmap make_picture();

private:
    explicit CSplashWindow(wxWindow* main_window);
    ~CSplashWindow() override;
    void close_now();

    wxWindow* m_main_window = nullptr;
    wxBitmap m_picture;
    wxTimer m_timer;
    wxEventFilter* m_filter = nullptr;
    wxModalDialogHook* m_dialog_hook = nullptr;
};
