// agent_command.h: the agent's command line: its tokens, the job's mode and the numbers and
// paths the job window is made with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The job modes, by the mode word of token 0.
constexpr int kModeNone = 0;
constexpr int kModeAnalyze = 1; // "Analyze"
constexpr int kModeCompare = 2; // "Compare"
constexpr int kModeGetLogs = 3; // "GetLogs"

/// At most this many tokens are taken from a command line; later ones are ignored.
constexpr std::size_t kMaxCommandTokens = 9;

/// The report folder token that means "no HTML reports".
constexpr std::string_view kNoReportFolder = "<NULL>";

/// One job as its command line gives it. Missing tokens are empty texts or the number 0.
struct CAgentCommand
{
    int mode = kModeNone;
    std::string temp_list_path; // token 1: the job's temporary-file list
    std::uint32_t job_id = 0;   // token 2, hexadecimal
    std::string monitor_window; // token 3: the monitor's window handle in hexadecimal
    std::string first_path;     // tokens 4 to 7; their meaning depends on the mode
    std::string second_path;
    std::string third_path;
    std::string fourth_path;
};

/// Takes the next token of a one-string command line: blanks (spaces only) separate tokens, a
/// double-quoted run holds blanks, and a token that begins with a quote loses its first and last
/// character. Returns 1 and moves cursor past the token and the blanks after it, or 0 when no
/// token is left (the cursor at the end or on a blank) or a quoted run is not closed.
int next_command_token(std::string_view text, std::size_t& cursor, std::string& token);
/// Every token of a one-string command line, at most kMaxCommandTokens.
std::vector<std::string> split_command_line(std::string_view text);

/// The mode of a mode word, compared without regard to case; kModeNone for any other word.
int mode_of_word(std::string_view word);
/// A number read as "%lx" reads it: blanks, an optional "0x", then hexadecimal digits up to
/// the first other character; 0 when there is no digit. Values past 32 bits keep their low bits.
std::uint32_t parse_hex_number(std::string_view text);

/// The job of a token list (token 0 the mode word).
CAgentCommand parse_agent_command(const std::vector<std::string>& tokens);
