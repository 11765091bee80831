// The Source View under Xvfb: a page of an nginx site loaded on a transfer job with its links
// coloured by state, the hover tip and the link popup, find and replace in the editor, and
// saving an edit on a local site byte for byte, with the question about unsaved changes.
#include "core/url.h"
#include "dialogs/dlg_message.h"
#include "document/command_ids.h"
#include "document/menu_resources.h"
#include "document/plexarium_doc.h"
#include "frame/main_frame.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/window_messages.h"
#include "tests/frame/main_window_fixture.h"
#include "tests/support/modal_driver.h"
#include "tests/support/test_servers.h"
#include "tests/support/window_screenshot.h"
#include "views/main/plexarium_view.h"
#include "views/main/tip_popup.h"
#include "views/source/source_edit_ctrl.h"
#include "views/source/source_find_dialog.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/evtloop.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

constexpr auto kPatience = 30s;

class SourceViewTest : public CActiveLoopWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        CActiveLoopWindowTest::SetUpTestSuite();
        app_profile().write_int("Settings", "StopQuorsetWarning", 1);
    }

    static void TearDownTestSuite()
    {
        CActiveLoopWindowTest::TearDownTestSuite();
        CMainFrame::set_answer_for_testing(0);
    }

    void SetUp() override
    {
        CActiveLoopWindowTest::SetUp();
        make_frame({40, 40, 1100, 800});
        CMainFrame::set_answer_for_testing(0);
    }

    void TearDown() override
    {
        // Nothing may be left to ask about when the window goes.
        CMainFrame::set_answer_for_testing(wxNO);
        CActiveLoopWindowTest::TearDown();
        CMainFrame::set_answer_for_testing(0);
    }

    CPlexariumView& view() { return *m_frame->get_main_view(); }
    CSourceEditCtrl& editor() { return view().source_editor(); }

    bool read_site(const std::string& address)
    {
        return CMainWindowTest::read_site(address, kPatience);
    }

    // The Source View of a page, once its text has arrived.
    bool show_source_of(const std::string& page)
    {
        if (view().select_page(page) != 1 || view().set_view_mode(kModeSource) != 1)
            return false;
        return wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience);
    }

    int style_at(const std::string& needle)
    {
        const std::size_t at = editor().text_bytes().find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        return editor().GetStyleAt(static_cast<int>(at));
    }

    wxPoint point_of(const std::string& needle, int offset = 1)
    {
        const std::size_t at = editor().text_bytes().find(needle);
        EXPECT_NE(at, std::string::npos) << needle;
        const wxPoint start = editor().PointFromPosition(static_cast<int>(at) + offset);
        return start + wxPoint(2, editor().TextHeight(0) / 2);
    }

    // Typing into the editor as the keyboard does: a character event each.
    void type_text(const std::string& text)
    {
        editor().SetFocus();
        for (const char c : text)
        {
            wxKeyEvent event(wxEVT_CHAR);
            event.m_keyCode = static_cast<unsigned char>(c);
            event.m_uniChar = static_cast<wxChar>(c);
            event.SetEventObject(&editor());
            editor().ProcessWindowEvent(event);
        }
    }

    bool enabled(int command) { return m_frame->query_command(command).enabled; }
};

class NginxSourceViewTest : public SourceViewTest
{
protected:
    void SetUp() override
    {
        SourceViewTest::SetUp();
        m_certificates = make_test_certificates(m_certificates_folder.path());
        ASSERT_TRUE(m_certificates.made);
        m_server =
            std::make_unique<CNginxServer>(SITE_SOURCE_DIR "/tests/fixtures/sites/source_view",
                                           m_certificates, free_port(), free_port());
        ASSERT_TRUE(m_server->running()) << m_server->error_log();
        ASSERT_TRUE(read_site(m_server->http_url("/index.html")));
    }

    CTestFolder m_certificates_folder;
    CTestCertificates m_certificates;
    std::unique_ptr<CNginxServer> m_server;
};

TEST_F(NginxSourceViewTest, AWebPageLoadsOnATransferJobWithItsLinksColouredByState)
{
    ASSERT_EQ(view().select_page("/index.html"), 1);
    ASSERT_EQ(view().set_view_mode(kModeSource), 1);
    // The fetch runs on its own thread: the window is back before the page is.
    EXPECT_EQ(view().is_source_loading(), 1);
    EXPECT_FALSE(enabled(kCmdFind));
    ASSERT_TRUE(wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience));
    EXPECT_EQ(editor().path(), m_server->http_url("/index.html"));
    EXPECT_NE(editor().text_bytes().find("<title>Source View fixture</title>"), std::string::npos);
    EXPECT_EQ(view().caption_text(), "Source View - " + m_server->http_url("/index.html"));

    struct Case
    {
        const char* needle;
        int style;
    };
    const Case cases[] = {
        {"found.html", kSourceStyleFound},
        {"picture.gif", kSourceStyleFound},
        {"broken.html", kSourceStyleBroken},
        {"http://127.0.0.1:9/elsewhere.html", kSourceStyleUnchecked},
        {"javascript:history.back()", kSourceStyleJavascript},
        {"<a href=", kSourceStyleTag},
        {"A page whose links", kSourceStyleText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(style_at(c.needle), c.style) << c.needle;
    EXPECT_TRUE(editor().StyleGetUnderline(kSourceStyleBroken));
    EXPECT_EQ(editor().StyleGetForeground(kSourceStyleBroken), wxColour(255, 0, 0));

    // A page fetched over HTTP is never edited: typed keys do not reach it.
    const std::string before = editor().text_bytes();
    type_text("xyz");
    EXPECT_EQ(editor().text_bytes(), before);
    EXPECT_FALSE(enabled(kCmdSaveSourceChanges));
    EXPECT_TRUE(enabled(kCmdFind));
    EXPECT_FALSE(enabled(kCmdReplace));
}

TEST_F(NginxSourceViewTest, TheHoverTipNamesALinksTargetAndThePopupActsOnIt)
{
    ASSERT_TRUE(show_source_of("/index.html"));
    m_frame->Raise();
    wxTheApp->ProcessIdle();

    // Resting the mouse on the broken link shows its target's summary after half a second
    // (without the thumbnail, which would hide the text in the picture).
    CTipPopups& tips = view().tip_popups();
    const bool thumbnails = tips.thumbnails_enabled();
    tips.set_thumbnails_enabled(false);
    wxMouseEvent motion(wxEVT_MOTION);
    const wxPoint at = point_of("broken.html", 3);
    motion.m_x = at.x;
    motion.m_y = at.y;
    motion.SetEventObject(&editor());
    // The pointer itself rests there too, so that no leave event of a pointer elsewhere on the
    // display stops the tip's timer.
    editor().WarpPointer(at.x, at.y);
    wxTheApp->ProcessPendingEvents();
    editor().ProcessWindowEvent(motion);
    ASSERT_TRUE(wait_while_pumping([&] { return tips.is_tip_shown(); }, 5s));
    EXPECT_NE(tips.tip_text().find("broken.html"), std::string::npos) << tips.tip_text();
    m_frame->Refresh();
    EXPECT_TRUE(save_window_screenshot(*m_frame, SITE_TEST_BINARY_DIR "/source_view.png", 800));
    if (const char* update = std::getenv("SITE_UPDATE_SCREENSHOTS"); update && *update == '1')
        std::filesystem::copy_file(SITE_TEST_BINARY_DIR "/source_view.png",
                                   SITE_SOURCE_DIR "/docs/screenshots/source_view.png",
                                   std::filesystem::copy_options::overwrite_existing);
    // A key hides it at once.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_LEFT;
    editor().ProcessWindowEvent(key);
    EXPECT_FALSE(tips.is_tip_shown());
    tips.set_thumbnails_enabled(thumbnails);

    // The popup on a link names its target and offers what a web site's file can do.
    std::unique_ptr<wxMenu> menu = editor().make_link_popup(point_of("found.html", 2));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(editor().has_link_target());
    // The heading names the target as the link graph knows it.
    EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabelText().utf8_string(), "/found.html");
    EXPECT_EQ(menu->FindItem(wx_id_of(kCmdSourceLinkFixLink)), nullptr) << "a web site";
    EXPECT_EQ(menu->FindItem(wx_id_of(kCmdSourceLinkDefect)), nullptr);
    EXPECT_NE(menu->FindItem(wx_id_of(kCmdSourceLinkSaveExternalChanges)), nullptr);
    EXPECT_EQ(m_frame->query_command(kCmdSourceLinkRecheck).text, "Re-Check &Link");
    EXPECT_TRUE(enabled(kCmdSourceLinkSourceView));

    // Without a link under the click only the edit commands stay.
    const std::unique_ptr<wxMenu> plain = editor().make_link_popup(point_of("A page whose", 2));
    ASSERT_TRUE(plain);
    std::vector<int> commands;
    for (const wxMenuItem* item : plain->GetMenuItems())
        if (!item->IsSeparator())
            commands.push_back(command_of_wx_id(item->GetId()));
    EXPECT_EQ(commands, (std::vector<int>{kCmdViewCut, kCmdViewCopy, kCmdViewPaste, kCmdDelete}));

    // The popup's Source View command loads the link's target in the Source View, its Page View
    // command centres the Page View on it.
    menu = editor().make_link_popup(point_of("found.html", 2));
    ASSERT_TRUE(m_frame->run_command(kCmdSourceLinkSourceView));
    ASSERT_TRUE(wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience));
    EXPECT_EQ(editor().path(), m_server->http_url("/found.html"));
    EXPECT_NE(editor().text_bytes().find("The found page"), std::string::npos);
    menu = editor().make_link_popup(point_of("index.html", 2));
    ASSERT_TRUE(m_frame->run_command(kCmdSourceLinkPageView));
    EXPECT_EQ(view().get_view_mode(), kModePageView);
    EXPECT_EQ(view().selected_path(), "/index.html");
}

class LocalSourceViewTest : public SourceViewTest
{
protected:
    void write_site(const std::string& page_bytes)
    {
        m_folder.write("site/index.html", "<html><body><a href=\"page.html\">page</a> "
                                          "<a href=\"gone.html\">gone</a></body></html>");
        m_folder.write("site/page.html", page_bytes);
        ASSERT_TRUE(read_site(local_address(m_folder.path() + "/site/") + "index.html"));
    }
    std::string page_on_disk() const { return m_folder.read("site/page.html"); }

    CTestFolder m_folder;
};

TEST_F(LocalSourceViewTest, ASavedEditChangesExactlyTheEditedBytes)
{
    // Line ends stay those of the file, and a page that is no UTF-8 is kept byte for byte.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool byte_mode;
    };
    const Case cases[] = {
        {"bare line feeds", "<html>\n<body>\n<p>old</p>\n</body>\n</html>\n", false},
        {"pairs", "<html>\r\n<body>\r\n<p>old</p>\r\n</body>\r\n</html>\r\n", false},
        {"Latin-1", "<html>\n<p>caf\xe9 old \xff</p>\n</html>\n", true},
        {"UTF-8", "<html>\n<p>caf\xc3\xa9 old</p>\n</html>\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        write_site(c.bytes);
        ASSERT_TRUE(show_source_of("/page.html"));
        EXPECT_EQ(editor().text_bytes(), c.bytes);
        EXPECT_EQ(editor().is_byte_mode(), c.byte_mode);
        EXPECT_TRUE(editor().is_editable());
        EXPECT_FALSE(enabled(kCmdSaveSourceChanges));

        // A word is selected and typed over, and a new line is typed after it.
        const std::size_t at = c.bytes.find("old");
        editor().SetSelection(static_cast<int>(at), static_cast<int>(at + 3));
        type_text("new");
        const bool pairs = std::string(c.name) == "pairs";
        editor().CmdKeyExecute(wxSTC_CMD_NEWLINE);
        std::string expected = c.bytes;
        expected.replace(at, 3, pairs ? "new\r\n" : "new\n");
        EXPECT_EQ(editor().text_bytes(), expected);
        ASSERT_TRUE(enabled(kCmdSaveSourceChanges));
        ASSERT_TRUE(m_frame->run_command(kCmdSaveSourceChanges));
        EXPECT_EQ(page_on_disk(), expected);
        EXPECT_FALSE(enabled(kCmdSaveSourceChanges));

        // Undo takes the edit back in the editor.
        ASSERT_TRUE(enabled(kCmdUndo));
        while (editor().CanUndo())
            ASSERT_TRUE(m_frame->run_command(kCmdUndo));
        EXPECT_EQ(editor().text_bytes(), c.bytes);
        CMainFrame::set_answer_for_testing(wxNO);
        ASSERT_EQ(view().set_view_mode(kModePageView), 1);
        CMainFrame::set_answer_for_testing(0);
    }
}

TEST_F(LocalSourceViewTest, FindFindNextAndReplaceWorkInTheEditor)
{
    write_site("<p>one apple, two Apple, three apple</p>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    const std::string text = editor().text_bytes();
    editor().GotoPos(0);

    // Find: the dialog's Find Next selects the first match after the caret.
    {
        CModalDriver<CSourceFindDialog> driver(
            [](CSourceFindDialog& dialog)
            {
                dialog.find_field()->SetValue("apple");
                dialog.on_find_next();
                dialog.EndModal(wxID_CANCEL);
            });
        ASSERT_TRUE(m_frame->run_command(kCmdFind));
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(editor().GetSelectionStart(), static_cast<int>(text.find("apple")));
    EXPECT_EQ(editor().find_text(), "apple");

    // Find Next (F3) goes on with the same text, without case by default, and wraps round.
    ASSERT_TRUE(enabled(kCmdFindNext));
    ASSERT_TRUE(m_frame->run_command(kCmdFindNext));
    EXPECT_EQ(editor().GetSelectionStart(), static_cast<int>(text.find("Apple")));
    ASSERT_TRUE(m_frame->run_command(kCmdFindNext));
    EXPECT_EQ(editor().GetSelectionStart(), static_cast<int>(text.rfind("apple")));

    // Replace with match case: only the two lower-case words change, and the edit can be
    // saved.
    editor().GotoPos(0);
    {
        CModalDriver<CSourceFindDialog> driver(
            [](CSourceFindDialog& dialog)
            {
                dialog.find_field()->SetValue("apple");
                dialog.replace_field()->SetValue("pear");
                dialog.match_case_box()->SetValue(true);
                dialog.on_find_next();
                dialog.on_replace();
                dialog.on_replace();
                dialog.EndModal(wxID_CANCEL);
            });
        ASSERT_TRUE(enabled(kCmdReplace));
        ASSERT_TRUE(m_frame->run_command(kCmdReplace));
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(editor().text_bytes(), "<p>one pear, two Apple, three pear</p>\n");
    {
        CModalDriver<CSourceFindDialog> driver(
            [](CSourceFindDialog& dialog)
            {
                dialog.find_field()->SetValue("pear");
                dialog.replace_field()->SetValue("plum");
                dialog.on_replace_all();
                EXPECT_EQ(dialog.result_text(), "2 replaced.");
                dialog.EndModal(wxID_CANCEL);
            });
        ASSERT_TRUE(m_frame->run_command(kCmdReplace));
    }
    EXPECT_EQ(editor().text_bytes(), "<p>one plum, two Apple, three plum</p>\n");
    ASSERT_TRUE(m_frame->run_command(kCmdSaveSourceChanges));
    EXPECT_EQ(page_on_disk(), "<p>one plum, two Apple, three plum</p>\n");
}

TEST_F(LocalSourceViewTest, UnsavedChangesAreAskedAboutAndAFailedSaveKeepsTheText)
{
    const std::string original = "<html>\n<p>text</p>\n</html>\n";
    write_site(original);
    ASSERT_TRUE(show_source_of("/page.html"));
    editor().GotoPos(static_cast<int>(original.find("text")));
    type_text("more ");
    const std::string edited = editor().text_bytes();
    ASSERT_NE(edited, original);
    // The views showing the document again keep the edit, still unsaved.
    m_frame->update_all_views(kHintSelection);
    EXPECT_EQ(editor().text_bytes(), edited);
    EXPECT_TRUE(editor().IsModified());

    // Cancel keeps the Source View and the edit; so does a close of the site.
    CMainFrame::set_answer_for_testing(wxCANCEL);
    EXPECT_EQ(view().set_view_mode(kModePageView), 0);
    EXPECT_EQ(view().get_view_mode(), kModeSource);
    EXPECT_FALSE(m_document->SaveModified());
    EXPECT_EQ(m_frame->last_message_id(), 144);
    EXPECT_EQ(editor().text_bytes(), edited);

    // A save that fails (a folder stands where the file was) asks Retry or Cancel; Cancel
    // keeps the text, still modified, and the switch does not happen.
    std::filesystem::remove(m_folder.path() + "/site/page.html");
    std::filesystem::create_directory(m_folder.path() + "/site/page.html");
    CMainFrame::set_answer_for_testing(wxYES);
    // The first box (Yes: save) and the error box share the quiet answer; Yes is no Retry.
    EXPECT_EQ(view().set_view_mode(kModePageView), 0);
    EXPECT_EQ(m_frame->last_message_id(), 116);
    EXPECT_EQ(view().get_view_mode(), kModeSource);
    EXPECT_EQ(editor().text_bytes(), edited);
    EXPECT_TRUE(editor().IsModified());

    // With the file back, Yes saves the edit and the switch goes ahead.
    std::filesystem::remove(m_folder.path() + "/site/page.html");
    m_folder.write("site/page.html", original);
    EXPECT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_EQ(page_on_disk(), edited);

    // No discards an edit: the file stays as it is.
    ASSERT_TRUE(show_source_of("/page.html"));
    type_text("lost ");
    CMainFrame::set_answer_for_testing(wxNO);
    EXPECT_EQ(view().set_view_mode(kModePageView), 1);
    EXPECT_EQ(page_on_disk(), edited);
}
TEST_F(LocalSourceViewTest, AFileChangedOutsideIsOfferedForReloadOnActivation)
{
    write_site("<p>before</p>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    // Unchanged: nothing is asked.
    CMainFrame::set_answer_for_testing(wxYES);
    view().check_source_on_activate();
    EXPECT_NE(m_frame->last_message_id(), 853);

    m_folder.write("site/page.html", "<p>after</p>\n");
    const auto later = std::filesystem::last_write_time(m_folder.path() + "/site/page.html") +
                       std::chrono::seconds(5);
    std::filesystem::last_write_time(m_folder.path() + "/site/page.html", later);
    view().check_source_on_activate();
    EXPECT_EQ(m_frame->last_message_id(), 853);
    ASSERT_TRUE(wait_while_pumping([this] { return view().is_source_loading() == 0; }, kPatience));
    EXPECT_EQ(editor().text_bytes(), "<p>after</p>\n");
}

TEST_F(LocalSourceViewTest, AFileDroppedOnTheTextInsertsATagAndOnALinkReplacesIt)
{
    m_folder.write("site/style.css", "p { color: red }\n");
    m_folder.write("site/extra.html", "<html><body><a href=\"style.css\">s</a></body></html>");
    write_site("<html><head><title>t</title></head><body>\n<p>text</p>\n"
               "<a href=\"index.html\">home</a>\n<a href=\"#top\">top</a>\n</body></html>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    const auto drop = [this](const std::string& file, const std::string& on, int offset)
    { return editor().on_file_dropped(point_of(on, offset), m_folder.path() + "/site" + file); };

    // On plain text: an A element at the drop point, with the file's line ends.
    std::string text = editor().text_bytes();
    const std::size_t at = text.find("ext</p>");
    EXPECT_EQ(drop("/extra.html", "ext</p>", 0), 1);
    text.insert(at, "\n<A href = \"extra.html\"> *** DESCRIPTION GOES HERE *** </A>");
    EXPECT_EQ(editor().text_bytes(), text);

    // A style sheet dropped in the body is linked in the head.
    EXPECT_EQ(drop("/style.css", "</p>", 1), 1);
    EXPECT_NE(editor().text_bytes().find(
                  "<head>\n<LINK href=\"style.css\" rel=\"stylesheet\" type=\"text/css\">"),
              std::string::npos)
        << editor().text_bytes();

    // On an anchor link: refused.
    text = editor().text_bytes();
    EXPECT_EQ(drop("/extra.html", "#top", 2), 0);
    EXPECT_EQ(m_frame->last_message_id(), 750);
    EXPECT_EQ(editor().text_bytes(), text);

    // On a link, answered No: only this link changes.
    CMainFrame::set_answer_for_testing(wxNO);
    EXPECT_EQ(drop("/extra.html", "index.html", 2), 1);
    EXPECT_EQ(m_frame->last_message_id(), 749);
    EXPECT_NE(editor().text_bytes().find("<a href=\"extra.html\">home</a>"), std::string::npos);
    EXPECT_EQ(style_at("extra.html\">home"), kSourceStyleFound);
    CMainFrame::set_answer_for_testing(0);
}

TEST_F(SourceViewTest, AWebPageIsEditedAndSavedOverTheSitesFtpServer)
{
    // The site's files are served over HTTP and FTP from one copy, which the save changes.
    CTestFolder site;
    for (const char* name : {"index.html", "found.html", "picture.gif"})
        std::filesystem::copy_file(
            std::string(SITE_SOURCE_DIR "/tests/fixtures/sites/source_view/") + name,
            site.path() + "/" + name);
    CTestFolder certificates_folder;
    const CTestCertificates certificates = make_test_certificates(certificates_folder.path());
    ASSERT_TRUE(certificates.made);
    CFtpTestServer ftp(site.path(), "ann", "pw1");
    ASSERT_TRUE(ftp.running());
    CNginxServer server(site.path(), certificates, ftp.port(), free_port());
    ASSERT_TRUE(server.running()) << server.error_log();
    ASSERT_TRUE(read_site(server.http_url("/index.html")));
    m_document->site().FtpInfo.server = ftp.url("/");
    m_document->site().FtpInfo.username = "ann";
    m_document->site().FtpInfo.password = "pw1";

    ASSERT_TRUE(show_source_of("/index.html"));
    EXPECT_EQ(view().caption_text(), "Source View (via FTP) - " + server.http_url("/index.html"));
    EXPECT_EQ(editor().path().rfind("ftp://", 0), 0u) << editor().path();
    ASSERT_TRUE(editor().is_editable());
    const std::string original = site.read("index.html");
    EXPECT_EQ(editor().text_bytes(), original);

    const std::size_t at = original.find("a page that is there");
    editor().SetSelection(static_cast<int>(at), static_cast<int>(at + 20));
    type_text("found it");
    ASSERT_TRUE(m_frame->run_command(kCmdSaveSourceChanges));
    std::string expected = original;
    expected.replace(at, 20, "found it");
    EXPECT_EQ(site.read("index.html"), expected);
}

TEST_F(LocalSourceViewTest, HitTestingPastALinesEndGivesNothingOrTheLinesLastCharacter)
{
    write_site("<p>short</p>\n<a href=\"index.html\">a much longer line</a>\n");
    ASSERT_TRUE(show_source_of("/page.html"));
    const std::string text = editor().text_bytes();
    const int end_of_first = static_cast<int>(text.find('\n'));
    const wxPoint past = editor().PointFromPosition(end_of_first) + wxPoint(60, 3);
    EXPECT_EQ(editor().char_from_point(past, false), -1);
    EXPECT_EQ(editor().char_from_point(past, true), end_of_first);
    const wxPoint on_link = point_of("index.html", 3);
    const int at = editor().char_from_point(on_link, false);
    ASSERT_GE(at, 0);
    const std::optional<CSourceLink> link = editor().link_at(at);
    ASSERT_TRUE(link);
    EXPECT_EQ(text.substr(link->begin, link->end - link->begin), "index.html");
    EXPECT_EQ(link->state, SourceLinkState::Found);
    // A right click past a line's end shows no popup.
    EXPECT_FALSE(editor().make_link_popup(past));
}

} // namespace
