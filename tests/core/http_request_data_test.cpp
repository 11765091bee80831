/*
 * Checks the record that keeps the times and the outcome of a fetch. Its setters overwrite earlier
 * values, and a reset brings the whole record back to the zero state of a new one. The failure
 * kind can be set as a number or derived from an error record.
 */
#include "core/http_request_data.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(HTTPRequestData, NewAndResetRecordsAreZero)
{
    CHTTPRequestData data;
    EXPECT_EQ(data, CHTTPRequestData{});
    EXPECT_EQ(data.get_status_code(), 0);
    EXPECT_EQ(data.get_failure_kind(), 0);
    EXPECT_EQ(data.read_end_time(), CTimeStamp{});

    const CTimeStamp stamp{1700000000, 250, -60, 1};
    data.set_request_time(stamp);
    data.set_response_time(stamp);
    data.set_read_start_time(stamp);
    data.set_read_end_time(stamp);
    // Read back through get_status_code, despite the different name.
    data.set_http_return_code(404);
    data.set_failure_kind(3);
    const CHTTPRequestData copy = data; // copies every field
    EXPECT_EQ(copy, data);
    EXPECT_EQ(copy.request_time(), stamp);
    EXPECT_EQ(copy.get_status_code(), 404);
    EXPECT_EQ(copy.get_failure_kind(), 3);

    data.reset();
    EXPECT_EQ(data, CHTTPRequestData{});
    EXPECT_EQ(data.request_time().seconds, 0);
    EXPECT_EQ(data.response_time().milliseconds, 0);
}

TEST(HTTPRequestData, FailureKindFromTheStatus)
{
    // Codes 34, 36 and 59 share kind 2, so a kind can't be turned back into its code.
    const struct
    {
        int code;
        int kind;
    } cases[] = {{82, 0}, {41, 1}, {42, 3}, {34, 2}, {59, 2}, {36, 2}};
    for (const auto& c : cases)
    {
        CError status;
        status.set(c.code, "CVFile", "get_buffer", "http://a/");
        CHTTPRequestData data;
        data.set_failure_kind(status);
        EXPECT_EQ(data.get_failure_kind(), c.kind) << c.code;
    }
}

TEST(HTTPRequestData, LaterReadsOverwriteTheReadStamps)
{
    CHTTPRequestData data;
    // The third pass writes 30 and 31, so the stamps describe the last read and not the first.
    for (std::int64_t read = 1; read <= 3; ++read)
    {
        data.set_read_start_time({read * 10, 0, 0, 0});
        data.set_read_end_time({read * 10 + 1, 0, 0, 0});
    }
    EXPECT_EQ(data.read_start_time().seconds, 30);
    EXPECT_EQ(data.read_end_time().seconds, 31);
}

TEST(HTTPRequestData, TimeStampNow)
{
    const std::int64_t before = std::time(nullptr);
    const CTimeStamp now = CTimeStamp::now();
    EXPECT_GE(now.seconds, before);
    // Two seconds of slack let the clock move on between the two readings.
    EXPECT_LE(now.seconds, before + 2);
    EXPECT_LT(now.milliseconds, 1000);
    EXPECT_GE(now.to_milliseconds(), before * 1000);
}
