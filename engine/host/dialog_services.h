// dialog_services.h: the dialogs that the site model asks the user through. The dialogs
// library implements them; without it (the agent, the tests) every question is answered as if
// the user cancelled.
#pragma once

#include <string>

struct CFtpInfo;

/// The questions the site model puts to the user. Called on the user-interface thread only.
class CDialogServices
{
public:
    CDialogServices() = default;
    CDialogServices(const CDialogServices&) = delete;
    CDialogServices& operator=(const CDialogServices&) = delete;
    virtual ~CDialogServices() = default;

    /// The FTP information dialog on info (server, user name, password, starting path). True
    /// when the user pressed OK: info then holds the new values, the server as "ftp://" + host +
    /// starting path ending in "/". False, with info unchanged, when the user cancelled.
    virtual bool run_ftp_info_dialog(CFtpInfo& info) = 0;
    /// A Yes/No question with the information icon; true for Yes.
    virtual bool ask_yes_no(const std::string& text) = 0;
};

/// Answers every question as cancelled: no dialog, No to every question.
class CHeadlessDialogServices final : public CDialogServices
{
public:
    bool run_ftp_info_dialog(CFtpInfo&) override { return false; }
    bool ask_yes_no(const std::string&) override { return false; }
};

/// The services in use: the ones installed by set_dialog_services, else a headless set.
inline CDialogServices*& installed_dialog_services()
{
    static CDialogServices* services = nullptr;
    return services;
}

inline CDialogServices& dialog_services()
{
    static CHeadlessDialogServices headless;
    CDialogServices* services = installed_dialog_services();
    return services ? *services : headless;
}

/// Installs the program's dialogs (null: back to the headless set). The caller keeps services
/// alive while it is installed. Set at start, on the user-interface thread.
inline void set_dialog_services(CDialogServices* services)
{
    installed_dialog_services() = services;
}
