// list_export.cpp: the comma-separated and HTML forms of an exported list.
#include "reports/list_export.h"

#include "core/url.h"
#include "engine/util/engine_utilities.h"
#include "platform/ascii_case.h"
#include "platform/folders.h"
#include "platform/string_table.h"
#include "reports/report_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace
{
// The limit counts bytes and applies twice: to the raw cell in limited, and in export_csv again to
// the text after its quotes are doubled.
constexpr std::size_t kCellLimit = 299;
constexpr const char* kProductName = "Vorda Plexarium";

// Tells whether the whole text reached the stream. With an item size of 1, fwrite returns the
// number of bytes written, so a short write compares unequal. An empty text counts as written.
bool put(std::FILE* file, const std::string& text)
{
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Both writers end with this line but pass different string numbers, 642 for comma-separated text
// and 646 for HTML. The product name is the first value filled in and the time the second.
std::string created_line(int number, std::int64_t now)
{
    return format_string(number, {kProductName, format_report_time(now)});
}

/// Calls progress for every row, counted or skipped, when the percentage changes.
class CPercent
{
public:
    // Keeps a reference to the caller's function, so progress must outlive this object. Both
    // writers hold it as a local, while their own parameter is still valid.
    CPercent(const ExportProgress& progress, std::size_t count)
        : m_progress(progress), m_count(count)
    {
    }
    void row(std::size_t index)
    {
        if (!m_progress || m_count == 0)
            return;
        // The + 1 makes the first row report 1 instead of 0. With 4 rows the calls are 1, 26, 51
        // and 76. With 200 rows, rows 0 and 1 both give 1 and cause one call, and row 199 gives
        // 100.
        const int percent = static_cast<int>(index * 100 / m_count + 1);
        if (percent != m_last)
            m_progress(m_last = percent);
    }

private:
    const ExportProgress& m_progress;
    std::size_t m_count;
    int m_last = -1;
};

// A cell as it is written: a password in an address never goes into the file.
std::string limited(const std::string& cell)
{
    // The password is removed before the cut, because cutting first could drop the part of the
    // address that shows where the password ends.
    const std::string text = without_password(cell);
    return text.size() > kCellLimit ? text.substr(0, kCellLimit) : text;
}

/// A default page's link is its folder, with the query kept.
std::string link_target(const std::string& text, std::uint64_t item_data)
{
    // Exactly 1000000000 still links to the page itself; 1000000001 links to the folder.
    return item_data > 1000000000ULL ? folder_url_with_query(text) : text;
}
} // namespace

bool export_csv(std::FILE* file, const std::string& caption, const std::string& site_address,
                bool selected_only, const CExportTable& table, const ExportProgress& progress,
                std::int64_t now)
{
    put(file, caption + report_string(643) + site_address + "\r\n");
    std::string titles;
    for (const std::string& title : table.titles)
        titles += title + ",";
    put(file, titles + "\r\n");
    CPercent percent(progress, table.rows.size());
    for (std::size_t index = 0; index < table.rows.size(); ++index)
    {
        // Comes before the selection test, so the percentage follows the position in the whole
        // table even when few rows are written.
        percent.row(index);
        const CExportTable::Row& row = table.rows[index];
        if (selected_only && !row.selected)
            continue;
        std::string line;
        for (const std::string& cell : row.cells)
        {
            // The quoted part stops growing at 299 characters; a doubled quote may take it to
            // 300.
            std::string quoted;
            std::string text = limited(cell);
            // A spreadsheet runs a cell that starts like a formula; a leading apostrophe makes
            // it text, which the spreadsheet shows without the apostrophe.
            if (!text.empty() && std::strchr("=+-@\t\r", text.front()) != nullptr)
                text.insert(0, 1, '\'');
            // Quotes are doubled while copying, so the limit holds for the written length: a cell
            // 6" wide is written as "6"" wide" and a comma. The apostrophe counts too: a
            // 299-character cell starting with = has grown to 300 and loses its last character
            // here.
            for (std::size_t i = 0; i < text.size() && quoted.size() < kCellLimit; ++i)
                quoted += text[i] == '"' ? std::string("\"\"") : std::string(1, text[i]);
            line += "\"" + quoted + "\",";
        }
        put(file, line);
        if (!put(file, "\r\n"))
            return false;
    }
    put(file, created_line(642, now));
    return std::fflush(file) == 0;
}

bool export_html(std::FILE* file, const std::string& caption, const std::string& site_address,
                 bool selected_only, const CExportTable& table, const ExportProgress& progress,
                 std::int64_t now)
{
    // Escaped once for the page title and the heading. The links below start from the raw
    // site_address instead, since encode_attribute works on the joined address.
    const std::string site = escape_html(site_address);
    put(file, "<HTML><Head><Title>" + site + "</Title></Head><BODY BGCOLOR=\"White\">\r\n" +
                  "<TABLE BORDER>\r\n");
    put(file, "<TR>\r\n\t<TH ALIGN=\"CENTER\" BGCOLOR=\"White\"  COLSPAN=" +
                  std::to_string(table.titles.size()) + ">" + escape_html(caption) +
                  escape_html(report_string(643)) + site + "\r\n</TR>\r\n<TR>\r\n\t");
    // One past the last title means that no link column is known yet. The first title equal to
    // "Path" replaces this value, and a second one is passed over because the value has changed by
    // then.
    std::size_t link_column = table.titles.size();
    for (std::size_t column = 0; column < table.titles.size(); ++column)
    {
        put(file, "<TH ALIGN=\"CENTER\" BGCOLOR=\"White\" NOWRAP>" +
                      escape_html(table.titles[column]) + "</TH>\r\n\t");
        if (table.titles[column] == "Path" && link_column == table.titles.size())
            link_column = column;
    }
    put(file, "\r\n</TR>\r\n");
    CPercent percent(progress, table.rows.size());
    for (std::size_t index = 0; index < table.rows.size(); ++index)
    {
        percent.row(index);
        const CExportTable::Row& row = table.rows[index];
        if (selected_only && !row.selected)
            continue;
        if (!put(file, "<TR ALIGN=\"CENTER\" BGCOLOR=\"White\" NOWRAP >"))
            return false;
        std::string cells;
        for (std::size_t column = 0; column < row.cells.size(); ++column)
        {
            const std::string text = limited(row.cells[column]);
            std::string cell;
            // Emptiness is tested first, so an empty path gets string 6228 and no link. In the
            // link column, a path with its own scheme is used as it stands and any other is put
            // behind site_address. The visible text stays the cell's own, even when the link is
            // shortened to a folder.
            if (text.empty())
                cell = report_string(6228);
            else if (column == link_column)
                cell = "<A HREF=\"" +
                       encode_attribute((has_url_scheme(text) ? std::string() : site_address) +
                                        link_target(text, row.item_data)) +
                       "\">" + escape_html(text) + "</A>";
            else
                cell = escape_html(text);
            cells += "\r\n\t<TD>" + cell + "</TD>";
        }
        put(file, cells + "\r\n</TR>\r\n");
    }
    put(file, "</TABLE>\r\n" + created_line(646, now));
    return put(file, "</BODY></HTML>") && std::fflush(file) == 0;
}

ExportFormat export_format_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: in "out.csv/list" the dot at 3 lies before the slash
    // at 7, so the result is None.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ExportFormat::None;
    const std::string extension = uppered(path.substr(dot + 1));
    if (extension == "HTM" || extension == "HTML")
        return ExportFormat::Html;
    return extension == "CSV" ? ExportFormat::Csv : ExportFormat::None;
}

int export_list_to_file(const std::string& path, const std::string& caption,
                        const std::string& site_address, bool selected_only,
                        const CExportTable& table, const ExportProgress& progress, std::int64_t now)
{
    // A name that asks for no writer is refused before anything of an existing file is lost.
    const ExportFormat format = export_format_of(path);
    if (format == ExportFormat::None)
        return 336;
    const std::size_t slash = path.rfind('/');
    // The slash stays on the folder, so "/list.csv" is checked against "/" and not an empty name.
    // A bare file name means the current folder.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        ::access(folder.c_str(), W_OK) != 0)
        return 335;
    // The file is made in memory and then replaces the old one in one step, so a failed export
    // never leaves half a file under the chosen name.
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = ::open_memstream(&buffer, &size);
    if (file == nullptr)
        return 336;
    const bool written =
        format == ExportFormat::Html
            ? export_html(file, caption, site_address, selected_only, table, progress, now)
            : export_csv(file, caption, site_address, selected_only, table, progress, now);
    // The stream is closed even when the writer failed, and before buffer and size are read,
    // because open_memstream brings both up to date only on a flush or close. The buffer then
    // belongs to this function, which copies it and frees it.
    const bool closed = std::fclose(file) == 0;
    const std::string bytes = buffer != nullptr ? std::string(buffer, size) : std::string();
    std::free(buffer);
    // The tests run from left to right, so an old file is replaced only after both the writer and
    // the close have succeeded.
    if (!written || !closed || !write_file_atomically(path, bytes, 0644))
        return 336;
    return 0;
}
