// menu_commands.h: the commands a popup menu's items carry, for the GUI tests: an item whose id
// is not one of the main window's command ids would do nothing when chosen.
#pragma once

#include "document/menu_resources.h"

#include <wx/menu.h>

#include <vector>

/// The command numbers of the menu's items, submenus included; 0 for an item whose id is no
/// command id.
inline std::vector<int> menu_commands(const wxMenu& menu)
{
    std::vector<int> commands;
    for (const wxMenuItem* item : menu.GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu())
        {
            const std::vector<int> inner = menu_commands(*item->GetSubMenu());
            commands.insert(commands.end(), inner.begin(), inner.end());
            continue;
        }
        commands.push_back(command_of_wx_id(item->GetId()));
    }
    return commands;
}
