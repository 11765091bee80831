// site_map_records.cpp: the site-map records of the leaf model: element and META, fetch, image,
// Tessal and filter records. Writers produce the version-6 layout; readers follow the process-wide
// file version of the file being loaded.
#include "core/archive.h"
#include "core/assertion_node.h"
#include "core/element.h"
#include "core/filter.h"
#include "core/http_request_data.h"
#include "core/image_data.h"
#include "core/site_values.h"
#include "core/url.h"

namespace
{
// The smallest META record: two empty texts.
constexpr std::size_t kMinMetaBytes = 2;

// Handles both directions, so the write order and the read order must stay the same: seconds,
// milliseconds, time zone, daylight.
void serialize_stamp(CArchive& ar, CTimeStamp& stamp)
{
    if (ar.is_storing())
    {
        ar.write_time(stamp.seconds);
        ar.write_word(stamp.milliseconds);
        ar.write_short(stamp.time_zone);
        ar.write_short(stamp.daylight);
        return;
    }
    stamp.seconds = ar.read_time();
    stamp.milliseconds = ar.read_word();
    stamp.time_zone = ar.read_short();
    stamp.daylight = ar.read_short();
}

} // namespace

void CAlias::Serialize(CArchive& ar)
{
    ar.serialize(alias);
    ar.serialize(target);
}

// kMinMetaBytes counts on exactly these two texts; a field added here changes the smallest record
// size handed to read_count.
void CMetaData::Serialize(CArchive& ar)
{
    ar.serialize(name);
    ar.serialize(content);
}

void CElement::Serialize(CArchive& ar)
{
    // A save counts as version 6, so every version test below passes and the full layout is
    // written. A load skips what its file lacks: version 5 goes from generator straight to
    // m_content_flags, reads m_robots_excluded and leaves m_server_side unchanged.
    const int version = ar.is_storing() ? 6 : get_file_version();
    // A load reads into the element's own texts, which are dropped again when they stay empty;
    // a save of an element without texts writes those of an empty set.
    CElementTexts none;
    CElementTexts& texts = ar.is_storing() ? (m_texts ? *m_texts : none) : own_texts();
    if (ar.is_storing())
    {
        ar.write_count(texts.meta.size());
        for (CMetaData& meta : texts.meta)
            meta.Serialize(ar);
    }
    else
    {
        const std::size_t count = ar.read_count(kMinMetaBytes);
        // A load replaces the META records the element already holds instead of appending to them.
        texts.meta.clear();
        texts.meta.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            CMetaData meta;
            meta.Serialize(ar);
            texts.meta.push_back(std::move(meta));
        }
    }
    ar.serialize(m_path);
    if (ar.is_loading() && version == 1)
        to_forward_slashes(m_path);
    ar.serialize(m_default_page);
    ar.serialize(m_title);
    ar.serialize(m_type);
    ar.serialize(m_link_status);
    ar.serialize(m_external);
    ar.serialize(texts.author);
    ar.serialize(texts.generator);
    if (version >= 6)
    {
        ar.serialize(texts.background);
        ar.serialize(texts.deploy_status_text);
        ar.serialize(texts.group);
        ar.serialize(texts.eighth_text);
        ar.serialize(texts.release_date);
    }
    ar.serialize(m_content_flags);
    if (version >= 5)
        ar.serialize(m_robots_excluded);
    if (version >= 6)
        ar.serialize(m_server_side);
    // This test must name every field of the texts, since one left out would be lost on load
    // whenever the others are empty. It comes last because texts refers to what the reset drops.
    if (ar.is_loading() && texts.author.empty() && texts.generator.empty() &&
        texts.background.empty() && texts.deploy_status_text.empty() && texts.group.empty() &&
        texts.eighth_text.empty() && texts.release_date.empty() && texts.meta.empty())
        m_texts.reset();
}

void CHTTPRequestData::Serialize(CArchive& ar)
{
    const int version = ar.is_storing() ? 6 : get_file_version();
    ar.serialize(m_http_status);
    serialize_stamp(ar, m_read_end);
    serialize_stamp(ar, m_read_start);
    serialize_stamp(ar, m_response);
    serialize_stamp(ar, m_request_sent);
    // Files before version 5 hold no failure kind, so the member is set here and keeps no earlier
    // value. A save always takes the first branch.
    if (version >= 5)
        ar.serialize(m_failure_kind);
    else
        m_failure_kind = kNoFailure;
}

void CImageData::Serialize(CArchive& ar)
{
    // Older files carry no image fields; reading them anyway would consume the bytes of whatever
    // follows. The members keep the values they had.
    if (ar.is_loading() && get_file_version() < 6)
        return;
    ar.serialize(width);
    ar.serialize(height);
    ar.serialize(components);
    ar.serialize(sample_precision);
    ar.serialize(bit_depth);
}

void CAssertionNode::Serialize(CArchive& ar)
{
    // No version test here: these four fields are read in the same order whatever the file
    // version.
    ar.serialize(flags);
    ar.serialize(text);
    ar.serialize(result);
    ar.serialize(failure_count);
}

void CFilter::Serialize(CArchive& ar)
{
    ar.serialize(m_status);
    ar.serialize(m_location);
    ar.serialize(m_kind);
    // No count is stored, so a load reads as many values as m_hidden already has; changing its
    // size changes the file layout.
    for (std::int32_t& hidden : m_hidden)
        ar.serialize(hidden);
}
