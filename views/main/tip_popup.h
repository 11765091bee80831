// tip_popup.h: the two small popups of the main window that the panes show when the mouse rests
// on something: the tip, a bordered window of plain text, and the thumbnail, a 200 by 200 picture
// of the file under the mouse.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <string>

class wxIdleEvent;
class wxWindow;
class CThumbnailWindow;
class CTipWindow;

/// The tip and thumbnail popups of one main window. Coordinates are in the owner's client
/// area. User-interface thread only.
class CTipPopups
{
public:
    /// Reads Settings\ShowThumbnails (default 1).
    explicit CTipPopups(wxWindow* owner);
    ~CTipPopups();
    CTipPopups(const CTipPopups&) = delete;
    CTipPopups& operator=(const CTipPopups&) = delete;

    // ---- The tip ----------------------------------------------------------------------------

    /// Hides the tip when it is shown and clears the shown flag.
    void hide_tip();
    /// The tip's text, drawn as it stands (no markup, no mnemonics).
    void set_tip_text(const std::string& text);
    const std::string& tip_text() const { return m_tip_text; }
    void move_tip(const wxRect& rect, bool repaint);
    bool get_tip_client_rect(wxRect& out) const;
    /// Places the tip and, with show, shows it; the caller then sets the shown flag.
    bool set_tip_pos(int x, int y, int width, int height, bool show);
    /// The size a text takes in the tip's font, 3 by 2 pixels of margin on each side included.
    wxSize measure_tip_text(const std::string& text) const;
    bool is_tip_shown() const { return m_tip_shown; }
    void set_tip_shown(bool shown) { m_tip_shown = shown; }
    /// The tip's rectangle in the owner's client coordinates.
    wxRect tip_rect() const;

    // ---- The thumbnail ----------------------------------------------------------------------

    /// False for an empty path and for the file endings that get no picture (archives, sound,
    /// video, programs, site maps ...), compared without case.
    static bool is_thumbnail_candidate(const std::string& path);
    /// The file or address the next show_thumbnail shows; show_thumbnail rewrites it.
    void set_thumbnail_path(std::string path) { m_thumbnail_path = std::move(path); }
    const std::string& thumbnail_path() const { return m_thumbnail_path; }
    bool thumbnails_enabled() const { return m_enabled; }
    /// Stores Settings\ShowThumbnails with the flag.
    void set_thumbnails_enabled(bool enabled);
    /// The site's default page name, which a folder address gets in place of it.
    void set_default_page_name(std::string name) { m_default_page = std::move(name); }
    /// Asks for the picture of the thumbnail path; it shows on the next idle time once made,
    /// with "Generating thumbnail..." in the status bar meanwhile.
    void show_thumbnail();
    void hide_thumbnail();
    bool is_thumbnail_pending() const { return m_pending; }
    bool is_thumbnail_shown() const;
    /// What the picture shows: empty for a picture of the file, else the placeholder's reason.
    std::string thumbnail_placeholder() const;
    /// The status bar's message text (get, set), which "Generating thumbnail..." borrows.
    void set_status_hooks(std::function<std::string()> get,
                          std::function<void(const std::string&)> set);
    /// The idle step that shows a finished picture; the owner's idle handler calls it.
    void on_idle();
    wxWindow* tip_window() const;

private:
    void on_owner_idle(wxIdleEvent& event);

    wxWindow* m_owner;
    CTipWindow* m_tip = nullptr;
    CThumbnailWindow* m_thumbnail = nullptr;
    wxTimer m_timer; // keeps idle time coming while a picture is made
    std::string m_tip_text;
    bool m_tip_shown = false;
    std::string m_thumbnail_path;
    std::string m_shortcut; // the temporary shortcut file of the pending picture, or empty
    std::string m_default_page;
    bool m_enabled = true;
    bool m_pending = false;
    bool m_shortcut_toggle = false;
    std::string m_saved_status;
    std::function<std::string()> m_get_status;
    std::function<void(const std::string&)> m_set_status;
};
