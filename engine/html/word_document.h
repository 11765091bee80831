// word_document.h: the hyperlink addresses of a word-processor document, read from the
// document's own format. No office program is started: a .docx package is read with libzip and
// libxml2, an older binary document through the text that catdoc makes of it.
#pragma once

#include "core/error.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Reads the hyperlinks of one document, in document order. Documents come from the sites being
/// read, so every byte is hostile: each part of a package is size-checked before it is read and
/// counted while it is read, XML is parsed without a document type declaration (so without
/// entities or anything loaded from elsewhere) and without deep nesting, and the text converter
/// runs with a time limit. A refused document gives no addresses and a status that says why.
///
/// One object per thread; objects are cheap and hold nothing between reads.
class CWordDocument
{
public:
    /// The bounds a read keeps to.
    struct CLimits
    {
        /// Uncompressed bytes of the main document part.
        std::uint64_t max_document_bytes = 64ull * 1024 * 1024;
        /// Uncompressed bytes of a relationship part.
        std::uint64_t max_relationship_bytes = 4ull * 1024 * 1024;
        /// Elements open at once in one part.
        int max_depth = 200;
        /// Bytes of text that catdoc may produce.
        std::uint64_t max_text_bytes = 64ull * 1024 * 1024;
        /// How long catdoc may run.
        std::chrono::milliseconds converter_time_limit{30000};
    };

    CWordDocument() = default;
    explicit CWordDocument(const CLimits& limits) : m_limits(limits) {}

    /// The hyperlink addresses of the document at path (model or native form), as the document
    /// holds them: the targets of its hyperlinks and the addresses of its HYPERLINK fields. A
    /// link to a place inside the document only (a bookmark) has no address and is left out.
    /// A package ("PK" at the start) is read directly; anything else goes to catdoc. False, with
    /// out empty and err set as "CWordDocument" with "read_hyperlinks", when the document cannot
    /// be read or is refused: code 7 "File Error: " with the path and the reason for a damaged
    /// or refused document, code 3 with the converter's name when catdoc cannot be found, the
    /// file layer's codes when the file cannot be opened.
    bool read_hyperlinks(const std::string& path, std::vector<std::string>& out, CError& err);

    /// The address of a HYPERLINK field's instruction text ("HYPERLINK \"url\" \\o \"tip\""),
    /// its keyword in any case: the first argument that no switch takes, quotes removed and the
    /// field escapes "\\" and "\"" undone. False when the text is no HYPERLINK field or names
    /// only a place in the document (\l). With address_first only an address right after the
    /// keyword counts, for field text that runs on into other text.
    static bool field_address(std::string_view instruction, std::string& address,
                              bool address_first = false);

    /// True when the setting ParseWordDocs (section "Settings") is not 0. A program whose
    /// profile has no key yet reads nothing and answers false.
    static bool is_enabled();
    /// The catdoc program: the setting CatdocProgram (section "Settings"), "catdoc" when
    /// empty; a name without "/" is looked up on the PATH.
    static std::string converter_program();

private:
    CLimits m_limits;
};
