// The dialogs of the site's file transfers, as a user meets them: the FTP Information dialog
// (also from the Open Site dialog's FTP button), the deployment's question, the transfer error
// dialog, the no-active-content question and the error list in its question mode.
#include "dialogs/dialog_parts.h"
#include "dialogs/dlg_error_list.h"
#include "dialogs/dlg_ftp_browse.h"
#include "dialogs/dlg_ftp_info.h"
#include "dialogs/dlg_open_site.h"
#include "dialogs/dlg_transfer.h"
#include "document/open_site_form.h"
#include "engine/io/internet_session.h"
#include "platform/string_table.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace
{
// Runs the transfer dialogs modally and answers them from inside. A CModalDriver is set up before
// DoModal and gets the dialog once it is shown; its callback checks the controls and ends the
// dialog with press_button, which sends a click to a control by its id. CMessages catches the
// message boxes meanwhile. When DoModal returns, the tests compare its result and the caller's
// record. Two tests need no dialog and check the address and error text functions directly.
void press_button(wxWindow* in, int id)
{
    wxWindow* button = in->FindWindow(id);
    // A failed ASSERT returns from this helper alone, so the calling test goes on after a missing
    // button.
    ASSERT_NE(button, nullptr) << "button " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    // A command event climbs from the button to its parents, so a handler bound on the dialog gets
    // it as well.
    button->ProcessWindowEvent(event);
}

std::string value_of(const wxTextCtrl* control)
{
    // Taken as UTF-8, so the comparison does not depend on the locale.
    return control->GetValue().utf8_string();
}

/// The message boxes a dialog shows, answered with OK.
struct CMessages
{
    std::vector<int> seen;
    CMessages()
    {
        // The hook is global, so one CMessages should live at a time: a second would take over the
        // messages, and its end would clear the hook for both.
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string&)
            {
                seen.push_back(number);
                return wxID_OK;
            });
    }
    ~CMessages() { set_dialog_message_hook_for_testing(nullptr); }
    // The hook holds this object's address. A copy would collect nothing, and its destructor would
    // take the hook away from the first object.
    CMessages(const CMessages&) = delete;
    CMessages& operator=(const CMessages&) = delete;
};

TEST(FtpInformation, TheAddressIsTheServerAndTheStartingPathJoinedWithOneSlash)
{
    const struct
    {
        std::string server, path;
        // Whether the address has to end in a slash; with false the /www of the last row stays as
        // it is.
        bool trailing;
        std::string stored;
    } joins[] = {
        {"ftp.example.test", "/", true, "ftp://ftp.example.test/"},
        {"ftp.example.test", "/www", true, "ftp://ftp.example.test/www/"},
        {"ftp.example.test", "www/", true, "ftp://ftp.example.test/www/"},
        {"ftp.example.test", "\\www\\docs", true, "ftp://ftp.example.test/www/docs/"},
        {"ftp://ftp.example.test:2121", "/www", false, "ftp://ftp.example.test:2121/www"},
    };
    // For www/ the missing slash is put between server and path and the closing one is not
    // doubled. Backslashes become slashes, and a server that already has its scheme and port is
    // not given another.
    for (const auto& j : joins)
        EXPECT_EQ(join_ftp_address(j.server, j.path, j.trailing), j.stored) << j.path;

    const struct
    {
        std::string address, server, path;
    } splits[] = {
        {"ftp://ftp.example.test/www/", "ftp.example.test", "/www/"},
        {"ftp://ftp.example.test", "ftp.example.test", "/"},
        {"FTP://Host/a", "FTP:", "//Host/a"}, // only a lower-case scheme is taken off
        {"", "", "/"},
    };
    for (const auto& s : splits)
    {
        // New for each row, so a result left from the row before cannot pass for this one.
        std::string server;
        std::string path;
        split_ftp_address(s.address, server, path);
        EXPECT_EQ(server, s.server) << s.address;
        EXPECT_EQ(path, s.path) << s.address;
    }
}

TEST(FtpInformation, OkStoresTheRecordOnlyWithAServerAndAUserName)
{
    CMessages messages;
    CFtpInfo record{"ftp://ftp.example.test/www/", "webmaster", "Pw-1"};
    // The dialog works on the caller's record, which the driver can also look at while the dialog
    // is still open.
    CDlgFtpInfo dialog(nullptr, record);
    // Has to exist before DoModal, which does not return until the dialog has been closed.
    CModalDriver<CDlgFtpInfo> driver(
        [&](CDlgFtpInfo& shown)
        {
            EXPECT_EQ(shown.GetTitle(), "FTP Information");
            // The record holds one address; the dialog splits it into the server and the starting
            // path and joins them again at OK.
            EXPECT_EQ(value_of(shown.server_control()), "ftp.example.test");
            EXPECT_EQ(value_of(shown.path_control()), "/www/");
            EXPECT_EQ(value_of(shown.user_control()), "webmaster");
            EXPECT_TRUE(shown.password_control()->HasFlag(wxTE_PASSWORD));
            EXPECT_NE(shown.note_text().find("must EXACTLY mirror"), std::string::npos);
            // The casts are needed because a braced list that mixes int and enumerators has no
            // single type to deduce.
            for (const int id :
                 {1002, 1399, static_cast<int>(wxID_OK), static_cast<int>(wxID_CANCEL)})
                EXPECT_NE(dynamic_cast<wxButton*>(shown.FindWindow(id)), nullptr) << id;

            // A missing server or user name keeps the dialog open and the record as it was.
            shown.server_control()->SetValue("");
            EXPECT_FALSE(shown.press_ok());
            shown.server_control()->SetValue("other.example.test");
            shown.user_control()->SetValue("");
            EXPECT_FALSE(shown.press_ok());
            // 256 is for the missing server and 257 for the missing user name. An empty password
            // is no reason to refuse, as the anonymous login below shows.
            EXPECT_EQ(messages.seen, (std::vector<int>{256, 257}));
            EXPECT_EQ(record.server, "ftp://ftp.example.test/www/");

            shown.user_control()->SetValue("anonymous");
            shown.password_control()->SetValue("");
            // Stored as /pub/: the backslash is turned and the closing slash added when the
            // address is joined.
            shown.path_control()->SetValue("\\pub");
            press_button(&shown, wxID_OK);
        });
    EXPECT_EQ(dialog.DoModal(), wxID_OK);
    // Tells a dialog that was really driven from one that ended with OK in some other way.
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(record.server, "ftp://other.example.test/pub/");
    EXPECT_EQ(record.username, "anonymous");
    EXPECT_EQ(record.password, "");
}

TEST(FtpInformation, CancelKeepsTheRecordAndClearEmptiesIt)
{
    CFtpInfo record{"ftp://ftp.example.test/", "webmaster", "Pw-1"};
    {
        CDlgFtpInfo dialog(nullptr, record);
        // The same dialog serves the deployment settings, with another title and note.
        dialog.deployment_wording = true;
        CModalDriver<CDlgFtpInfo> driver(
            [](CDlgFtpInfo& shown)
            {
                EXPECT_EQ(shown.GetTitle(), "Configure Deployment Site");
                EXPECT_TRUE(shown.note_text().starts_with("File Deployment requires FTP"));
                shown.server_control()->SetValue("changed.example.test");
                press_button(&shown, wxID_CANCEL);
            });
        EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
        // The driver changed the server box before it cancelled, so this shows that typing alone
        // does not reach the record.
        EXPECT_EQ(record.server, "ftp://ftp.example.test/");
    }
    CDlgFtpInfo dialog(nullptr, record);
    // Button 1399 empties the record and ends the dialog with OK in one step. It skips the check
    // for a server and a user name, which would refuse these empty values.
    CModalDriver<CDlgFtpInfo> driver([](CDlgFtpInfo& shown) { press_button(&shown, 1399); });
    EXPECT_EQ(dialog.DoModal(), wxID_OK);
    EXPECT_TRUE(record.server.empty());
    EXPECT_TRUE(record.username.empty());
    EXPECT_TRUE(record.password.empty());
}

TEST(FtpInformation, TheOpenSiteDialogsFtpButtonEditsTheRecordItStores)
{
    CMessages messages;
    CDlgOpenSite open(nullptr);
    open.choose_type(kSiteLocal);
    EXPECT_FALSE(open.sub_dialog_enabled(1106)) << "a local site has no FTP mirror to name";
    open.choose_type(kSiteInternet);
    open.set_address_text("http://ftp-button.example.test/");
    ASSERT_TRUE(open.sub_dialog_enabled(1106));
    CModalDriver<CDlgFtpInfo> driver(
        [](CDlgFtpInfo& shown)
        {
            shown.server_control()->SetValue("mirror.example.test");
            shown.user_control()->SetValue("webmaster");
            shown.password_control()->SetValue("Pw-2");
            press_button(&shown, wxID_OK);
        });
    // The click opens the FTP dialog modally, so this call returns only after the driver above has
    // closed it.
    press_button(&open, 1106);
    EXPECT_TRUE(driver.done());
    int message = -1;
    // The FTP dialog's OK only fills the record the Open Site dialog holds; this is the step that
    // has to succeed before the record is read back.
    ASSERT_TRUE(open.press_ok(message));
    CFtpInfo stored;
    // Read from the site's section and not from the dialog, so it is the stored record that is
    // compared.
    stored.load(site_section("http://ftp-button.example.test/"));
    EXPECT_EQ(stored.server, "ftp://mirror.example.test/");
    EXPECT_EQ(stored.username, "webmaster");
    EXPECT_EQ(stored.password, "Pw-2");
}

TEST(FtpInformation, BrowsePicksTheStartingPathAmongTheServersFolders)
{
    CTestFolder root;
    // Writing the page also makes the folder site/docs, the one picked in the tree.
    root.write("site/docs/a.html", "<html></html>");
    const CFtpTestServer server(root.path(), "ann", "ftp-secret", "/site");
    ASSERT_TRUE(server.running());
    close_internet_access();
    begin_internet_read();
    // The port is asked of the running server, so the address has to be put together here.
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    CFtpInfo record{"ftp://" + host + "/site/", "ann", "ftp-secret"};
    CDlgFtpInfo dialog(nullptr, record);
    // Both drivers wait at once, each for its own type of dialog, because the browse dialog opens
    // from inside the FTP dialog while that one is still modal.
    CModalDriver<CDlgFtpBrowse> browse(
        [](CDlgFtpBrowse& shown)
        {
            // Connects within the call, so the tree has its root when the next line asks for it.
            ASSERT_TRUE(shown.connect_now());
            const wxTreeItemId top = shown.tree()->GetRootItem();
            EXPECT_EQ(shown.tree()->GetItemText(top), "/site") << "the starting path's folder";
            shown.select(shown.find_child(top, "docs"));
            press_button(&shown, wxID_OK);
        });
    CModalDriver<CDlgFtpInfo> info(
        [&](CDlgFtpInfo& shown)
        {
            press_button(&shown, 1002);
            // The browse dialog has closed by the time press_button returns, so the box already
            // holds the picked folder, with a closing slash.
            EXPECT_EQ(value_of(shown.path_control()), "/site/docs/");
            press_button(&shown, wxID_OK);
        });
    EXPECT_EQ(dialog.DoModal(), wxID_OK);
    EXPECT_TRUE(browse.done());
    EXPECT_EQ(record.server, "ftp://" + host + "/site/docs/");
}

TEST(TransferDialogs, TheErrorTextSaysWhatFailedByTheStatusCode)
{
    const std::string deploy = "Vorda Plexarium could not deploy the file:\r\n\r\n";
    // The subject is split at the dash: the name before it and the server's reply after it. In the
    // second case there is no reply, so its place stays empty and two pairs of line ends stand
    // between the name and the closing hint.
    const struct
    {
        int code;
        std::string subject;
        // Selects the wording about connecting to the server, which names no file.
        bool connect_failed;
        std::string starts, holds;
    } cases[] = {
        {CError::kInternetError, "/www/a.html - 550 Permission denied", false,
         deploy + "/www/a.html\r\n\r\n550 Permission denied", ""},
        {CError::kInternetError, "/www/a.html", false, deploy + "/www/a.html\r\n\r\n\r\n\r\nTo",
         ""},
        {CError::kConnectionReset, "/www/b.html", false, deploy + "/www/b.html",
         "There was a problem with the connection to the server."},
        {CError::kInvalidURL, "x", false, deploy, "The URL was not valid."},
        {CError::kRequestTimedOut, "x", false, deploy, "The operation timed out."},
        {CError::kLoginFailed, "ftp://127.0.0.1:1 - refused", true,
         "Vorda Plexarium could not connect to the server.\r\n\r\nUnable to login", ""},
        {65, "x", false, "Vorda Plexarium was unable to read from the server.", ""},
        {CError::kDiskFull, "x", false, "Vorda Plexarium encountered an error while deploying", ""},
    };
    for (const auto& c : cases)
    {
        CError status;
        status.set(c.code, "CFtpSession", "transfer", c.subject);
        const std::string text = transfer_error_text(status, c.connect_failed);
        EXPECT_TRUE(text.starts_with(c.starts)) << c.code << ": " << text;
        // An empty holds is found in any text, so cases without a second phrase pass here and rest
        // on their start.
        EXPECT_NE(text.find(c.holds), std::string::npos) << c.code << ": " << text;
        // The hint about the FTP information closes the text for each code in the table, also for
        // the ones with a general wording.
        EXPECT_TRUE(text.ends_with("To change the FTP information, choose the FTP Info button "
                                   "below.  Otherwise choose Cancel."))
            << text;
    }
}

TEST(TransferDialogs, EachDialogShowsItsControlsAndAnswersByItsButtons)
{
    CError status;
    status.set(CError::kLoginFailed, "CFtpSession", "connect", "ftp://127.0.0.1:1");
    {
        CDlgTransferError dialog(nullptr, status, true, true);
        EXPECT_EQ(dialog.GetTitle(), "Failure to transfer file");
        EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog.FindWindow(1324))->GetLabel(),
                  "File Transfer Error");
        // The FTP Info button carries wxID_OK, so an OK result means that the user wants to change
        // the FTP information.
        EXPECT_EQ(dialog.FindWindow(wxID_OK)->GetLabel(), "&FTP Info");
        EXPECT_NE(dialog.text().find("without encryption"), std::string::npos)
            << "a password sent in clear is said";
        CModalDriver<CDlgTransferError> driver([](CDlgTransferError& d)
                                               { press_button(&d, wxID_OK); });
        EXPECT_EQ(dialog.DoModal(), wxID_OK);
        // Differs from the dialog above in the last argument only, so the note about encryption
        // has to come from that.
        CDlgTransferError quiet(nullptr, status, true, false);
        EXPECT_EQ(quiet.text().find("without encryption"), std::string::npos);
    }
    {
        CDlgDeployFiles dialog(nullptr, 3, 40123);
        EXPECT_NE(dialog.text().find("3 files (40123 bytes)"), std::string::npos);
        CModalDriver<CDlgDeployFiles> driver([](CDlgDeployFiles& d)
                                             { press_button(&d, wxID_CANCEL); });
        EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    }
    // Each answer needs a dialog of its own, since a button press ends it; DoModal returns the id
    // of that button.
    for (const int answer : {static_cast<int>(wxID_YES), static_cast<int>(wxID_NO)})
    {
        CDlgNoActiveContent dialog(nullptr);
        EXPECT_EQ(dialog.GetTitle(), "No Active Content in Selected File");
        CModalDriver<CDlgNoActiveContent> driver([answer](CDlgNoActiveContent& d)
                                                 { press_button(&d, answer); });
        EXPECT_EQ(dialog.DoModal(), answer);
    }
}

TEST(TransferDialogs, TheErrorListAsksWithYesAndNoAndPrintsOnlyWhenItCan)
{
    const struct
    {
        // A case without a print function stands for a program that cannot print here.
        bool question, printable;
        int press, answer;
    } cases[] = {
        {false, false, wxID_OK, wxID_OK},
        {true, true, wxID_YES, wxID_YES},
        {true, false, wxID_NO, wxID_NO},
    };
    for (const auto& c : cases)
    {
        CDlgErrorList dialog(nullptr, {}, "Pages:", "/a.html\r\n/b.html\r\n");
        // Set before DoModal, because the driver looks at the buttons as soon as the dialog is
        // shown.
        dialog.question_mode = c.question;
        std::string printed;
        // When print is left unset the dialog has nowhere to send its text, and button 1377 is
        // hidden.
        if (c.printable)
            dialog.print = [&printed](const std::string& text, const std::string&)
            { printed = text; };
        CModalDriver<CDlgErrorList> driver(
            [&](CDlgErrorList& shown)
            {
                EXPECT_EQ(shown.GetTitle(), "Unable to Read Files");
                // Yes and No take the place of OK in question mode, so the two sets of buttons are
                // not seen together.
                EXPECT_EQ(shown.FindWindow(wxID_OK)->IsShown(), !c.question);
                EXPECT_EQ(shown.FindWindow(wxID_YES)->IsShown(), c.question);
                EXPECT_EQ(shown.FindWindow(wxID_NO)->IsShown(), c.question);
                EXPECT_EQ(shown.FindWindow(1377)->IsShown(), c.printable);
                // A hidden button could still be found by its id and pressed, so the test asks
                // first whether the case can print.
                if (c.printable)
                    press_button(&shown, 1377);
                EXPECT_TRUE(shown.IsModal()) << "printing leaves the list open";
                // The answer comes last, because it closes the list and the checks above need it
                // open.
                press_button(&shown, c.press);
            });
        EXPECT_EQ(dialog.DoModal(), c.answer);
        EXPECT_EQ(printed, c.printable ? "/a.html\r\n/b.html\r\n" : "");
    }
}
} // namespace
