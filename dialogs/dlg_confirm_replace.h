// dlg_confirm_replace.h: the question a copy or move asks before it writes over a file or
// folder that exists: both items side by side with their sizes and times, and Yes, No, Yes to
// All and Cancel.
#pragma once

#include <string>

#include <wx/dialog.h>

class wxStaticText;

class CDlgConfirmReplace final : public wxDialog
{
public:
    static constexpr int kYes = 1;
    static constexpr int kNo = 2;
    static constexpr int kCancel = 3;
    static constexpr int kYesToAll = 4;

    explicit CDlgConfirmReplace(wxWindow* parent);
    /// The incoming item and the existing one (native paths).
    void set_files(const std::string& source, const std::string& destination);
    /// kYes (also Enter), kNo, kCancel (also Escape) or kYesToAll.
    int DoModal();

    std::string message() const;
    std::string destination_lines() const;
    std::string source_lines() const;

private:
    void fill();

    std::string m_source;
    std::string m_destination;
    wxStaticText* m_message = nullptr;
    wxStaticText* m_destination_size = nullptr;
    wxStaticText* m_destination_time = nullptr;
    wxStaticText* m_source_size = nullptr;
    wxStaticText* m_source_time = nullptr;
};
