// The main window's transfers over FTP (pyftpdlib on 127.0.0.1): Deploy Site from the menu
// through its dialogs to the files on the server, a refused login that offers the FTP
// information, a connection that drops in the middle of a file, and the remote edit of a page of
// a site read over HTTP: Open With Editor fetches it, Save External Changes sends the copy back,
// from the List View or from the file tree.
#include "core/url.h"
#include "dialogs/dlg_ftp_info.h"
#include "dialogs/dlg_transfer.h"
#include "document/command_ids.h"
#include "document/list_kinds.h"
#include "document/plexarium_doc.h"
#include "engine/graph/link_graph.h"
#include "engine/io/internet_session.h"
#include "engine/read/site_manager.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"
#include "views/list/site_list_ctrl.h"
#include "views/main/plexarium_view.h"
#include "views/tree/web_tree_view.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace
{
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// set_ftp writes this account into the site record and each FTP server here is started with it, so
// a login can fail only on the server started with --refuse-login.
const std::string kUser = "webmaster";
// Distinctive enough to search for: the refused login test looks for it in the error text to prove
// that the text does not show it.
const std::string kPassword = "Deploy-Pw-7";

// Hands the button event straight to the button, so no mouse or focus is needed. A missing button
// is a fatal failure that leaves this helper only; the caller carries on.
void press_button(wxWindow* in, int id)
{
    wxWindow* button = in->FindWindow(id);
    ASSERT_NE(button, nullptr) << "button " << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    // The constructor sets only the id; a handler that asks the event for its source needs the
    // object too.
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// A file that cannot be opened gives an empty string, the same as an empty file, so compare the
// result with text that is not empty.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// m_site holds the local site of the deployment tests and m_server_root what the servers publish.
// In the remote edit test the pages themselves lie in m_server_root, and m_site only receives the
// stub editor's output.
class TransferCommandsTest : public CMainWindowTest
{
protected:
    void SetUp() override
    {
        set_test_timeouts();
        // The TLS test sets its own CA file through the same free function, so it is reset here
        // and again in TearDown; otherwise one test's file would carry over to the next.
        set_ca_file("");
        ::chmod(m_server_root.path().c_str(), 0755);
        make_frame({40, 40, 1100, 720});
    }

    void TearDown() override
    {
        // The window goes first, while both folders still exist: fixture members are destroyed
        // only after TearDown.
        destroy_frame();
        set_ca_file("");
    }

    // A failed read is recorded as fatal but returns from this helper only, so the test body goes
    // on to its next line.
    void open(const std::string& address) { ASSERT_TRUE(read_site(address)); }
    void open_local_site() { open(local_address(m_site.path() + "/index.html")); }
    CPlexariumView& view() { return *m_frame->get_main_view(); }
    /// The List View of a kind, filled; the row whose text ends with the path selected.
    void select_list_row(int kind, const std::string& path)
    {
        view().show_list_view(kind);
        CSiteListCtrl& list = *view().list_control();
        // Both conditions count: a list that is not filling but has no rows yet keeps the wait
        // going, and one that stays empty fails after 20 seconds.
        ASSERT_TRUE(wait_while_pumping(
            [&]
            {
                wxTheApp->ProcessPendingEvents();
                return !list.is_filling() && list.row_count() > 0;
            },
            20s));
        // The first row with the ending wins, whatever address stands before it. "/a.html" would
        // also match a row ending in "/docs/a.html", so pass enough of the path to be unique.
        for (std::size_t i = 0; i < list.row_count(); ++i)
            if (list.row(i).text.ends_with(path))
            {
                list.select_row(list.row(i).text);
                // A click on the row also makes it the view's selected page.
                view().select_page(list.row(i).text);
                return;
            }
        FAIL() << path << " is not listed";
    }
    void set_ftp(const std::string& server)
    {
        m_document->site().FtpInfo = {server, kUser, kPassword};
    }
    std::string status_of(const std::string& path) const
    {
        CSiteManager& manager = *m_document->site_manager();
        // The node belongs to the graph, so the lock is held until its status text has been made
        // into the returned string.
        const auto lock = manager.graph().lock();
        const CGraphNode* node = manager.graph().lookup(path);
        return node == nullptr ? "(none)" : node->element.get_deploy_status_text();
    }

    CTestFolder m_site;
    CTestFolder m_server_root;
};

TEST_F(TransferCommandsTest, DeploySiteSendsTheMarkedFilesOverTlsAndMarksThemDeployed)
{
    // The three files mix CRLF, a bare LF, UTF-8 and bytes that are not text, so a transfer that
    // changed line ends or encoding would fail the comparison below.
    const std::string image(50000, '\x89');
    m_site.write("index.html", "<a href=\"docs/a.html\">a</a><img src=\"pic.png\">\r\n");
    m_site.write("docs/a.html", "<p>caf\xc3\xa9</p>\n");
    m_site.write("pic.png", image);
    open_local_site();
    // Declared before the server so that it is destroyed after it: the server's certificate and
    // key lie in this folder.
    CTestFolder certificates_folder;
    const CTestCertificates certs = make_test_certificates(certificates_folder.path());
    ASSERT_TRUE(certs.made);
    const CFtpTestServer server(
        m_server_root.path(), kUser, kPassword, {},
        {"--tls=" + certs.folder + "/server.crt," + certs.folder + "/server.key"});
    ASSERT_TRUE(server.running());
    set_ca_file(certs.ca_file);
    // The test itself creates neither www nor www/docs under the server's root; the files are
    // expected there after the deployment.
    set_ftp(server.url("/www"));

    // The files are marked from the List View's rows, as its row menu does.
    for (const std::string path : {"/index.html", "/docs/a.html", "/pic.png"})
    {
        select_list_row(kKindAllFiles, path);
        ASSERT_TRUE(m_frame->run_command(kCmdMarkForDeployment)) << path;
    }
    ASSERT_EQ(marked_for_deployment_count(m_document->site_manager()), 3u);

    // The driver has to exist before the command runs, because the modal dialog holds run_command
    // until it is answered.
    CModalDriver<CDlgDeployFiles> deploy(
        [](CDlgDeployFiles& dialog)
        {
            EXPECT_NE(dialog.text().find("3 files"), std::string::npos) << dialog.text();
            press_button(&dialog, wxID_OK);
        });
    ASSERT_TRUE(m_frame->run_command(kCmdDeploySite));
    EXPECT_TRUE(deploy.done());
    EXPECT_EQ(m_frame->last_message_id(), 955) << m_frame->last_message();
    EXPECT_EQ(m_frame->last_message(), "Deployment Successful.") << "TLS was used: no warning";
    for (const std::string path : {"index.html", "docs/a.html", "pic.png"})
        EXPECT_EQ(m_server_root.read("www/" + path), m_site.read(path)) << path;
    for (const std::string path : {"/index.html", "/docs/a.html", "/pic.png"})
        EXPECT_EQ(status_of(path), "Deployed") << path;
    EXPECT_EQ(marked_for_deployment_count(m_document->site_manager()), 0u);
}

TEST_F(TransferCommandsTest, ARefusedLoginOffersTheFtpInformationAndADropKeepsTheFileMarked)
{
    // Both links are needed: they bring a.html and big.bin into the site that is read, and only
    // those two are marked later.
    m_site.write("index.html", "<a href=\"a.html\">a</a><a href=\"big.bin\">b</a>");
    m_site.write("a.html", "<p>a</p>");
    m_site.write("big.bin", std::string(700000, 'b'));
    open_local_site();
    // Both servers publish the same folder and differ only in how they fail. With a limit of
    // 100000 bytes the 8 bytes of a.html get through, while the 700000 of big.bin cannot.
    const CFtpTestServer refusing(m_server_root.path(), kUser, kPassword, {}, {"--refuse-login"});
    const CFtpTestServer dropping(m_server_root.path(), kUser, kPassword, {},
                                  {"--drop-after=100000"});
    ASSERT_TRUE(refusing.running());
    ASSERT_TRUE(dropping.running());
    set_ftp(refusing.url("/"));
    CError status;
    for (const std::string path : {"/a.html", "/big.bin"})
        ASSERT_TRUE(m_document->site_manager()->mark_for_deployment(path, 1, status, true));

    // The refused login shows the transfer error; FTP Info opens the FTP information, where
    // the user names the other server; the deployment runs again there and the connection
    // drops in the middle of the big file.
    CModalDriver<CDlgDeployFiles> deploy([](CDlgDeployFiles& d) { press_button(&d, wxID_OK); });
    std::vector<std::string> errors;
    // Filled inside the first error's handler, so that this second driver is not already waiting
    // when the first error dialog appears. It is declared out here to outlive that handler.
    std::unique_ptr<CModalDriver<CDlgTransferError>> dropped;
    CModalDriver<CDlgTransferError> refused(
        [&](CDlgTransferError& d)
        {
            errors.push_back(d.text());
            // The drop's error comes next: the user gives up there.
            dropped = std::make_unique<CModalDriver<CDlgTransferError>>(
                [&](CDlgTransferError& second)
                {
                    errors.push_back(second.text());
                    press_button(&second, wxID_CANCEL);
                });
            press_button(&d, wxID_OK);
        });
    CModalDriver<CDlgFtpInfo> ftp(
        [&](CDlgFtpInfo& d)
        {
            EXPECT_EQ(d.server_control()->GetValue().utf8_string(),
                      "127.0.0.1:" + std::to_string(refusing.port()));
            d.server_control()->SetValue("127.0.0.1:" + std::to_string(dropping.port()));
            press_button(&d, wxID_OK);
        });
    // True says that the command ran, not that the files arrived: it holds here although the
    // second transfer breaks off. The outcome is read from the errors and the statuses.
    ASSERT_TRUE(m_frame->run_command(kCmdDeploySite));
    EXPECT_TRUE(refused.done());
    EXPECT_TRUE(ftp.done());
    // Fatal, because the lines below index both entries: 0 is the refused login, 1 the drop.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find("big.bin"), std::string::npos) << errors[1];
    EXPECT_NE(errors[0].find("could not connect to the server"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("Unable to login to server."), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("without encryption"), std::string::npos)
        << "the password went to a server without TLS";
    EXPECT_EQ(errors[0].find(kPassword), std::string::npos);
    EXPECT_EQ(m_document->site().FtpInfo.server,
              "ftp://127.0.0.1:" + std::to_string(dropping.port()) + "/");

    EXPECT_NE(m_frame->last_message_id(), 955);
    EXPECT_EQ(m_server_root.read("a.html"), "<p>a</p>");
    EXPECT_EQ(status_of("/a.html"), "Deployed");
    // This would also hold for "(none)", a page missing from the graph; the flag checked next
    // shows that the file is still known.
    EXPECT_NE(status_of("/big.bin"), "Deployed");
    // Still the 1 given to mark_for_deployment, so the file stays marked after the drop.
    EXPECT_EQ(m_document->site_manager()->deploy_flag_of("/big.bin"), 1);
}

TEST_F(TransferCommandsTest, ARemotePageIsFetchedForTheEditorAndItsSavedCopySentBack)
{
    const std::string original = "<html>\r\n<p>caf\xc3\xa9</p>\r\n</html>\r\n";
    m_server_root.write("index.html", "<a href=\"docs/a.html\">a</a>");
    m_server_root.write("docs/a.html", original);
    // The web server's worker may run under another account, so folders need read and search
    // permission and files read permission. The empty path is the root folder itself.
    for (const std::string path : {"", "/docs"})
        ::chmod((m_server_root.path() + path).c_str(), 0755);
    for (const std::string path : {"/index.html", "/docs/a.html"})
        ::chmod((m_server_root.path() + path).c_str(), 0644);
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    // HTTP and FTP publish the same folder, so the page read over one is the very file that the
    // upload over the other replaces.
    CNginxServer web(m_server_root.path(), certificates, free_port(), free_port());
    ASSERT_TRUE(web.running()) << web.error_log();
    const CFtpTestServer server(m_server_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    open(web.http_url("/index.html"));
    set_ftp(server.url("/"));

    // Set before the editor is started, since a child process inherits the environment as it is at
    // that moment.
    const std::string out = m_site.path() + "/editor.txt";
    ::setenv("STUB_EDITOR_OUT", out.c_str(), 1);
    CProfile& profile = app_profile();
    profile.write_int("Settings", "UseDefaultHtmlEditor", 0);
    profile.write_string("Settings", "HtmlEditor", SITE_SOURCE_DIR "/tests/frame/stub_editor.sh");
    select_list_row(kKindHTMLPages, "/docs/a.html");
    EXPECT_FALSE(m_frame->query_command(kCmdSaveExternalChanges).enabled) << "nothing fetched";
    ASSERT_TRUE(m_frame->run_command(kCmdOpenWithEditor));
    // The command returns without waiting for the editor's output. The size is checked too,
    // because a file can exist before anything is written to it.
    ASSERT_TRUE(wait_while_pumping([&] { return fs::exists(out) && fs::file_size(out) > 0; }, 10s))
        << m_frame->last_message();
    const std::string arguments = m_site.read("editor.txt");
    ASSERT_TRUE(arguments.starts_with("1\n")) << arguments;
    // Drops the leading "1\n" and the trailing line ends: "1\n/tmp/x/docs/a.html\n" leaves
    // "/tmp/x/docs/a.html".
    std::string copy = arguments.substr(2);
    while (!copy.empty() && copy.back() == '\n')
        copy.pop_back();
    ASSERT_TRUE(copy.ends_with("/docs/a.html")) << arguments;
    EXPECT_EQ(read_file(copy), original) << "the copy is the server's file, byte for byte";

    // The editor saves its changes; Save External Changes sends them.
    const std::string edited = "<html>\r\n<p>edited \xc3\xa9</p>\r\n</html>\r\n";
    // The temporary stream closes at the end of this statement, so the time set below is not
    // overwritten by a late flush.
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << edited;
    // The access time is left alone and the modification time moves 5 seconds ahead, so the edit
    // counts as newer even when it falls in the same second as the fetch.
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
    ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
    select_list_row(kKindHTMLPages, "/docs/a.html");
    ASSERT_TRUE(m_frame->query_command(kCmdSaveExternalChanges).enabled);
    ASSERT_TRUE(m_frame->run_command(kCmdSaveExternalChanges));
    EXPECT_EQ(m_server_root.read("docs/a.html"), edited);

    // From the file tree the command follows the item clicked there: a page without a copy
    // does not offer it, the folder that holds the edited copy does, and sends it again.
    CWebTreeView& tree = *m_frame->get_tree_view();
    wxTreeCtrl& ctrl = *tree.tree_ctrl();
    m_frame->set_focus_for_testing(&ctrl);
    const std::string root = tree.model().item_full_path(tree.model().site_root());
    const auto click = [&](const std::string& site_path)
    {
        const wxTreeItemId item = tree.wx_item(tree.model().find_item(root + site_path));
        ASSERT_TRUE(item.IsOk()) << site_path;
        // GetBoundingRect fails for an item that is not visible, so the item is scrolled into
        // view, its parents expanded, and the layout settled first.
        ctrl.EnsureVisible(item);
        wxTheApp->ProcessIdle();
        wxRect rect;
        ASSERT_TRUE(ctrl.GetBoundingRect(item, rect, true));
        // A press and a release in the middle of the item's label make up one click.
        for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
        {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
            event.SetEventObject(&ctrl);
            ctrl.GetEventHandler()->ProcessEvent(event);
        }
        wxTheApp->ProcessPendingEvents();
        // Proves that the click reached the model, so the command queried next is judged for this
        // item and not for the one before.
        ASSERT_EQ(tree.model().item_path(tree.model().anchor()), site_path);
    };
    click("/index.html");
    EXPECT_FALSE(m_frame->query_command(kCmdSaveExternalChanges).enabled);
    const std::string again = "<html>\r\n<p>edited again</p>\r\n</html>\r\n";
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << again;
    // Later than the first stamp however fast the test runs: an edit at second 100 was stamped
    // 105, one at 101 is stamped 111. The access time is still omitted.
    times[1].tv_sec = ::time(nullptr) + 10;
    ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
    click("/docs");
    ASSERT_TRUE(m_frame->query_command(kCmdSaveExternalChanges).enabled);
    ASSERT_TRUE(m_frame->run_command(kCmdSaveExternalChanges));
    EXPECT_EQ(m_server_root.read("docs/a.html"), again);
    // The focus override and the editor setting are put back, as the profile is shared by the
    // whole program.
    m_frame->set_focus_for_testing(nullptr);
    profile.write_int("Settings", "UseDefaultHtmlEditor", 1);
}
} // namespace
