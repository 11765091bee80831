#include "core/http_request_data.h"

#include <ctime>

CTimeStamp CTimeStamp::now()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    CTimeStamp stamp;
    stamp.seconds = static_cast<std::int64_t>(ts.tv_sec);
    stamp.milliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000);
    tm local{};
    const time_t secs = ts.tv_sec;
    if (localtime_r(&secs, &local))
    {
        // tm_gmtoff is seconds east of UTC; the stamp counts minutes west of it, without the
        // daylight-saving hour, as the C run time's time zone field does.
        long west_minutes = -local.tm_gmtoff / 60;
        if (local.tm_isdst > 0)
            west_minutes += 60;
        stamp.time_zone = static_cast<std::int16_t>(west_minutes);
        stamp.daylight = static_cast<std::int16_t>(local.tm_isdst > 0 ? 1 : 0);
    }
    return stamp;
}

void CHTTPRequestData::set_failure_kind(const CError& status)
{
    switch (status.get_code())
    {
    case CError::kNoError:
        m_failure_kind = kNoFailure;
        break;
    case 41:
        m_failure_kind = kRequestTimedOut;
        break;
    case 42:
        m_failure_kind = kDataReadTimedOut;
        break;
    default:
        m_failure_kind = kOtherFailure;
        break;
    }
}
