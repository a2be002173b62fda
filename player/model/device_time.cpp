/*
 * Converts between device seconds and calendar text, doing every conversion in UTC through
 * gmtime_r and timegm, so the local time zone never enters. Parsing takes either a bare decimal
 * count or a date and time, and both paths end in a 32-bit range check.
 */
#include "player/model/device_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace player::model {

namespace {

std::tm utc(uint32_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

}  // namespace

std::string picker_text(uint32_t seconds)
{
    const std::tm tm = utc(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

std::string label_text(uint32_t seconds)
{
    const std::tm tm = utc(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return text;
}

bool device_seconds(int year, int month, int day, int hour, int minute, int second, uint32_t* seconds)
{
    // Each field is range-checked before timegm sees it; second may be 60.
    if (!seconds || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 60)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    const time_t t = timegm(&tm);
    // Times before 1970 or past the largest 32-bit value are refused, which bounds years to
    // 1970..2106.
    if (t < 0 || t > 0xFFFFFFFFll)
        return false;
    *seconds = static_cast<uint32_t>(t);
    return true;
}

bool parse_device_time(const std::string& text, uint32_t* seconds)
{
    if (!seconds || text.empty())
        return false;
    // An all-digit text is a raw count. A count of more than ten digits is refused before strtoull
    // runs; a ten-digit count can still exceed 32 bits, hence the check on v.
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        if (text.size() > 10)
            return false;
        const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
        if (v > 0xFFFFFFFFull)
            return false;
        *seconds = static_cast<uint32_t>(v);
        return true;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = 0, tail = 0;
    int used = 0;
    // %n stores how much the seven fields used, and %c adds to n only when something follows, so a
    // full match gives n of 7 or 8. rest then checks the tail: "2026-12-12T10:00:30Z" leaves "Z"
    // and is accepted, while a trailing "x" is refused.
    const int n =
        std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n%c", &y, &mo, &d, &sep, &h, &mi, &s, &used, &tail);
    if (n < 7 || (sep != 'T' && sep != ' '))
        return false;
    const std::string rest = text.substr(static_cast<size_t>(used));
    if (!rest.empty() && rest != "Z")
        return false;
    return device_seconds(y, mo, d, h, mi, s, seconds);
}

}  // namespace player::model
