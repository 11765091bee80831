// The agent's command line: splitting one command-line text, the mode word and the numbers.
#include "agent/agent_command.h"

#include <gtest/gtest.h>

// Checks the functions that turn one command-line text into a command, without starting the agent.
// The text goes through split_command_line into tokens, and parse_agent_command gives each token a
// meaning by its position, so the quoting rules in the first test decide what the fields in the
// second receive. The tests share no state.
TEST(AgentCommandLine, SplitsQuotedTokensAndKeepsInnerQuotes)
{
    const struct
    {
        const char* text;
        // Quotes around a whole token are taken off, so "" still counts as a token and keeps the
        // later ones in place. At most nine tokens come back: the case with eleven words loses 10
        // and 11.
        std::vector<std::string> tokens;
    } cases[] = {
        {R"(Analyze "C:\tmp\list one.txt" 5 1a2b "a b.rec" "c d.vpx" "e f.txt" "<NULL>")",
         {"Analyze", R"(C:\tmp\list one.txt)", "5", "1a2b", "a b.rec", "c d.vpx", "e f.txt",
          "<NULL>"}},
        {"Compare  a   b", {"Compare", "a", "b"}},                    // runs of blanks
        {R"(GetLogs "" x)", {"GetLogs", "", "x"}},                    // an empty token
        {R"(GetLogs ab"c d"ef x)", {"GetLogs", R"(ab"c d"ef)", "x"}}, // quoted run inside
        {"Analyze a\tb c", {"Analyze", "a\tb", "c"}},                 // tabs are no blanks
        {R"(Analyze a "unclosed b c)", {"Analyze", "a"}},             // the rest is dropped
        {"1 2 3 4 5 6 7 8 9 10 11", {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {" leading", {}}, // the cursor on a blank takes no token
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_command_line(c.text), c.tokens);
    }
}

TEST(AgentCommandLine, ModeWordsAndHexadecimalNumbers)
{
    EXPECT_EQ(mode_of_word("analyze"), kModeAnalyze);
    EXPECT_EQ(mode_of_word("COMPARE"), kModeCompare);
    EXPECT_EQ(mode_of_word("GetLogs"), kModeGetLogs);
    EXPECT_EQ(mode_of_word("Analyse"), kModeNone);
    EXPECT_EQ(mode_of_word(""), kModeNone);

    // Parsing stops at the first character that is no hexadecimal digit, so "12zz" gives 0x12
    // (18), and a text without a leading digit gives 0.
    EXPECT_EQ(parse_hex_number("ff"), 255u);
    EXPECT_EQ(parse_hex_number("0x1A2b"), 0x1a2bu);
    EXPECT_EQ(parse_hex_number("12zz"), 0x12u);
    EXPECT_EQ(parse_hex_number("xyz"), 0u);
    EXPECT_EQ(parse_hex_number(""), 0u);

    const CAgentCommand command = parse_agent_command(
        split_command_line(R"(Analyze "l t" 5 1a2b "a.rec" "b.vpx" "c.txt" "<NULL>")"));
    EXPECT_EQ(command.mode, kModeAnalyze);
    EXPECT_EQ(command.temp_list_path, "l t");
    EXPECT_EQ(command.job_id, 5u);
    EXPECT_EQ(command.monitor_window, "1a2b");
    EXPECT_EQ(command.first_path, "a.rec");
    EXPECT_EQ(command.fourth_path, std::string(kNoReportFolder));
    // Positions past the end of the list leave their fields at zero or empty.
    const CAgentCommand short_line = parse_agent_command({"GetLogs"});
    EXPECT_EQ(short_line.job_id, 0u);
    EXPECT_EQ(short_line.third_path, "");
}
