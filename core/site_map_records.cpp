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

void serialize_int(CArchive& ar, std::int32_t& value)
{
    if (ar.is_storing())
        ar.write_int(value);
    else
        value = ar.read_int();
}

void serialize_text(CArchive& ar, std::string& text)
{
    if (ar.is_storing())
        ar.write_text(text);
    else
        text = ar.read_text();
}
} // namespace

void CAlias::Serialize(CArchive& ar)
{
    serialize_text(ar, alias);
    serialize_text(ar, target);
}

void CMetaData::Serialize(CArchive& ar)
{
    serialize_text(ar, name);
    serialize_text(ar, content);
}

void CElement::Serialize(CArchive& ar)
{
    const int version = ar.is_storing() ? 6 : get_file_version();
    if (ar.is_storing())
    {
        ar.write_count(m_meta.size());
        for (CMetaData& meta : m_meta)
            meta.Serialize(ar);
    }
    else
    {
        const std::size_t count = ar.read_count(kMinMetaBytes);
        m_meta.clear();
        m_meta.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
        {
            CMetaData meta;
            meta.Serialize(ar);
            append_meta_for_loading(std::move(meta));
        }
    }
    serialize_text(ar, m_path);
    if (ar.is_loading() && version == 1)
        to_forward_slashes(m_path);
    serialize_int(ar, m_default_page);
    serialize_text(ar, m_title);
    serialize_int(ar, m_type);
    serialize_int(ar, m_link_status);
    serialize_int(ar, m_external);
    serialize_text(ar, m_author);
    serialize_text(ar, m_generator);
    if (version >= 6)
    {
        serialize_text(ar, m_background);
        serialize_text(ar, m_deploy_status_text);
        serialize_text(ar, m_group);
        serialize_text(ar, m_eighth_text);
        serialize_text(ar, m_release_date);
    }
    serialize_int(ar, m_content_flags);
    if (version >= 5)
        serialize_int(ar, m_robots_excluded);
    if (version >= 6)
        serialize_int(ar, m_server_side);
}

void CHTTPRequestData::Serialize(CArchive& ar)
{
    const int version = ar.is_storing() ? 6 : get_file_version();
    serialize_int(ar, m_http_status);
    serialize_stamp(ar, m_read_end);
    serialize_stamp(ar, m_read_start);
    serialize_stamp(ar, m_response);
    serialize_stamp(ar, m_request_sent);
    if (version >= 5)
        serialize_int(ar, m_failure_kind);
    else
        m_failure_kind = kNoFailure;
}

void CImageData::Serialize(CArchive& ar)
{
    if (ar.is_loading() && get_file_version() < 6)
        return;
    serialize_int(ar, width);
    serialize_int(ar, height);
    serialize_int(ar, components);
    serialize_int(ar, sample_precision);
    serialize_int(ar, bit_depth);
}

void CAssertionNode::Serialize(CArchive& ar)
{
    serialize_int(ar, flags);
    serialize_text(ar, text);
    serialize_int(ar, result);
    serialize_int(ar, failure_count);
}

void CFilter::Serialize(CArchive& ar)
{
    serialize_int(ar, m_status);
    serialize_int(ar, m_location);
    serialize_int(ar, m_kind);
    for (std::int32_t& hidden : m_hidden)
        serialize_int(ar, hidden);
}
