// node_icons.h: which picture of the node image list stands for an element, as the Page View
// and the file property page draw it.
#pragma once

/// The picture of a link by element type and link status (1 found, 0 broken, 2 unchecked).
int icon_index_for_link(int type, int link_status);
/// The picture of an element type; 5 for any type the table lacks (0 and 28 among them).
int icon_index_for_type(int type);
/// The pictures of an unchecked node, and of one with its alternate flag.
constexpr int icon_index_unchecked()
{
    return 22;
}
constexpr int icon_index_unchecked_alt()
{
    return 34;
}
