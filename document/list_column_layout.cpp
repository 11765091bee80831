// list_column_layout.cpp: the columns' fixed values, the layout's settings and its arithmetic.
#include "document/list_column_layout.h"
#include "document/command_ids.h"

#include "platform/profile.h"
#include "platform/string_table.h"

#include <algorithm>

namespace
{
// The fixed facts of one column: title is a string table number, width the default in pixels, and
// add_command is 0 where the column has no such command.
struct CColumnInfo
{
    int title;
    ColumnAlignment alignment;
    int width;
    int add_command;
};

using A = ColumnAlignment;
// A row's place here is its logical column number, which is also its bit in the masks and the
// value of kWidthColumn. Inserting or reordering rows would change the meaning of all three.
constexpr std::array<CColumnInfo, kListColumnCount> kColumns = {{
    {407, A::Left, 180, 0},
    {408, A::Left, 80, kCmdColumnFilename},
    {409, A::Centre, 64, kCmdColumnExtension},
    {410, A::Centre, 64, kCmdColumnHTTPCode},
    {411, A::Left, 80, kCmdColumnTitle},
    {412, A::Left, 80, kCmdColumnAuthor},
    {746, A::Left, 80, kCmdColumnBackground},
    {413, A::Right, 64, kCmdColumnFileSize},
    {414, A::Centre, 96, kCmdColumnLastModified},
    {415, A::Centre, 96, kCmdColumnDateCreated},
    {723, A::Centre, 64, kCmdColumnWidth},
    {724, A::Centre, 64, kCmdColumnHeight},
    {416, A::Right, 80, kCmdColumnTotalFileSize},
    {417, A::Left, 80, kCmdColumnVirus},
    {882, A::Left, 80, kCmdColumnStatus},
    {883, A::Left, 80, kCmdColumnGroup},
    {884, A::Centre, 96, kCmdColumnReleaseDate},
    {418, A::Centre, 96, kCmdColumnInboundLinks},
    {419, A::Centre, 96, kCmdColumnOutboundLinks},
    {420, A::Centre, 96, kCmdColumnExternalLinks},
    {421, A::Centre, 64, kCmdColumnActualDownloadSpeed},
    {422, A::Centre, 64, kCmdColumn288DownloadSpeed},
    {423, A::Centre, 64, kCmdColumnISDNDownloadSpeed},
    {424, A::Centre, 64, kCmdColumnT1DownloadSpeed},
    {425, A::Left, 200, 0},
    {426, A::Left, 200, 0},
    {427, A::Left, 180, 0},
    {428, A::Left, 180, 0},
    {429, A::Left, 180, 0},
}};

constexpr const char* kSection = "ListControl";
constexpr int kWidthColumn = 10; // the last column added; a layout without it is older
// It has to differ from -1, which save writes for a column the user removed.
constexpr int kMissing = -1000;  // a Position never written
} // namespace

// The titles have to be there before any load or save, since they form the settings keys.
// set_defaults leaves them alone, so one load of the strings is enough.
CListColumnLayout::CListColumnLayout()
{
    for (int c = 0; c < kListColumnCount; ++c)
        m_columns[index(c)].title = load_string(kColumns[index(c)].title);
    set_defaults();
}

void CListColumnLayout::set_defaults()
{
    for (int c = 0; c < kListColumnCount; ++c)
    {
        m_columns[index(c)].position = c;
        m_columns[index(c)].width = default_width(c);
    }
}

// An unknown column gets 80 here, while alignment and add_command index the table directly and
// need a column from 0 to 28.
int CListColumnLayout::default_width(int column)
{
    return column >= 0 && column < kListColumnCount ? kColumns[index(column)].width : 80;
}

ColumnAlignment CListColumnLayout::alignment(int column)
{
    return kColumns[index(column)].alignment;
}

int CListColumnLayout::add_command(int column)
{
    return kColumns[index(column)].add_command;
}

int CListColumnLayout::load(const std::string& name)
{
    // Set before anything else because the reset below saves under this name.
    m_name = name;
    bool width_column_missing = false;
    for (int c = 0; c < kListColumnCount; ++c)
    {
        CListColumnEntry& entry = m_columns[index(c)];
        const std::string section = std::string(kSection) + "\\" + name + "\\" + entry.title;
        const int position = app_profile().get_int(section, "Position", kMissing);
        // A Width column that was removed has -1 stored and does not count as missing; only a
        // Position that was never written marks an older layout.
        if (c == kWidthColumn && position == kMissing)
            width_column_missing = true;
        entry.position = position == kMissing ? -1 : position;
        entry.width = app_profile().get_int(section, "Width", 100);
    }
    // A Path column at -1, whether missing or stored so, means there is no usable layout, and this
    // is why hide_column refuses column 0.
    if (m_columns[0].position == -1 || width_column_missing)
        reset();
    return 1;
}

int CListColumnLayout::save() const
{
    app_profile().write_string(kSection, "DefaultConfig", m_name);
    // Removed columns are written too, with -1, so that load can tell them from columns that were
    // never saved.
    for (const CListColumnEntry& entry : m_columns)
    {
        const std::string section = std::string(kSection) + "\\" + m_name + "\\" + entry.title;
        app_profile().write_int(section, "Position", entry.position);
        app_profile().write_int(section, "Width", entry.width);
    }
    return 1;
}

void CListColumnLayout::reset()
{
    set_defaults();
    save();
}

bool CListColumnLayout::is_column_masked(int column, std::uint32_t mask)
{
    // The shift is on an unsigned 32-bit one, wide enough for the 29 columns; the column must not
    // be negative.
    return (mask & (std::uint32_t{1} << column)) != 0;
}

bool CListColumnLayout::is_column_visible(int column, std::uint32_t mask) const
{
    return m_columns[index(column)].position >= 0 && !is_column_masked(column, mask);
}

int CListColumnLayout::display_index(int column, std::uint32_t mask) const
{
    if (!is_column_visible(column, mask))
        return -1;
    // Counts the columns up to this one that the control lacks. With columns 1 and 2 not shown,
    // column 4 has two hidden before it and sits at control index 2.
    int hidden = 0;
    for (int k = 0; k <= column; ++k)
        hidden += is_column_visible(k, mask) ? 0 : 1;
    return column - hidden;
}

int CListColumnLayout::logical_column(int display_index, std::uint32_t mask) const
{
    // The reverse of display_index: the counter rises only on shown columns. It is never -1 when
    // compared, so a negative index also yields -1.
    int shown = -1;
    for (int c = 0; c < kListColumnCount; ++c)
        if (is_column_visible(c, mask) && ++shown == display_index)
            return c;
    return -1;
}

std::vector<int> CListColumnLayout::shown_order(std::uint32_t mask) const
{
    std::vector<int> order;
    // Positions run from 0 without gaps, which show_column and hide_column preserve, so the first
    // position nobody holds is the end of the layout. Masked columns hold a position too and are
    // only skipped.
    for (int p = 0; p < kListColumnCount; ++p)
    {
        const auto found = std::find_if(m_columns.begin(), m_columns.end(),
                                        [p](const CListColumnEntry& e) { return e.position == p; });
        if (found == m_columns.end())
            break;
        const int c = static_cast<int>(found - m_columns.begin());
        if (!is_column_masked(c, mask))
            order.push_back(c);
    }
    return order;
}

void CListColumnLayout::show_column(int column, int after_column)
{
    if (m_columns[index(column)].position >= 0)
        return;
    // A negative after_column puts the column at the head. After a column at position 3, the new
    // place is 4 and the entries from 4 up move by one. Removed entries stay at -1, because the
    // place is never below 0.
    const int at = after_column >= 0 ? m_columns[index(after_column)].position + 1 : 0;
    for (CListColumnEntry& entry : m_columns)
        if (entry.position >= at)
            ++entry.position;
    m_columns[index(column)].position = at;
}

void CListColumnLayout::hide_column(int column)
{
    const int old = m_columns[index(column)].position;
    if (column == 0 || old < 0)
        return;
    // Closes the gap the column leaves: removing position 2 turns 3 and 4 into 2 and 3. Without
    // this shown_order would stop at the gap.
    for (CListColumnEntry& entry : m_columns)
        if (entry.position > old)
            --entry.position;
    m_columns[index(column)].position = -1;
}

// Turns the control's order, which lacks masked columns, into a change of positions in the full
// order. The column is anchored to its new left neighbour, or to the right one at the head, and
// the entries between its old and new place shift by one.
bool CListColumnLayout::move_column(int column, const std::vector<int>& control_order)
{
    const auto at = std::find(control_order.begin(), control_order.end(), column);
    if (at == control_order.end())
        return false;
    const std::size_t new_order = static_cast<std::size_t>(at - control_order.begin());
    // Its old place in the control is its rank among the shown columns by their positions.
    std::vector<int> before = control_order;
    // The positions still hold the order before the drag, so sorting by them rebuilds it. The same
    // column at the same index in both orders means nothing moved.
    std::sort(before.begin(), before.end(),
              [this](int a, int b)
              { return m_columns[index(a)].position < m_columns[index(b)].position; });
    if (before[new_order] == column)
        return false;
    const int old = m_columns[index(column)].position;
    // Both ends are included, and a range whose start lies past its end changes nothing, as when
    // the column already follows its neighbour directly.
    const auto shift = [this](int from, int to, int by)
    {
        for (CListColumnEntry& entry : m_columns)
            if (entry.position >= from && entry.position <= to)
                entry.position += by;
    };
    // A second entry is sure to exist: with a single shown column the comparison above has already
    // returned. Dragging position 2 to the head moves 0 and 1 up to 1 and 2, and the column takes
    // 0.
    if (new_order == 0)
    {
        const int b = m_columns[index(control_order[1])].position;
        shift(b, old - 1, 1);
        m_columns[index(column)].position = b;
        return true;
    }
    // Read before the shift, which may change the neighbour's own position.
    const int b = m_columns[index(control_order[new_order - 1])].position;
    // Moving right: with A, B, C, D at 0 to 3 and A dropped after C, B and C fall to 0 and 1 and A
    // takes 2, the place C had.
    if (old < b)
    {
        shift(old + 1, b, -1);
        m_columns[index(column)].position = b;
    }
    else
    {
        // Moving left: D dropped after A lifts B and C to 2 and 3, and D takes 1, just behind A.
        shift(b + 1, old - 1, 1);
        m_columns[index(column)].position = b + 1;
    }
    return true;
}
