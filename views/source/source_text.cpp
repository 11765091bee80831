// source_text.cpp: the Source View's text as bytes.
#include "views/source/source_text.h"

#include "core/url.h"
#include "platform/ascii_case.h"
#include "platform/string_table.h"

#include <algorithm>

std::string normalise_loaded_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        out.push_back(bytes[i]);
        if (bytes[i] == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n'))
            out.push_back('\n');
    }
    return out;
}

SourceLineEnd typed_line_end(std::string_view text)
{
    for (std::size_t at = text.find('\n'); at != std::string_view::npos;
         at = text.find('\n', at + 1))
        if (at == 0 || text[at - 1] != '\r')
            return SourceLineEnd::Lf;
    return SourceLineEnd::CrLf;
}

bool is_valid_utf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size())
    {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            minimum = 0x80;
            code = lead & 0x1Fu;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            minimum = 0x800;
            code = lead & 0x0Fu;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            minimum = 0x10000;
            code = lead & 0x07u;
        }
        else
            return false;
        if (i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and values past the last code point are no UTF-8.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

namespace
{
char folded(char c, bool match_case)
{
    return !match_case && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_word_char(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' ||
           u >= 0x80;
}
} // namespace

std::size_t find_in_source(std::string_view text, const CSourceSearch& search, std::size_t from,
                           std::size_t to)
{
    const std::string_view needle = search.text;
    to = std::min(to, text.size());
    if (needle.empty() || from >= to || to - from < needle.size())
        return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= to; ++at)
    {
        bool same = true;
        for (std::size_t k = 0; k < needle.size() && same; ++k)
            same = folded(text[at + k], search.match_case) == folded(needle[k], search.match_case);
        if (!same)
            continue;
        if (search.whole_word &&
            ((at > 0 && is_word_char(text[at - 1])) ||
             (at + needle.size() < text.size() && is_word_char(text[at + needle.size()]))))
            continue;
        return at;
    }
    return std::string_view::npos;
}

namespace
{
std::string with_line_end(std::string text, SourceLineEnd line_end)
{
    if (line_end == SourceLineEnd::CrLf)
        return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out.push_back(text[i]);
    return out;
}

std::size_t find_no_case(std::string_view text, std::string_view needle, std::size_t from)
{
    return find_in_source(text, CSourceSearch{std::string(needle), false, false}, from,
                          text.size());
}
} // namespace

std::string dropped_file_tag(int element_type, const std::string& link, const std::string& name,
                             int width, int height, SourceLineEnd line_end)
{
    std::string tag;
    switch (element_type)
    {
    case 3:
    case 4:
    case 5:
    case 30:
        tag = width > 0 && height > 0
                  ? format_string(752, {link, name, std::to_string(width), std::to_string(height)})
                  : format_string(951, {link, name});
        break;
    case 14:
    {
        std::string folder, file;
        split_url(link, folder, file);
        tag = folder.empty() && file.empty() ? format_string(754, {link})
                                             : format_string(753, {folder, file});
        break;
    }
    case 15:
        tag = format_string(756, {link});
        break;
    case 29:
        tag = format_string(755, {link});
        break;
    case 31:
        tag = format_string(757, {link});
        break;
    default:
        if (element_type <= 2 || element_type == 6 ||
            (element_type >= 8 && element_type <= 13 && element_type != 9) || element_type == 19 ||
            element_type == 24 || element_type == 25 || element_type == 27 ||
            (element_type >= 32 && element_type <= 42))
            tag = format_string(751, {link});
        break;
    }
    return with_line_end(tag, line_end);
}

std::size_t style_sheet_position(std::string_view text, std::size_t position)
{
    const std::size_t head = find_no_case(text, "<head>", position);
    if (head != std::string_view::npos)
        return head + 6;
    if (find_no_case(text, "</head>", position) != std::string_view::npos)
        return position;
    const std::size_t first = find_no_case(text, "<head>", 0);
    return first != std::string_view::npos ? first + 6 : position;
}
