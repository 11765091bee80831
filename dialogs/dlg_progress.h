// dlg_progress.h: the modeless progress dialog of long operations on the user-interface
// thread. Its owner is disabled while it exists; each advance of the bar and each poll of
// Cancel lets the waiting messages run, so the program stays responsive.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxGauge;
class wxStaticText;

/// The percent text of a position: (position - lower) * 100 / (upper - lower), truncated,
/// kept below 100 by its remainder unless exactly 100 ("45%").
std::string progress_percent_text(int position, int lower, int upper);
/// The path text cut at the left to fit: "..." and the last characters.
std::string cut_path_text(const std::string& text, int text_width, int control_width);

class CDlgProgress final
{
public:
    /// caption_id 0: no caption.
    explicit CDlgProgress(int caption_id = 0);
    ~CDlgProgress();
    CDlgProgress(const CDlgProgress&) = delete;
    CDlgProgress& operator=(const CDlgProgress&) = delete;
    wxDialog* window() const { return m_dialog; }

    /// Creates the window over parent (or the main window), disabling the owner when it was
    /// enabled. False when the window could not be made.
    bool create(wxWindow* parent);
    void set_label(const std::string& text);
    void set_path_text(const std::string& text);
    int set_range(int lower, int upper);
    int set_step(int step);
    int set_pos(int position);
    int step_it();
    void update_percent(int position);
    /// True once per press of Cancel.
    bool poll_cancel();
    void hide_cancel();
    void hide_path_line();
    void show_path_line();
    bool DestroyWindow();
    void OnCancel() { m_cancel_flag = 1; }
    std::string percent_text() const;

private:
    void empty_queue();

    int m_caption_id;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
    int m_position = 0;
    int m_cancel_flag = 0;
    bool m_owner_disabled = false;
    wxDialog* m_dialog = nullptr; // destroyed through wx, which deletes it
    wxWindow* m_owner = nullptr;
    wxStaticText* m_label = nullptr;
    wxStaticText* m_path = nullptr;
    wxStaticText* m_percent = nullptr;
    wxGauge* m_bar = nullptr;
    wxButton* m_cancel = nullptr;
};
