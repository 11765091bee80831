// send_mail_test.cpp: the Send Mail dialog's templates and the hand-off of its message to a
// stub xdg-email that records its arguments, and the welcome screen's tips.
#include "dialogs/dialog_parts.h"
#include "dialogs/dialog_prompts.h"
#include "dialogs/dlg_send_mail.h"
#include "dialogs/dlg_welcome.h"
#include "dialogs/mail_templates.h"
#include "dialogs/tip_file.h"
#include "platform/profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listbox.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace
{
// Takes the Send Mail dialog from template files on disk through the chosen template to the
// program that receives the message, and then checks the tips of the welcome screen. Each test
// works in its own folder below VORDA_TEST_ROOT, and small shell scripts stand in for the mail
// programs. Those scripts run in their own processes, so the tests wait for a file they leave
// behind. A hook takes the dialog messages, records their numbers and returns a fixed answer, so
// that tests can check which message came.
void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a folder, a parent frame, known mail settings and the message hook. The hook and
// PATH reach beyond the test object, so TearDown puts both back.
class SendMail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = fs::path(std::getenv("VORDA_TEST_ROOT")) / ("mail-" + std::to_string(++s_run));
        fs::create_directories(m_root / "templates");
        fs::create_directories(m_root / "bin");
        m_frame = new wxFrame(nullptr, wxID_ANY, "mail");
        // The hook holds this, so it has to be removed before the fixture is destroyed.
        set_dialog_message_hook_for_testing(
            [this](int number, const std::string&)
            {
                messages.push_back(number);
                return answer;
            });
        // Kept because install_stub() changes PATH for the whole process. getenv() gives null when
        // the variable is unset, which a std::string cannot take.
        m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        app_profile().write_int("Settings", "UseMapi", 1);
        app_profile().write_string("Settings", "MailReader", "");
    }
    void TearDown() override
    {
        set_dialog_message_hook_for_testing(nullptr);
        ::setenv("PATH", m_old_path.c_str(), 1);
        m_frame->Destroy();
    }
    /// A stub xdg-email that writes each argument followed by a NUL into args.bin.
    void install_stub()
    {
        const fs::path stub = m_root / "bin/xdg-email";
        // The script fills args.tmp and then renames it to args.bin, so a test that sees args.bin
        // finds it complete. A NUL ends each argument because subject and body may contain line
        // breaks. The script's folder goes in front of the old PATH, so that this xdg-email is
        // found first and mv can still be found.
        write(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"" +
                        (m_root / "args.tmp").string() + "\"\nmv \"" +
                        (m_root / "args.tmp").string() + "\" \"" + (m_root / "args.bin").string() +
                        "\"\n");
        ::chmod(stub.c_str(), 0755);
        ::setenv("PATH", ((m_root / "bin").string() + ":" + m_old_path).c_str(), 1);
    }
    // Waits up to about 10 seconds, 1000 rounds of 10 ms, for the stub to finish. If args.bin does
    // not come, read() gives an empty string and the list is empty, so the caller's comparison
    // fails.
    std::vector<std::string> recorded_arguments()
    {
        const fs::path file = m_root / "args.bin";
        for (int i = 0; i < 1000 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> out;
        const std::string all = read(file);
        std::size_t start = 0;
        // Each NUL closes one argument: "--utf8" NUL "--subject" NUL gives two entries. An empty
        // argument is kept as an empty string.
        for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
            out.push_back(all.substr(start, end - start));
        return out;
    }

    // Static, as each test gets a new fixture object; the count keeps their folders apart.
    static inline int s_run = 0;
    fs::path m_root;
    std::string m_old_path;
    wxFrame* m_frame = nullptr;
    std::vector<int> messages;
    int answer = wxID_OK;
};

TEST_F(SendMail, TemplatesAreListedByNameAndOnlyWellFormedOnes)
{
    const fs::path t = m_root / "templates";
    write(t / "a.txt", "TEMPLATE:Zebra\nDESC:last\nSUBJECT:z\nBODY:z\n");
    // The CRLF line ends must not leave a carriage return in the name, and Apple has to come
    // before the Zebra of a.txt.
    write(t / "b.txt", "TEMPLATE:Apple\r\nDESC:first one\r\nSUBJECT:a\r\nBODY:a\r\n");
    write(t / "lower.txt", "template:Lower\nDESC:x\n");
    write(t / "empty.txt", "");
    // The first line has 13 characters, so the file comes to exactly 10240 bytes and is left out.
    // limit.txt, one byte shorter at 10239, is still listed.
    write(t / "big.txt", "TEMPLATE:Big\n" + std::string(10240 - 13, 'x'));
    write(t / "limit.txt", "TEMPLATE:Limit\n" + std::string(10239 - 15, 'x'));
    write(t / "other.htm", "TEMPLATE:Not a text file\n");
    fs::create_directory(t / "folder.txt");
    std::vector<std::string> names;
    for (const auto& entry : list_mail_templates(t.string()))
        names.push_back(entry.name);
    EXPECT_THAT(names, ElementsAre("Apple", "Limit", "Zebra"));
    EXPECT_EQ(fs::file_size(t / "big.txt"), 10240u);
}

TEST_F(SendMail, TheBodyTakesTheFileListOnce)
{
    const struct
    {
        const char* body;
        const char* expected;
    } cases[] = {
        {"BODY:see %files% and %FILES%\n", "see LIST and %FILES%\n"},
        {"BODY:%FILES% twice %FILES%\n", "LIST twice %FILES%\n"},
        {"BODY:none\nsecond line\n", "none\nsecond line\n"},
    };
    // The first placeholder is replaced whether in small or capital letters; a second one stays in
    // the body as plain text.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        const fs::path file = m_root / "templates/t.txt";
        write(file, std::string("TEMPLATE:T\nDESC:d\nSUBJECT:The subject\n") + c.body);
        std::string subject, body;
        ASSERT_TRUE(read_mail_message(file.string(), "LIST", subject, body));
        EXPECT_EQ(subject, "The subject");
        EXPECT_EQ(body, c.expected);
    }
    // Fewer than four lines: an empty body.
    const fs::path file = m_root / "templates/short.txt";
    write(file, "TEMPLATE:T\nDESC:d\nSUBJECT:s\n");
    std::string subject, body;
    ASSERT_TRUE(read_mail_message(file.string(), "LIST", subject, body));
    EXPECT_EQ(body, "");
}

TEST_F(SendMail, OkHandsSubjectBodyAndFilesToXdgEmailAsSeparateArguments)
{
    install_stub();
    // The quotes, the semicolon and $HOME would mean something to a shell. They have to arrive
    // unchanged within one argument.
    write(m_root / "templates/t.txt",
          "TEMPLATE:Review\nDESC:Asks for a review.\nSUBJECT:Please review; rm -rf \"$HOME\"\n"
          "BODY:Hello,\n%files%\nBye\n");
    write(m_root / "page one.html", "<p>x</p>");
    CDlgSendMail dialog(m_frame);
    dialog.template_folder = (m_root / "templates").string();
    dialog.file_list = "/index.html\n/page one.html";
    // missing.html is not created: it is left out of the arguments without a message, while the
    // path with a blank stays one argument.
    dialog.attachments = {(m_root / "page one.html").string(), (m_root / "missing.html").string()};
    ASSERT_TRUE(dialog.load_templates());
    EXPECT_EQ(dialog.template_list()->GetString(0), "Review");
    EXPECT_EQ(dialog.description(), "Asks for a review.");
    ASSERT_TRUE(dialog.press_ok());
    EXPECT_THAT(recorded_arguments(),
                ElementsAre("--utf8", "--subject", "Please review; rm -rf \"$HOME\"", "--body",
                            "Hello,\n/index.html\n/page one.html\nBye\n", "--attach",
                            (m_root / "page one.html").string()));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SendMail, WithoutTheHandOffTheConfiguredProgramGetsTheBody)
{
    write(m_root / "templates/t.txt", "TEMPLATE:T\nDESC:d\nSUBJECT:s\nBODY:text\n");
    app_profile().write_int("Settings", "UseMapi", 0);
    CDlgSendMail dialog(m_frame);
    dialog.template_folder = (m_root / "templates").string();
    ASSERT_TRUE(dialog.load_templates());
    // No mail program: message 262, OK opens the File Locations page, the dialog stays.
    std::vector<int> pages;
    dialog.show_preferences = [&](int page) { pages.push_back(page); };
    EXPECT_FALSE(dialog.press_ok());
    EXPECT_THAT(messages, ElementsAre(262));
    EXPECT_THAT(pages, ElementsAre(4));
    // A mail program: it is started (here a stub that leaves a mark) and the dialog closes.
    const fs::path program = m_root / "bin/mailer";
    write(program, "#!/bin/sh\ntouch \"" + (m_root / "started").string() + "\"\n");
    ::chmod(program.c_str(), 0755);
    // Set after the dialog was built and refused once, so press_ok() has to read the setting at
    // each press.
    app_profile().write_string("Settings", "MailReader", program.string());
    messages.clear();
    EXPECT_TRUE(dialog.press_ok());
    for (int i = 0; i < 1000 && !fs::exists(m_root / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(m_root / "started"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(SendMail, MissingOrVanishedTemplatesGiveAMessage)
{
    CDlgSendMail dialog(m_frame);
    dialog.template_folder = (m_root / "none").string();
    EXPECT_EQ(dialog.DoModal(), 0) << "no template: the dialog does not open";
    EXPECT_THAT(messages, ElementsAre(823));
    messages.clear();
    write(m_root / "templates/t.txt", "TEMPLATE:T\nDESC:d\nSUBJECT:s\nBODY:text\n");
    dialog.template_folder = (m_root / "templates").string();
    ASSERT_TRUE(dialog.load_templates());
    // The list still holds the template, but press_ok() goes back to the file and no longer finds
    // a message in it.
    write(m_root / "templates/t.txt", "garbage");
    EXPECT_FALSE(dialog.press_ok()) << "the dialog stays open for another choice";
    EXPECT_THAT(messages, ElementsAre(0));
}

using WelcomeScreen = SendMail;

TEST_F(WelcomeScreen, TipsWalkTheFileAndWrap)
{
    const fs::path tips = m_root / "tips.txt";
    write(tips, "one\r\ntwo\nthree\n");
    app_profile().write_int("Tip", "FilePos", 0);
    std::vector<std::string> shown;
    // Building the dialog reads a tip and moves the stored position on, so four dialogs go through
    // the three tips and begin again.
    for (int i = 0; i < 4; ++i)
    {
        CDlgWelcome dialog(m_frame, tips.string());
        shown.push_back(dialog.tip());
        dialog.Destroy();
    }
    EXPECT_THAT(shown, ElementsAre("one", "two", "three", "one"));
    // FilePos counts tips, not bytes: after "one" it is 1, though that line takes 5 bytes.
    EXPECT_EQ(app_profile().get_int("Tip", "FilePos", -1), 1);
    // 40 lies past the three tips, so reading starts over with the first.
    app_profile().write_int("Tip", "FilePos", 40);
    std::string tip;
    EXPECT_EQ(read_next_tip(tips.string(), tip), TipStatus::Shown);
    EXPECT_EQ(tip, "one");
    EXPECT_EQ(app_profile().get_int("Tip", "FilePos", -1), 1);
    write(tips, "");
    EXPECT_EQ(read_next_tip(tips.string(), tip), TipStatus::Shown);
    EXPECT_EQ(tip, "");
}

TEST_F(WelcomeScreen, AMissingOrDamagedTipsFileSaysSoAndTheScreenStillCloses)
{
    // A place other than the start, so the check further down shows that neither a missing nor a
    // damaged file moves it.
    app_profile().write_int("Tip", "FilePos", 2);
    app_profile().write_int("Settings", "ShowWelcome", 0);
    {
        CDlgWelcome dialog(m_frame, (m_root / "missing.txt").string());
        EXPECT_EQ(dialog.tip(), "Tips file does not exist in the prescribed directory");
        EXPECT_NE(dialog.heading().find("Welcome to Vorda Plexarium"), std::string::npos);
        EXPECT_NE(dialog.FindWindow(wxID_OK), nullptr);
        dialog.press_ok();
    }
    EXPECT_EQ(app_profile().get_int("Settings", "ShowWelcome", -1), 0) << "OK writes what it read";
    // The length 6 is given because a NUL follows "tip"; without it the string would end there and
    // hold 3 characters.
    write(m_root / "bad.txt", std::string("tip\0\xff\xfe", 6));
    std::string tip;
    EXPECT_EQ(read_next_tip((m_root / "bad.txt").string(), tip), TipStatus::Damaged);
    EXPECT_NE(tip.find("damaged"), std::string::npos);
    EXPECT_EQ(app_profile().get_int("Tip", "FilePos", -1), 2) << "the place stays";
    // The shipped tips are text, one per line.
    EXPECT_EQ(read_next_tip(tips_file_path(), tip), TipStatus::Shown);
    EXPECT_FALSE(tip.empty());
}

TEST_F(SendMail, TheShippedTemplatesAreListed)
{
    const auto shipped = list_mail_templates(mail_template_folder());
    // Without this an empty list would pass, as the loop would have nothing to check.
    ASSERT_GE(shipped.size(), 1u);
    std::string subject, body;
    for (const auto& entry : shipped)
    {
        ASSERT_TRUE(read_mail_message(entry.path, "FILES", subject, body));
        EXPECT_FALSE(subject.empty());
        EXPECT_NE(body.find("FILES"), std::string::npos) << entry.name;
    }
}
} // namespace
