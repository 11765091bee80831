// tip_popup.cpp: the tip and thumbnail popups. Both are popup windows placed from the owner's
// client coordinates, and both paint their own contents, so a text from a site is drawn as it
// stands.
#include "views/main/tip_popup.h"

#include "core/url.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/string_table.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/popupwin.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
// The 210 in show_thumbnail is this size plus a gap of 10 pixels, so the two must change together.
constexpr int kThumbnailSize = 200;

// Splits at CR, LF or CR LF. The result is never empty: an empty text gives one empty line, and
// "a\r\nb\n" gives "a", "b" and "". Both the tip's painting and measure_tip_text split with it,
// which keeps the measured height equal to the drawn one.
std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r' || c == '\n')
        {
            lines.push_back(line);
            line.clear();
            // Steps over the LF of a CR LF pair, which would otherwise count as a second break and
            // add an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        else
            line += c;
    }
    lines.push_back(line);
    return lines;
}

wxFont tip_font()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

} // namespace

/// The tip: plain lines of text on the tooltip colours, with a thin border.
class CTipWindow final : public wxPopupWindow
{
public:
    explicit CTipWindow(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE)
    {
        // wxAutoBufferedPaintDC needs this style: on_paint fills the whole window itself, so no
        // separate background erase should come first.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetFont(tip_font());
        SetSize(20, 20);
        Bind(wxEVT_PAINT, &CTipWindow::on_paint, this);
    }
    // Only the contents change here. The window keeps its size, so a caller that wants the text to
    // fit measures it and places the tip as well.
    void set_text(const std::string& text)
    {
        m_lines = text_lines(text);
        Refresh();
    }

private:
    void on_paint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK)));
        dc.Clear();
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
        // The start at 2, the left offset of 3 and the step of one character height are the
        // figures measure_tip_text reckons with; changing one side alone clips the text or leaves
        // a gap.
        int y = 2;
        for (const std::string& line : m_lines)
        {
            dc.DrawText(wxString::FromUTF8(line), 3, y);
            y += dc.GetCharHeight();
        }
    }

    std::vector<std::string> m_lines;
};

/// The thumbnail: a picture of a local image scaled into 200 by 200 pixels, or a placeholder
/// that says why there is no picture (web pages are not rendered here).
class CThumbnailWindow final : public wxPopupWindow
{
public:
    explicit CThumbnailWindow(wxWindow* parent) : wxPopupWindow(parent, wxBORDER_SIMPLE)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetSize(kThumbnailSize, kThumbnailSize);
        Bind(wxEVT_PAINT, &CThumbnailWindow::on_paint, this);
    }

    /// Takes the file for the picture; false when it cannot be shown at all (no such file).
    /// An empty path clears the picture.
    bool display_file(const std::string& native)
    {
        // Everything is reset before the file is opened, so after an empty path or a failed open
        // the former picture is gone and have_thumbnail is false.
        m_bitmap = wxBitmap();
        m_reason.clear();
        m_name.clear();
        m_ready = false;
        if (native.empty())
            return true;
        std::ifstream in(native, std::ios::binary);
        if (!in)
            return false;
        // The shortcut header is 18 characters long. The buffer is cut to what was really read, so
        // a shorter file simply fails the prefix test.
        std::string head(20, '\0');
        in.read(head.data(), 18);
        head.resize(static_cast<std::size_t>(in.gcount()));
        if (head.rfind("[InternetShortcut]", 0) == 0)
        {
            // The stream already stands behind the header, so this collects only what follows it.
            // The address is the text between "URL=" and the next line feed, or empty when there
            // is no such key.
            std::stringstream text;
            text << in.rdbuf();
            const std::string rest = text.str();
            const std::size_t at = rest.find("URL=");
            m_name = at == std::string::npos ? std::string() : rest.substr(at + 4);
            if (const std::size_t end = m_name.find('\n'); end != std::string::npos)
                m_name.resize(end);
            m_reason = load_string(7350);
        }
        else if (wxImage::CanRead(wxString::FromUTF8(native)))
        {
            wxImage image;
            if (image.LoadFile(wxString::FromUTF8(native)) && image.IsOk())
            {
                // Leaves 2 pixels free on each side. The 1.0 in the minimum keeps small pictures
                // at their own size. A 784 by 392 image gets the scale 0.25 and becomes 196 by 98.
                const int room = kThumbnailSize - 4;
                const double scale = std::min({1.0, static_cast<double>(room) / image.GetWidth(),
                                               static_cast<double>(room) / image.GetHeight()});
                // The lower bound of 1 matters for very narrow images: 1568 by 4 has the scale
                // 0.125, which would cut the height to 0.
                const int w = std::max(1, static_cast<int>(image.GetWidth() * scale));
                const int h = std::max(1, static_cast<int>(image.GetHeight() * scale));
                m_bitmap = wxBitmap(image.Scale(w, h, wxIMAGE_QUALITY_HIGH));
            }
            else
                m_reason = load_string(7351);
        }
        else
        {
            // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole name
            // is kept.
            m_name = native.substr(native.find_last_of('/') + 1);
            m_reason = load_string(7350);
        }
        // Ready means that the outcome is settled, not that there is a bitmap: a placeholder
        // counts too, and on_idle shows either.
        m_ready = true;
        Refresh();
        return true;
    }
    bool have_thumbnail() const { return m_ready; }
    const std::string& reason() const { return m_reason; }

private:
    void on_paint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const wxSize size = GetClientSize();
        // A bitmap fills the popup alone, centred; the placeholder below is drawn only without
        // one.
        if (m_bitmap.IsOk())
        {
            dc.DrawBitmap(m_bitmap, (size.x - m_bitmap.GetWidth()) / 2,
                          (size.y - m_bitmap.GetHeight()) / 2, true);
            return;
        }
        // A grey sheet with the name and the reason, word-wrapped by hand.
        dc.SetPen(wxPen(wxColour(160, 160, 160)));
        dc.SetBrush(wxBrush(wxColour(240, 240, 240)));
        dc.DrawRectangle(40, 20, size.x - 80, 70);
        dc.SetFont(tip_font());
        dc.SetTextForeground(wxColour(80, 80, 80));
        int y = 100;
        for (const std::string& text : {m_name, m_reason})
        {
            std::string line;
            std::istringstream words(text);
            std::string word;
            // Draws the collected line and moves down one line. An empty line is ignored, so an
            // empty name or reason takes no text line.
            const auto flush = [&]
            {
                if (line.empty())
                    return;
                dc.DrawText(wxString::FromUTF8(line), 8, y);
                y += dc.GetCharHeight();
                line.clear();
            };
            while (words >> word)
            {
                std::string longer = line;
                if (!longer.empty())
                    longer += ' ';
                longer += word;
                // The 16 is the left margin of 8 pixels and the same on the right. The test for an
                // empty line lets a word that is too wide by itself stand on its own line instead
                // of being broken.
                if (!line.empty() && dc.GetTextExtent(wxString::FromUTF8(longer)).x > size.x - 16)
                {
                    flush();
                    line = word;
                }
                else
                    line = longer;
            }
            flush();
            y += 4;
        }
    }

    wxBitmap m_bitmap;
    std::string m_name;
    std::string m_reason;
    bool m_ready = false;
};

CTipPopups::CTipPopups(wxWindow* owner) : m_owner(owner)
{
    // Image handlers are global to the program, so a registered PNG handler is taken as the sign
    // that they are already set up.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    m_tip = new CTipWindow(owner);
    m_thumbnail = new CThumbnailWindow(owner);
    m_tip->Hide();
    m_thumbnail->Hide();
    m_enabled = app_profile().get_int("Settings", "ShowThumbnails", 1) != 0;
    // The timer's ticks only keep idle time coming while a picture is made.
    m_timer.Bind(wxEVT_TIMER, [](wxTimerEvent&) { wxWakeUpIdle(); });
    m_owner->Bind(wxEVT_IDLE, &CTipPopups::on_owner_idle, this);
}

CTipPopups::~CTipPopups()
{
    // The idle binding holds a bare pointer to this object, so it must be undone before the object
    // goes; the owner may live on and keep sending idle events.
    m_timer.Stop();
    m_owner->Unbind(wxEVT_IDLE, &CTipPopups::on_owner_idle, this);
    if (!m_shortcut.empty())
        std::remove(m_shortcut.c_str());
    // The popups are the owner's children; the owner destroys them unless they go first.
    if (!m_owner->IsBeingDeleted())
    {
        m_tip->Destroy();
        m_thumbnail->Destroy();
    }
}

wxWindow* CTipPopups::tip_window() const
{
    return m_tip;
}

// Goes by the flag, not by the window's real state: a tip shown through set_tip_pos stays up here
// unless set_tip_shown(true) followed.
void CTipPopups::hide_tip()
{
    if (!m_tip_shown)
        return;
    m_tip->Hide();
    m_tip_shown = false;
}

void CTipPopups::set_tip_text(const std::string& text)
{
    m_tip_text = text;
    m_tip->set_text(text);
}

void CTipPopups::move_tip(const wxRect& rect, bool repaint)
{
    m_tip->SetSize(wxRect(m_owner->ClientToScreen(rect.GetPosition()), rect.GetSize()));
    if (repaint)
        m_tip->Refresh();
}

bool CTipPopups::get_tip_client_rect(wxRect& out) const
{
    out = wxRect(wxPoint(0, 0), m_tip->GetClientSize());
    return true;
}

wxRect CTipPopups::tip_rect() const
{
    const wxRect screen = m_tip->GetScreenRect();
    return wxRect(m_owner->ScreenToClient(screen.GetPosition()), screen.GetSize());
}

bool CTipPopups::set_tip_pos(int x, int y, int width, int height, bool show)
{
    const wxPoint at = m_owner->ClientToScreen(wxPoint(x, y));
    // A width or height of zero or less means move only, and the tip keeps its present size.
    if (width > 0 && height > 0)
        m_tip->SetSize(at.x, at.y, width, height);
    else
        m_tip->Move(at);
    if (show)
    {
        m_tip->Show();
        m_tip->Raise();
    }
    return true;
}

// Measures any text without touching the one on display. The width is that of the widest line, and
// an empty text still takes the height of one line.
wxSize CTipPopups::measure_tip_text(const std::string& text) const
{
    wxClientDC dc(m_tip);
    dc.SetFont(m_tip->GetFont());
    int width = 0;
    int height = 0;
    for (const std::string& line : text_lines(text))
    {
        width = std::max(width, dc.GetTextExtent(wxString::FromUTF8(line)).x);
        height += dc.GetCharHeight();
    }
    return {width + 6, height + 4};
}

bool CTipPopups::is_thumbnail_candidate(const std::string& path)
{
    if (path.empty())
        return false;
    static const char* const kExcluded[] = {".zip", ".vpx", ".pdf", ".ram", ".wav",  ".mid",
                                            ".avi", ".mov", ".aif", ".au",  ".aiff", ".class",
                                            ".rm",  ".snd", ".exe", ".bin", ".z",    ".map"};
    for (const char* ending : kExcluded)
    {
        const std::string_view end(ending);
        // The strict comparison means a path that is nothing but an ending, such as ".zip", still
        // passes. "Photo.ZIP" is refused, as case is ignored.
        if (end.size() < path.size() &&
            equals_no_case(std::string_view(path).substr(path.size() - end.size()), end))
            return false;
    }
    return true;
}

void CTipPopups::set_thumbnails_enabled(bool enabled)
{
    m_enabled = enabled;
    app_profile().write_int("Settings", "ShowThumbnails", enabled ? 1 : 0);
}

void CTipPopups::set_status_hooks(std::function<std::string()> get,
                                  std::function<void(const std::string&)> set)
{
    m_get_status = std::move(get);
    m_set_status = std::move(set);
}

// Prepares the picture at once but leaves showing it to on_idle. The place is taken from the tip's
// rectangle, so the tip must be positioned first.
void CTipPopups::show_thumbnail()
{
    if (!m_enabled || m_thumbnail_path.empty() || !is_thumbnail_candidate(m_thumbnail_path))
        return;
    m_timer.Start(200);
    // Above the tip, or below it when there is no room above.
    const wxRect tip = tip_rect();
    // Measured in the owner's client area, not on the screen. A tip at top 250 puts the picture at
    // 40, ending 10 pixels above it. A tip at top 100 with height 20 would give -110, so the
    // picture goes to 130, 10 pixels below.
    const int y = tip.GetTop() - 210 >= 0 ? tip.GetTop() - 210 : tip.GetBottom() + 1 + 10;
    m_thumbnail->Move(m_owner->ClientToScreen(wxPoint(tip.GetLeft(), y)));
    std::string native;
    if (is_http_url(m_thumbnail_path))
    {
        std::string address = m_thumbnail_path;
        const std::string page = "/" + m_default_page;
        if (!m_default_page.empty() && address.size() > page.size() &&
            address.compare(address.size() - page.size(), page.size(), page) == 0)
            address.resize(address.size() - m_default_page.size());
        // Two names in turn, so that the file of the previous picture is never rewritten
        // while its picture may still be read.
        native = temp_folder() + "/" + (m_shortcut_toggle ? "~~tmp.url" : "~~~tmp.url");
        m_shortcut_toggle = !m_shortcut_toggle;
        std::remove(native.c_str());
        std::ofstream out(native, std::ios::binary);
        out << "[InternetShortcut]\nURL=" << address << "\n";
        // Closing writes out the buffered text; display_file opens the same file by name below and
        // could otherwise find it empty.
        out.close();
        m_thumbnail_path = to_model_path(native);
        m_shortcut = native;
    }
    else
    {
        // An address with another scheme is passed on unchanged, and display_file then tries to
        // open it as a file name.
        native =
            has_url_scheme(m_thumbnail_path) ? m_thumbnail_path : to_native_path(m_thumbnail_path);
        m_shortcut.clear();
    }
    if (!m_thumbnail->display_file(native))
    {
        if (!m_shortcut.empty())
            std::remove(m_shortcut.c_str());
        m_shortcut.clear();
        return;
    }
    m_pending = true;
    // Without a way to read the status text back, the status bar is left alone.
    if (m_get_status && m_set_status)
    {
        // Kept until on_idle or hide_thumbnail puts it back, whichever ends the pending state.
        m_saved_status = m_get_status();
        m_set_status(load_string(401));
    }
}

// Skipping the event lets the owner's other idle handlers run as well.
void CTipPopups::on_owner_idle(wxIdleEvent& event)
{
    on_idle();
    event.Skip();
}

void CTipPopups::on_idle()
{
    // Idle events come constantly, so this returns at once unless a picture was asked for and is
    // ready.
    if (!m_pending || !m_thumbnail->have_thumbnail())
        return;
    if (m_get_status && m_set_status)
        m_set_status(m_saved_status);
    m_thumbnail->Show();
    m_thumbnail->Raise();
    m_pending = false;
    m_timer.Stop();
    // The shortcut file can go now, because display_file has already read the address into memory.
    if (!m_shortcut.empty())
        std::remove(m_shortcut.c_str());
    m_shortcut.clear();
}

// Also cancels a picture that is still pending: it clears the contents, restores the status text
// and removes the shortcut file, so a later idle event shows nothing.
void CTipPopups::hide_thumbnail()
{
    m_thumbnail->Hide();
    if (m_thumbnail->have_thumbnail())
        m_thumbnail->display_file({});
    m_timer.Stop();
    if (m_pending)
    {
        if (m_get_status && m_set_status)
            m_set_status(m_saved_status);
        m_pending = false;
    }
    if (!m_shortcut.empty())
        std::remove(m_shortcut.c_str());
    m_shortcut.clear();
}

bool CTipPopups::is_thumbnail_shown() const
{
    return m_thumbnail->IsShown();
}

std::string CTipPopups::thumbnail_placeholder() const
{
    return m_thumbnail->reason();
}
