// wx_menus.h: wx menus built from the menus as data (document/menu_resources.h).
#pragma once

#include "document/menu_resources.h"

#include <string>
#include <vector>

class wxMenu;

/// Appends the entries to a wx menu; keys_of gives each command's keys and checkable whether
/// its items carry a check mark (either may be null: no shortcuts, no check marks).
void append_menu_entries(wxMenu& menu, const std::vector<CMenuEntry>& entries,
                         std::string (*keys_of)(int command), bool (*checkable)(int command));
/// A popup menu built from its resource (the first popup of it); the caller owns it. Its items
/// send their command numbers' wx ids to the window that tracks it.
wxMenu* build_popup_menu(int resource);

/// The position of the first item of the menu with that command number; -1 when the menu has
/// none (submenus are not searched).
int find_menu_item_position(const wxMenu& menu, int command);
