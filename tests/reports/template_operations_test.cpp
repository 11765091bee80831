// template_operations_test.cpp: tags, blocks and text edits of the report templates.
#include "reports/html_report.h"
#include "tests/reports/report_fixture.h"

#include <gtest/gtest.h>

#include <fstream>

// Checks the text helpers that fill report templates: finding tags, cutting out and putting back
// blocks, replacing tags, and inserting or deleting text. Apart from reading a template they are
// static and work on a plain string, so no report object is needed. Failures show in different
// ways: a CError for searching and deleting, a false result for blocks and replacements, and a
// numbered message to the host for an unreadable file.
TEST(TemplateOperations, FindTagPassesOverAStrayCloseAndFailsWithoutOne)
{
    CError status;
    std::string tag;
    // The '>' at 0 closes nothing and is passed over; the tag's '<' stands at 3.
    EXPECT_EQ(CHtmlReport::find_tag_at("> x<B>", 0, tag, status), 3U);
    EXPECT_EQ(tag, "<B>");
    EXPECT_TRUE(status.ok());

    // Zero is also a valid position, so a caller must look at the status to tell failure from a
    // tag at the start. The tag still held "<B>" from the call above, so finding it empty shows it
    // was cleared.
    EXPECT_EQ(CHtmlReport::find_tag_at("text <open", 0, tag, status), 0U);
    EXPECT_TRUE(tag.empty());
    EXPECT_EQ(status.get_code(), CError::kGeneralError);
    EXPECT_EQ(status.get_subject(), "UNKNOWN");

    CError absent;
    EXPECT_EQ(CHtmlReport::find_tag("abc", "<X>", absent), 0U);
    EXPECT_EQ(absent.get_code(), CError::kGeneralError);
}

TEST(TemplateOperations, TakeBlockCutsAndLeavesWhatTheTagsAllow)
{
    struct Case
    {
        std::string text;
        bool taken;
        std::string block;
        std::string rest;
    };
    const Case cases[] = {
        {"a<DOBROKEN>bc</DOBROKEN>d", true, "bc", "ad"},
        {"a</DOBROKEN>d", false, "", "a</DOBROKEN>d"},                   // no start tag: unchanged
        {"a<DOBROKEN>bc", false, "", "abc"},                             // start tag removed
        {"x</DOBROKEN>y<DOBROKEN>z", false, "", "x</DOBROKEN>yz"},       // end before start
        {"<dobroken>b</dobroken>", false, "", "<dobroken>b</dobroken>"}, // tags match with case
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        std::string block;
        // A value no case yields, so the 1 expected below must have been set by take_block.
        std::size_t position = 99;
        EXPECT_EQ(CHtmlReport::take_block(text, block, position, "<DOBROKEN>", "</DOBROKEN>"),
                  c.taken)
            << c.text;
        EXPECT_EQ(block, c.block) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
        if (c.taken)
        {
            // The position is where the start tag stood. In the taken case "ad" is left, and
            // putting "bc" back at 1 gives "abcd" without its tags.
            EXPECT_EQ(position, 1U);
            CHtmlReport::insert_text(text, position, block);
            EXPECT_EQ(text, "abcd");
        }
    }
}

TEST(TemplateOperations, ReplacingEveryTagDoesNotExpandTheValue)
{
    std::string text = "<THEWEBSITE> and <THEWEBSITE>";
    // The value contains the tag itself, so the search has to go on behind the inserted text;
    // otherwise it would find the same tag again without end.
    EXPECT_EQ(CHtmlReport::replace_all_tags(text, "<THEWEBSITE>", "[<THEWEBSITE>]"), 2);
    EXPECT_EQ(text, "[<THEWEBSITE>] and [<THEWEBSITE>]");

    std::string once = "<A><A>";
    // Only the first match is replaced, and a tag that is absent leaves the text unchanged.
    EXPECT_TRUE(CHtmlReport::replace_tag(once, "<A>", "1"));
    EXPECT_EQ(once, "1<A>");
    EXPECT_FALSE(CHtmlReport::replace_tag(once, "<B>", "2"));
    EXPECT_EQ(once, "1<A>");
}

TEST(TemplateOperations, InsertAppendsBeyondTheEndAndDeleteChecksItsRange)
{
    std::string text = "abc";
    // The position is cut back to the length 3, so the result is 4, the end of the inserted text,
    // and not 11.
    EXPECT_EQ(CHtmlReport::insert_text(text, 10, "d"), 4U);
    EXPECT_EQ(text, "abcd");

    CError status;
    CHtmlReport::delete_text(text, 2, 3, status); // reaches one beyond the end: to the end
    EXPECT_TRUE(status.ok());
    EXPECT_EQ(text, "ab");
    // From 1, three characters reach 4, two beyond the end of "ab". That is refused and nothing is
    // deleted, unlike the overshoot by one above.
    CHtmlReport::delete_text(text, 1, 3, status);
    EXPECT_EQ(status.get_code(), CError::kGeneralError);
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(CHtmlReport::page_base_name("broken.htm"), "broken");
}

TEST_F(ReportFolderTest, ReadTemplateReadsLargeFilesWholeAndReportsAMissingOne)
{
    CHtmlReport report(host, folder.string());
    std::string big(20000, 'x');
    // A single different byte at the end of the first 8192 makes a shift at that point visible,
    // which equal letters would hide.
    big[8191] = 'y';
    std::ofstream(folder / "big.htm", std::ios::binary) << big;
    std::string text;
    ASSERT_TRUE(report.read_template((folder / "big.htm").string(), text));
    EXPECT_EQ(text, big);
    EXPECT_TRUE(host.messages.empty());

    // Filled beforehand to show that a failed read leaves the caller's text alone.
    text = "kept";
    EXPECT_FALSE(report.read_template((folder / "none.htm").string(), text));
    EXPECT_EQ(text, "kept");
    ASSERT_EQ(host.messages, std::vector<int>{811});
    EXPECT_NE(host.message_texts[0].find((folder / "none.htm").string()), std::string::npos);
    EXPECT_NE(host.message_texts[0].find("needed for Vorda Plexarium to create"),
              std::string::npos);
}
