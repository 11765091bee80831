// Hyperlinks of word-processor documents: .docx packages made here with libzip (relationships,
// simple and complex fields, split instructions), damaged and hostile packages, binary documents
// through a stub catdoc and the real one, and the links a site read takes from its documents.
#include "web_read_support.h"

#include "engine/html/word_document.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace site_read;
using namespace web_read;

namespace
{

constexpr auto kBound = std::chrono::seconds(5); // what a refused document may cost, at most

// The text is held as raw bytes, and write_package lends these bytes to libzip without copying
// them. A list of parts must therefore stay alive and unchanged until the archive is closed.
struct CPart
{
    std::string name;
    std::string bytes;
};

std::string document_xml(const std::string& body)
{
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
           R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><w:body>)" +
           body + "</w:body></w:document>";
}

/// A relationship part; each row is id, target, and whether the target is external.
std::string relationships_xml(const std::vector<std::vector<std::string>>& rows,
                              const std::string& type = "hyperlink")
{
    // The type is the last segment of the relationship's Type address: "hyperlink" for links,
    // "officeDocument" for the entry in _rels/.rels that names the main part.
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const auto& row : rows)
    {
        xml += R"(<Relationship Id=")" + row[0] +
               R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
               type + R"(" Target=")" + row[1] + '"';
        // The third cell is optional, so the size is checked first. A row of two cells gives a
        // relationship without a TargetMode, which is an internal one.
        if (row.size() > 2 && row[2] == "external")
            xml += R"( TargetMode="External")";
        xml += "/>";
    }
    return xml + "</Relationships>";
}

/// The parts of an ordinary package around a main document body and its hyperlink targets.
std::vector<CPart> package(const std::string& body,
                           const std::vector<std::vector<std::string>>& links = {})
{
    // The order matters to callers: index 2 is the main document, which one test erases by
    // position and another measures as parts[2]. The relationship part is written even when there
    // are no links, so its name can be relied on.
    return {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels", relationships_xml({{"rId1", "word/document.xml"}}, "officeDocument")},
        {"word/document.xml", document_xml(body)},
        {"word/_rels/document.xml.rels", relationships_xml(links)},
    };
}

// It returns void because the ASSERT macros need that. A failed assertion leaves only this
// function, so the caller still goes on with the path. Truncating on open lets a test write the
// same file name again for each case without keeping old entries.
void write_package(const std::string& path, const std::vector<CPart>& parts)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const CPart& part : parts)
    {
        // The last argument, 0, tells libzip not to free the buffer, which stays owned by the
        // part. libzip reads it only when the archive is closed.
        zip_source_t* source = zip_source_buffer(archive, part.bytes.data(), part.bytes.size(), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_GE(zip_file_add(archive, part.name.c_str(), source, ZIP_FL_OVERWRITE), 0)
            << zip_strerror(archive);
    }
    // The file is written here, not when the entries are added, so errors in writing or
    // compressing appear at this step.
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

// A file that cannot be opened gives an empty string, not an error, so a comparison with expected
// content fails instead.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the value over four existing bytes, lowest byte first, as zip headers store numbers: 1000
// is 0x3E8 and becomes E8 03 00 00. The string does not grow, so at + 3 must be inside it.
void put_u32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// Rewrites the uncompressed size that the local header and the central directory declare for
/// the part, leaving its data as it is.
void declare_size(const std::string& path, const std::string& part, std::uint32_t size)
{
    std::string bytes = file_bytes(path);
    int changed = 0;
    // Every "PK" is only a candidate, because the two letters can also occur in compressed data.
    // The signature, name and name length tested below decide whether it is a header of the wanted
    // part.
    for (std::size_t at = 0; (at = bytes.find("PK", at)) != std::string::npos; ++at)
    {
        // 46 bytes is the fixed length of a central directory header, the longer of the two kinds.
        // Past this check every fixed field can be read, and the name comparison starts at most at
        // the end of the string, so it cannot throw.
        if (at + 46 > bytes.size())
            break;
        // Reads a two-byte number stored low byte first. The casts to unsigned char keep bytes
        // above 0x7F from turning negative.
        const auto u16 = [&](std::size_t o)
        {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[o]) |
                                            static_cast<unsigned char>(bytes[o + 1]) << 8);
        };
        // "PK" 3 4 starts a local header: uncompressed size at offset 22, name length at 26, name
        // at 30. Comparing the length as well keeps a longer name that merely begins with the
        // wanted one from matching.
        if (bytes[at + 2] == 3 && bytes[at + 3] == 4 &&
            bytes.compare(at + 30, part.size(), part) == 0 && u16(at + 26) == part.size())
        {
            put_u32(bytes, at + 22, size);
            ++changed;
        }
        else if (bytes[at + 2] == 1 && bytes[at + 3] == 2 &&
                 bytes.compare(at + 46, part.size(), part) == 0 && u16(at + 28) == part.size())
        {
            // The central directory header, "PK" 1 2, holds the same size two bytes further on, at
            // offset 24, with the name length at 28 and the name at 46.
            put_u32(bytes, at + 24, size);
            ++changed;
        }
    }
    // One local and one central header must have been changed. Any other count means that the part
    // is missing or that a chance match was overwritten, and then the file on disk is left as it
    // was.
    ASSERT_EQ(changed, 2) << "the part's two headers";
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// An executable shell script; the tests' stand-in for catdoc.
void write_script(const std::string& path, const std::string& body)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before its mode is changed and before anything tries to run it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

// A binary document needs only its signature here: the stub converter does not read it.
const std::string kBinaryDocument = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "body";

// GoogleTest builds a new fixture object for each test, so each has its own folder, and SetUp
// gives it an empty settings store in memory. A converter program set by one test thus does not
// reach the next one or the user's own settings.
class WordDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_settings_store_for_testing(make_memory_settings_store());
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }
    void TearDown() override { set_settings_store_for_testing(nullptr); }

    // Writes the parts under the test's folder and returns the native path. The path is returned
    // even if writing failed; that failure is already recorded by the assertions in write_package.
    std::string docx(const std::string& name, const std::vector<CPart>& parts)
    {
        std::string path = m_folder.native(name);
        write_package(path, parts);
        return path;
    }

    CTempSite m_folder;
};

} // namespace

// Of the thirteen links and fields in the body, nine carry an address. The anchor, the field with
// only \l, the PAGE field and the undeclared rId99 must add nothing, not even an empty entry,
// because the whole list is compared in order.
TEST_F(WordDocument, ReadsHyperlinksAndFieldsInDocumentOrder)
{
    // In the simple field, &#38;#38; is an escaped ampersand followed by the plain text #38; so
    // the address must keep "&#38;" literally. Decoding twice would leave a lone "&". The pieces
    // of the complex field must join with nothing between them: " HYPER" and "LINK" make the
    // keyword, and the address itself is closed in the next instrText.
    const std::string body =
        // A hyperlink element with an external relationship.
        R"(<w:p><w:hyperlink r:id="rId1"><w:r><w:t>one</w:t></w:r></w:hyperlink></w:p>)"
        // A simple field.
        R"(<w:p><w:fldSimple w:instr=" HYPERLINK &quot;two.html?a=1&amp;b=&#38;#38;&quot; \o &quot;tip&quot; ">)"
        R"(<w:r><w:t>two</w:t></w:r></w:fldSimple></w:p>)"
        // A complex field whose instruction is split over runs and instrText elements, with a
        // bookmark element and a proofing mark between them.
        R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r>)"
        R"(<w:r><w:instrText xml:space="preserve"> HYPER</w:instrText></w:r>)"
        R"(<w:bookmarkStart w:id="0" w:name="b"/><w:proofErr w:type="spellStart"/>)"
        R"(<w:r><w:instrText>LINK "http://three.test/a?x=1&amp;y=2</w:instrText>)"
        R"(<w:instrText>" \t "_blank"</w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>three</w:t></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
        // Links to places inside the document: no address.
        R"(<w:p><w:hyperlink w:anchor="b"><w:r><w:t>here</w:t></w:r></w:hyperlink>)"
        R"(<w:fldSimple w:instr="HYPERLINK \l &quot;b&quot;"/></w:p>)"
        // An internal relationship, a relative external one, a picture's hyperlink.
        R"(<w:p><w:hyperlink r:id="rId2"/><w:hyperlink r:id="rId3"/>)"
        R"(<w:r><w:drawing><a:hlinkClick r:id="rId4"/></w:drawing></w:r></w:p>)"
        // A field inside a field's instruction: the outer one began first.
        R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:instrText>HYPERLINK "outer.html" </w:instrText>)"
        R"(<w:fldChar w:fldCharType="begin"/><w:instrText>HYPERLINK "inner.html"</w:instrText>)"
        R"(<w:fldChar w:fldCharType="end"/><w:fldChar w:fldCharType="end"/></w:r></w:p>)"
        // Another field kind, and a relationship id nobody declared.
        R"(<w:p><w:fldSimple w:instr="PAGE"/><w:hyperlink r:id="rId99"/></w:p>)"
        // A field without a separator ends with its end.
        R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/><w:instrText>hyperlink last.html</w:instrText>)"
        R"(<w:fldChar w:fldCharType="end"/></w:r></w:p>)";
    // rId2 has no external mode and still counts as a link. rId3 must come back as
    // "../docs/four.pdf", just as written: the reader does not resolve relative addresses against
    // the document.
    const std::string path =
        docx("links.docx", package(body, {{"rId1", "http://one.test/?a&amp;b", "external"},
                                          {"rId2", "internal.html"},
                                          {"rId3", "../docs/four.pdf", "external"},
                                          {"rId4", "http://picture.test/big.png", "external"}}));
    CWordDocument reader;
    std::vector<std::string> links;
    CError err;
    ASSERT_TRUE(reader.read_hyperlinks(to_model_path(path), links, err)) << err.get_subject();
    EXPECT_TRUE(err.ok());
    EXPECT_EQ(links, (std::vector<std::string>{"http://one.test/?a&b", "two.html?a=1&b=&#38;",
                                               "http://three.test/a?x=1&y=2", "internal.html",
                                               "../docs/four.pdf", "http://picture.test/big.png",
                                               "outer.html", "inner.html", "last.html"}));
}

TEST_F(WordDocument, FindsTheMainPartThroughThePackageRelationships)
{
    const std::string body = R"(<w:p><w:hyperlink r:id="rId7"/></w:p>)";
    // The target "/Text/Main.xml" counts from the package root, while the zip entry has no leading
    // slash, so the two must be matched without it. The link's relationships are then looked up
    // beside the part found, in Text/_rels/Main.xml.rels, not in the usual word folder.
    const std::vector<CPart> renamed = {
        {"_rels/.rels", relationships_xml({{"rId1", "/Text/Main.xml"}}, "officeDocument")},
        {"Text/Main.xml", document_xml(body)},
        {"Text/_rels/Main.xml.rels", relationships_xml({{"rId7", "renamed.html", "external"}})},
    };
    // Without package relationships the usual name counts; part names compare without case.
    const std::vector<CPart> plain = {
        {"WORD/Document.xml", document_xml(body)},
        {"word/_rels/document.xml.rels", relationships_xml({{"rId7", "plain.html", "external"}})},
    };
    const struct
    {
        const char* name;
        // Only a reference is held, so the two lists above must outlive the table.
        const std::vector<CPart>& parts;
        const char* link;
    } cases[] = {{"renamed.docx", renamed, "renamed.html"}, {"plain.docx", plain, "plain.html"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> links;
        CError err;
        EXPECT_TRUE(CWordDocument().read_hyperlinks(docx(c.name, c.parts), links, err))
            << err.get_subject();
        EXPECT_EQ(links, std::vector<std::string>{c.link});
    }
}

// The rows fix how an instruction is scanned. The keyword matches in either case but must end
// there, so HYPERLINKS fails. \o and \t swallow the argument after them, \m and \n do not. In
// quotes a backslash escapes the next character, so C:\\Docs gives C:\Docs, and a missing closing
// quote lets the address run to the end.
TEST(WordDocumentField, AddressOfAnInstruction)
{
    const struct
    {
        const char* instruction;
        // Set when ordinary text may follow the field without a boundary. The address then has to
        // come straight after the keyword: in the last row, skipping \l and its argument as other
        // switches are skipped would take the word "place" for an address.
        bool address_first;
        const char* address; // null: no address
    } cases[] = {
        {R"(HYPERLINK "http://a.test/")", false, "http://a.test/"},
        {R"(  hyperlink   "b c.html"  )", false, "b c.html"},
        {R"(HYPERLINK plain.html \o "tip")", false, "plain.html"},
        {R"(HYPERLINK \o "tip" \t "_top" "after.html")", false, "after.html"},
        {R"(HYPERLINK \m \n "switches.html")", false, "switches.html"},
        {R"(HYPERLINK "C:\\Docs\\a \"b\".doc")", false, R"(C:\Docs\a "b".doc)"},
        {R"(HYPERLINK "open.html)", false, "open.html"},
        {R"(HYPERLINK"tight.html")", false, "tight.html"},
        {R"(HYPERLINK "page.html" \l "part")", false, "page.html"},
        {R"(HYPERLINK \l "part")", false, nullptr},
        {R"(HYPERLINK "" \l "part")", false, nullptr},
        {R"(HYPERLINK)", false, nullptr},
        {R"(HYPERLINKS "x.html")", false, nullptr},
        {R"(PAGE \* MERGEFORMAT)", false, nullptr},
        {R"(INCLUDETEXT "HYPERLINK x.html")", false, nullptr},
        // Field text that runs on into the document's text.
        {R"(HYPERLINK "first.html" the first page)", true, "first.html"},
        {R"(HYPERLINK  \l "end" place further down)", true, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.instruction);
        // A preset value that no row expects, so a call that reports success without storing an
        // address fails the comparison. When no address is found, the string is not checked.
        std::string address = "untouched";
        const bool found = CWordDocument::field_address(c.instruction, address, c.address_first);
        EXPECT_EQ(found, c.address != nullptr);
        if (c.address)
        {
            EXPECT_EQ(address, c.address);
        }
    }
}

// Each damaged or hostile package is refused with its reason, gives no links, and costs little.
TEST_F(WordDocument, RefusesDamagedAndHostilePackages)
{
    // Entity a is 16 letters and each later one repeats the one before 16 times, so &g; stands for
    // 16 to the 7th power, about 268 million characters, from less than a kilobyte of text. The
    // refusal must come at the declaration, before anything is expanded.
    const std::string laughs_dtd =
        R"(<!DOCTYPE w:document [<!ENTITY a "aaaaaaaaaaaaaaaa">)"
        R"(<!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
        R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">)"
        R"(<!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">)"
        R"(<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">)"
        R"(<!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">)"
        R"(<!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;">]>)";
    std::string laughs = document_xml(R"(<w:p><w:fldSimple w:instr="HYPERLINK &g;"/></w:p>)");
    // A document type declaration has to stand after the XML declaration and before the root
    // element. Anywhere else the case would fail as malformed XML, not for the reason it tests.
    laughs.insert(laughs.find("<w:document"), laughs_dtd);

    // Expanding &x; would put the contents of a local file into a link's address. The expected
    // reason names the declaration, so the result does not depend on that file being there or
    // readable.
    const std::string external_entity =
        R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="x/hyperlink" Target="&x;" TargetMode="External"/>)"
        R"(</Relationships>)";

    // None of these elements is closed, so the text is malformed as well. Since the expected
    // reason is the depth, the limit must be applied while parsing, at about the 200th level, and
    // not after the whole part is read.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<w:p>";

    // Takes the list by value, so the normal package stays intact for the next case. A name that
    // is not in the list changes nothing and gives no error, so it has to be spelled exactly as
    // package() writes it.
    auto with_part = [](std::vector<CPart> parts, const std::string& name, const std::string& bytes)
    {
        for (CPart& p : parts)
            if (p.name == name)
                p.bytes = bytes;
        return parts;
    };
    const std::vector<CPart> normal = package(R"(<w:p><w:hyperlink r:id="rId1"/></w:p>)",
                                              {{"rId1", "http://a.test/", "external"}});
    std::vector<CPart> no_main = normal;
    // Removes word/document.xml but leaves _rels/.rels pointing at it: the named main part is
    // absent, and the usual name cannot help either.
    no_main.erase(no_main.begin() + 2);

    const struct
    {
        const char* name;
        std::vector<CPart> parts;
        const char* reason;
    } cases[] = {
        {"laughs", with_part(normal, "word/document.xml", laughs),
         "word/document.xml holds a document type declaration"},
        {"external entity", with_part(normal, "word/_rels/document.xml.rels", external_entity),
         "word/_rels/document.xml.rels holds a document type declaration"},
        {"deep", with_part(normal, "word/document.xml", document_xml(deep)),
         "word/document.xml nests elements deeper than 200"},
        {"entity", with_part(normal, "word/document.xml", document_xml("<w:t>&nbsp;</w:t>")),
         "word/document.xml refers to the undeclared entity &nbsp;"},
        {"malformed", with_part(normal, "word/document.xml", document_xml("<w:p></w:r>")),
         "word/document.xml is not well-formed XML (line 1: "},
        {"no main part", no_main, "has no main document part (word/document.xml)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = docx("hostile.docx", c.parts);
        // The list starts with an old entry to show that a failed read empties it and does not
        // just leave it alone.
        std::vector<std::string> links{"stale"};
        CError err;
        // The clock starts after the package is written, so only the reader's own work counts
        // towards the bound.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CWordDocument().read_hyperlinks(path, links, err));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
        EXPECT_TRUE(links.empty());
        EXPECT_EQ(err.get_code(), CError::kFileError);
        EXPECT_NE(err.get_subject().find(path + ": " + c.reason), std::string::npos)
            << err.get_subject();
    }
}

TEST_F(WordDocument, CapsEveryPartBeforeAndWhileReadingIt)
{
    // A part that inflates to 24 MB from a few kilobytes.
    const std::vector<CPart> parts =
        package("<w:p><w:r><w:t>" + std::string(24u << 20, 'a') + "</w:t></w:r></w:p>");
    const std::string path = docx("bomb.docx", parts);
    // The size of the whole part, markup included, since that is what its headers declare and what
    // the message must quote.
    const std::size_t inflated = parts[2].bytes.size();
    // Shows that the part really was compressed; otherwise the test would not cover a small file
    // that inflates to a large one.
    ASSERT_LT(std::filesystem::file_size(path), 1u << 20);

    CWordDocument::CLimits limits;
    limits.max_document_bytes = 2u << 20;
    // The limits are captured by reference, so each call uses their value at that moment. The
    // reset to the defaults near the end of the test relies on this.
    const auto refused = [&](const std::string& file, const std::string& reason)
    {
        std::vector<std::string> links;
        CError err;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CWordDocument(limits).read_hyperlinks(file, links, err));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
        EXPECT_EQ(err.get_code(), CError::kFileError);
        EXPECT_NE(err.get_subject().find(reason), std::string::npos) << err.get_subject();
    };
    // Its declared size is refused before a byte is inflated...
    refused(path, "word/document.xml declares " + std::to_string(inflated) +
                      " bytes, more than the 2 MB allowed");
    // ... and when it claims less than it holds, reading stops at the claim.
    declare_size(path, "word/document.xml", 1000);
    // A claim of 1000 bytes passes the check against 2 MB, so only counting during inflation can
    // stop this read. Without that count, a false size would get round the limit.
    refused(path, "word/document.xml holds more than the 1000 bytes it declares");
    // A relationship part that declares a gigabyte is refused with the default bounds too.
    const std::string big = docx("big.docx", package(""));
    declare_size(big, "word/_rels/document.xml.rels", 1u << 30);
    // Back to the default limits, whose bound for a relationship part is the 4 MB quoted in the
    // message. The part itself is tiny, so its declared 1 << 30 bytes alone must cause the
    // refusal.
    limits = {};
    refused(big, "word/_rels/document.xml.rels declares 1073741824 bytes, more than the 4 MB");
}

TEST_F(WordDocument, RefusesWhatIsNoReadablePackage)
{
    const std::string whole = docx("whole.docx", package(""));
    const std::string bytes = file_bytes(whole);
    // A zip keeps its central directory at the end, so half the file has the first parts but no
    // directory to find them by.
    m_folder.write("truncated.docx", bytes.substr(0, bytes.size() / 2));
    // Starts with a valid local header signature, so it is taken for a package by its first bytes
    // and must then fail when opened as one.
    m_folder.write("garbage.docx", "PK\x03\x04 and nothing a package holds");

    int error = 0;
    zip_t* archive = zip_open(m_folder.native("locked.docx").c_str(), ZIP_CREATE, &error);
    ASSERT_NE(archive, nullptr);
    // Kept in a variable because libzip reads the buffer only at zip_close; a temporary would be
    // gone by then.
    const std::string main = document_xml("");
    // The only entry. With no package relationships, the reader falls back on this usual name and
    // so reaches the encrypted part.
    const zip_int64_t index = zip_file_add(
        archive, "word/document.xml", zip_source_buffer(archive, main.data(), main.size(), 0), 0);
    ASSERT_GE(index, 0);
    ASSERT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index), ZIP_EM_TRAD_PKWARE,
                                      "secret"),
              0);
    ASSERT_EQ(zip_close(archive), 0);

    const struct
    {
        const char* name;
        const char* reason;
    } cases[] = {
        {"truncated.docx", ": not a readable package ("},
        {"garbage.docx", ": not a readable package ("},
        {"locked.docx", ": word/document.xml is encrypted"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> links;
        CError err;
        EXPECT_FALSE(CWordDocument().read_hyperlinks(m_folder.native(c.name), links, err));
        EXPECT_EQ(err.get_code(), CError::kFileError);
        EXPECT_NE(err.get_subject().find(c.reason), std::string::npos) << err.get_subject();
    }

    std::vector<std::string> links;
    CError err;
    // A missing file and a folder get codes of their own, apart from the general file error, so a
    // caller can tell them from a damaged document.
    EXPECT_FALSE(CWordDocument().read_hyperlinks(m_folder.native("missing.docx"), links, err));
    EXPECT_EQ(err.get_code(), CError::kFileNotFound);
    EXPECT_FALSE(CWordDocument().read_hyperlinks(m_folder.root(), links, err));
    EXPECT_EQ(err.get_code(), CError::kAccessDenied);
}

// The converter is started with an argument vector: a name full of shell syntax reaches it as
// one argument and runs nothing.
TEST_F(WordDocument, ReadsBinaryDocumentsThroughTheConverter)
{
    const std::string bin = m_folder.native("bin");
    std::filesystem::create_directories(bin);
    // The stub records its arguments one per line, so a name split by a shell would show up as
    // extra lines. The quoted 'TEXT' keeps the shell from expanding the text it prints. Only two
    // addresses are in that text: the field with \l, the word HYPERLINKS and the bare HYPERLINK at
    // the end give none.
    write_script(bin + "/catdoc", R"(for a in "$@"; do printf '%s\n' "$a"; done > ")" +
                                      m_folder.native("arguments.txt") + R"("
cat <<'TEXT'
Intro   HYPERLINK "http://x.test/one.html" first  and   HYPERLINK  \l "here" a place
hyperlink "docs/two.html" second, not a HYPERLINKS "no.html" word; HYPERLINK
TEXT
)");
    // The value is copied before PATH is changed, because setenv may invalidate the pointer from
    // getenv. The stub's folder goes first in the new PATH, so it is found before an installed
    // catdoc.
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (bin + ":" + saved).c_str(), 1);

    const std::string name = "old $(touch pwned) `touch pwned`; a.doc";
    m_folder.write(name, kBinaryDocument);
    std::vector<std::string> links;
    CError err;
    // The result is kept and checked only after PATH is restored. An ASSERT around the call would
    // leave the test at once on failure, with the changed PATH still set for later tests.
    const bool read =
        CWordDocument().read_hyperlinks(to_model_path(m_folder.native(name)), links, err);
    ::setenv("PATH", saved.c_str(), 1);

    ASSERT_TRUE(read) << err.get_code() << " " << err.get_subject();
    EXPECT_EQ(links, (std::vector<std::string>{"http://x.test/one.html", "docs/two.html"}));
    EXPECT_EQ(file_bytes(m_folder.native("arguments.txt")),
              "-w\n-d\nutf-8\n" + m_folder.native(name) + "\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder.native("pwned")));
    // A command run by a shell would create the file in its working directory, so the test looks
    // there as well as in the document's folder.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(WordDocument, ConverterFailuresGiveNoLinksAndAStatus)
{
    m_folder.write("a.doc", kBinaryDocument);
    // The failing scripts each print a usable link first, so an empty list shows that output from
    // an unsuccessful run is thrown away.
    write_script(m_folder.native("fails"), "echo 'HYPERLINK \"x.html\"'\nexit 3\n");
    // exec makes sleep take over the shell's process, so stopping the started program ends the
    // wait. As a child of the shell, sleep could live on and hold the output pipe open.
    write_script(m_folder.native("hangs"), "echo 'HYPERLINK \"x.html\"'\nexec sleep 60\n");
    // Writes 3,000,000 bytes against a limit of 1,048,576. The pipeline ends with the success of
    // head, so size is the only ground for refusal.
    write_script(m_folder.native("chatty"), "yes 'HYPERLINK \"x.html\"' | head -c 3000000\n");

    CWordDocument::CLimits limits;
    // Long enough for a busy machine to start a script, short against the 60 s it hangs.
    limits.converter_time_limit = std::chrono::milliseconds(2000);
    limits.max_text_bytes = 1u << 20;
    const std::string missing = m_folder.native("no-such-catdoc");
    const struct
    {
        std::string program;
        int code;
        std::string subject;
    } cases[] = {
        {missing, CError::kFileNotFound, missing},
        {m_folder.native("fails"), CError::kFileError, "fails ended with code 3"},
        {m_folder.native("hangs"), CError::kFileError, "hangs did not finish within 2 s"},
        {m_folder.native("chatty"), CError::kFileError, "its text is larger than the 1 MB allowed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.program);
        // The setting holds a full path, so PATH plays no part. It is written before each read,
        // and the reader made in that round must pick up the new value.
        app_profile().write_string("Settings", "CatdocProgram", c.program);
        std::vector<std::string> links;
        CError err;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(CWordDocument(limits).read_hyperlinks(m_folder.native("a.doc"), links, err));
        EXPECT_LT(std::chrono::steady_clock::now() - start, kBound);
        EXPECT_TRUE(links.empty());
        EXPECT_EQ(err.get_code(), c.code);
        EXPECT_NE(err.get_subject().find(c.subject), std::string::npos) << err.get_subject();
    }
}

TEST_F(WordDocument, ReadsARealBinaryDocumentWithCatdoc)
{
    // This test sets no converter program, so the reader looks for catdoc on PATH. Where it is not
    // installed the test is skipped, not failed.
    if (find_program_on_path("catdoc").empty())
        GTEST_SKIP() << "catdoc is not installed";
    std::vector<std::string> links;
    CError err;
    ASSERT_TRUE(CWordDocument().read_hyperlinks(
        std::string(SITE_SOURCE_DIR) + "/tests/fixtures/word/links.doc", links, err))
        << err.get_subject();
    EXPECT_EQ(links, (std::vector<std::string>{
                         "http://www.example.test/first.html", "second/page.html",
                         "https://www.example.test/a?b=1&c=2", "mailto:web@example.test"}));
}

// ---- The documents of a site read ------------------------------------------------------------

namespace
{
class WordDocumentRead : public CSiteReadTest
{
protected:
    void SetUp() override
    {
        CSiteReadTest::SetUp();
        app_profile().set_registry_key("Vorda");
        app_profile().set_profile_name("Vorda Plexarium");
    }

    /// A site whose page links to a .docx and a .doc (read by a stub converter), which link on.
    void make_site()
    {
        std::filesystem::create_directories(m_site.native("docs"));
        // The three addresses are relative to the document or complete: from /docs/report.docx,
        // "../a.html" is /a.html and "missing.html" is /docs/missing.html, which is never written
        // and so must turn up as broken.
        write_package(m_site.native("docs/report.docx"),
                      package(R"(<w:p><w:hyperlink r:id="rId1"/><w:hyperlink r:id="rId2"/>)"
                              R"(<w:fldSimple w:instr="HYPERLINK &quot;../a.html&quot;"/></w:p>)",
                              {{"rId1", "http://external.test/x", "external"},
                               {"rId2", "missing.html", "external"}}));
        // The page links only to the two documents. a.html and b.html are reachable through them
        // alone, so whether they have inbound links tells if the documents were read.
        m_site.write("index.html", R"(<a href="docs/report.docx">r</a><a href="old.doc">o</a>)");
        m_site.write("a.html", "<html>a</html>");
        m_site.write("b.html", "<html>b</html>");
        m_site.write("old.doc", kBinaryDocument);
        write_script(m_bin.native("catdoc"), "echo 'HYPERLINK \"b.html\" the b page'\n");
        app_profile().write_string("Settings", "CatdocProgram", m_bin.native("catdoc"));
    }

    CTempSite m_site;
    // Kept apart from the site's folder, so the stub is not among the files of the site being
    // read.
    CTempSite m_bin;
};

bool links_to(CSiteManager& manager, const std::string& page, const std::string& target)
{
    // The graph takes the target first and the linking page second, the reverse of this helper,
    // which lets the tests read as "page links to target".
    return manager.graph().links_to(target, page);
}
} // namespace

TEST_F(WordDocumentRead, DocumentHyperlinksBecomeOutboundLinks)
{
    make_site();
    app_profile().write_int("Settings", "ParseWordDocs", 1);
    CHeadlessMainWindow window;
    CSiteManager manager(2);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(m_site.root()), kAccessLocalFolder, status))
        << status.get_subject();
    // The graph is filled while the read runs, so it is questioned only after the read has
    // finished.
    ASSERT_TRUE(wait_for_read(manager, window));

    EXPECT_TRUE(links_to(manager, "/docs/report.docx", "http://external.test/x"));
    EXPECT_TRUE(links_to(manager, "/docs/report.docx", "/docs/missing.html"));
    EXPECT_TRUE(links_to(manager, "/docs/report.docx", "/a.html"));
    EXPECT_TRUE(links_to(manager, "/old.doc", "/b.html"));
    EXPECT_TRUE(manager.graph().is_found("/docs/report.docx"));
    EXPECT_TRUE(manager.graph().is_found("/a.html"));
    EXPECT_TRUE(manager.graph().is_broken("/docs/missing.html"));
    EXPECT_EQ(manager.graph().inbound_count("/b.html"), 1u);
}

TEST_F(WordDocumentRead, DocumentsAreFilesWhileTheSettingIsOff)
{
    make_site();
    CHeadlessMainWindow window;
    CSiteManager manager(1);
    CError status;
    ASSERT_TRUE(manager.Initialize(local_settings(m_site.root()), kAccessLocalFolder, status));
    ASSERT_TRUE(wait_for_read(manager, window));

    // ParseWordDocs is not set here, and its default is off. The document is still found as the
    // target of the page's link, but nothing inside it is followed, so b.html is left with no
    // inbound link.
    EXPECT_TRUE(manager.graph().is_found("/docs/report.docx"));
    EXPECT_FALSE(links_to(manager, "/docs/report.docx", "/a.html"));
    EXPECT_FALSE(links_to(manager, "/old.doc", "/b.html"));
    EXPECT_EQ(manager.graph().inbound_count("/b.html"), 0u);
}

namespace
{
using WordDocumentWebRead = CWebReadTest;
} // namespace

TEST_F(WordDocumentWebRead, DocumentsReadOverHTTPAreReadFromTheirDownload)
{
    app_profile().set_registry_key("Vorda");
    app_profile().set_profile_name("Vorda Plexarium");
    app_profile().write_int("Settings", "ParseWordDocs", 1);
    CTempSite site;
    site.write("index.html", R"(<a href="docs/r.docx">r</a>)");
    site.write("a.html", "<html>a</html>");
    std::filesystem::create_directories(site.native("docs"));
    write_package(site.native("docs/r.docx"),
                  package(R"(<w:p><w:hyperlink r:id="rId1"/><w:hyperlink r:id="rId2"/></w:p>)",
                          {{"rId1", "../a.html", "external"},
                           {"rId2", "http://external.test/x", "external"}}));
    open_for_nginx(site.root());
    CTestFolder certificate_folder;
    const CTestCertificates certificates = make_test_certificates(certificate_folder.path());
    ASSERT_TRUE(certificates.made);
    CNginxServer nginx(site.root(), certificates, free_port(), free_port());
    ASSERT_TRUE(nginx.running()) << nginx.error_log();

    {
        // The inner block ends the manager, then the window, before the checks below. Leftover
        // downloads and running threads can be judged only once both are gone.
        CHeadlessMainWindow window;
        CSiteManager manager(2);
        CError status;
        ASSERT_TRUE(manager.Initialize(http_settings(nginx.http_url("/")), kAccessHTTP, status))
            << status.get_code() << " " << status.get_subject();
        ASSERT_TRUE(wait_for_read(manager, window));
        // The relative address is resolved against the document's place on the server,
        // /docs/r.docx, and not against the temporary file it was read from.
        EXPECT_TRUE(links_to(manager, "/docs/r.docx", "/a.html"));
        EXPECT_TRUE(links_to(manager, "/docs/r.docx", "http://external.test/x"));
        EXPECT_TRUE(manager.graph().is_found("/docs/r.docx"));
        EXPECT_TRUE(manager.graph().is_found("/a.html"));
    }
    // The downloaded copy was the parser's own temporary file and is gone with it.
    for (const auto& entry : std::filesystem::directory_iterator(temp_folder()))
        EXPECT_EQ(entry.path().filename().string().rfind("document-", 0), std::string::npos)
            << entry.path();
    expect_no_thread_left();
}
