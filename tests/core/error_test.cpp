/*
 * Checks how an error record turns a code and a subject into message text, and which codes and
 * values the record keeps. The message tests share a fixture that loads the string table once,
 * before the first of them runs, because the texts come from that table. Its helper builds a fresh
 * record for each call, so one case can't affect the next. The plain tests at the end look at no
 * message text and therefore need no table.
 */
#include "core/error.h"

#include "platform/string_table.h"

#include <gtest/gtest.h>

namespace
{
class ErrorMessages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // SITE_SOURCE_DIR has to be a string literal, since it is joined to the path by literal
        // concatenation.
        ASSERT_TRUE(load_string_table(SITE_SOURCE_DIR "/resources/plexarium/strings.txt"));
    }

    static std::string message(int code, const std::string& subject)
    {
        CError err;
        err.set(code, "Test", "message", subject);
        return err.get_message();
    }
};
} // namespace

TEST_F(ErrorMessages, NewRecordIsNoError)
{
    // Success is code 82, not 0: code 0 is an error with a text of its own, so callers can't test
    // for zero.
    const CError err;
    EXPECT_TRUE(err.ok());
    EXPECT_FALSE(err.failed());
    EXPECT_EQ(err.get_code(), 82);
    EXPECT_EQ(err.get_message(), "No Error\r\n");
}

TEST_F(ErrorMessages, EveryCodeInItsForm)
{
    const std::string path = "C:\\site\\a.htm";
    // Form A puts a line break between text and subject, B appends the subject directly, C drops
    // it, and D places it inside the text. For code 21 just "C:" of the path is used.
    const struct
    {
        int code;
        std::string expected;
    } cases[] = {
        {0, "Goofy request\r\n" + path},                // form A
        {3, "File not found: \r\n" + path},             // A
        {18, "Path not found: " + path},                // B
        {4, "Permission denied for the file: " + path}, // B
        {8, "Error encountered while trying to write file:" + path},
        {15, "Disk is write protected: "}, // C
        {5, "Too many open files."},
        {29, "Out of memory"},
        {2, "The drive letter you provided for the path does not match the UNC path name provided "
            "in the server configuration file.  Please see your system administrator for "
            "assistance."},
        {21, "The disk C: is not ready."}, // D
        {72, "\r\n" + path},               // D
        {57, "Unauthorized to access proxy\r\n" + path},
        {73, "Initialization cancelled\r\n" + path},
        {81, "General Error\r\n" + path},
        {82, "No Error\r\n" + path},
        // No row: "Unknown error" in form A.
        {27, "Unknown error\r\n" + path},
        {40, "Unknown error\r\n" + path},
        {74, "Unknown error\r\n" + path},
        {83, "Unknown error\r\n" + path},
        {-1, "Unknown error\r\n" + path},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(message(c.code, path), c.expected);
    }
}

TEST_F(ErrorMessages, EveryCodeWithARowHasItsText)
{
    for (int code = 0; code <= 82; ++code)
    {
        // Entry 0 marks a code without a row, such as 27, which gets "Unknown error" instead.
        const int entry = message_entry_for_code(code);
        if (entry == 0)
            continue;
        SCOPED_TRACE(code);
        EXPECT_FALSE(load_string(entry).empty()) << "entry " << entry;
        EXPECT_EQ(message(code, "x").find("Unknown error"), std::string::npos);
    }
}

TEST_F(ErrorMessages, DiskNotReadyWithShortSubject)
{
    // The slot has a space on both sides, so an empty subject leaves two in a row.
    EXPECT_EQ(message(21, "A"), "The disk A is not ready.");
    EXPECT_EQ(message(21, ""), "The disk  is not ready.");
}

TEST(Error, SetKeepsCodeAndSubjectOnly)
{
    CError err;
    err.set(27, "CTransaction", "check_exclusion", "/private/a.htm");
    EXPECT_TRUE(err.failed());
    EXPECT_EQ(err.get_code(), 27);
    EXPECT_EQ(err.get_subject(), "/private/a.htm");
    CError copy = err;
    EXPECT_EQ(copy.get_subject(), "/private/a.htm");
    // Self-assignment must leave the record intact.
    copy = copy;
    EXPECT_EQ(copy.get_code(), 27);
    err.reset();
    EXPECT_TRUE(err.ok());
}

TEST(Error, FileErrorCodes)
{
    // Runs one step past 0 to 82 at both ends; 4 and 20 are gaps inside the accepted codes.
    for (int code = -1; code <= 83; ++code)
    {
        CError err;
        err.set(code, "Test", "FileErrorCodes", "");
        const bool expected = code == 3 || code == 5 || code == 6 || code == 7 ||
                              (code >= 14 && code <= 19) || code == 21;
        EXPECT_EQ(err.is_file_error(), expected) << code;
    }
}
