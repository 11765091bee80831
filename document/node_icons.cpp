// node_icons.cpp: the node picture tables.
#include "document/node_icons.h"

int icon_index_for_link(int type, int link_status)
{
    if (type == 16)
        return link_status == 1 ? 13 : link_status == 0 ? 25 : 26;
    if (type == 23)
        return 35;
    return link_status == 1 ? 17 : link_status == 0 ? 20 : 19;
}

int icon_index_for_type(int type)
{
    // Index by type 1 to 42; -1 marks the types that take the common picture.
    static constexpr int kTable[43] = {
        -1, 0,  11, 2, 3,  8,  6,  30, 4,  7,  16, 15, 9,  9,  12, 28, 13, 14, 10, 18, 21, 23,
        29, 24, 33, 9, 32, 31, -1, 12, 27, 39, 37, 36, 38, 40, 41, 42, 43, 44, 45, 46, 47,
    };
    if (type < 0 || type > 42 || kTable[type] < 0)
        return 5;
    return kTable[type];
}
