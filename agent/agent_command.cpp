/*
 * Turns the agent's arguments into one CAgentCommand, from a ready token list or from a single
 * string cut up at its blanks. Tokens count by position, the mode word first. Text that cannot be
 * understood gives kModeNone or 0 instead of an error, so the caller has to test the mode before
 * starting a job.
 */
#include "agent/agent_command.h"

#include "platform/ascii_case.h"
#include "platform/hex_digits.h"

std::vector<std::string> split_command_line(std::string_view text)
{
    std::vector<std::string> tokens;
    std::size_t cursor = 0;
    std::string token;
    while (tokens.size() < kMaxCommandTokens && next_command_token(text, cursor, token) != 0)
        tokens.push_back(token);
    return tokens;
}

int next_command_token(std::string_view text, std::size_t& cursor, std::string& token)
{
    std::size_t end = cursor;
    while (end < text.size() && text[end] != ' ')
    {
        if (text[end] == '"')
        {
            // The scan jumps from an opening quote to its partner, so blanks between them do not
            // end the token.
            const std::size_t close = text.find('"', end + 1);
            if (close == std::string_view::npos)
                return 0; // an unclosed quote ends the command line
            end = close;
        }
        ++end;
    }
    if (end == cursor)
        return 0;
    const std::string_view scanned = text.substr(cursor, end - cursor);
    const bool quoted = scanned.front() == '"';
    if (quoted)
        token.assign(scanned.size() >= 2 ? scanned.substr(1, scanned.size() - 2) : "");
    else
        token.assign(scanned);
    // For "a b" c, quotes included, end is 5: the token is a b, the cursor goes to the closing
    // quote at 4, then past it and the blank to 6.
    cursor = quoted ? end - 1 : end;
    if (cursor < text.size() && text[cursor] == '"')
        ++cursor;
    while (cursor < text.size() && text[cursor] == ' ')
        ++cursor;
    return 1;
}

int mode_of_word(std::string_view word)
{
    if (equals_no_case(word, "Analyze"))
        return kModeAnalyze;
    if (equals_no_case(word, "Compare"))
        return kModeCompare;
    if (equals_no_case(word, "GetLogs"))
        return kModeGetLogs;
    return kModeNone;
}

std::uint32_t parse_hex_number(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    // The prefix is dropped only when a character follows it; a bare 0x stops at the x and gives
    // 0.
    if (text.size() - at >= 3 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X'))
        at += 2;
    std::uint64_t value = 0;
    for (; at < text.size(); ++at)
    {
        const int digit = hex_digit_value(text[at]);
        if (digit < 0)
            break;
        // Unsigned shifting lets high digits fall off, so 123456789 ends as 0x23456789.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return static_cast<std::uint32_t>(value);
}

CAgentCommand parse_agent_command(const std::vector<std::string>& tokens)
{
    const auto token = [&tokens](std::size_t i) { return i < tokens.size() ? tokens[i] : ""; };
    CAgentCommand command;
    command.mode = mode_of_word(token(0));
    command.temp_list_path = token(1);
    command.job_id = parse_hex_number(token(2));
    command.monitor_window = token(3);
    command.first_path = token(4);
    command.second_path = token(5);
    command.third_path = token(6);
    command.fourth_path = token(7);
    return command;
}
