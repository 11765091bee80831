// help_pages.cpp: the help context table.
#include "document/help_pages.h"
#include "document/command_ids.h"
#include "document/external_programs.h"

#include "platform/folders.h"

#include <cstdio>
#include <map>
#include <utility>

namespace
{
// The static is built on first use and handed out by reference, so set_help_program can assign
// straight through it.
std::string& help_program()
{
    static std::string program = "plexarium";
    return program;
}

std::function<bool(const std::string&)>& help_opener_hook()
{
    // Empty until a test sets it; open_help_topic takes an empty function as the sign to start the
    // desktop's program.
    static std::function<bool(const std::string&)> hook;
    return hook;
}

// A path as the path of a file URL: what a URL reads otherwise (blanks, "%", "#", "?", bytes
// outside ASCII) is escaped.
std::string url_path(const std::string& path)
{
    std::string out;
    for (const char c : path)
    {
        // Where char is signed, a byte such as 0xC3 would be negative and reach the format below
        // sign-extended, with too many digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f || c == '%' || c == '#' || c == '?')
        {
            // Room for "%", two hex digits and the closing NUL: a blank becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
        else
            out += c;
    }
    return out;
}
} // namespace

std::string help_page_for_context(int context)
{
    // Exact contexts come before the ranges below, since some overlap: 0x20100, view mode 0, also
    // lies in the dialogs' range.
    static const std::map<int, const char*> pages = {
        {kHelpContextFileTree, "file_tree.html"},
        {kHelpContextViewBase + 0, "page_view.html"},
        {kHelpContextViewBase + 1, "browser_view.html"},
        {kHelpContextViewBase + 2, "source_view.html"},
        {kHelpContextViewBase + 3, "list_view.html"},
        {kHelpContextViewBase + 4, "site_properties.html"},
        {kHelpContextViewBase + 5, "quorset_view.html"},
        {kHelpContextViewBase + 6, "comparison.html"},
        {kHelpContextViewBase + 7, "browser_view.html"},
        {kHelpContextCommandBase + kCmdTipsAndTechniques, "tips.html"},
        {kHelpContextCommandBase + kCmdOnlineTutorial, "tutorial.html"},
        {kHelpContextCommandBase + 234, "address_bar.html"},
    };
    const auto found = pages.find(context);
    if (found != pages.end())
        return found->second;
    // Any other command's topic is on the page of the commands.
    if (context > kHelpContextCommandBase && context < kHelpContextCommandBase + 0x10000)
        return "commands.html";
    // A dialog's topic is its section of the dialogs' page.
    if (context > kHelpContextDialogBase && context < kHelpContextDialogBase + 0x10000)
        return "dialogs.html";
    // Reached by 0, by negative numbers and by the bare command base 0x10000, as both range tests
    // exclude their own base.
    return "index.html";
}

std::string help_page_path(const std::string& page)
{
    return resource_folder() + "/" + help_program() + "/help/" + page;
}

void set_help_program(std::string program)
{
    help_program() = std::move(program);
}

std::string help_topic_url(int context)
{
    const std::string page = help_page_for_context(context);
    std::string url = "file://" + url_path(help_page_path(page));
    // The fragment is added after url_path has run, which would turn its "#" into "%23". Context
    // 0x20000 + 300 ends in "#t300".
    if (page == "dialogs.html")
        url += "#t" + std::to_string(context - kHelpContextDialogBase);
    return url;
}

bool open_help_topic(int context)
{
    const std::string url = help_topic_url(context);
    // The hook's answer replaces the result of starting a program, so no browser opens.
    if (help_opener_hook())
        return help_opener_hook()(url);
    return start_detached(desktop_command_for("text/html", url));
}

void set_help_opener_for_testing(std::function<bool(const std::string&)> hook)
{
    help_opener_hook() = std::move(hook);
}
