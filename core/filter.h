// filter.h: the list filters that choose which elements of the link graph a list shows.
#pragma once

#include "core/element.h"

#include <array>
#include <cstdint>

/// Selects elements either by one content flag (kinds 0 to 5), by active content (kind 7), or by
/// link status, location and type together (kind 6). A plain value; the process-wide filters
/// below are constants.
class CFilter
{
public:
    static constexpr std::int32_t kStatusFound = 0;
    static constexpr std::int32_t kStatusBroken = 1;
    static constexpr std::int32_t kStatusAll = 2;
    static constexpr std::int32_t kStatusFoundOrUnchecked = 3;

    static constexpr std::int32_t kLocationInternal = 0;
    static constexpr std::int32_t kLocationExternal = 1;
    static constexpr std::int32_t kLocationAll = 2;

    /// Kinds 0 to 5 test the content flag 0x01 << kind.
    static constexpr std::int32_t kKindForms = 0;
    static constexpr std::int32_t kKindFrames = 1;
    static constexpr std::int32_t kKindVBScript = 2;
    static constexpr std::int32_t kKindJavaScript = 3;
    static constexpr std::int32_t kKindActiveX = 4;
    static constexpr std::int32_t kKindApplets = 5;
    static constexpr std::int32_t kKindStatusLocationType = 6;
    static constexpr std::int32_t kKindActiveContent = 7;

    /// Every status, every location, no type hidden.
    constexpr CFilter() = default;
    constexpr CFilter(std::int32_t status, std::int32_t location)
        : m_status(status), m_location(location)
    {
    }
    /// A filter of the given kind whose other fields are 0, as the process-wide ones are.
    static constexpr CFilter of_kind(std::int32_t kind)
    {
        CFilter filter(0, 0);
        filter.m_kind = kind;
        return filter;
    }

    /// Types outside 0 to 42 are ignored.
    void show_type(int type);
    void hide_type(int type);
    /// Kind 6 with every type hidden; callers then show the types they want.
    void hide_all_types();

    /// True when the element does not pass. A status choice outside 0 to 3 or a location choice
    /// outside 0 to 2 excludes everything under kind 6.
    bool excludes(const CElement& element) const;

    std::int32_t get_status() const { return m_status; }
    std::int32_t get_location() const { return m_location; }
    std::int32_t get_kind() const { return m_kind; }
    bool is_type_hidden(int type) const;
    /// The 43 hidden flags by type, as the filter record stores them.
    const std::array<std::int32_t, element_type::kCount>& hidden_types() const { return m_hidden; }

    /// The filter's own archive form (not part of the site-map stream): 46 ints.
    void Serialize(CArchive& ar);

    bool operator==(const CFilter&) const = default;

private:
    // The filter record's order: status, location, kind, then one flag per type.
    std::int32_t m_status = kStatusAll;
    std::int32_t m_location = kLocationAll;
    std::int32_t m_kind = kKindStatusLocationType;
    std::array<std::int32_t, element_type::kCount> m_hidden{};
};

inline constexpr CFilter all_elements_filter{};
inline constexpr CFilter forms_filter = CFilter::of_kind(CFilter::kKindForms);
inline constexpr CFilter frames_filter = CFilter::of_kind(CFilter::kKindFrames);
inline constexpr CFilter vbscript_filter = CFilter::of_kind(CFilter::kKindVBScript);
inline constexpr CFilter javascript_filter = CFilter::of_kind(CFilter::kKindJavaScript);
inline constexpr CFilter activex_filter = CFilter::of_kind(CFilter::kKindActiveX);
inline constexpr CFilter applets_filter = CFilter::of_kind(CFilter::kKindApplets);
inline constexpr CFilter active_content_filter = CFilter::of_kind(CFilter::kKindActiveContent);
