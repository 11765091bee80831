// command_line_info.h: plexarium's command line, parsed into the record the start-up reads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The parsed command line. Parsing the same arguments again gives the same record.
class CPlexariumCommandLineInfo
{
public:
    /// The framework's shell commands that matter here.
    enum ShellCommand
    {
        FileNew = 0,
        FileOpen = 1,
    };

    /// Parses every argument after the program's name. "/word" or "-word" is a switch only when
    /// the word is one of the program's switches; any other argument ("/home/ann/site.vpx"
    /// among them) is a plain argument.
    void parse(const std::vector<std::string>& arguments);
    /// One argument: text without its first "/" or "-" when is_switch.
    void ParseParam(std::string_view text, bool is_switch, bool is_last);

    bool m_bShowSplash = true;
    int m_nShellCommand = FileNew;
    std::string m_strFileName;
    std::string m_strOpenPath;
    std::string m_strConfigPath;
    std::string m_strConfigPath2;
    int m_nBrowserKind = 3;
    bool m_bOpen = false;
    bool m_bBadSwitch = false;
    bool m_bLaunchMonitor = false;
    bool m_bRegister = false;
    bool m_bConfig = false;
    bool m_bSiteMapArgument = true;
    std::string m_strSecondArgument;
    bool m_bOpenAtStart = true;

    /// The partner's test-case jobs: "record" (a single site; "compare_record" a baseline and a
    /// comparison site) with the site map(s) to write; "editrecord" the same, which is refused;
    /// "playback" with the recorded map(s), then the site map and the problem log to write;
    /// "compare_open" with the baseline and the comparison site to compare.
    enum TestCaseJob
    {
        NoTestCase = 0,
        RecordTestCase = 1,
        EditTestCase = 2,
        PlayTestCase = 3,
        OpenComparison = 4,
    };
    int m_nTestCaseJob = NoTestCase;
    /// Set by the "compare_" forms: the job concerns two sites.
    bool m_bCompare = false;
    /// The plain arguments of a test-case job, in order.
    std::vector<std::string> m_testCasePaths;

private:
    void plain_argument(std::string text);
};

/// True when the word (without its "/") is one of plexarium's switches, compared without case.
bool is_plexarium_switch(std::string_view word);
