// assertion_node.h: one Tessal (a content rule on a page), or one result of a rule on a page.
#pragma once

#include <cstdint>
#include <string>

class CArchive;

/// Bits of a Tessal's flag word. A rule's class is decided in this order: a text rule when
/// kTessalDisplayText or kTessalTagText is set, else a plug-in rule when kTessalCustom is set,
/// else a link and feature rule.
constexpr std::int32_t kTessalPresence = 0x1;      // clear: an absence rule
constexpr std::int32_t kTessalCaseSensitive = 0x2; // else the text is kept in lower case
constexpr std::int32_t kTessalCheckFrames = 0x4;   // external pages: search their frames too
constexpr std::int32_t kTessalDisplayText = 0x10;
constexpr std::int32_t kTessalTagText = 0x20;
constexpr std::int32_t kTessalFrame = 0x40;
constexpr std::int32_t kTessalForm = 0x80;
constexpr std::int32_t kTessalJavaApplet = 0x100;
constexpr std::int32_t kTessalJavaScript = 0x200;
constexpr std::int32_t kTessalActiveX = 0x400;
constexpr std::int32_t kTessalVBScript = 0x800;
constexpr std::int32_t kTessalLink = 0x1000;
constexpr std::int32_t kTessalCustom = 0x2000;

/// Values of CAssertionNode::result.
constexpr std::int32_t kTessalFailed = 1;
constexpr std::int32_t kTessalPassed = 2;
constexpr std::int32_t kTessalUndecided = 3;

/// One Tessal rule, or one result of a rule on a page. A plain value: copying copies all four
/// fields. The fields are 32-bit because the site-map file stores them so.
struct CAssertionNode
{
    /// Kind and options: the kTessal* bits above.
    std::int32_t flags = 0;
    /// The text to search for (text rules), the link's URL (link, form, frame, applet and
    /// ActiveX rules; empty means any), or the plug-in library's path (plug-in rules). Held in
    /// lower case for a rule without kTessalCaseSensitive.
    std::string text;
    /// kTessalUndecided for a new record, kTessalPassed or kTessalFailed once decided.
    std::int32_t result = kTessalUndecided;
    /// In a global rule: the number of pages on which it failed. In a page's entry list: 1 marks
    /// a failure record that a global rule left on the page, 0 the page's own rule.
    std::int32_t failure_count = 0;

    /// The Tessal record of the site-map file: flags, text, result, failure count.
    void Serialize(CArchive& ar);

    bool is_text_rule() const { return (flags & (kTessalDisplayText | kTessalTagText)) != 0; }
    bool is_plugin_rule() const { return !is_text_rule() && (flags & kTessalCustom) != 0; }
    bool is_presence_rule() const { return (flags & kTessalPresence) != 0; }
    bool is_case_sensitive() const { return (flags & kTessalCaseSensitive) != 0; }
};
