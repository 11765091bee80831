// source_text.h: the Source View's text as bytes: how a loaded page's line ends are taken, which
// line end the editor types, whether the page is UTF-8, and the search the find dialog runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The bytes as the editor shows them: a carriage return not followed by a line feed becomes a
/// carriage return and a line feed; line feeds and pairs stay as they are, so that a page with
/// bare line feeds is saved with bare line feeds and one with pairs with pairs.
std::string normalise_loaded_text(std::string_view bytes);

/// The line end a new line gets: a bare line feed when the text holds one, else a pair.
enum class SourceLineEnd
{
    Lf,
    CrLf,
};
SourceLineEnd typed_line_end(std::string_view text);

/// Whether the bytes are valid UTF-8 (a page that is not is shown and saved byte for byte).
bool is_valid_utf8(std::string_view bytes);

/// Options of a search in the Source View's text.
struct CSourceSearch
{
    std::string text;
    bool match_case = false;
    bool whole_word = false;
};

/// The first match of search in text[from, to); npos when none. Without match case, ASCII
/// letters are compared without case; a whole word has no letter, digit or "_" on either side.
std::size_t find_in_source(std::string_view text, const CSourceSearch& search, std::size_t from,
                           std::size_t to);

/// The tag a file dropped on the text inserts, by the file's element type: an A element, an
/// image (with its size when both are above 0), an applet, an ActiveX object, a script or a
/// style sheet; empty for a type that gets no tag. link is the address written into the tag,
/// name the dropped site path. Line ends are those the text types.
std::string dropped_file_tag(int element_type, const std::string& link, const std::string& name,
                             int width, int height, SourceLineEnd line_end);

/// Where a style sheet's LINK goes for a drop at position: right after a "<head>" that follows
/// it, else after the page's first "<head>" when no "</head>" follows either, else at position.
std::size_t style_sheet_position(std::string_view text, std::size_t position);
