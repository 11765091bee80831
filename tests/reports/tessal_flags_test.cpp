// The Tessal flag word's description and its reading back.
#include "reports/tessal_flags.h"

#include "core/assertion_node.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
TEST(TessalFlags, DescribesPresenceKindAndOptions)
{
    struct Case
    {
        std::int32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {0x11, "Presence Of Display Text"},
        {0x22, "Absence Of Tag Text (Case Sensitive)"},
        {0x15, "Presence Of Display Text (Check Frames)"},
        {0x1007, "Presence Of Link (Case Sensitive) (Check Frames)"},
        {0x2000, "Absence Of Custom Tessal"},
        {0x400, "Absence Of ActiveX Control"},
        {0x1, "Presence Of "},
        // Two kind bits: the first in the described order wins (link before form).
        {0x1080, "Absence Of Link"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe_flags(c.flags), c.text) << std::hex << c.flags;
}

TEST(TessalFlags, EveryWellFormedWordReadsBack)
{
    const std::array<std::int32_t, 10> kinds{
        kTessalDisplayText, kTessalTagText, kTessalFrame,    kTessalForm, kTessalJavaApplet,
        kTessalJavaScript,  kTessalActiveX, kTessalVBScript, kTessalLink, kTessalCustom};
    for (const std::int32_t kind : kinds)
        for (std::int32_t options = 0; options < 8; ++options)
        {
            const std::int32_t word = kind | options;
            EXPECT_EQ(flags_from_description(describe_flags(word)), word) << std::hex << word;
        }
}

TEST(TessalFlags, ReadsOddTexts)
{
    EXPECT_EQ(flags_from_description(""), 0);
    EXPECT_EQ(flags_from_description("Abs"), 0); // shorter than the absence text
    EXPECT_EQ(flags_from_description("Absence Of Nothing"), 0);
    // The options are only looked for right after the kind.
    EXPECT_EQ(flags_from_description("Presence Of Form (Check Frames)"), 0x85);
}
} // namespace
