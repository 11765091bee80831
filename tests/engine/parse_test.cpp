/*
 * Checks how CParse cuts HTML and image map text into tokens, and which links, positions, flags
 * and errors it reports for them. A parser is given a memory buffer, a file or a URL and then
 * holds its first token already, so the helpers read the current token before they call next,
 * until is_done. Most tests compare such copies with literal tables; the rest look at state that
 * outlives a token, such as the title, the base URL, the page flags and the temporary file. A
 * small loopback server supplies the pages for the URL tests. Site roots and the user agent are
 * process-wide, so a test that changes them has to restore or clear them before it ends.
 */
#include "engine/html/parse.h"

#include "core/element.h"
#include "core/link_values.h"
#include "core/site_values.h"
#include "core/url.h"
#include "engine/io/internet_session.h"
#include "platform/folders.h"
#include "tests/engine/file_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using namespace token_kind;

// A copy of what the parser says about its current token, so that tokens can still be compared
// after the parser has moved on.
struct Token
{
    int kind;
    std::string text;
    // Holds link_url, second_url, third_url and fourth_url in that order. What they mean depends
    // on the kind: for an applet they are code, codebase and the first two archives.
    std::string values[4];
    // Offsets into the parsed text, -1 where the parser has none. They need not belong to the
    // value of the same index: for META the first one is the position of the content attribute
    // while the first value is the name.
    std::int64_t positions[4];
};

// Copies the token's text into a std::string, because token() describes the current token and
// changes with the next call of next.
Token snapshot(const CParse& parser)
{
    Token t{parser.kind(), std::string(parser.token()), {}, {}};
    t.values[0] = parser.link_url();
    t.values[1] = parser.second_url();
    t.values[2] = parser.third_url();
    t.values[3] = parser.fourth_url();
    // link_position counts from 1 while the array counts from 0, so positions[0] is
    // link_position(1).
    for (int i = 0; i < 4; ++i)
        t.positions[i] = parser.link_position(i + 1);
    return t;
}

// Every token until the parser is done. The bound catches a parser that stops advancing.
std::vector<Token> read_all(CParse& parser, std::size_t input_size)
{
    std::vector<Token> tokens;
    CError err;
    while (!parser.is_done())
    {
        // The snapshot comes before next: opening the text has already read the first token, and
        // advancing first would lose it.
        tokens.push_back(snapshot(parser));
        parser.next(err);
        // An error belongs to one step. Clearing it lets the reading go on past a malformed tag,
        // as the tests expect, and keeps it out of the following call.
        err.reset();
        // A parser that takes at least one byte per token gives no more tokens than there are
        // bytes; two are added as slack. For an empty text the third token trips the check.
        if (tokens.size() > input_size + 2)
        {
            ADD_FAILURE() << "the parser does not advance";
            break;
        }
    }
    return tokens;
}

// Safe to call repeatedly on one parser: the reset drops what the earlier text left, such as its
// base URL. The mode is set before parse_buffer because that call already reads the first token in
// it.
std::vector<Token> tokens_of(CParse& parser, std::string_view text, int mode = CParse::kReadHTML)
{
    parser.reset();
    parser.set_reading_mode(mode);
    parser.parse_buffer(text);
    return read_all(parser, text.size());
}

// The first token of a one-tag text.
Token first_of(std::string_view text)
{
    // Uses a fresh parser without calling next, so the result shows what parse_buffer alone has
    // produced.
    CParse parser;
    parser.parse_buffer(text);
    return snapshot(parser);
}

// Page flags build up while the tokens are read, so the whole text is walked first. A page with a
// JavaScript and then a VBScript block ends with both bits set.
int page_flags_of(std::string_view text)
{
    CParse parser;
    tokens_of(parser, text);
    return parser.page_flags();
}

// An HTTP server on 127.0.0.1 that answers every request with one resource.
class CMiniServer
{
public:
    // Builds the complete reply once, then opens the listener and starts the thread last, so that
    // serve finds the reply and the listening socket ready. A client that connects before the
    // first accept waits in the listen queue.
    CMiniServer(const std::string& content_type, const std::string& body)
        : m_reply("HTTP/1.0 200 OK\r\nContent-Type: " + content_type + "\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port is left at zero, which makes the system pick a free one; getsockname then reads
        // back the number that url needs. ADD_FAILURE is used because the ASSERT macros return
        // from the function and cannot stand in a constructor.
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no test server";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // Shutting the listener down makes the blocked accept fail, which is how serve learns to end.
    ~CMiniServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The join has to come between shutdown and close: without the shutdown it could wait
        // forever, and closing first would free the descriptor number while the thread may still
        // use it.
        m_thread.join();
        ::close(m_listener);
    }
    // The running thread holds this object's address and the destructor closes the descriptor, so
    // a copy would not be able to own either.
    CMiniServer(const CMiniServer&) = delete;
    CMiniServer& operator=(const CMiniServer&) = delete;

    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

private:
    // Runs on the server's thread and handles one client at a time. The request is read but not
    // interpreted, so the path passed to url has no influence on the answer.
    void serve()
    {
        for (;;)
        {
            const int client = ::accept(m_listener, nullptr, nullptr);
            // The normal way out, taken when the destructor has shut the listener down.
            if (client < 0)
                return;
            std::string request;
            char block[1024];
            // A request may arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. The search covers the whole string because that line can be split
            // between two reads.
            while (request.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t n = ::read(client, block, sizeof block);
                if (n <= 0)
                    break;
                request.append(block, std::size_t(n));
            }
            std::size_t sent = 0;
            // send may accept less than it is offered, so the rest is sent from where it stopped.
            // MSG_NOSIGNAL turns a client that has already hung up into an error return instead of
            // a SIGPIPE that would end the test process.
            while (sent < m_reply.size())
            {
                const ssize_t n =
                    ::send(client, m_reply.data() + sent, m_reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += std::size_t(n);
            }
            ::close(client);
        }
    }

    std::string m_reply;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The process-wide site values a test changes, put back afterwards.
class SiteRoots
{
public:
    // Takes effect at once for the whole process. The tests create it ahead of their parser, so
    // the roots are cleared after the parser has been destroyed.
    SiteRoots(std::string_view start_root, std::string_view site_root)
    {
        set_site_roots(start_root, site_root);
    }
    // Clears the internet root as well, although the constructor does not set it, because a test
    // may set it during this object's life.
    ~SiteRoots()
    {
        set_site_roots("", "");
        set_internet_site_root("");
    }
    SiteRoots(const SiteRoots&) = delete;
    SiteRoots& operator=(const SiteRoots&) = delete;
};
} // namespace

// Looks at the first token of each text. Among the rules the rows pin down: HREF wins over NAME in
// one anchor, entities and %20 are decoded in links, and BACKGROUND counts on BODY but not on
// TABLE.
TEST(Parse, TagKindsAndValues)
{
    const struct
    {
        const char* html;
        int kind;
        // first and second are compared with link_url and second_url. The order is fixed by the
        // kind and not by the tag: OBJECT gives codebase first even when classid is written before
        // it.
        const char* first;
        const char* second;
    } cases[] = {
        {"<a href=\"x.htm\" name=\"top\">", kLink, "x.htm", ""},
        {"<A NAME=top>", kAnchorName, "top", ""},
        {"<map name=\"m\">", kMapName, "m", ""},
        {"<img src=pic.gif usemap=#m>", kSourceAndSecond, "pic.gif", "#m"},
        {"<img src=a.gif lowsrc=b.gif>", kSourceAndSecond, "a.gif", "b.gif"},
        {"<img\tsrc='a.gif'\talt='x'>", kSource, "a.gif", ""},
        {"<frame src=\"f.htm\">", kFrame, "f.htm", ""},
        {"<iframe src=\"f.htm\">", kSource, "f.htm", ""},
        {"<link rel=stylesheet href=s.css>", kLink, "s.css", ""},
        {"<a href=a&amp;b&#65;.htm>", kLink, "a&bA.htm", ""},
        {"<a href=\"a%20b.htm\">", kLink, "a b.htm", ""},
        {"<a href=\"it's.htm\">", kLink, "it's.htm", ""},
        {"<a href>", kNone, "", ""}, // no value: a syntax error turns the token into kind 14
        {"<a href=>", kNone, "", ""},
        {"<form action=\"go.cgi\">", kForm, "go.cgi", ""},
        {"<meta name=\"keywords\" content=\"a, b\">", kMeta, "keywords", "a, b"},
        {"<b>", kNone, "", ""},
        {"</a>", kNone, "", ""},
        {"< / a href=x>", kNone, "", ""},
        {"<!DOCTYPE html>", kNone, "", ""},
        {"<body background=\"bg.gif\" bgcolor=#fff>", kSource, "bg.gif", ""},
        {"<table background=t.gif>", kNone, "", ""},
        {"plain text", kText, "", ""},
        {"<script src=\"s.js\">", kSource, "s.js", ""},
        {"<object classid=\"clsid:1\" codebase=\"x.cab\">", kObject, "x.cab", "clsid:1"},
        {"<object>", kNone, "", ""},
    };
    for (const auto& c : cases)
    {
        // Adds the row's text to a failure message, since the checks below are on the same lines
        // for the whole table.
        SCOPED_TRACE(c.html);
        const Token t = first_of(c.html);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.values[0], c.first);
        EXPECT_EQ(t.values[1], c.second);
    }
}

// Every link a text gives, in order: the first value of the link kinds by kind, then the further
// links of each token ("image:" contained, "object:" an object).
std::vector<std::string> links_of(std::string_view text)
{
    CParse parser;
    std::vector<std::string> out;
    parser.reset();
    parser.parse_buffer(text);
    CError err;
    // Same bound as in read_all, so a parser that stops advancing cannot hang the test.
    for (std::size_t steps = 0; !parser.is_done() && steps <= text.size() + 2; ++steps)
    {
        // IMG has two kinds, with and without a second value, and both count as a source. The
        // second value itself, such as a USEMAP, is not listed.
        const char* kind = parser.kind() == kLink              ? "link:"
                           : parser.kind() == kSource          ? "source:"
                           : parser.kind() == kSourceAndSecond ? "source:"
                           : parser.kind() == kObject          ? "object:"
                           : parser.kind() == kFrame           ? "frame:"
                                                               : nullptr;
        // A tag may have further links without a main one: an IMG with only a srcset gives image
        // entries and no source entry.
        if (kind != nullptr && !parser.link_url().empty())
            out.push_back(kind + parser.link_url());
        // Runs for tokens of other kinds too, since a style attribute can put a link on a P or a
        // DIV. The tag's own link goes first, so a video lists its src before its poster.
        for (const CParse::CTokenLink& link : parser.token_links())
            out.push_back((link.object ? "object:" : "image:") + link.url);
        parser.next(err);
        err.reset();
    }
    return out;
}

// The files today's HTML uses: each source gives its link, of the kind it is used as.
TEST(Parse, LinksOfTodaysHTML)
{
    using V = std::vector<std::string>;
    // The srcset rows fix how candidates are split. In "a,b.png 1x,c.png,, d.png 2x" the comma
    // inside a,b.png stays because more of the address follows, the commas after c.png end that
    // candidate, and the descriptors 1x and 2x are dropped.
    const struct
    {
        // In SVG tags the attribute decides the group: a plain href on USE or IMAGE is the tag's
        // source, while xlink:href there becomes a contained image. On A, xlink:href is an
        // ordinary link. A DATA element gives nothing, although a data attribute on OBJECT does.
        const char* html;
        // For STYLE blocks the list holds both @import and url() targets as images. CSS comments
        // are skipped, tags inside the block give no link, "</style >" with a space still ends it,
        // and a block cut off by the end of the text keeps what was found. A STYLE written inside
        // a script string is not read as one.
        V links;
    } cases[] = {
        {"<img src=\"a.png\" srcset=\"a-2x.png 2x, a-3x.png 3x\">",
         V{"source:a.png", "image:a-2x.png", "image:a-3x.png"}},
        {"<img srcset=\"s.png 100w,m.png 500w , l.png\" sizes=\"(max-width: 600px) 100vw\">",
         V{"image:s.png", "image:m.png", "image:l.png"}},
        {"<img srcset=\"a,b.png 1x,c.png,, d.png 2x\">",
         V{"image:a,b.png", "image:c.png", "image:d.png"}},
        {"<img srcset=\"\n  w.png\n  1x,\n  x.png 2x\n\">", V{"image:w.png", "image:x.png"}},
        {"<picture><source srcset=\"p.webp 1x\" type=\"image/webp\"></picture>", V{"image:p.webp"}},
        {"<source src=\"v.webm\" type=\"video/webm\">", V{"source:v.webm"}},
        {"<video src=\"v.mp4\" poster=\"poster.jpg\" controls>",
         V{"source:v.mp4", "image:poster.jpg"}},
        {"<video poster=p.png><source src=v.mp4></video>", V{"image:p.png", "source:v.mp4"}},
        {"<audio src=\"a.ogg\" controls></audio>", V{"source:a.ogg"}},
        {"<track src=\"t.vtt\" kind=\"subtitles\">", V{"source:t.vtt"}},
        {"<embed src=\"e.swf\" type=\"application/x-shockwave-flash\">", V{"source:e.swf"}},
        {"<object data=\"d.svg\" type=\"image/svg+xml\"></object>", V{"object:d.svg"}},
        {"<object type=\"image/svg+xml\" data=\"img/e.svg\">x</object>", V{"object:img/e.svg"}},
        {"<data value=\"8\">eight</data>", V{}},
        {"<svg><use href=\"icons.svg#i\"></use></svg>", V{"source:icons.svg#i"}},
        {"<use xlink:href=\"sprite.svg#a\"/>", V{"image:sprite.svg#a"}},
        {"<image xlink:href=\"pic.png\" width=\"10\"/>", V{"image:pic.png"}},
        {"<image href=\"pic2.png\"/>", V{"source:pic2.png"}},
        {"<svg><a xlink:href=\"next.html\"><text>next</text></a></svg>", V{"link:next.html"}},
        {"<div style=\"background: url('bg.png') no-repeat\">", V{"image:bg.png"}},
        {"<p style='list-style: url(&quot;dot.gif&quot;)'>", V{"image:dot.gif"}},
        {"<a href=\"x.htm\" style=\"color:red\">", V{"link:x.htm"}},
        {"<td style=\"background-image:url(cell.gif);background:url( two.gif )\">",
         V{"image:cell.gif", "image:two.gif"}},
        {"<style>@import \"a.css\"; body { background: url(b.png) }</style><a href=n.htm>",
         V{"image:a.css", "image:b.png", "link:n.htm"}},
        {"<style type=\"text/css\"><!--\np { background: url(c.png) }\n--></style>",
         V{"image:c.png"}},
        {"<style>a<b{}/* url(no.png) <a href=no.htm> */ i{background:url( \"d.png\" )}</style>",
         V{"image:d.png"}},
        {"<STYLE>@import url(x%20y.css) screen;</STYLE><img src=after.gif>",
         V{"image:x y.css", "source:after.gif"}},
        {"<style>p{background:url(inside.png)}</style ><style>q{background:url(next.png)}",
         V{"image:inside.png", "image:next.png"}},
        {"<script>var s='<style>x{background:url(no.png)}</style>';</script><img src=i.gif>",
         V{"source:i.gif"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.html);
        // Compares whole lists, so a missing link, an extra one or a changed order fails.
        EXPECT_EQ(links_of(c.html), c.links);
    }
}

TEST(Parse, PositionsPointAtTheAttributesInMemory)
{
    // The line breaks inside the src and content values are there on purpose: they vanish from the
    // values, so offsets counted in the cleaned text would be wrong for the page.
    const std::string page = "<p>x</p>\n<img src=\"a\r\n.gif\" usemap=\"#m\">"
                             "<meta http-equiv=\"Refresh\" content=\"5; URL=b.htm\">"
                             "<meta content=\"a\nb\" name=\"n\">"
                             "<applet code=A.class codebase=cls archive=\"a.jar, b.jar\">";
    CParse parser;
    const auto tokens = tokens_of(parser, page);
    std::vector<Token> links;
    // Leaves the four tags with values: IMG, two METAs and APPLET. The P tags and the text between
    // them are dropped.
    for (const auto& t : tokens)
        if (t.kind != kText && t.kind != kNone)
            links.push_back(t);
    ASSERT_EQ(links.size(), 4u);
    // Shows the eight characters at a position, enough to recognise the attribute. A negative
    // position is caught first, since as an unsigned offset it would make substr throw.
    const auto at = [&](std::int64_t position)
    { return position < 0 ? std::string("(unset)") : page.substr(std::size_t(position), 8); };
    EXPECT_EQ(links[0].kind, kSourceAndSecond);
    EXPECT_EQ(links[0].values[0], "a.gif");
    EXPECT_EQ(at(links[0].positions[0]), "src=\"a\r\n");
    // The line break taken out of the src value does not shift the later position.
    EXPECT_EQ(at(links[0].positions[1]), "usemap=\"");
    // The token's text has lost the line break as well, so it is two bytes shorter than the part
    // of the page it came from.
    EXPECT_EQ(links[0].text, "<img src=\"a.gif\" usemap=\"#m\">");

    EXPECT_EQ(links[1].kind, kMeta);
    EXPECT_EQ(links[1].values[0], "Refresh");
    EXPECT_EQ(links[1].values[1], "5; URL=b.htm");
    EXPECT_EQ(at(links[1].positions[0]), "content="); // the content's position comes first
    EXPECT_EQ(at(links[1].positions[1]), "http-equ");

    // Without HTTP-EQUIV the first value is the name, even though content is written ahead of it
    // in the tag, and the second position stays unset.
    EXPECT_EQ(links[2].values[0], "n");
    EXPECT_EQ(links[2].values[1], "ab");
    EXPECT_EQ(at(links[2].positions[0]), "content=");
    EXPECT_EQ(links[2].positions[1], -1);

    EXPECT_EQ(links[3].kind, kApplet);
    EXPECT_EQ(links[3].values[0], "A.class");
    EXPECT_EQ(links[3].values[1], "cls");
    // The archive list is split at its comma and the space after it is removed, which fills the
    // third and fourth values from one attribute.
    EXPECT_EQ(links[3].values[2], "a.jar");
    EXPECT_EQ(links[3].values[3], "b.jar");
    EXPECT_EQ(at(links[3].positions[0]), "code=A.c");
    EXPECT_EQ(at(links[3].positions[1]), "codebase");
    EXPECT_EQ(at(links[3].positions[2]), "archive=");
    EXPECT_EQ(parser.page_flags(), kContentApplet);

    // Token starts and the memory position walk the text without gaps.
    std::int64_t expected_start = 0;
    CParse walker;
    walker.parse_buffer(page);
    CError err;
    while (!walker.is_done())
    {
        // buffer_position stands just behind the current token, so it has to equal the start of
        // the next one. Adding up token lengths would not work here because of the line break
        // removed from the IMG tag.
        EXPECT_EQ(walker.token_start(), expected_start);
        expected_start = walker.buffer_position();
        walker.next(err);
    }
    // The last token has to end at the end of the page, which shows that no tail was left unread.
    EXPECT_EQ(expected_start, std::int64_t(page.size()));
}

TEST(Parse, Forms)
{
    CParse parser;
    auto tokens = tokens_of(parser, "<form method=post action=go.cgi>");
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].kind, kForm);
    EXPECT_EQ(tokens[0].values[0], "go.cgi");
    parser.reset();
    parser.parse_buffer("<form method=\"POST\" action=go.cgi><form action=x>");
    // Must be asked while the first form is the current token; the second form has no method and
    // gives false.
    EXPECT_TRUE(parser.posts());
    CError err;
    parser.next(err);
    EXPECT_FALSE(parser.posts()); // the flag belongs to the token
    EXPECT_EQ(parser.page_flags(), kContentForm);

    // An action without a value picks up the method's: it is dropped.
    const Token t = first_of("<form action method=post>");
    EXPECT_EQ(t.kind, kForm);
    EXPECT_EQ(t.values[0], "");
    EXPECT_EQ(t.positions[0], -1);
    // An action that merely reads like a method name is kept, so the case above is not decided by
    // the value alone.
    EXPECT_EQ(first_of("<form action=\"get\">").values[0], "get");
}

TEST(Parse, ScriptFlags)
{
    // A script without a language counts as JavaScript unless an earlier Content-Script-Type META
    // names another one. The flags are combined over the page, and an OBJECT sets the ActiveX flag
    // for a "CLSID:" class but not for a "java:" one.
    const struct
    {
        const char* html;
        int flags;
    } cases[] = {
        {"<script language=\"VBScript\"></script>", kContentVBScript},
        {"<script language=VBScript type=\"text/vbscript\"></script>", kContentVBScript},
        {"<script></script>", kContentJavaScript},
        {"<script type=text/javascript></script>", kContentJavaScript},
        {"<meta http-equiv=\"Content-Script-Type\" content=\"text/vbscript\"><script></script>",
         kContentVBScript},
        {"<meta http-equiv=content-script-type content=text/javascript><script></script>",
         kContentJavaScript},
        {"<script></script><script language=vbscript></script>",
         kContentJavaScript | kContentVBScript},
        {"<object classid=\"CLSID:ab\">", kContentActiveX},
        {"<object classid=\"java:x\">", 0},
        {"<frameset><frame src=a.htm></frameset>", kContentFrames},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(page_flags_of(c.html), c.flags);
    }
}

TEST(Parse, ScriptsCommentsAndPlaintextHideTags)
{
    CParse parser;
    auto tokens =
        tokens_of(parser, "<script>if (a<b) x=1;\n<a href=no.htm></SCRIPT><a href=yes.htm>");
    ASSERT_GE(tokens.size(), 4u);
    std::string script;
    // Starts at 1 to step over the SCRIPT tag itself.
    std::size_t i = 1;
    // The script may come in several tokens, so the pieces are joined and only the sum is
    // compared. None of them may carry a link, although the script contains an A tag.
    for (; i < tokens.size() && tokens[i].kind == kScriptLine; ++i)
    {
        EXPECT_EQ(tokens[i].values[0], "");
        script += tokens[i].text;
    }
    EXPECT_EQ(script, "if (a<b) x=1;\n<a href=no.htm>");
    // Exactly two tokens may follow the script: its end tag, found regardless of case, and the
    // link after it.
    ASSERT_EQ(tokens.size(), i + 2);
    EXPECT_EQ(tokens[i].kind, kNone); // </SCRIPT> ends the script
    EXPECT_EQ(tokens[i + 1].values[0], "yes.htm");
    EXPECT_EQ(parser.mode_flags(), 0);

    // The comment's lines run with the stop-at-"<" rule, so its end takes what follows it
    // up to the next "<".
    tokens = tokens_of(parser, "<!-- <a href=no.htm> <b> x -->t<a href=yes.htm>");
    // The five tokens are the opening up to the first ">", the space, "<b>", " x -->t" and the
    // last link. The "t" stands behind the comment's end and still belongs to the comment's token.
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].kind, kNone);
    EXPECT_EQ(tokens[0].text, "<!-- <a href=no.htm>");
    EXPECT_EQ(tokens[2].kind, kCommentLine);
    EXPECT_EQ(tokens[2].text, "<b>");
    EXPECT_EQ(tokens[3].kind, kCommentLine);
    EXPECT_EQ(tokens[3].text, " x -->t");
    EXPECT_EQ(tokens[4].values[0], "yes.htm");
    EXPECT_EQ(parser.mode_flags(), 0);

    // A script that hides itself in a comment, and an unterminated comment.
    tokens = tokens_of(parser, "<script><!-- document.write('</b>') //--></script><a href=y>");
    // The "</b>" in the string does not end the script, and the comment opened inside it does not
    // swallow the link that follows.
    EXPECT_EQ(tokens.back().values[0], "y");
    tokens = tokens_of(parser, "<!-- open <a href=x.htm> <b>");
    // Token 0 is the comment's opening, which runs to the first ">" and so includes the A tag; the
    // check begins behind it.
    for (std::size_t k = 1; k < tokens.size(); ++k)
        EXPECT_EQ(tokens[k].kind, kCommentLine);
    // With no end in the text, the comment is still open when the data runs out, and the mode flag
    // shows it.
    EXPECT_EQ(parser.mode_flags(), CParse::kInComment);

    tokens = tokens_of(parser, "<plaintext><a href=x><script>\n</PLAINTEXT ><a href=y>");
    // The tokens are the PLAINTEXT tag, the A tag as text, the SCRIPT tag as text, the line break,
    // the end tag and the last link. The end tag is accepted in capitals and with a space before
    // its ">".
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[1].kind, kText);
    EXPECT_EQ(tokens[1].text, "<a href=x>");
    EXPECT_EQ(tokens[2].kind, kText);
    EXPECT_EQ(tokens[4].kind, kNone);
    EXPECT_EQ(tokens[5].values[0], "y");
    EXPECT_EQ(parser.page_flags(), 0); // the SCRIPT inside PLAINTEXT counts for nothing
}

TEST(Parse, ServerSideIncludes)
{
    // A virtual path and a CGI path are taken from the site root and get a leading slash if they
    // lack one, while a file path loses the slash it has. Directives without a path give no link.
    const struct
    {
        const char* html;
        int kind;
        const char* link;
    } cases[] = {
        {"<!--#include virtual=\"top.htm\" -->", kSource, "/top.htm"},
        {"<!--#include virtual=\"/inc/top.htm\" -->", kSource, "/inc/top.htm"},
        {"<!--#include file=\"/top.htm\" -->", kSource, "top.htm"},
        {"<!--#flastmod file=\"a.htm\" -->", kSource, "a.htm"},
        {"<!--#exec cgi=\"cgi-bin/x.pl\" -->", kSource, "/cgi-bin/x.pl"},
        {"<!--#exec cmd=\"ls\" -->", kNone, ""},
        {"<!--#include -->", kNone, ""},
        {"<!-- include this -->", kNone, ""},
        {"<!-- plain -->", kNone, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.html);
        const Token t = first_of(c.html);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.values[0], c.link);
    }
    const std::string page = "x<!--#include virtual=\"a.htm\" -->";
    CParse parser;
    auto tokens = tokens_of(parser, page);
    ASSERT_EQ(tokens.size(), 2u);
    // The position is that of the directive's name, not of its attribute: with "x" at 0 and
    // "<!--#" at 1 to 5, it is 6.
    EXPECT_EQ(page.substr(std::size_t(tokens[1].positions[0]), 7), "include");
}

TEST(Parse, TitleBackgroundAndBase)
{
    CParse parser;
    const std::string page = "<title>My &amp; page</title><body bgcolor=\"#ffffff\">"
                             "<body background=\"b.gif\"><script src=s.js></script>";
    auto tokens = tokens_of(parser, page);
    ASSERT_GE(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].kind, kTitle);
    // The title is kept as written, so its entity is not decoded.
    EXPECT_EQ(parser.title(), "My &amp; page");
    // The position leads to the title's text behind the tag, here offset 7.
    EXPECT_EQ(page.substr(std::size_t(tokens[0].positions[0]), 2), "My");
    // The text between the tags does not come as a token of its own: the token after TITLE is
    // already the end tag.
    EXPECT_EQ(tokens[1].text, "</title>");
    EXPECT_EQ(parser.background(), "b.gif");
    // The title is still pending after the whole page has been read. The result is one more than
    // its length, 14 for these 13 characters, and from then on token() returns the title.
    EXPECT_EQ(parser.take_pending_text(), parser.title().size() + 1);
    EXPECT_EQ(parser.token(), "My &amp; page");

    tokens_of(parser, "<body bgcolor=red>");
    EXPECT_EQ(parser.background(), "red");
    tokens = tokens_of(parser, "<title></title>");
    EXPECT_EQ(tokens[0].kind, kNone);
    EXPECT_EQ(parser.title(), "");

    // A title longer than the title buffer leaves its rest as a text token.
    const std::string long_title = "<title>" + std::string(3000, 't') + "</title>";
    tokens = tokens_of(parser, long_title);
    EXPECT_EQ(parser.title().size(), CParse::kTitleCapacity);
    // TITLE, the rest of the text and the end tag. The capacity is smaller than 3000, so the rest
    // is not empty and no character is lost.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].kind, kText);
    EXPECT_EQ(tokens[1].text.size(), 3000 - CParse::kTitleCapacity);
}

TEST(Parse, BaseTag)
{
    // The base tags below are judged against this root: an address on the same host is shortened
    // to a path on the site, one on another host stays complete.
    SiteRoots roots("http://www.site.test", "http://www.site.test");
    CParse parser;
    auto tokens = tokens_of(parser, "<base href=\"HTTP://WWW.Site.test/dir/page.htm\"><a href=x>");
    EXPECT_EQ(tokens[0].kind, kNone);
    EXPECT_EQ(tokens[0].values[0], "");
    // The host matches although its case differs, and the file name is cut off so that the base
    // ends in a slash.
    EXPECT_EQ(parser.base_url(), "/dir/");
    // The link keeps its own text; the parser reports the base separately and does not join the
    // two.
    EXPECT_EQ(tokens[1].values[0], "x");

    tokens_of(parser, "<base href=\"http://other.test/Sub\\page.htm\">");
    // The backslash has become a slash before the file name was cut, otherwise Sub would have been
    // lost with it.
    EXPECT_EQ(parser.base_url(), "http://other.test/Sub/");
    tokens_of(parser, "<a href=x>");
    EXPECT_EQ(parser.base_url(), ""); // reset clears it
}

TEST(Parse, BaseTagOnALocalSite)
{
    SiteRoots roots("C:/home/ann/site", "C:/home/ann/site");
    CParse parser;
    tokens_of(parser, "<base href=\"/sub/page.htm\">");
    EXPECT_EQ(parser.base_url(), "/sub/");
    // On a local site a web address can only be matched through the internet root. It is set
    // before the next text is parsed, since the base tag is handled while reading.
    set_internet_site_root("http://www.ann.test");
    tokens_of(parser, "<base href=\"http://www.ann.test/docs/a.htm\">");
    EXPECT_EQ(parser.base_url(), "/docs/");
}

TEST(Parse, NonBreakingSpacesFollowTheUserAgent)
{
    // The index is process-wide. The checks below are EXPECTs, which do not leave the function, so
    // the line that restores it is reached even after a failure.
    const int saved = user_agent_index();
    CParse parser;
    set_user_agent(1); // an Internet Explorer identity
    parser.reset();
    parser.parse_buffer("<a href=\"a b.htm\">");
    EXPECT_EQ(parser.link_url(), "a b.htm");
    set_user_agent(2);
    parser.reset();
    parser.parse_buffer("<a href=\"a b.htm\">");
    // Same text, other identity: the space in the link is now replaced by kNonBreakingSpace.
    EXPECT_EQ(parser.link_url(), "a" + std::string(kNonBreakingSpace) + "b.htm");
    parser.reset();
    parser.parse_buffer("<a name=\"a b\">"); // names keep their spaces
    EXPECT_EQ(parser.link_url(), "a b");
    set_user_agent(saved);
}

TEST(Parse, LongTagsAreCutAndTheRestIsText)
{
    const std::string tag = "<a href=\"x.htm\" title=\"" + std::string(3000, 'y') + "\">";
    CParse parser;
    auto tokens = tokens_of(parser, tag + "after<b>");
    ASSERT_EQ(tokens.size(), 3u);
    // The tag is cut inside its title attribute, with the quote still open. The href stands before
    // the cut, so the link is found all the same.
    EXPECT_EQ(tokens[0].text.size(), CParse::kTokenCapacity - 1);
    EXPECT_EQ(tokens[0].kind, kLink);
    EXPECT_EQ(tokens[0].values[0], "x.htm");
    EXPECT_EQ(tokens[1].kind, kText);
    // What was cut off joins the text up to the next "<", so both tokens together give back the
    // input exactly.
    EXPECT_EQ(tokens[0].text + tokens[1].text, tag + "after");
    EXPECT_EQ(tokens[2].text, "<b>");
}

TEST(Parse, ImageMapLines)
{
    // Covers empty lines, both line endings, and an address before or after the coordinates.
    const std::string map = "rect (0,0) (10,10) a.htm\n\n\r\nrect b.htm 1,1 2,2\r\ncircle\n"
                            "poly 1,2 3,4\ndefault c.htm";
    CParse parser;
    const auto tokens = tokens_of(parser, map, CParse::kReadImageMap);
    // One token for each of the five lines with text; the empty lines between the first two give
    // none.
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].kind, kLink);
    EXPECT_EQ(tokens[0].values[0], "a.htm");
    EXPECT_EQ(map.substr(std::size_t(tokens[0].positions[0]), 5), "a.htm");
    EXPECT_EQ(tokens[1].values[0], "b.htm");
    EXPECT_EQ(map.substr(std::size_t(tokens[1].positions[0]), 5), "b.htm");
    EXPECT_EQ(tokens[2].kind, kNone); // the shape alone: no link
    EXPECT_EQ(tokens[2].text, "circle");
    EXPECT_EQ(tokens[3].kind, kLink); // no link found, and no error either
    EXPECT_EQ(tokens[3].values[0], "");
    EXPECT_EQ(tokens[3].positions[0], -1);
    EXPECT_EQ(tokens[4].values[0], "c.htm");

    // A line longer than the token buffer: code 29, and its rest comes as the next line.
    const std::string long_line = "rect " + std::string(3000, 'z') + " x.htm\nrect y.htm";
    parser.reset();
    parser.set_reading_mode(CParse::kReadImageMap);
    parser.parse_buffer(long_line);
    // The address stands behind the cut and is not seen yet, so the first token is no link.
    EXPECT_EQ(parser.kind(), kNone);
    EXPECT_EQ(parser.token().size(), CParse::kTokenCapacity - 1);
    CError err;
    parser.next(err);
    // The rest of the long line is read as a line of its own. Its leftover z's stand where the
    // shape would be, so x.htm is still found.
    EXPECT_EQ(parser.link_url(), "x.htm");
    parser.next(err);
    EXPECT_EQ(parser.link_url(), "y.htm");

    // parse_buffer takes no error object, so the code for the cut line is checked through a file.
    // open still succeeds, because the fault lies in the first line and not in the file.
    TempFolder folder;
    folder.write("long.map", long_line);
    parser.reset();
    parser.set_reading_mode(CParse::kReadImageMap);
    ASSERT_TRUE(parser.open(folder.model_forward("long.map"), err));
    EXPECT_EQ(err.get_code(), 29);
    EXPECT_EQ(parser.kind(), kNone);
}

TEST(Parse, EndOfDataAndCancel)
{
    CParse parser;
    parser.parse_buffer("");
    EXPECT_TRUE(parser.is_done());
    CError err;
    parser.next(err);
    // Code 31 is the answer to a step past the end of the data.
    EXPECT_EQ(err.get_code(), 31);

    parser.reset();
    // The length is given because a view built from the bare literal would stop at the zero byte:
    // 10 bytes of tag, the zero and 15 more make 26.
    parser.parse_buffer(std::string_view("<a href=x>\0<a href=hidden>", 26));
    const auto tokens = read_all(parser, 26);
    ASSERT_EQ(tokens.size(), 1u); // the text ends at its zero byte

    parser.reset();
    parser.parse_buffer("<a href=x><a href=y>");
    CError cancel_err;
    parser.cancel(cancel_err);
    EXPECT_TRUE(parser.is_done());
    CError after;
    parser.next(after);
    // Unlike a parser that ran out of data, a cancelled one does not report 31, and it refuses to
    // open a file.
    EXPECT_TRUE(after.ok());
    EXPECT_FALSE(parser.open("C:/nothing.htm", after));
}

TEST(Parse, FileModeGivesTheSameTokens)
{
    TempFolder folder;
    std::string page = "<html><title>T</title><!-- c <b> -->\n";
    for (int i = 0; i < 400; ++i) // several fills of the reader's buffer
        page += "<p>line " + std::to_string(i) + " <a\thref=\"p" + std::to_string(i) +
                ".htm\">x</a><img src=i.gif usemap=#m>\n";
    // Here the href stands behind 5000 filler characters, beyond what one token holds, so the file
    // reader has to cut the tag at the same place as the memory reader.
    page += "<a title=\"" + std::string(5000, 'q') + "\" href=z>" + "<script>a<b</script>end";
    folder.write("page.htm", page);

    CParse memory;
    // The memory run supplies the expected tokens, so the page needs no hand-written list.
    const auto expected = tokens_of(memory, page);
    CParse file;
    CError err;
    ASSERT_TRUE(file.open(folder.model_forward("page.htm"), err)) << err.get_code();
    const auto got = read_all(file, page.size());
    // An ASSERT, because the loop indexes both lists with the same number.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        EXPECT_EQ(got[i].text, expected[i].text);
        // Values are compared but positions are not.
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(got[i].values[v], expected[i].values[v]);
    }
    EXPECT_EQ(file.title(), "T");
    EXPECT_TRUE(file.is_local_source());

    CParse missing;
    // A failed open leaves a parser that is already done, so a reading loop would not run.
    EXPECT_FALSE(missing.open(folder.model_forward("none.htm"), err));
    EXPECT_TRUE(missing.is_done());
}

TEST(Parse, OpenByURLTokenizesOnlyHTML)
{
    // The charset parameter after the type must not keep the page from being recognised as HTML.
    CMiniServer html("text/html; charset=utf-8", "<a href=\"x.htm\">x</a>");
    CParse parser;
    CError err;
    parser.open_url(html.url("/page.htm"), err);
    ASSERT_TRUE(err.ok()) << err.get_code();
    EXPECT_FALSE(parser.is_done());
    EXPECT_FALSE(parser.is_local_source());
    EXPECT_EQ(parser.link_url(), "x.htm");

    CMiniServer gif("image/gif", "GIF89a");
    parser.reset();
    parser.open_url(gif.url("/pic.gif"), err);
    EXPECT_TRUE(err.ok()) << err.get_code();
    // Content that is not HTML is no error: the parser is simply done, with no token to read.
    EXPECT_TRUE(parser.is_done());
    parser.next(err);
    EXPECT_EQ(err.get_code(), 31);
}

TEST(Parse, DownloadedDocumentsGetPrivateNamesAndGoOnReset)
{
    const std::string bytes(10000, 'd');
    CMiniServer server("application/msword", bytes);
    CParse first;
    CParse second;
    CError err;
    // Both parsers fetch the same address, so file names derived from the address alone would
    // collide.
    for (CParse* parser : {&first, &second})
    {
        parser->set_reading_mode(CParse::kReadDocument);
        parser->open_url(server.url("/a.doc"), err);
        ASSERT_TRUE(err.ok()) << err.get_code();
        EXPECT_TRUE(parser->is_done());
        ASSERT_TRUE(parser->has_temporary_file());
    }
    // Copied before the reset, because the path is needed afterwards to look for the deleted file.
    const std::string native = to_native_path(first.document_path());
    EXPECT_NE(first.document_path(), second.document_path());
    // rfind with start 0 can match only at the beginning, so this tests that the path starts with
    // the temp folder.
    EXPECT_EQ(native.rfind(temp_folder(), 0), 0u) << native;
    std::ifstream in(native, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              bytes);
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(native));
    // The reset of one parser must leave the other's file alone.
    EXPECT_TRUE(std::filesystem::exists(to_native_path(second.document_path())));
    std::string scoped_path;
    {
        CParse scoped;
        scoped.set_reading_mode(CParse::kReadDocument);
        scoped.open_url(server.url("/b.doc"), err);
        ASSERT_TRUE(scoped.has_temporary_file());
        scoped_path = to_native_path(scoped.document_path());
    }
    EXPECT_FALSE(std::filesystem::exists(scoped_path)); // destruction deletes it too
}

TEST(Parse, LocalDocumentsAreOnlyNamed)
{
    TempFolder folder;
    folder.write("doc.bin", "document");
    CParse parser;
    parser.set_reading_mode(CParse::kReadDocument);
    CError err;
    EXPECT_TRUE(parser.open(folder.model_forward("doc.bin"), err));
    EXPECT_TRUE(parser.is_done());
    EXPECT_EQ(parser.document_path(), folder.model_forward("doc.bin"));
    EXPECT_FALSE(parser.has_temporary_file());
    parser.reset();
    EXPECT_EQ(parser.document_path(), "");
    // A reset forgets the path but leaves the file, since the parser did not create it. Only a
    // downloaded copy is deleted.
    EXPECT_TRUE(std::filesystem::exists(folder.native("doc.bin")));
}

TEST(Parse, CancelFromAnotherThread)
{
    TempFolder folder;
    std::string page;
    // Large enough, with 160,000 lines of 25 bytes, that the reader is likely to be still at work
    // when the cancel comes.
    while (page.size() < 4'000'000)
        page += "<a href=\"p.htm\">link</a>\n";
    folder.write("big.htm", page);
    CParse parser;
    CError err;
    ASSERT_TRUE(parser.open(folder.model_forward("big.htm"), err));
    // Set by the reader inside its loop, so the cancel is not sent before the reading has begun.
    std::atomic<bool> started{false};
    std::thread reader(
        [&]
        {
            // The reader has its own error object; the parser is what the two threads share.
            CError step;
            while (!parser.is_done())
            {
                started = true;
                parser.next(step);
            }
        });
    while (!started)
        std::this_thread::yield();
    CError cancel_err;
    parser.cancel(cancel_err);
    // The parser is examined after the join, when no other thread is using it.
    reader.join();
    EXPECT_TRUE(parser.is_done());
    CError after;
    parser.next(after);
    EXPECT_TRUE(after.ok()); // a cancelled parser reports no error past its end
}

TEST(Parse, HostileInputStaysBounded)
{
    // Long values, an endless tag name, an unclosed comment, runs of "<", and tags broken off by
    // the end of the text.
    std::vector<std::string> inputs = {
        "<a href=\"" + std::string(1 << 20, 'x') + "\">",
        "<" + std::string(1 << 20, 'a'),
        "<!--" + std::string(100000, '-'),
        std::string(20000, '<'),
        "<a href=\"x" + std::string(50000, '\n') + "\"",
        "<title>",
        "<script",
        "<meta content=",
    };
    // Tags whose values are all line breaks, entities and spaces: linear work, or this is slow.
    std::string heavy;
    for (int i = 0; i < 400; ++i)
        heavy += "<a href=\"" + std::string(600, '\n') + std::string(200, ' ') + "&amp;&#65;" +
                 std::string(100, '%') + "1\">";
    inputs.push_back(heavy);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise(100000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random() % 256 == 0 ? 1 : random()); // a binary file, no zeros
    inputs.push_back(noise);
    for (const auto& input : inputs)
    {
        // The image map reader gets the same inputs, although they are not maps, and has to keep
        // the same limits.
        for (const int mode : {CParse::kReadHTML, CParse::kReadImageMap})
        {
            CParse parser;
            const auto tokens = tokens_of(parser, input, mode);
            for (const auto& t : tokens)
            {
                EXPECT_LT(t.text.size(), CParse::kTokenCapacity);
                for (int v = 0; v < 4; ++v)
                {
                    // Values are allowed a wider limit than the token's text.
                    EXPECT_LT(t.values[v].size(), 3 * CParse::kTokenCapacity);
                    // An unset position is -1 and passes; a set one has to lie inside the input.
                    EXPECT_LT(t.positions[v], std::int64_t(input.size()));
                }
            }
            EXPECT_LE(parser.title().size(), CParse::kTitleCapacity);
        }
    }
}
