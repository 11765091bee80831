// info_status_bar.h: the main window's status bar with its information panes, and the
// splitter whose bar can be locked.
#pragma once

#include <wx/splitter.h>
#include <wx/statusbr.h>

#include <string>

/// Pane 0 holds the message text; then COMPARISON, PROXY, EXCLUDE and the keyboard locks.
class CInfoStatusBar final : public wxStatusBar
{
public:
    static constexpr int kPaneCount = 7;
    static constexpr int kComparisonPane = 1;
    static constexpr int kProxyPane = 2;
    static constexpr int kExcludePane = 3;

    explicit CInfoStatusBar(wxWindow* parent);
    /// An information pane shows its text only while it is enabled (a disabled pane is empty).
    void set_pane(int pane, bool enabled, const std::string& text);
    std::string pane_text(int pane) const;
    /// The proxy and exclusion panes' details, shown as the pane's tool tip.
    void set_pane_details(int pane, const std::string& details);

private:
    void on_motion(wxMouseEvent& event);

    std::string m_details[kPaneCount];
    int m_last_x = -100;
    int m_last_y = -100;
};

/// The splitter between the tree pane and the main view; while resizing is disabled (the tree
/// pane hidden, a tree label edited) its bar cannot be dragged.
class CLockableSplitter final : public wxSplitterWindow
{
public:
    explicit CLockableSplitter(wxWindow* parent);
    void set_resize_enabled(bool enabled) { m_resize_enabled = enabled; }
    bool is_resize_enabled() const { return m_resize_enabled; }

private:
    bool m_resize_enabled = true;
};
