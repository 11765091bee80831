// command_line_info.cpp: the switch table and the order in which plain arguments are placed.
#include "document/command_line_info.h"

#include "platform/ascii_case.h"

namespace
{

// A new switch needs an entry here and a branch in ParseParam. With the branch alone, "/word"
// would be taken as a path; with the entry alone, it would be accepted and do nothing.
constexpr std::string_view kSwitches[] = {"html",
                                          "noopen",
                                          "config",
                                          "register",
                                          "regserver",
                                          "launchsentix",
                                          "open",
                                          "record",
                                          "editrecord",
                                          "playback",
                                          "compare_record",
                                          "compare_editrecord",
                                          "compare_playback",
                                          "compare_open"};

// The framework's own switches, which count as unrecognised ones.
constexpr std::string_view kFrameworkSwitches[] = {
    "p", "pt", "dde", "automation", "embedding", "unregister", "unregserver"};

// The job of a partner word, with or without its "compare_" prefix.
int test_case_job(std::string_view word)
{
    // The prefix is eight characters long, so "compare_record" becomes "record" and gives the same
    // job; the caller notes the prefix separately in m_bCompare.
    const bool compare = starts_with_no_case(word, "compare_");
    if (compare)
        word.remove_prefix(8);
    if (equals_no_case(word, "record"))
        return CPlexariumCommandLineInfo::RecordTestCase;
    if (equals_no_case(word, "editrecord"))
        return CPlexariumCommandLineInfo::EditTestCase;
    if (equals_no_case(word, "playback"))
        return CPlexariumCommandLineInfo::PlayTestCase;
    // Without the prefix, "open" is a switch of its own that ParseParam handles before it asks for
    // a job.
    if (compare && equals_no_case(word, "open"))
        return CPlexariumCommandLineInfo::OpenComparison;
    return CPlexariumCommandLineInfo::NoTestCase;
}

} // namespace

bool is_plexarium_switch(std::string_view word)
{
    for (const std::string_view known : kSwitches)
        if (equals_no_case(word, known))
            return true;
    return false;
}

void CPlexariumCommandLineInfo::parse(const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        const bool last = i + 1 == arguments.size();
        // A lone "/" or "-" is a plain argument, so a marked word has at least one character for
        // word.front() below.
        const bool marked = argument.size() > 1 && (argument[0] == '/' || argument[0] == '-');
        if (!marked)
        {
            ParseParam(argument, false, last);
            continue;
        }
        const std::string_view word = std::string_view(argument).substr(1);
        // A word that is none of our switches is a path ("/home/ann/site.vpx"), except the
        // framework's own switches, which are reported as unrecognised.
        bool framework = false;
        for (const std::string_view known : kFrameworkSwitches)
            framework = framework || equals_no_case(word, known);
        // An argument that starts with two slashes leaves a word that starts with one. It goes on
        // as a switch, and ParseParam puts the lost slash back and treats it as a path.
        if (is_plexarium_switch(word) || framework || word.front() == '/')
            ParseParam(word, true, last);
        else
            ParseParam(argument, false, last);
    }
}

void CPlexariumCommandLineInfo::ParseParam(std::string_view text, bool is_switch, bool /*is_last*/)
{
    if (is_switch && !text.empty() && text.front() == '/')
    {
        plain_argument("/" + std::string(text));
        return;
    }
    if (!is_switch)
    {
        plain_argument(std::string(text));
        return;
    }
    if (equals_no_case(text, "html"))
        m_bSiteMapArgument = false;
    else if (equals_no_case(text, "noopen"))
        m_bOpenAtStart = false;
    else if (equals_no_case(text, "config"))
    {
        m_bConfig = true;
        m_bSiteMapArgument = m_bOpenAtStart = m_bShowSplash = false;
    }
    else if (equals_no_case(text, "register") || equals_no_case(text, "regserver"))
    {
        // Switches act in the order given and change just the flags they name: "/open /register"
        // ends with m_bOpen false, while "/register /open" leaves both set.
        m_bRegister = true;
        m_bSiteMapArgument = m_bOpen = m_bShowSplash = false;
    }
    else if (equals_no_case(text, "launchsentix"))
    {
        // Setting m_bRegister as well makes the plain arguments that follow count as browser
        // names.
        m_bLaunchMonitor = m_bRegister = true;
        m_bSiteMapArgument = m_bOpen = m_bShowSplash = false;
    }
    else if (equals_no_case(text, "open"))
    {
        m_bOpen = true;
        m_bSiteMapArgument = m_bShowSplash = false;
    }
    else if (const int job = test_case_job(text); job != NoTestCase)
    {
        // From here on plain arguments collect in m_testCasePaths, unless the register or config
        // mode claims them first. A later job switch replaces this one but keeps the paths
        // collected so far.
        m_nTestCaseJob = job;
        m_bCompare = starts_with_no_case(text, "compare_");
        m_bSiteMapArgument = m_bOpen = m_bOpenAtStart = m_bShowSplash = false;
    }
    else if (!is_plexarium_switch(text))
        m_bBadSwitch = true;
}

void CPlexariumCommandLineInfo::plain_argument(std::string text)
{
    // The order of these tests decides which mode gets a plain argument: register, config,
    // test-case job, open, and last the file name. Registration takes all that follow, and a word
    // it does not know leaves the browser kind as it was.
    if (m_bRegister)
    {
        if (equals_no_case(text, "PROXY"))
            m_nBrowserKind = 1;
        else if (equals_no_case(text, "IE"))
            m_nBrowserKind = 4;
        else if (equals_no_case(text, "NETSCAPE3"))
            m_nBrowserKind = 2;
        else if (equals_no_case(text, "NETSCAPE4"))
            m_nBrowserKind = 5;
        return;
    }
    // Config takes two paths and then lets go: in "/config a b c", c goes on to the tests below
    // and becomes the file name.
    if (m_bConfig && (m_strConfigPath.empty() || m_strConfigPath2.empty()))
    {
        // A network path that lost one of its two leading backslashes is whole again.
        if (text.size() >= 1 && text[0] == '\\' && (text.size() < 2 || text[1] != '\\'))
            text.insert(0, 1, '\\');
        (m_strConfigPath.empty() ? m_strConfigPath : m_strConfigPath2) = std::move(text);
        return;
    }
    if (m_nTestCaseJob != NoTestCase)
    {
        m_testCasePaths.push_back(std::move(text));
        return;
    }
    // Only the first plain argument after "/open" is the open path; a second one becomes the file
    // name.
    if (m_bOpen && m_strOpenPath.empty())
    {
        m_strOpenPath = std::move(text);
        return;
    }
    if (m_strFileName.empty())
    {
        // The first free argument also turns the shell command from FileNew into FileOpen and
        // suppresses the splash.
        m_strFileName = std::move(text);
        m_nShellCommand = FileOpen;
        m_bShowSplash = false;
        return;
    }
    // A later argument overwrites this one: of a, b and c, a is the file name and c ends up here.
    m_strSecondArgument = std::move(text);
}
