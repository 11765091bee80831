#include "engine/html/word_document.h"

#include "core/url.h"
#include "engine/io/file_errors.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr const char* kClass = "CWordDocument";
constexpr const char* kMethod = "read_hyperlinks";

constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
// An address is never this long; the rest of a longer instruction cannot change it.
constexpr std::size_t kMaxInstructionBytes = std::size_t{32} * 1024;
// Fields nest only a few levels in real documents; deeper ones are passed over, not tracked.
constexpr std::size_t kMaxOpenFields = 64;

constexpr std::string_view kDefaultMainPart = "word/document.xml";

void init_xml_parser()
{
    // libxml2 sets up its globals once, before any thread parses.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string_view text_of(const xmlChar* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool is_word_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The transitional and the strict vocabularies differ in their namespace names, never in the
// part of the name looked at here.
bool is_word_namespace(const xmlChar* uri)
{
    return text_of(uri).find("wordprocessingml") != std::string_view::npos;
}

bool is_relationship_namespace(const xmlChar* uri)
{
    return text_of(uri).find("relationships") != std::string_view::npos;
}

bool is_drawing_namespace(const xmlChar* uri)
{
    return text_of(uri).find("drawingml") != std::string_view::npos;
}

// One attribute of startElementNs: local name, prefix, namespace, value start, value end.
struct CAttribute
{
    std::string_view name;
    const xmlChar* uri;
    std::string_view value;
};

CAttribute attribute_at(const xmlChar** attributes, int index)
{
    const xmlChar** a = attributes + std::ptrdiff_t{5} * index;
    const char* begin = reinterpret_cast<const char*>(a[3]);
    const char* end = reinterpret_cast<const char*>(a[4]);
    return {text_of(a[0]), a[2], std::string_view(begin, static_cast<std::size_t>(end - begin))};
}

/// An attribute value as the document means it. Without entity substitution libxml2 hands an
/// "&" of an attribute value (written "&amp;" or "&#38;") on as the text "&#38;", so that a
/// tree could keep it as a reference; no other character is passed on that way.
std::string attribute_text(std::string_view value)
{
    constexpr std::string_view kAmpersand = "&#38;";
    std::string text;
    text.reserve(value.size());
    for (std::size_t at = 0; at < value.size();)
    {
        if (value.compare(at, kAmpersand.size(), kAmpersand) == 0)
        {
            text += '&';
            at += kAmpersand.size();
        }
        else
            text += value[at++];
    }
    return text;
}

std::string limit_text(std::uint64_t bytes)
{
    constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;
    if (bytes % kMegabyte == 0)
        return std::to_string(bytes / kMegabyte) + " MB";
    return std::to_string(bytes) + " bytes";
}

/// The SAX side of one part: counts the depth, refuses a document type declaration and entity
/// references, keeps the first well-formedness error, and hands elements and text to the
/// derived reader. A refusal stops the parser at once.
class CPartReader
{
public:
    explicit CPartReader(int max_depth) : m_max_depth(max_depth) {}
    virtual ~CPartReader() = default;
    CPartReader(const CPartReader&) = delete;
    CPartReader& operator=(const CPartReader&) = delete;

    /// Parses the chunks that next() gives (an empty chunk ends the part). False with the
    /// reason when the part is refused or is no well-formed XML; the part's name starts it.
    template <class Next> bool parse(std::string_view part, Next&& next, std::string& reason);

protected:
    virtual void start(std::string_view name, const xmlChar* uri, const xmlChar** attributes,
                       int count) = 0;
    virtual void end(std::string_view /*name*/, const xmlChar* /*uri*/) {}
    virtual void text(std::string_view /*chars*/) {}

private:
    void refuse(std::string reason)
    {
        if (m_refusal.empty())
            m_refusal = std::move(reason);
        xmlStopParser(m_context);
    }
    static CPartReader& self(void* user) { return *static_cast<CPartReader*>(user); }

    // libxml2 calls these through C frames: nothing may throw out of them. The only exception
    // the work inside can raise is running out of memory.
    template <class F> static void guarded(void* user, F&& work) noexcept
    {
        CPartReader& r = self(user);
        try
        {
            work(r);
        }
        catch (...)
        {
            r.m_out_of_memory = true;
            xmlStopParser(r.m_context);
        }
    }
    static void on_start(void* user, const xmlChar* name, const xmlChar* /*prefix*/,
                         const xmlChar* uri, int /*namespaces*/, const xmlChar** /*ns*/, int count,
                         int /*defaulted*/, const xmlChar** attributes)
    {
        guarded(user,
                [&](CPartReader& r)
                {
                    if (++r.m_depth > r.m_max_depth)
                        r.refuse("nests elements deeper than " + std::to_string(r.m_max_depth));
                    else
                        r.start(text_of(name), uri, attributes, count);
                });
    }
    static void on_end(void* user, const xmlChar* name, const xmlChar* /*prefix*/,
                       const xmlChar* uri)
    {
        guarded(user,
                [&](CPartReader& r)
                {
                    --r.m_depth;
                    r.end(text_of(name), uri);
                });
    }
    static void on_text(void* user, const xmlChar* chars, int length)
    {
        guarded(user,
                [&](CPartReader& r)
                {
                    r.text(std::string_view(reinterpret_cast<const char*>(chars),
                                            static_cast<std::size_t>(length)));
                });
    }
    // Called as soon as "<!DOCTYPE name ..." has been read, before any declaration inside it:
    // stopping here means no entity is ever declared, expanded or fetched.
    static void on_doctype(void* user, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        guarded(user, [](CPartReader& r) { r.refuse("holds a document type declaration"); });
    }
    static xmlEntityPtr on_entity(void* user, const xmlChar* name)
    {
        guarded(
            user, [&](CPartReader& r)
            { r.refuse("refers to the undeclared entity &" + std::string(text_of(name)) + ";"); });
        return nullptr;
    }
    static void on_error(void* user, xmlErrorPtr error)
    {
        guarded(user,
                [&](CPartReader& r)
                {
                    if (error == nullptr || error->level < XML_ERR_ERROR || !r.m_error.empty())
                        return;
                    std::string message = error->message ? error->message : "XML error";
                    while (!message.empty() && is_space(message.back()))
                        message.pop_back();
                    r.m_error = "line " + std::to_string(error->line) + ": " + message;
                });
    }

    int m_max_depth;
    int m_depth = 0;
    xmlParserCtxtPtr m_context = nullptr;
    std::string m_refusal;
    std::string m_error;
    bool m_out_of_memory = false;
};

template <class Next>
bool CPartReader::parse(std::string_view part, Next&& next, std::string& reason)
{
    init_xml_parser();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &CPartReader::on_start;
    sax.endElementNs = &CPartReader::on_end;
    sax.characters = &CPartReader::on_text;
    sax.cdataBlock = &CPartReader::on_text;
    sax.internalSubset = &CPartReader::on_doctype;
    sax.getEntity = &CPartReader::on_entity;
    sax.getParameterEntity = &CPartReader::on_entity;
    sax.serror = &CPartReader::on_error;

    const std::string name(part);
    m_context = xmlCreatePushParserCtxt(&sax, this, nullptr, 0, name.c_str());
    if (m_context == nullptr)
    {
        reason = name + " cannot be read in the memory left";
        return false;
    }
    // Never anything from the network, no DTD loaded, no entity substituted, the parser's own
    // size and depth limits kept (no XML_PARSE_HUGE).
    xmlCtxtUseOptions(m_context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);

    std::string failure;
    for (;;)
    {
        const std::string_view chunk = next(failure);
        if (!failure.empty() || !m_refusal.empty())
            break;
        const bool last = chunk.empty();
        xmlParseChunk(m_context, chunk.data(), static_cast<int>(chunk.size()), last ? 1 : 0);
        if (last || !m_refusal.empty() || m_out_of_memory || m_context->disableSAX)
            break;
    }
    const bool well_formed = m_context->wellFormed != 0;
    xmlFreeParserCtxt(m_context);
    m_context = nullptr;

    if (m_out_of_memory)
        reason = name + " cannot be read in the memory left";
    else if (!failure.empty())
        reason = name + " " + failure;
    else if (!m_refusal.empty())
        reason = name + " " + m_refusal;
    else if (!well_formed || !m_error.empty())
        reason = name + " is not well-formed XML" + (m_error.empty() ? "" : " (" + m_error + ")");
    else
        return true;
    return false;
}

/// A relationship part: the main document's target (package relationships) and the targets of
/// hyperlink relationships by id (a part's own relationships).
class CRelationshipReader : public CPartReader
{
public:
    using CPartReader::CPartReader;

    std::string main_document;
    std::unordered_map<std::string, std::string> hyperlinks;

protected:
    void start(std::string_view name, const xmlChar* /*uri*/, const xmlChar** attributes,
               int count) override
    {
        if (name != "Relationship")
            return;
        std::string_view id, type, target;
        for (int i = 0; i < count; ++i)
        {
            const CAttribute a = attribute_at(attributes, i);
            if (a.uri != nullptr)
                continue;
            if (a.name == "Id")
                id = a.value;
            else if (a.name == "Type")
                type = a.value;
            else if (a.name == "Target")
                target = a.value;
        }
        // An external target is an address; an internal one names a place relative to the
        // part. Either way it is what the hyperlink's address reads.
        if (ends_with(type, "/hyperlink") && !id.empty())
            hyperlinks.emplace(attribute_text(id), attribute_text(target));
        else if (ends_with(type, "/officeDocument") && main_document.empty())
            main_document = attribute_text(target);
    }
};

/// The main document part: hyperlink elements, picture hyperlinks and HYPERLINK fields, simple
/// and complex (a complex field's instruction may be spread over several instrText elements in
/// several runs, and fields nest), in the order they begin.
class CDocumentReader : public CPartReader
{
public:
    CDocumentReader(int max_depth, const std::unordered_map<std::string, std::string>& links,
                    std::vector<std::string>& out)
        : CPartReader(max_depth), m_links(links), m_out(out)
    {
    }

protected:
    void start(std::string_view name, const xmlChar* uri, const xmlChar** attributes,
               int count) override
    {
        if (is_word_namespace(uri))
        {
            if (name == "hyperlink")
                add_relationship(attributes, count);
            else if (name == "fldSimple")
                add_simple_field(attributes, count);
            else if (name == "fldChar")
                field_char(attributes, count);
            else if (name == "instrText")
                m_in_instruction = true;
        }
        else if (name == "hlinkClick" && is_drawing_namespace(uri))
            add_relationship(attributes, count);
    }
    void end(std::string_view name, const xmlChar* uri) override
    {
        if (name == "instrText" && is_word_namespace(uri))
            m_in_instruction = false;
    }
    void text(std::string_view chars) override
    {
        if (!m_in_instruction || m_fields.empty() || m_skipped_fields > 0)
            return;
        CField& field = m_fields.back();
        if (field.separated || field.instruction.size() >= kMaxInstructionBytes)
            return;
        field.instruction.append(chars.substr(0, kMaxInstructionBytes - field.instruction.size()));
    }

private:
    struct CField
    {
        std::string instruction;
        std::size_t slot = 0; // where its address goes in the output: the order fields begin
        bool separated = false;
    };

    void add_relationship(const xmlChar** attributes, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const CAttribute a = attribute_at(attributes, i);
            if (a.name != "id" || !is_relationship_namespace(a.uri))
                continue;
            const auto it = m_links.find(attribute_text(a.value));
            if (it != m_links.end() && !it->second.empty())
                m_out.push_back(it->second);
            return;
        }
    }
    void add_simple_field(const xmlChar** attributes, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const CAttribute a = attribute_at(attributes, i);
            std::string address;
            if (a.name == "instr" && is_word_namespace(a.uri) &&
                CWordDocument::field_address(attribute_text(a.value), address))
                m_out.push_back(std::move(address));
        }
    }
    void field_char(const xmlChar** attributes, int count)
    {
        std::string_view kind;
        for (int i = 0; i < count; ++i)
        {
            const CAttribute a = attribute_at(attributes, i);
            if (a.name == "fldCharType" && is_word_namespace(a.uri))
                kind = a.value;
        }
        if (kind == "begin")
        {
            if (m_skipped_fields > 0 || m_fields.size() >= kMaxOpenFields)
                ++m_skipped_fields;
            else
                m_fields.push_back({{}, m_out.size(), false});
        }
        else if (kind == "separate")
        {
            if (m_skipped_fields == 0 && !m_fields.empty() && !m_fields.back().separated)
            {
                m_fields.back().separated = true;
                finish_instruction(m_fields.back());
            }
        }
        else if (kind == "end")
        {
            if (m_skipped_fields > 0)
                --m_skipped_fields;
            else if (!m_fields.empty())
            {
                if (!m_fields.back().separated)
                    finish_instruction(m_fields.back());
                m_fields.pop_back();
            }
        }
    }
    void finish_instruction(CField& field)
    {
        std::string address;
        if (CWordDocument::field_address(field.instruction, address))
            m_out.insert(m_out.begin() + static_cast<std::ptrdiff_t>(field.slot),
                         std::move(address));
        field.instruction.clear();
        field.instruction.shrink_to_fit();
    }

    const std::unordered_map<std::string, std::string>& m_links;
    std::vector<std::string>& m_out;
    std::vector<CField> m_fields; // the open complex fields, innermost last
    std::size_t m_skipped_fields = 0;
    bool m_in_instruction = false;
};

struct CZipCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, CZipCloser>;

struct CZipFileCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, CZipFileCloser>;

enum class PartRead
{
    Read,
    Missing,
    Refused,
};

/// Parses one part of the package with the reader. The declared size is checked before a byte
/// is read, and the bytes are counted while they are read, so a part that claims less than it
/// holds is stopped at its claim.
PartRead read_part(zip_t* archive, const std::string& name, std::uint64_t max_bytes,
                   CPartReader& reader, std::string& reason)
{
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return PartRead::Missing;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &st) != 0)
    {
        reason = name + " cannot be read (" + zip_strerror(archive) + ")";
        return PartRead::Refused;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
    {
        reason = name + " is encrypted";
        return PartRead::Refused;
    }
    std::uint64_t limit = max_bytes;
    if ((st.valid & ZIP_STAT_SIZE) != 0)
    {
        if (st.size > max_bytes)
        {
            reason = name + " declares " + std::to_string(st.size) + " bytes, more than the " +
                     limit_text(max_bytes) + " allowed";
            return PartRead::Refused;
        }
        limit = st.size;
    }
    ZipFile file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file)
    {
        reason = name + " cannot be read (" + zip_strerror(archive) + ")";
        return PartRead::Refused;
    }

    std::vector<char> buffer(kChunkBytes);
    std::uint64_t total = 0;
    const auto next = [&](std::string& failure) -> std::string_view
    {
        const zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
        if (n < 0)
        {
            failure = std::string("cannot be read (") + zip_file_strerror(file.get()) + ")";
            return {};
        }
        total += static_cast<std::uint64_t>(n);
        if (total > limit)
        {
            failure = "holds more than the " + std::to_string(limit) + " bytes it declares";
            return {};
        }
        return std::string_view(buffer.data(), static_cast<std::size_t>(n));
    };
    return reader.parse(name, next, reason) ? PartRead::Read : PartRead::Refused;
}

/// The name of a part's relationship part: "word/document.xml" has "word/_rels/document.xml.rels".
std::string relationships_of(const std::string& part)
{
    const std::size_t slash = part.rfind('/');
    if (slash == std::string::npos)
        return "_rels/" + part + ".rels";
    return part.substr(0, slash + 1) + "_rels/" + part.substr(slash + 1) + ".rels";
}

/// The package-relative name of the main part's target; the usual name when the target is
/// missing or climbs out of the package.
std::string main_part_name(std::string target)
{
    while (!target.empty() && target.front() == '/')
        target.erase(0, 1);
    if (target.empty() || target.find("..") != std::string::npos)
        return std::string(kDefaultMainPart);
    return target;
}

/// Deletes a file when it goes out of scope.
struct CFileRemover
{
    std::string path;
    ~CFileRemover()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

/// Reads a whole quoted or bare argument of a field from at; quotes and the field escapes are
/// undone in a quoted one.
std::string field_argument(std::string_view text, std::size_t& at)
{
    std::string value;
    if (at < text.size() && text[at] == '"')
    {
        for (++at; at < text.size() && text[at] != '"'; ++at)
        {
            if (text[at] == '\\' && at + 1 < text.size() &&
                (text[at + 1] == '\\' || text[at + 1] == '"'))
                ++at;
            value += text[at];
        }
        if (at < text.size())
            ++at; // the closing quote
        return value;
    }
    const std::size_t start = at;
    while (at < text.size() && !is_space(text[at]))
        ++at;
    return std::string(text.substr(start, at - start));
}

/// The hyperlinks of an open package: the main part named by the package relationships, its
/// hyperlink relationships, then its hyperlinks and fields.
bool read_package_parts(zip_t* archive, const CWordDocument::CLimits& limits,
                        std::vector<std::string>& out, std::string& reason)
{
    CRelationshipReader package(limits.max_depth);
    if (read_part(archive, "_rels/.rels", limits.max_relationship_bytes, package, reason) ==
        PartRead::Refused)
        return false;
    const std::string main = main_part_name(package.main_document);

    CRelationshipReader relationships(limits.max_depth);
    if (read_part(archive, relationships_of(main), limits.max_relationship_bytes, relationships,
                  reason) == PartRead::Refused)
        return false;

    CDocumentReader document(limits.max_depth, relationships.hyperlinks, out);
    switch (read_part(archive, main, limits.max_document_bytes, document, reason))
    {
    case PartRead::Read:
        return true;
    case PartRead::Missing:
        reason = "has no main document part (" + main + ")";
        return false;
    case PartRead::Refused:
        break;
    }
    return false;
}

/// Every HYPERLINK field in a text that catdoc made: the keyword as a word of its own, its
/// address right after it.
void add_text_fields(std::string_view text, std::vector<std::string>& out)
{
    constexpr std::string_view kKeyword = "HYPERLINK";
    for (std::size_t at = 0; at + kKeyword.size() <= text.size(); ++at)
    {
        if (!starts_with_no_case(text.substr(at), kKeyword) ||
            (at > 0 && is_word_char(text[at - 1])))
            continue;
        std::string address;
        if (CWordDocument::field_address(text.substr(at), address, true))
            out.push_back(std::move(address));
        at += kKeyword.size() - 1;
    }
}

/// Runs catdoc on the document (an argument vector, no shell) with its text going to a file of
/// this process, within the time limit, and reads the fields of that text.
bool read_converted_text(const std::string& native, const std::string& path,
                         const CWordDocument::CLimits& limits, std::vector<std::string>& out,
                         CError& err)
{
    const std::string name = CWordDocument::converter_program();
    const std::string program = find_program_on_path(name);
    if (program.empty())
    {
        err.set(CError::kFileNotFound, kClass, kMethod, name);
        return false;
    }
    CFileRemover text_file{make_temp_file("catdoc-", ".txt")};
    if (text_file.path.empty())
        return !report_file_error(err, kMethod, path, kClass);

    CProcessOptions options;
    options.stdin_path = "/dev/null";
    options.stdout_path = text_file.path;
    options.stderr_path = "/dev/null";
    // -w: no line wrapping, which would cut long addresses; -d utf-8: the program's text.
    // The path is absolute, so it never reads as an option.
    const std::string document = native.front() == '/' ? native : "./" + native;
    CProcess converter;
    if (!converter.start({program, "-w", "-d", "utf-8", document}, options))
    {
        if (errno == ENOENT)
            err.set(CError::kFileNotFound, kClass, kMethod, name);
        else
            err.set(CError::kFileError, kClass, kMethod, path + ": " + name + " cannot be started");
        return false;
    }
    if (!converter.wait_for(limits.converter_time_limit))
    {
        converter.terminate(std::chrono::seconds(1));
        const auto ms = limits.converter_time_limit.count();
        err.set(
            CError::kFileError, kClass, kMethod,
            path + ": " + name + " did not finish within " +
                (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
        return false;
    }
    if (converter.exit_code() != 0)
    {
        const std::string how =
            converter.state() == CProcess::State::Signalled
                ? "was stopped by signal " + std::to_string(converter.signal_number())
                : "ended with code " + std::to_string(converter.exit_code());
        err.set(CError::kFileError, kClass, kMethod, path + ": " + name + " " + how);
        return false;
    }

    std::ifstream in(text_file.path, std::ios::binary);
    std::string text;
    std::vector<char> chunk(kChunkBytes);
    while (in)
    {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        if (text.size() > limits.max_text_bytes)
        {
            err.set(CError::kFileError, kClass, kMethod,
                    path + ": its text is larger than the " + limit_text(limits.max_text_bytes) +
                        " allowed");
            return false;
        }
    }
    add_text_fields(text, out);
    return true;
}

} // namespace

bool CWordDocument::field_address(std::string_view instruction, std::string& address,
                                  bool address_first)
{
    constexpr std::string_view kKeyword = "HYPERLINK";
    std::size_t at = 0;
    while (at < instruction.size() && is_space(instruction[at]))
        ++at;
    if (!starts_with_no_case(instruction.substr(at), kKeyword))
        return false;
    at += kKeyword.size();
    if (at < instruction.size() && !is_space(instruction[at]) && instruction[at] != '"')
        return false;

    for (;;)
    {
        while (at < instruction.size() && is_space(instruction[at]))
            ++at;
        if (at >= instruction.size())
            return false;
        if (instruction[at] == '\\' && at + 1 < instruction.size())
        {
            if (address_first)
                return false;
            const char option = instruction[at + 1];
            at += 2;
            // \l (a place in the document), \o (a tip) and \t (a target frame) take a value;
            // \m, \n and \h stand alone.
            if (option == 'l' || option == 'L' || option == 'o' || option == 'O' || option == 't' ||
                option == 'T')
            {
                while (at < instruction.size() && is_space(instruction[at]))
                    ++at;
                field_argument(instruction, at);
            }
            continue;
        }
        address = field_argument(instruction, at);
        return !address.empty();
    }
}

bool CWordDocument::is_enabled()
{
    const CProfile& profile = app_profile();
    return !profile.root_key().empty() && profile.get_int("Settings", "ParseWordDocs", 0) != 0;
}

std::string CWordDocument::converter_program()
{
    const CProfile& profile = app_profile();
    std::string program;
    if (!profile.root_key().empty())
        program = profile.get_string("Settings", "CatdocProgram");
    return program.empty() ? std::string("catdoc") : program;
}

bool CWordDocument::read_hyperlinks(const std::string& path, std::vector<std::string>& out,
                                    CError& err)
{
    out.clear();
    const std::string native = to_native_path(path);
    if (native.empty())
    {
        err.set(CError::kPathNotFound, kClass, kMethod, path);
        return false;
    }
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return !report_file_error(err, kMethod, path, kClass);
    struct stat st
    {
    };
    std::array<char, 4> magic{};
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = ::pread(fd, magic.data(), magic.size(), 0);
    else
        errno = EISDIR;
    if (got < 0)
    {
        const int error_number = errno;
        ::close(fd);
        return !report_file_error(err, kMethod, path, kClass, error_number);
    }
    if (got == 4 && magic[0] == 'P' && magic[1] == 'K')
    {
        int zip_error = 0;
        zip_t* archive = zip_fdopen(fd, 0, &zip_error);
        if (archive == nullptr)
        {
            ::close(fd);
            zip_error_t e;
            zip_error_init_with_code(&e, zip_error);
            err.set(CError::kFileError, kClass, kMethod,
                    path + ": not a readable package (" + zip_error_strerror(&e) + ")");
            zip_error_fini(&e);
            return false;
        }
        ZipArchive owner(archive);
        std::string reason;
        if (!read_package_parts(archive, m_limits, out, reason))
        {
            out.clear();
            err.set(CError::kFileError, kClass, kMethod, path + ": " + reason);
            return false;
        }
        return true;
    }
    ::close(fd);
    return read_converted_text(native, path, m_limits, out, err);
}
