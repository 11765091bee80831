// defect_entry_test.cpp: defect headlines and descriptions, and the hand-over to a stub defect
// entry program that records the arguments it was given.
#include "reports/defect_entry.h"

#include "platform/profile.h"
#include "platform/settings_store.h"
#include "platform/string_table.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

TEST(DefectText, ListKindsChooseTheHeadlineAndOpening)
{
    // Several lists can share a kind: 4 and 45 both give 1. The numbers in the first column are
    // list ids and those in the second the kinds that choose the text.
    const struct
    {
        int list;
        int kind;
        const char* headline;
        const char* opening;
    } cases[] = {
        {39, 0, "Multiple Files Not Found",
         "The following pages are referenced but do not exist:\r\n\r\n"},
        {4, 1, "Multiple Pages with Broken Links",
         "The following pages contain broken links:\r\n\r\n"},
        {45, 1, "Multiple Pages with Broken Links",
         "The following pages contain broken links:\r\n\r\n"},
        {3, 2, "Multiple Orphans", "The following pages are orphans:\r\n\r\n"},
        {12, 3, "Multiple Slowly Downloading Pages",
         "The following pages download slower than is acceptable:\r\n\r\n"},
        {13, 4, "Multiple Files with Viruses", "The following files have viruses:\r\n\r\n"},
        {14, 5, "Multiple Permanently Moved Pages",
         "The following pages have moved permanently:\r\n\r\n"},
        {46, 6, "Multiple Files with Failed Assertions",
         "The following pages have failed assertions:\r\n\r\n"},
        {44, 7, "Enter Defect Here", "Defects found for:\r\n\r\n"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(list_defect_kind(c.list), c.kind) << c.list;
        const CDefectText d = multiple_file_defect(list_defect_kind(c.list), {"/a.htm", "/b.htm"});
        EXPECT_EQ(d.headline, c.headline) << c.list;
        // Every path ends with its own line break, the last one included.
        EXPECT_EQ(d.description, std::string(c.opening) + "/a.htm\r\n/b.htm\r\n") << c.list;
    }
    // A kind outside the table falls back to the general headline, and an empty list of files is
    // accepted.
    EXPECT_EQ(multiple_file_defect(99, {}).headline, "Enter Defect Here");
}

TEST(DefectText, SingleFileProblemsAddParagraphsInOrder)
{
    CDefectFacts none;
    none.path = "docs\\plain.htm";
    // One inbound link is enough to keep the file from being an orphan, so no problem is left to
    // report. The general sentence then stands alone, with the backslash in the path turned into a
    // slash.
    none.inbound_links = 1;
    CDefectText d = single_file_defect(none);
    EXPECT_EQ(d.headline, "Enter Defect Here");
    EXPECT_EQ(d.description, "Defect found for docs/plain.htm");

    // Orphan, slow and infected: three paragraphs, "Multiple Defects".
    CDefectFacts three;
    // The inbound link count is left at its default, which is what makes this file an orphan.
    three.path = "/lone.htm";
    three.slow = true;
    three.element_type = 1;
    // 46080 shown as 20.00 seconds means a rate of 2304 per second.
    three.total_page_size = 46080; // 20.00 seconds
    three.virus = "Eicar";
    d = single_file_defect(three);
    EXPECT_EQ(d.headline, "Multiple Defects");
    EXPECT_EQ(d.description, "/lone.htm is an orphan file\r\n\r\n"
                             "/lone.htm takes 20.00 to load.\r\n\r\n"
                             "/lone.htm is infected with the Eicar virus.\r\n\r\n");

    // A slow file that is no page is no slow page; the starting page is no orphan.
    CDefectFacts image = three;
    image.element_type = 2;
    image.virus.clear();
    image.starting_page = true;
    d = single_file_defect(image);
    EXPECT_EQ(d.headline, "Enter Defect Here");

    CDefectFacts broken;
    // The scheme is in capitals, yet the address still counts as external, as the headline shows.
    broken.path = "HTTP://gone.example/x";
    broken.broken_link = true;
    broken.inbound_links = 2;
    broken.referenced_by = {"/a.htm", "/b.htm"};
    d = single_file_defect(broken);
    EXPECT_EQ(d.headline, "external link not found");
    EXPECT_EQ(d.description, "HTTP://gone.example/x was not found.\r\nIt is referenced by:\r\n"
                             "    /a.htm\r\n    /b.htm\r\n");

    CDefectFacts page;
    page.path = "/p.htm";
    page.inbound_links = 1;
    page.broken_targets = {"/missing.gif"};
    page.moved = true;
    // Together with the broken target and the move this makes three problems, so the headline
    // becomes the collective one while the paragraphs keep their fixed order.
    page.failed_tessals = {{0, "Copyright", true}};
    d = single_file_defect(page);
    EXPECT_EQ(d.headline, "Multiple Defects");
    const std::string start = "/p.htm has broken links to:\r\n    /missing.gif\r\n\r\n"
                              "/p.htm has moved\r\n\r\n"
                              "/p.htm has the following failed assertions:\r\n\t";
    // Only the start and the end are compared; what stands between the tab and the quoted name is
    // left open.
    ASSERT_EQ(d.description.substr(0, start.size()), start);
    EXPECT_TRUE(d.description.ends_with(" \"Copyright\" GLOBAL")) << d.description;
}

// Gives each test its own settings and a scratch folder for the stub program and its record, so
// nothing is read from or written to the user's settings.
class DefectProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, so that the profile calls below work on the memory store.
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        // This name opens the message shown when the program cannot be launched.
        app_profile().set_profile_name("Vorda Plexarium");
        // The process id keeps test runs that happen at the same time out of each other's folder.
        m_folder = std::filesystem::temp_directory_path() /
                   ("defect_program_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
        m_record = (m_folder / "arguments").string();
    }
    void TearDown() override
    {
        set_settings_store_for_testing(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    // A stub program that writes its working folder and each argument, NUL-ended, to a file.
    std::string write_stub()
    {
        // The space in the name checks that the configured path is used whole and not split into
        // words.
        const std::string path = (m_folder / "defect entry.sh").string();
        // The stream is a temporary, so the script is complete and closed before chmod. The script
        // writes under a temporary name and renames at the end, so recorded() cannot find a
        // half-written record.
        std::ofstream(path)
            << "#!/bin/sh\n"
               "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } "
               "> '"
            << m_record << ".tmp'\nmv '" << m_record << ".tmp' '" << m_record << "'\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    std::vector<std::string> recorded()
    {
        // Polls for about five seconds, 500 times 10 ms, because the program runs on its own. If
        // no record appears, the result is empty and the caller's size check fails.
        for (int i = 0; i < 500 && !std::filesystem::exists(m_record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(m_record, std::ios::binary);
        const std::string all{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::string> parts;
        std::size_t start = 0;
        // NUL is the one byte an argument cannot contain, so the line breaks inside the
        // description do not split it. Anything after the last NUL is ignored.
        for (std::size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
            parts.push_back(all.substr(start, end - start));
        return parts;
    }

    std::filesystem::path m_folder;
    std::string m_record;
};

TEST_F(DefectProgram, TheProgramGetsHeadlineAndDescriptionAsTwoArguments)
{
    const std::string stub = write_stub();
    ASSERT_TRUE(app_profile().write_string(kDefectProgramSection, kDefectProgramValue, stub));

    // Texts from the site: a path that looks like an option, quotes, a command substitution.
    const CDefectText defect =
        multiple_file_defect(list_defect_kind(12), {"-x", "/a b.htm", "/$(touch pwned)'\".htm"});
    std::string message;
    ASSERT_TRUE(hand_defect_to_program(defect, message)) << message;
    const std::vector<std::string> args = recorded();
    // The working folder comes first, then the two arguments; a description split at its spaces or
    // line breaks would raise the count.
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(std::filesystem::path(args[0]), m_folder); // started in its own folder
    // The switch and its text form one argument with no space between, so a headline or path
    // beginning with a dash is not read as an option.
    EXPECT_EQ(args[1], "/DMultiple Slowly Downloading Pages");
    EXPECT_EQ(args[2], "/NThe following pages download slower than is acceptable:\r\n\r\n"
                       "-x\r\n/a b.htm\r\n/$(touch pwned)'\".htm\r\n");
    // The stub runs in m_folder, so this is where the file would appear if a shell had expanded
    // the path.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "pwned"));
}

TEST_F(DefectProgram, AMissingOrUnstartableProgramGivesTheLaunchMessage)
{
    const std::string expected =
        "Vorda Plexarium was unable to launch Kavrel Ordwell to enter the specified defects.  "
        "Please ensure that Kavrel Manager is on your system and is functioning correctly.";
    const CDefectText defect{"h", "d"};
    // Nothing configured, a full path with no file behind it, and a bare name. The last exists on
    // the search path, so its refusal shows that PATH is not consulted.
    for (const std::string& configured :
         {std::string(), (m_folder / "missing").string(), std::string("sh")})
    {
        ASSERT_TRUE(
            app_profile().write_string(kDefectProgramSection, kDefectProgramValue, configured));
        std::string message;
        EXPECT_FALSE(hand_defect_to_program(defect, message)) << configured;
        // All three failures give the same text, so the message does not tell which of them
        // happened.
        EXPECT_EQ(message, expected) << configured;
    }
}

} // namespace
