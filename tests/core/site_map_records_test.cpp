/*
 * Checks the stored binary form of the site map's records: elements, fetch data, images, assertion
 * nodes and filters. A record is written to a byte string, read back under a chosen file version
 * and compared. The version is process-wide, and the layout a reader expects depends on it, so the
 * loading helper sets it just for the duration of a load. Older layouts are tested with bytes
 * written by hand or cut from a newer record.
 */
#include "core/archive.h"
#include "core/assertion_node.h"
#include "core/element.h"
#include "core/filter.h"
#include "core/http_request_data.h"
#include "core/image_data.h"
#include "core/url.h"

#include <gtest/gtest.h>

namespace
{
// Sets the process-wide file version for one test and puts the old one back.
class FileVersion
{
public:
    // The initializer reads the old version before the body replaces it; the other way round, the
    // old one would be lost.
    explicit FileVersion(int version) : m_old(get_file_version()) { set_file_version(version); }
    ~FileVersion() { set_file_version(m_old); }
    // A copy would set the version back a second time, possibly in the middle of another test.
    FileVersion(const FileVersion&) = delete;
    FileVersion& operator=(const FileVersion&) = delete;

private:
    int m_old;
};

// Unlike loaded(), this sets no version, so the round trips rely on the version in force writing
// what version 6 reads.
template <typename T> std::string stored(T& record)
{
    CArchive ar = CArchive::for_storing("");
    record.Serialize(ar);
    return ar.take_bytes();
}

template <typename T> T loaded(const std::string& bytes, int version, std::size_t* left = nullptr)
{
    // Restores the version even if the load throws, which one test below provokes on purpose.
    FileVersion v(version);
    CArchive ar = CArchive::for_loading(bytes, "");
    T record;
    record.Serialize(ar);
    // Zero bytes left shows that the reader took the whole record and not just a part that
    // happened to compare equal.
    if (left != nullptr)
        *left = ar.bytes_left();
    return record;
}

CElement sample_element()
{
    CElement e;
    e.set_path("dir/a.htm");
    e.set_title("A");
    e.set_type(3);
    e.set_link_status(200);
    e.set_default_page(true);
    e.set_author("ann");
    e.set_background("bg.gif");
    e.set_group("g");
    e.set_release_date("2026");
    e.set_content_flags(0x21);
    e.set_robots_excluded(true);
    e.set_server_side(true);
    e.add_meta_tag("keywords", "k");
    e.add_meta_tag("description", "d");
    return e;
}
} // namespace

TEST(SiteMapRecords, ElementRoundTripKeepsEveryFieldAndTheMetaOrder)
{
    CElement e = sample_element();
    const std::string bytes = stored(e);
    // Starts at 1 so that the check for 0 can't pass by accident.
    std::size_t left = 1;
    CElement back = loaded<CElement>(bytes, 6, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(back.get_path(), "dir/a.htm");
    EXPECT_EQ(back.get_title(), "A");
    EXPECT_EQ(back.get_type(), 3);
    EXPECT_EQ(back.get_link_status(), 200);
    EXPECT_TRUE(back.is_default_page());
    EXPECT_EQ(back.get_author(), "ann");
    EXPECT_EQ(back.get_background(), "bg.gif");
    EXPECT_EQ(back.get_group(), "g");
    EXPECT_EQ(back.get_release_date(), "2026");
    EXPECT_EQ(back.get_content_flags(), 0x21);
    EXPECT_TRUE(back.is_robots_excluded());
    EXPECT_TRUE(back.is_server_side());
    ASSERT_EQ(back.meta_list().size(), 2u);
    // Compares with the source's own list and not with fixed names, so the test holds whichever
    // order add_meta_tag keeps.
    EXPECT_EQ(back.meta_list()[0].name, e.meta_list()[0].name);
    EXPECT_EQ(back.meta_list()[1].name, e.meta_list()[1].name);
    // A second save of what was loaded gives the same bytes.
    EXPECT_EQ(stored(back), bytes);
}

TEST(SiteMapRecords, OlderElementLayouts)
{
    // Version 1 and 4: no version-6 texts, no robots or server-side flag; version 1 turns "\".
    CArchive ar = CArchive::for_storing("");
    // The order of these writes is the layout itself: nothing in the bytes names a field, so
    // moving one line would shift the fields after it.
    ar.write_count(0);
    ar.write_text("dir\\a.htm");
    ar.write_int(0);
    ar.write_text("T");
    ar.write_int(3);
    ar.write_int(200);
    ar.write_int(0);
    ar.write_text("au");
    ar.write_text("gen");
    ar.write_int(7);
    const std::string v4 = ar.bytes();
    std::size_t left = 1;
    const CElement one = loaded<CElement>(v4, 1, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(one.get_path(), "dir/a.htm");
    EXPECT_EQ(one.get_content_flags(), 7);
    EXPECT_EQ(loaded<CElement>(v4, 4).get_path(), "dir\\a.htm");
    // Version 5 adds the robots flag.
    const CElement five = loaded<CElement>(v4 + std::string("\x01\0\0\0", 4), 5, &left);
    // The flag appended above is a four-byte integer, low byte first. Its explicit length keeps
    // the three zero bytes, which a plain C string would lose.
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(five.is_robots_excluded());
    // Without those four bytes version 5 runs out of data and must throw, not fall back to a
    // default.
    EXPECT_THROW(loaded<CElement>(v4, 5), CArchiveException);
}

TEST(SiteMapRecords, FetchRecordWritesItsStampsFromLastToFirst)
{
    CHTTPRequestData data;
    CTimeStamp t;
    t.seconds = 100;
    t.milliseconds = 5;
    data.set_request_time(t);
    t.seconds = 400;
    data.set_read_end_time(t);
    data.set_http_return_code(404);
    data.set_failure_kind(2);
    const std::string bytes = stored(data);
    // Four bytes of return code, four stamps of ten bytes and four of failure kind make 48. The
    // stamps therefore start at 4, 14, 24 and 34.
    ASSERT_EQ(bytes.size(), 4u + 4 * 10 + 4);
    // The low byte comes first: 400 is 256 + 144, so 144 is expected.
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 400 % 256); // read end first
    EXPECT_EQ(static_cast<unsigned char>(bytes[34]), 100);      // request sent last
    EXPECT_EQ(loaded<CHTTPRequestData>(bytes, 6), data);
    // Version 4 has no failure kind.
    const CHTTPRequestData old = loaded<CHTTPRequestData>(bytes.substr(0, 44), 4);
    // The 44 bytes end just before the failure kind, which keeps its initial 0.
    EXPECT_EQ(old.get_failure_kind(), 0);
    EXPECT_EQ(old.request_time(), data.request_time());
}

TEST(SiteMapRecords, ImageTessalAndFilterRecords)
{
    CImageData image{640, 480, 3, 8, 24};
    const std::string image_bytes = stored(image);
    EXPECT_EQ(image_bytes.size(), 20u);
    EXPECT_EQ(loaded<CImageData>(image_bytes, 6), image);
    std::size_t left = 0;
    // Under version 5 the reader must leave all 20 bytes alone, or whatever follows in the archive
    // would be read from the wrong place.
    EXPECT_EQ(loaded<CImageData>(image_bytes, 5, &left), CImageData{}); // not read before 6
    EXPECT_EQ(left, 20u);

    CAssertionNode rule;
    rule.flags = kTessalPresence | kTessalDisplayText;
    rule.text = "welcome";
    rule.result = kTessalFailed;
    rule.failure_count = 4;
    const CAssertionNode back = loaded<CAssertionNode>(stored(rule), 6);
    EXPECT_EQ(back.flags, rule.flags);
    EXPECT_EQ(back.text, "welcome");
    EXPECT_EQ(back.result, kTessalFailed);
    EXPECT_EQ(back.failure_count, 4);

    CFilter filter(CFilter::kStatusBroken, CFilter::kLocationExternal);
    // Hiding a type makes the stored filter differ from one that has just the two choices set.
    filter.hide_type(5);
    const std::string filter_bytes = stored(filter);
    EXPECT_EQ(filter_bytes.size(), 46u * 4);
    EXPECT_EQ(loaded<CFilter>(filter_bytes, 6), filter);
}
