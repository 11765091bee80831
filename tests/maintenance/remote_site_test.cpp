// The site's files on its FTP server (pyftpdlib on 127.0.0.1): fetching a page for an outside
// editor and sending the edited copy back, and deploying the files marked for deployment.
#include "maintenance/remote_site.h"

#include "engine/io/internet_session.h"
#include "tests/maintenance/maintenance_support.h"
#include "tests/support/test_servers.h"

#include <fcntl.h>
#include <sys/stat.h>

using namespace maintenance_test;

namespace
{
const std::string kUser = "webmaster";
// The refused-login case searches the error message for this text, so it has to be distinctive
// enough not to turn up there by chance.
const std::string kPassword = "Deploy-Pw-7";

// Keeps three separate trees: the inherited site folder, the folder the FTP server publishes, and
// the folder for copies handed to an outside editor. Comparing bytes between them shows what a
// transfer really did.
class RemoteSite : public CSiteFixture
{
protected:
    void SetUp() override
    {
        CSiteFixture::SetUp();
        ::chmod(m_server_root.path().c_str(), 0755);
        set_test_timeouts();
        set_ca_file("");
    }
    // The deployment test installs its own CA file. Resetting it here also covers a test that an
    // assertion ended early, so the setting does not reach the next one.
    void TearDown() override
    {
        set_ca_file("");
        CSiteFixture::TearDown();
    }

    // The folder becomes the path part of the server address. With /www, the site path /a.html is
    // the file www/a.html below m_server_root.
    CFtpTarget target(const CFtpTestServer& server, const std::string& folder = "/www") const
    {
        return {server.url(folder), kUser, kPassword};
    }
    /// Reads the site folder with a manager, as the document has it after opening the site.
    void read_site(CSiteManager& manager)
    {
        CError status;
        ASSERT_TRUE(
            manager.Initialize(site_read::local_settings(site.root), kAccessLocalFolder, status));
        // Loading goes on after Initialize returns, so the graph may only be queried or marked
        // once this wait has succeeded.
        ASSERT_TRUE(site_read::wait_for_read(manager, m_window));
    }
    // The node pointer is used only while the graph lock is held, and the text is returned as a
    // string. A path without a node gives a readable word, so a failed comparison prints something
    // useful.
    static std::string status_of(CSiteManager& manager, const std::string& path)
    {
        const auto lock = manager.graph().lock();
        const CGraphNode* node = manager.graph().lookup(path);
        return node == nullptr ? "(none)" : node->element.get_deploy_status_text();
    }
    // Sets the flag to 1, the value deploy_flag_of reports until a successful upload brings it
    // back to 0.
    static void mark(CSiteManager& manager, const std::string& path)
    {
        CError status;
        ASSERT_TRUE(manager.mark_for_deployment(path, 1, status, true)) << path;
    }
    /// Moves a file's modification time on, as an editor's save does.
    static void touch_later(const std::string& path, const std::string& bytes)
    {
        // The temporary stream has to be closed before the time is set, because a later flush
        // would overwrite it with the current time.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // Five seconds ahead makes the time differ even when the fetch happened within the same
        // second. The access time is left alone.
        struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 5, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    CTestFolder m_server_root;
    CTestFolder m_local;
    CHeadlessMainWindow m_window;
};

TEST_F(RemoteSite, FtpPathsComeFromTheServerSettingAndNeverClimb)
{
    const struct
    {
        std::string server, path, expected;
    } cases[] = {
        {"ftp://host:21/pub/", "/a.html", "/pub/a.html"},
        {"ftp://host/pub", "/docs/b.html?x=1", "/pub/docs/b.html"},
        {"ftp://host", "/a.html", "/a.html"},
        {"ftp://host/pub", "/docs/../../etc/passwd", ""},
        {"ftp://host/pub", "/./a.html", ""},
        {"ftp://host/pub", "a.html", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_ftp_path({c.server, "", ""}, c.path), c.expected) << c.server << c.path;
}

TEST_F(RemoteSite, APageIsFetchedEditedAndSentBackByteExact)
{
    // CRLF line ends and a two-byte UTF-8 letter would expose a text-mode transfer or a character
    // set conversion.
    const std::string original = "<html>\r\n<p>caf\xc3\xa9</p>\r\n</html>";
    m_server_root.write("www/docs/page.html", original);
    const CFtpTestServer server(m_server_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    const CFtpTarget ftp = target(server);
    // Carries the state between the calls: a fetch adds an entry under the site path, and the
    // later saves use it to find the local copy and to tell whether it changed.
    ExternalEdits edits;

    const CTransferResult fetched =
        fetch_for_editing(ftp, "/docs/page.html?v=2", m_local.path(), edits);
    ASSERT_TRUE(fetched.ok()) << fetched.message;
    // The query takes no part in the local file name or in the key of the edits entry.
    EXPECT_EQ(fetched.local_copy, m_local.path() + "/docs/page.html");
    EXPECT_EQ(m_local.read("docs/page.html"), original);
    ASSERT_EQ(edits.count("/docs/page.html"), 1u);
    EXPECT_TRUE(fetched.password_sent_in_clear); // the plain server has no TLS
    EXPECT_FALSE(fetched.tls_used);

    // Nothing changed yet: nothing is sent, and the document is told which copy that was. A
    // path that was never fetched leaves the list.
    std::vector<std::string> paths = {"/docs/page.html", "/never.html"};
    // paths is both input and output: the call trims it to the entries it knows, so the same
    // vector can be passed again below.
    CTransferResult saved = save_external_changes(ftp, paths, edits);
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(paths, (std::vector<std::string>{"/docs/page.html"}));
    EXPECT_EQ(saved.unchanged, (std::vector<std::string>{"/docs/page.html"}));
    EXPECT_TRUE(saved.pages.empty());

    // A control byte and a byte that is not valid UTF-8 check the upload direction for the same
    // exactness.
    const std::string edited = original + "\r\n<!-- edited -->\x01\xff";
    // A save looks at the copy's modification time, so new bytes alone, written within the same
    // second, might pass for unchanged.
    touch_later(fetched.local_copy, edited);
    saved = save_external_changes(ftp, paths, edits);
    ASSERT_TRUE(saved.ok()) << saved.message;
    EXPECT_EQ(saved.pages, (std::vector<std::string>{"/docs/page.html"}));
    EXPECT_EQ(m_server_root.read("www/docs/page.html"), edited);
    // The entry's time moved on: the same copy is not sent twice.
    saved = save_external_changes(ftp, paths, edits);
    EXPECT_EQ(saved.unchanged.size(), 1u);

    // The copy saved under another name: that file is sent, and is the copy from now on.
    const std::string elsewhere = m_local.write("saved-as.html", "<p>saved elsewhere</p>");
    // Sends the named file at once, without the time check that save_external_changes makes, and
    // points the existing entry at it.
    const CTransferResult other = upload_saved_file(ftp, "/docs/page.html", elsewhere, edits);
    ASSERT_TRUE(other.ok()) << other.message;
    EXPECT_EQ(m_server_root.read("www/docs/page.html"), "<p>saved elsewhere</p>");
    EXPECT_EQ(edits["/docs/page.html"].local_path, elsewhere);
    EXPECT_EQ(upload_saved_file(ftp, "/docs/page.html", m_local.path() + "/gone.html", edits)
                  .status.get_code(),
              CError::kFileNotFound);

    // A selection without any fetched file connects to nothing and asks nothing.
    std::vector<std::string> none = {"/other.html"};
    // The target names a port where no server was started, so a connection attempt would turn this
    // result into a failure.
    const CTransferResult empty = save_external_changes({"ftp://127.0.0.1:1", "", ""}, none, edits);
    EXPECT_TRUE(empty.ok());
    EXPECT_TRUE(none.empty());
}

TEST_F(RemoteSite, FetchesRefuseMissingSettingsAndPathsLeavingTheLocalCopy)
{
    m_server_root.write("www/a.html", "a");
    const CFtpTestServer server(m_server_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    ExternalEdits edits;
    // A target without settings is refused before an edits entry is made.
    const CTransferResult no_settings = fetch_for_editing({}, "/a.html", m_local.path(), edits);
    EXPECT_EQ(no_settings.status.get_code(), CError::kGeneralError);
    EXPECT_TRUE(edits.empty());

    CTestFolder outside;
    // The link makes /out/a.html look as if it lay inside the local folder although it would be
    // written elsewhere. Checking the text of the path is not enough to notice that.
    ASSERT_EQ(::symlink(outside.path().c_str(), (m_local.path() + "/out").c_str()), 0);
    // Three ways out: climbing at once, through the symbolic link, and climbing after an ordinary
    // folder name.
    for (const std::string path : {"/../a.html", "/out/a.html", "/x/../../a.html"})
    {
        const CTransferResult r = fetch_for_editing(target(server), path, m_local.path(), edits);
        EXPECT_FALSE(r.ok()) << path;
        EXPECT_FALSE(r.message.empty()) << path;
    }
    // A refused fetch must leave no entry, or a later save would treat the path as fetched.
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(std::filesystem::is_empty(outside.path()));

    // Anonymous reading is enough to fetch.
    const CTransferResult anonymous =
        fetch_for_editing({server.url("/www"), "", ""}, "/a.html", m_local.path(), edits);
    ASSERT_TRUE(anonymous.ok()) << anonymous.message;
    // The connection is as plain as in the earlier fetch, but no password was given, so none was
    // exposed.
    EXPECT_FALSE(anonymous.password_sent_in_clear);
    EXPECT_EQ(m_local.read("a.html"), "a");
}

TEST_F(RemoteSite, DeploymentSendsTheMarkedFilesOverTlsAndMarksThemDeployed)
{
    const std::string image(40000, '\x89');
    write({{"/index.html", "<a href=\"docs/a.html\">a</a><img src=\"pic.png\">"},
           {"/docs/a.html", "<p>a\r\n</p>"},
           {"/pic.png", image},
           {"/left.html", "<p>not marked</p>"}});
    CSiteManager manager(1);
    // The files must be on disk before this point, because the manager learns of them by reading
    // the folder.
    read_site(manager);
    const CTestCertificates certs = make_test_certificates(m_local.path());
    ASSERT_TRUE(certs.made);
    const CFtpTestServer server(
        m_server_root.path(), kUser, kPassword, {},
        {"--tls=" + certs.folder + "/server.crt," + certs.folder + "/server.key"});
    ASSERT_TRUE(server.running());
    // The server's certificate comes from the test's own authority, which the client has to know
    // before deploy_files connects.
    set_ca_file(certs.ca_file);
    {
        CError status;
        // This page is approved rather than marked by its own path, with the status in unusual
        // letter case. mark_approved_for_deployment then has to pick it up.
        manager.graph().set_deploy_status("/docs/a.html", "aPPROVED", status);
        ASSERT_TRUE(status.ok());
    }
    CError status;
    ASSERT_TRUE(mark_approved_for_deployment(manager, status));
    mark(manager, "/index.html");
    mark(manager, "/pic.png");
    mark(manager, "/docs/");
    // The folder /docs/ is marked as well but is not counted; the three are the index page, the
    // image and the approved page.
    EXPECT_EQ(marked_for_deployment_count(&manager), 3u);
    const std::vector<std::string> entries = files_to_deploy(manager);
    const CDeploymentSummary summary = deployment_summary(manager, entries);
    EXPECT_EQ(summary.files, 3u);
    // The total for these three files is their combined size plus 3, so it must not be used as an
    // exact byte count.
    EXPECT_EQ(summary.bytes, image.size() + files_in().at("/index.html").size() +
                                 files_in().at("/docs/a.html").size() + 3);

    std::uint64_t last_done = 0;
    const CTransferResult r =
        deploy_files(site, manager, target(server), entries,
                     [&](const std::string&, std::uint64_t done, std::uint64_t)
                     {
                         // Keeps the latest progress value for the check below. Returning true
                         // lets the run go on; returning false cancels it.
                         last_done = done;
                         return true;
                     });
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(r.tls_used);
    EXPECT_FALSE(r.password_sent_in_clear);
    // Progress ends one short of the announced total, which here is the combined size plus 2.
    EXPECT_EQ(last_done, summary.bytes - 1);
    EXPECT_EQ(m_server_root.read("www/index.html"), files_in().at("/index.html"));
    EXPECT_EQ(m_server_root.read("www/docs/a.html"), "<p>a\r\n</p>");
    EXPECT_EQ(m_server_root.read("www/pic.png"), image);
    EXPECT_FALSE(std::filesystem::exists(m_server_root.path() + "/www/left.html"));
    for (const std::string path : {"/index.html", "/docs/a.html", "/pic.png"})
    {
        // Status and flag are separate values, and an upload has to update both.
        EXPECT_EQ(status_of(manager, path), "Deployed") << path;
        EXPECT_EQ(manager.deploy_flag_of(path), 0) << path;
    }
    // The folder sends no file of its own, yet its mark has to go too, or it would stay waiting
    // after a complete deployment.
    EXPECT_EQ(manager.deploy_flag_of("/docs/"), 0);
    EXPECT_EQ(marked_for_deployment_count(&manager), 0u);
}

TEST_F(RemoteSite, AFailedDeploymentStopsAtTheFileAndKeepsTheRestMarked)
{
    write({{"/index.html", "<a href=\"a.html\">a</a>"},
           {"/a.html", "<p>a</p>"},
           {"/big.bin", std::string(600000, 'b')},
           {"/z.html", "<p>z</p>"},
           {"/gone.html", "<p>gone</p>"}});
    CSiteManager manager(1);
    read_site(manager);
    for (const std::string path : {"/a.html", "/big.bin", "/z.html", "/gone.html"})
        mark(manager, path);

    {
        // A list of folders only connects to nothing.
        const CTransferResult folders =
            deploy_files(site, manager, {"ftp://127.0.0.1:1/", kUser, kPassword}, {" /"});
        EXPECT_TRUE(folders.ok());
        // A run with nothing to upload counts as a success, and this flag lets a caller tell it
        // from a real deployment.
        EXPECT_TRUE(folders.nothing_to_send);
    }
    {
        const CFtpTestServer refusing(m_server_root.path(), kUser, kPassword, {},
                                      {"--refuse-login"});
        ASSERT_TRUE(refusing.running());
        const CTransferResult r =
            deploy_files(site, manager, target(refusing), {"/a.html", "/z.html"});
        EXPECT_EQ(r.status.get_code(), CError::kLoginFailed);
        EXPECT_TRUE(r.pages.empty());
        // Messages can end up in front of a user or in a log, so the password must not be part of
        // one even when the login itself failed.
        EXPECT_EQ(r.message.find(kPassword), std::string::npos);
    }
    // The few bytes of /a.html pass before the limit, /big.bin with its 600000 bytes is cut off,
    // and /z.html is never started.
    const CFtpTestServer dropping(m_server_root.path(), kUser, kPassword, {},
                                  {"--drop-after=100000"});
    ASSERT_TRUE(dropping.running());
    CTransferResult r =
        deploy_files(site, manager, target(dropping), {"/a.html", "/big.bin", "/z.html"});
    EXPECT_TRUE(r.status.failed());
    EXPECT_EQ(r.pages, (std::vector<std::string>{"/a.html"}));
    // Each file is recorded as soon as it is sent, so an error later in the list does not undo the
    // ones before it.
    EXPECT_EQ(status_of(manager, "/a.html"), "Deployed");
    EXPECT_EQ(manager.deploy_flag_of("/a.html"), 0);
    for (const std::string path : {"/big.bin", "/z.html"})
    {
        EXPECT_NE(status_of(manager, path), "Deployed") << path;
        // Both the interrupted file and the one not yet tried keep their flag, so a later run can
        // pick them up.
        EXPECT_EQ(manager.deploy_flag_of(path), 1) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(m_server_root.path() + "/www/z.html"));

    // A marked file deleted from disk since stops the run with its error and stays marked.
    const CFtpTestServer server(m_server_root.path(), kUser, kPassword);
    ASSERT_TRUE(server.running());
    // Removed only after the manager has read the site, so the path is still known and marked, and
    // the loss shows when the file is needed for sending.
    std::filesystem::remove(site.root + "/gone.html");
    r = deploy_files(site, manager, target(server), {"/gone.html", "/z.html"});
    EXPECT_EQ(r.status.get_code(), CError::kFileNotFound);
    EXPECT_EQ(manager.deploy_flag_of("/gone.html"), 1);
    // The list stops at the first error, so this file, which could have been sent, is not tried.
    EXPECT_EQ(manager.deploy_flag_of("/z.html"), 1);

    // Paths that leave the site's folder are refused, whatever the list says.
    CTestFolder outside;
    outside.write("secret.html", "secret");
    // The link sits inside the site folder but leads out of it, so /link/secret.html contains no
    // climbing segment and has to be caught by where it really points.
    ASSERT_EQ(::symlink(outside.path().c_str(), (site.root + "/link").c_str()), 0);
    for (const std::string path : {"/../secret.html", "/link/secret.html"})
    {
        r = deploy_files(site, manager, target(server), {path});
        EXPECT_TRUE(r.status.failed()) << path;
        EXPECT_FALSE(r.message.empty()) << path;
        // Each refused path is the only entry in its run, so an empty list means that nothing was
        // sent.
        EXPECT_TRUE(r.pages.empty()) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(m_server_root.path() + "/www/link/secret.html"));

    // A cancel before a file leaves it marked.
    r = deploy_files(site, manager, target(server), {"/z.html"},
                     [](const std::string&, std::uint64_t, std::uint64_t) { return false; });
    EXPECT_TRUE(r.status.failed());
    // /z.html has carried its mark through all the failed runs above, and a cancelled run must not
    // clear it either.
    EXPECT_EQ(manager.deploy_flag_of("/z.html"), 1);
}
} // namespace
