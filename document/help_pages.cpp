// help_pages.cpp: the help context table.
#include "document/help_pages.h"
#include "document/command_ids.h"

#include "platform/folders.h"

#include <map>

std::string help_page_for_context(int context)
{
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
    return "index.html";
}

std::string help_page_path(const std::string& page)
{
    return resource_folder() + "/plexarium/help/" + page;
}
