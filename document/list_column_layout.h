// list_column_layout.h: the List View's 29 columns, the user's layout of them (which are
// removed, their order, their widths) and how a list kind's shown columns map to the control's.
// No wx: the list control asks it and applies the answers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// The number of logical columns of the List View.
constexpr int kListColumnCount = 29;

/// How a column's text is aligned.
enum class ColumnAlignment
{
    Left,
    Centre,
    Right
};

/// One column of the layout: its title (also its key in the settings), its place in the one
/// order of all columns (-1 when the user removed it) and its width in pixels.
struct CListColumnEntry
{
    std::string title;
    int position = -1;
    int width = 100;
};

/// The user's column layout, one for every list kind, kept in section "ListControl" of the
/// settings under its name.
class CListColumnLayout
{
public:
    /// An empty name and the 29 titles from the string table, in the default layout.
    CListColumnLayout();

    /// Reads the named layout; a layout without the Path column or saved before the Width
    /// column existed is replaced by the default one, which is saved at once. Returns 1.
    int load(const std::string& name);
    /// Writes "ListControl" "DefaultConfig" and every column's Position and Width. Returns 1.
    int save() const;
    /// Every column in column order at its default width, then saved.
    void reset();

    static int default_width(int column);
    static ColumnAlignment alignment(int column);
    /// The Add Column command of a column; 0 for the columns that have none (0, 24-28).
    static int add_command(int column);

    const std::string& name() const { return m_name; }
    const CListColumnEntry& column(int column) const { return m_columns[index(column)]; }
    void set_width(int column, int width) { m_columns[index(column)].width = width; }

    /// True when the column is in the layout and the kind's mask does not hide it (bit c of
    /// the mask stands for column c).
    bool is_column_visible(int column, std::uint32_t mask) const;
    static bool is_column_masked(int column, std::uint32_t mask);
    /// The control's index of a shown column: the control holds the shown columns in logical
    /// order. -1 for a column that is not shown.
    int display_index(int column, std::uint32_t mask) const;
    /// The logical column at a control index; -1 past the last shown column.
    int logical_column(int display_index, std::uint32_t mask) const;
    /// The shown columns in the layout's order: the control's column order, as logical columns.
    std::vector<int> shown_order(std::uint32_t mask) const;

    /// Puts a removed column back right after the column chosen on the header.
    void show_column(int column, int after_column);
    /// Removes a column from the layout; the Path column stays.
    void hide_column(int column);
    /// Applies a header drag once the control has moved the column: control_order is the
    /// control's new column order as logical columns. Columns the kind masks keep their places
    /// relative to the others. False when the column is back at its old place.
    bool move_column(int column, const std::vector<int>& control_order);

private:
    static std::size_t index(int column) { return static_cast<std::size_t>(column); }
    void set_defaults();

    std::string m_name;
    std::array<CListColumnEntry, kListColumnCount> m_columns;
};
