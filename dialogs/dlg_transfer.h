// dlg_transfer.h: the small dialogs of the site's file transfers and of the Quorset View: the
// deployment's question before it sends the marked files, the failure of a transfer (with the
// way to the site's FTP information), and the question when a file without active content is
// to be shown in the Quorset View.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string>

#include <wx/dialog.h>

/// What the transfer error dialog says about a failed transfer's status: why the file (the
/// subject before " - ") or, with connect_failed, the connection failed, and the offer of the
/// FTP information. Line ends are "\r\n".
std::string transfer_error_text(const CError& status, bool connect_failed);
/// The line that says a password went to the server without TLS.
std::string password_in_clear_text();

/// The deployment's question: how many files, how many bytes.
class CDlgDeployFiles final : public wxDialog
{
public:
    CDlgDeployFiles(wxWindow* parent, std::size_t files, std::uint64_t bytes);
    /// wxID_OK to send the files, wxID_CANCEL to stop.
    int DoModal() { return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL; }
    /// The text shown, before it was wrapped to the dialog's width.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

/// "Failure to transfer file": wxID_OK ("&FTP Info") when the user wants to change the FTP
/// information and try again, wxID_CANCEL to give up.
class CDlgTransferError final : public wxDialog
{
public:
    /// password_in_clear: the login sent a password without TLS (said below the message).
    CDlgTransferError(wxWindow* parent, const CError& status, bool connect_failed,
                      bool password_in_clear);
    int DoModal() { return ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL; }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

/// "No Active Content in Selected File": wxID_YES to select the first page with active
/// content and switch to the Quorset View, wxID_NO to stay.
class CDlgNoActiveContent final : public wxDialog
{
public:
    explicit CDlgNoActiveContent(wxWindow* parent);
    int DoModal();
};
