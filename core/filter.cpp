/*
 * Decides whether an element is left out of a list. The filter's kind picks the test: content
 * flags alone, or link status, location and type, all of which must pass. The hidden-type flags
 * matter only to the second test.
 */
#include "core/filter.h"

namespace
{
bool in_type_range(int type)
{
    return type >= 0 && type < element_type::kCount;
}

bool status_passes(std::int32_t choice, std::int32_t status)
{
    switch (choice)
    {
    case CFilter::kStatusAll:
        return true;
    case CFilter::kStatusFoundOrUnchecked:
        return status == kLinkFound || status == kLinkUnchecked;
    case CFilter::kStatusFound:
        return status == kLinkFound;
    case CFilter::kStatusBroken:
        return status == kLinkBroken;
    default:
        return false;
    }
}

bool location_passes(std::int32_t choice, bool external)
{
    switch (choice)
    {
    case CFilter::kLocationAll:
        return true;
    case CFilter::kLocationInternal:
        return !external;
    case CFilter::kLocationExternal:
        return external;
    default:
        return false;
    }
}
} // namespace

void CFilter::show_type(int type)
{
    if (in_type_range(type))
        m_hidden[static_cast<std::size_t>(type)] = 0;
}

void CFilter::hide_type(int type)
{
    if (in_type_range(type))
        m_hidden[static_cast<std::size_t>(type)] = 1;
}

void CFilter::hide_all_types()
{
    // Without this kind, excludes() could return before it looks at the hidden flags. Status and
    // location keep their values.
    m_kind = kKindStatusLocationType;
    m_hidden.fill(1);
}

bool CFilter::is_type_hidden(int type) const
{
    // A type out of range counts as not hidden, even after hide_all_types().
    return in_type_range(type) && m_hidden[static_cast<std::size_t>(type)] != 0;
}

bool CFilter::excludes(const CElement& element) const
{
    const std::int32_t flags = element.get_content_flags();
    // Kind 3, for example, tests 0x08; status, location and type are not consulted.
    if (m_kind >= kKindForms && m_kind <= kKindApplets)
        return (flags & (0x01 << m_kind)) == 0;
    // One of these three flags excludes the element even if it also has active content.
    if (m_kind == kKindActiveContent)
        return flags == 0 ||
               (flags & (kContentFrames | kContentPasswordProtected | kContentForbidden)) != 0;
    if (!status_passes(m_status, element.get_link_status()))
        return true;
    if (!location_passes(m_location, element.is_external()))
        return true;
    return is_type_hidden(element.get_type());
}
