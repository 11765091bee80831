// dlg_read_progress.h: the small dialog inside which every read of a site is prepared.
#pragma once

#include "app/wx_message_adapter.h"

#include <wx/dialog.h>

#include <memory>
#include <string>

class CPlexariumDoc;
class wxButton;
class wxStaticText;

/// Runs the document's open-site routine from its own opening code and closes as soon as the
/// routine returns; the parsing agents then read on in the background. Meanwhile it shows the
/// robots.txt servers, the folder walk's count and a live Cancel button.
class CDlgReadProgress final : public wxDialog
{
public:
    /// mode 1 reads the address given by set_address; any other mode re-reads the open site.
    CDlgReadProgress(int mode, wxWindow* parent, CPlexariumDoc& document);
    ~CDlgReadProgress() override;

    void set_address(std::string address) { m_address = std::move(address); }
    void set_reread_option(int option) { m_reread_option = option; }
    /// Always 0: the caller judges the outcome from the document.
    int DoModal();
    /// The callback the document calls with each status text: shows it, then lets the
    /// waiting messages run. Returns 1.
    int progress_callback(const std::string& text);

    int files_counter() const { return m_files; }
    std::string progress_text() const;
    std::string counter_text() const;
    bool is_counter_shown() const;
    /// The Cancel button, as the user presses it.
    void OnCancel();
    /// Whether the user cancelled the preparation.
    bool was_cancelled() const { return m_cancelled; }
    /// Called on the UI thread after each status text (tests press Cancel from here).
    void set_on_progress(std::function<void(CDlgReadProgress&)> hook) { m_hook = std::move(hook); }
    /// The same hook for every dialog made from now on (tests).
    static void set_observer_for_testing(std::function<void(CDlgReadProgress&)> hook);

private:
    LRESULT on_message(UINT message, WPARAM wparam, LPARAM lparam);
    void process_pending();

    int m_mode;
    int m_files = 0;
    int m_reread_option = 0;
    std::string m_address;
    CPlexariumDoc& m_document;
    wxStaticText* m_counter = nullptr;
    wxStaticText* m_counter_label = nullptr;
    wxStaticText* m_progress = nullptr;
    wxButton* m_cancel = nullptr;
    std::unique_ptr<CWxMessageAdapter> m_adapter;
    std::function<void(CDlgReadProgress&)> m_hook;
    bool m_cancelled = false;
};
