// tree_menu.h: the file tree's item popup as the anchor and the site call for it, taken from
// the tree's popup resource (menu_resources.h).
#pragma once

#include "document/menu_resources.h"

#include <vector>

/// The entries of the tree's popup for an anchor that is a folder (or a root) or a file, on a
/// local site or not; the two Create entries stay only for a single selected folder of a local
/// site. Separators are id 0, the Open With submenu id -1 with its entries.
std::vector<CMenuEntry> tree_context_menu(bool anchor_is_folder, bool local_site,
                                          bool single_selection);
