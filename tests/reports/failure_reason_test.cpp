// failure_reason_test.cpp: what the lists and reports say of a broken link, by its HTTP status,
// its failure kind and what the reader saw of the failure.
#include "reports/report_sections.h"

#include "tests/reports/report_site_support.h"

#include <gtest/gtest.h>

using namespace report_test;

namespace
{
using FailureReason = CReportSiteTest;
} // namespace

TEST_F(FailureReason, TheFixedTextStaysAndWhatWentWrongFollowsIt)
{
    const struct
    {
        int status;
        int kind;
        FetchFailure failure;
        const char* text;
    } cases[] = {
        {404, 2, FetchFailure::None, "404"},
        {0, 0, FetchFailure::None, "n/a"},
        {0, 1, FetchFailure::TimedOut, "Request timed out"},
        {0, 3, FetchFailure::TimedOut, "Data read timed out"},
        {0, 2, FetchFailure::HostNotFound, "Unable to connect to server: Host name not resolved"},
        {0, 2, FetchFailure::Refused, "Unable to connect to server: Connection refused"},
        {0, 2, FetchFailure::Reset, "Unable to connect to server: Connection reset"},
        {0, 2, FetchFailure::TLS, "Unable to connect to server: Secure connection failed"},
        // Another failure, and a kind read back from a site map, which keeps no finer reason.
        {0, 2, FetchFailure::Other, "Unable to connect to server"},
        {0, 2, FetchFailure::None, "Unable to connect to server"},
        {0, 2, FetchFailure::AddressTooLong, "Address too long"},
    };
    CBuiltSite site;
    CGraphNode* node = site.put("http://far.example/x", 1, kLinkBroken, true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CHTTPRequestData fetch;
        fetch.set_http_return_code(c.status);
        fetch.set_failure_kind(c.kind);
        fetch.set_fetch_failure(c.failure);
        node->set_request_data(fetch);
        EXPECT_EQ(http_status_text(*node), c.text);
    }
}
