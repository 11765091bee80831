/*
 * Checks which site elements a filter lets through. Small helpers build an element from the few
 * properties that matter and ask the filter about it. The first tests combine link status,
 * location and hidden types, which must all agree before an element passes. The later ones use the
 * shared content-flag filters, which decide by the element's flags and disregard status and
 * location.
 */
#include "core/filter.h"

#include <gtest/gtest.h>

namespace
{
CElement element(int type, std::int32_t status, bool external, std::int32_t flags = 0)
{
    CElement e;
    e.set_path("/x");
    e.set_type(type);
    e.set_link_status(status);
    e.set_external(external);
    e.set_content_flags(flags);
    return e;
}

// Turns the filter's answer round, so that true in the tables below means the element is shown.
bool passes(const CFilter& filter, const CElement& e)
{
    return !filter.excludes(e);
}
} // namespace

TEST(Filter, StatusAndLocationChoices)
{
    // Unchecked appears in both locations so that the two conditions can be told apart. With
    // status 3 and location 1, found_in and unchecked_in fail on location and broken_out fails on
    // status, which leaves unchecked_out alone.
    const CElement found_in = element(1, kLinkFound, false);
    const CElement broken_out = element(0, kLinkBroken, true);
    const CElement unchecked_in = element(1, kLinkUnchecked, false);
    const CElement unchecked_out = element(3, kLinkUnchecked, true);
    const struct
    {
        std::int32_t status, location;
        bool found_in, broken_out, unchecked_in, unchecked_out;
    } cases[] = {
        {2, 2, true, true, true, true},     // the default filter passes everything
        {0, 2, true, false, false, false},  // found only
        {1, 2, false, true, false, false},  // broken only
        {3, 2, true, false, true, true},    // found or unchecked
        {2, 0, true, false, true, false},   // internal only
        {2, 1, false, true, false, true},   // external only
        {3, 1, false, false, false, true},  // both conditions must hold
        {4, 2, false, false, false, false}, // a status choice out of range excludes all
        {2, 3, false, false, false, false}, // so does a location choice out of range
        {-1, 2, false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " location " << c.location);
        const CFilter filter(c.status, c.location);
        EXPECT_EQ(passes(filter, found_in), c.found_in);
        EXPECT_EQ(passes(filter, broken_out), c.broken_out);
        EXPECT_EQ(passes(filter, unchecked_in), c.unchecked_in);
        EXPECT_EQ(passes(filter, unchecked_out), c.unchecked_out);
    }
    EXPECT_EQ(CFilter(), all_elements_filter);
}

TEST(Filter, HiddenTypes)
{
    CFilter filter(CFilter::kStatusAll, CFilter::kLocationInternal);
    // The order matters: hiding all types after showing one would hide that one again.
    filter.hide_all_types();
    filter.show_type(element_type::kHTMLPage);
    EXPECT_TRUE(passes(filter, element(1, kLinkFound, false)));
    EXPECT_TRUE(passes(filter, element(1, kLinkBroken, false)));
    EXPECT_FALSE(passes(filter, element(1, kLinkFound, true))); // location still applies
    for (int type = 0; type < element_type::kCount; ++type)
    {
        EXPECT_EQ(passes(filter, element(type, kLinkFound, false)), type == 1) << type;
    }

    filter.hide_type(element_type::kHTMLPage);
    filter.show_type(element_type::kWordPerfect);
    EXPECT_FALSE(passes(filter, element(1, kLinkFound, false)));
    // 42 is the code behind kWordPerfect, and 43 below is the first code past the range.
    EXPECT_TRUE(passes(filter, element(42, kLinkFound, false)));
    // Out-of-range codes neither crash nor write outside the flags.
    filter.hide_type(43);
    filter.show_type(-1);
    // Type 99 has no flag to hide it by, so it passes although nearly all types are hidden.
    EXPECT_TRUE(passes(filter, element(99, kLinkFound, false)));

    // Hiding all types also turns a content-flag filter into a status/location/type one.
    CFilter kind = CFilter::of_kind(CFilter::kKindFrames);
    kind.hide_all_types();
    EXPECT_EQ(kind.get_kind(), CFilter::kKindStatusLocationType);
}

TEST(Filter, ContentFlagKindsIgnoreStatusAndLocation)
{
    const struct
    {
        const CFilter* filter;
        std::int32_t flag;
    } kinds[] = {
        {&forms_filter, kContentForm},        {&frames_filter, kContentFrames},
        {&vbscript_filter, kContentVBScript}, {&javascript_filter, kContentJavaScript},
        {&activex_filter, kContentActiveX},   {&applets_filter, kContentApplet},
    };
    for (const auto& k : kinds)
    {
        SCOPED_TRACE(k.flag);
        EXPECT_TRUE(passes(*k.filter, element(1, kLinkBroken, true, k.flag)));
        // Further bits next to the wanted one do no harm.
        EXPECT_TRUE(passes(*k.filter, element(0, kLinkUnchecked, false, k.flag | 0x80)));
        EXPECT_FALSE(passes(*k.filter, element(1, kLinkFound, false, 0)));
        // Sets the low eight bits except the wanted one, so a filter that accepted just any
        // content flag would fail here.
        EXPECT_FALSE(passes(*k.filter, element(1, kLinkFound, false, 0xFF & ~k.flag)));
    }
}

TEST(Filter, ActiveContent)
{
    // Passing takes a suitable bit and none of 0x02, 0x40 and 0x80 in these rows. So 0x08 passes
    // alone, but 0x09 | 0x02 fails although it contains 0x08, and 0x41 fails although 0x01 passes
    // together with 0x04.
    const struct
    {
        std::int32_t flags;
        bool passes;
    } cases[] = {
        {0x01 | 0x04, true}, {0x08, true},  {0x20 | 0x10, true}, {0, false},
        {0x02, false},       {0x41, false}, {0x81, false},       {0x09 | 0x02, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(passes(active_content_filter, element(1, kLinkBroken, true, c.flags)), c.passes);
    }
}
