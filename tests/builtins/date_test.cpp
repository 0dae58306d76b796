// Date under fixed zones (TZ set for each table): date texts to counts, the texts the reader refuses,
// the constructor's fields, the setters across month and year ends and daylight-saving changes, and
// counts far before 1970 and after 2038.
#include "builtins/date_class.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "builtins/date_text.h"
#include "engine/errors.h"

namespace {

// Sets TZ for the lifetime of the guard.
class ZoneGuard {
 public:
  // TZ is shared by the whole process. tzset makes the C library read the new zone, and the
  // destructor puts back the old value or removes TZ.
  explicit ZoneGuard(const char *zone) {
    if (const char *old = std::getenv("TZ")) Old_ = old, HadOld_ = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (HadOld_) setenv("TZ", Old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string Old_;
  bool HadOld_ = false;
};

// On success this gives "ok" and sets `count`. On failure it gives the error's message and leaves
// `count` unchanged.
std::string Parse(const std::u16string &text, int64_t &count) {
  try {
    count = LYNParseDateText(tLYNString(text));
    return "ok";
  } catch (eLYN &e) {
    return e.GetMessage().ToUtf8();
  }
}

// 2021-10-27 15:40:46 UTC.
constexpr int64_t kOct27 = 1635349246;

// Each case pairs a zone with a text and the expected count of seconds since 1970 UTC.
struct TextCase {
  const char *zone;
  std::u16string text;
  int64_t count;
};

TEST(DateText, TextsToCounts) {
  // A zone written in the text wins over TZ. For example, "+0900" makes 15:40:46 equal 06:40:46
  // UTC, so kOct27 − 32400. "EST+0100" is −5 h plus 1 h, giving kOct27 + 4 × 3600. Two-digit years
  // 49 and 50 read as 2049 and 2050, 99 as 1999, and 1 as 2001.
  const TextCase cases[] = {
      {"UTC", u"2021/10/27 15:40:46", kOct27},
      {"UTC", u"27 Oct 2021 15:40:46", kOct27},
      {"UTC", u"27-Oct-21 15:40:46", kOct27},
      {"UTC", u"27Oct2021 15:40:46", kOct27},
      {"UTC", u"Oct 27 2021 15:40:46", kOct27},
      {"UTC", u"Oct-27-2021 15:40:46", kOct27},
      {"UTC", u"Oct. 27 2021 15:40:46", kOct27},
      {"UTC", u"21-10-27 15:40:46", kOct27},
      {"UTC", u"2021-10/27 15:40:46", kOct27},
      {"UTC", u"27 Oct 15:40:46 2021", kOct27},
      {"UTC", u"Oct 27 15:40:46 2021", kOct27},
      {"UTC", u"27 October 2021 15:40:46", kOct27},
      {"UTC", u"Wed Oct 27 15:40:46 2021", kOct27},
      {"UTC", u"Wed , 27 Oct 2021 15:40:46", kOct27},
      {"UTC", u"Wednesday, 27 october 2021 15:40:46", kOct27},
      {"UTC", u"Oct 27 2021 3:40:46 PM", kOct27},
      {"UTC", u"Oct 27 2021 3:40:46PM", kOct27},
      {"UTC", u"Oct 27 2021 PM 3:40:46", kOct27},
      {"UTC", u"27 Oct 2021 15:40:46.123 +0000", kOct27},
      {"UTC", u"27 Oct 2021 15:40", kOct27 - 46},
      {"UTC", u"Oct 27 2021 15:40 ()", kOct27 - 46},
      {"UTC", u"Wed Oct 27 15:40:46 2021 +0900", kOct27 - 9 * 3600},
      {"UTC", u"Wed, 27 Oct 2021 15:40:46 GMT+0900 (JST)", kOct27 - 9 * 3600},
      {"UTC", u"2021/10/27 15:40:46 JST (Japan)", kOct27 - 9 * 3600},
      {"UTC", u"27 Oct 2021 15:40:46 -0500 (EST)", kOct27 + 5 * 3600},
      {"UTC", u"2021/10/27 15:40:46 EST+0100", kOct27 + 5 * 3600 - 3600},
      {"UTC", u"27 Oct 2021 3:40:46 pm JST", kOct27 - 9 * 3600},
      {"UTC", u"2021/10/27 12:00 PM", 1635379200},  // hour 24: the next midnight
      {"UTC", u"Sat 01 Jan 2000 0:0", 946684800},
      {"UTC", u"1 Jan 99 0:0", 915148800},
      {"UTC", u"1 Jan 49 0:0", 2493072000},
      {"UTC", u"1 Jan 50 0:0", 2524608000},
      {"UTC", u"1/1/1 0:0", 978307200},
      {"UTC", u"1900/1/1 0:0", -2208988800},
      {"UTC", u"2100/1/1 0:0", 4102444800},
      {"Asia/Tokyo", u"2021/10/27 15:40:46", kOct27 - 9 * 3600},
      {"Asia/Tokyo", u"2021/10/27 15:40:46 +0900", kOct27 - 9 * 3600},
      {"Asia/Tokyo", u"2021/10/27 15:40:46 GMT", kOct27},
      {"Europe/Berlin", u"2021/1/27 15:40:46", 1611762046 - 3600},
      // Local standard time: in summer the text is read as CET, not CEST.
      {"Europe/Berlin", u"2021/7/27 15:40:46", 1627400446 - 3600},
      {"Europe/Berlin", u"2021/7/27 15:40:46 UTC", 1627400446},
  };
  for (const TextCase &c : cases) {
    // A guard per case restores TZ after each iteration, before the next zone is set.
    ZoneGuard zone(c.zone);
    int64_t count = 0;
    EXPECT_EQ(Parse(c.text, count), "ok") << c.zone << " " << tLYNString(c.text).ToUtf8();
    EXPECT_EQ(count, c.count) << c.zone << " " << tLYNString(c.text).ToUtf8();
  }
  // Numeric dates are year first: year 2010, month 27, day 2021, normalised.
  ZoneGuard zone("UTC");
  int64_t a = 0, b = 0;
  ASSERT_EQ(Parse(u"10/27/2021 15:40", a), "ok");
  std::tm tm{};
  // tm_mon 26 is the 27th month and tm_mday is 2021. timegm rolls both over the same way the
  // reader must.
  tm.tm_year = 2010 - 1900, tm.tm_mon = 26, tm.tm_mday = 2021, tm.tm_hour = 15, tm.tm_min = 40;
  EXPECT_EQ(a, static_cast<int64_t>(timegm(&tm)));
  // "GMT+0900" must give the same count as a plain "+0900".
  ASSERT_EQ(Parse(u"Wed, 27 Oct 2021 15:40:46 GMT+0900 (JST)", a), "ok");
  ASSERT_EQ(Parse(u"2021/10/27 15:40:46 +0900", b), "ok");
  EXPECT_EQ(a, b);
}

TEST(DateText, Rejections) {
  const std::u16string texts[] = {
      u"Oct 27, 2021 15:40", u"2021-10-27T15:40", u"2021-10-27, 15:40", u"2021-10-27", u"27 Oct 15:40",
      u"15:40 2021-10-27", u"2021 10 27 15:40", u"2021.10.27 15:40", u"2021/10/27 15.40",
      u"2021/10/27 1540", u"2021/10/27 15:40.5", u"2021/10/27 15:40 JST PM", u"2021/10/27 15:40 +09:00",
      u"2021/10/27 15:40 JST GMT", u"2021/10/27 15:40 +0900 JST", u"Wed Oct 27 15:40:46 JST 2021",
      u"2021/10/27 15:40 (x", u"2021/10/27 15:40 (a (b) c)", u"2021/10/27 15:40 +", u"2021/10/27 15:40 x",
      u"", u"   ", u"(", u")", u"Oct", u"2021/10/27 15:40 Q", u"2021/10/27 15:40:46:12",
  };
  ZoneGuard zone("UTC");
  for (const std::u16string &text : texts) {
    int64_t count = 0;
    // Every one of these texts fails with the same message, whatever part is wrong.
    EXPECT_EQ(Parse(text, count), "Invalid date format") << tLYNString(text).ToUtf8();
  }
  // Fields beyond any calendar are refused by the conversion, not by the reader.
  int64_t count = 0;
  // A 20-digit year gets past the reader and is refused when the fields are turned into a count.
  EXPECT_EQ(Parse(u"99999999999999999999/1/1 0:0", count), "Invalid value for date/time");
}

TEST(DateClass, SettersCrossMonthAndYearEnds) {
  ZoneGuard zone("Asia/Tokyo");
  DateNative d;
  d.parse(tLYNString(u"2021/12/31 23:59:59"));
  // 60 seconds rolls 23:59 into the next minute, which here is 00:00 of the next year.
  d.setSeconds(60);
  EXPECT_EQ(d.getYear(), 2022);
  EXPECT_EQ(d.getMonth(), 0);
  EXPECT_EQ(d.getDate(), 1);
  EXPECT_EQ(d.getHours(), 0);
  d.setMonth(12);
  EXPECT_EQ(d.getYear(), 2023);
  EXPECT_EQ(d.getMonth(), 0);
  // Day 0 is the last day of the month before. Months count from 0, so 11 is December.
  d.setDate(0);
  EXPECT_EQ(d.getYear(), 2022);
  EXPECT_EQ(d.getMonth(), 11);
  EXPECT_EQ(d.getDate(), 31);
  d.setMonth(1);  // 31 February: 3 March
  EXPECT_EQ(d.getMonth(), 2);
  EXPECT_EQ(d.getDate(), 3);
  // Hour −1 is 23:00 of the day before. Then 120 minutes past 23:00 is 01:00 of the day after.
  d.setHours(-1);
  EXPECT_EQ(d.getDate(), 2);
  EXPECT_EQ(d.getHours(), 23);
  d.setMinutes(120);
  EXPECT_EQ(d.getDate(), 3);
  EXPECT_EQ(d.getHours(), 1);
  d.setYear(1850);
  EXPECT_EQ(d.getYear(), 1850);
  EXPECT_EQ(d.getDay(), 0);  // 3 March 1850 was a Sunday
  d.setYear(2400);
  EXPECT_EQ(d.getYear(), 2400);
  // getTime is in milliseconds, hence the factor of 1000.
  EXPECT_GT(d.getTime(), int64_t{13569465600} * 1000);
  // Only whole seconds are kept, cut towards zero for negative times too: −1999 becomes −1000.
  d.setTime(1999);
  EXPECT_EQ(d.getTime(), 1000);
  d.setTime(-1999);
  EXPECT_EQ(d.getTime(), -1000);
  // The offset is in minutes, UTC minus local: Tokyo at +9 h gives −540.
  EXPECT_EQ(DateNative::getTimezoneOffset(), -540);
}

TEST(DateClass, SettersKeepDaylightSaving) {
  ZoneGuard zone("Europe/Berlin");
  DateNative d;
  d.parse(tLYNString(u"2021/7/1 12:00 UTC"));
  EXPECT_EQ(d.getHours(), 14);  // CEST
  d.setDate(2);
  EXPECT_EQ(d.getHours(), 14);
  // setDate keeps the local 14:00 CEST, so the count moves by exactly one day.
  EXPECT_EQ(d.count(), 1625227200);
  d.setMonth(0);  // into winter: the summer flag kept, so 14:00 CEST is 13:00 CET
  EXPECT_EQ(d.getHours(), 13);
  // Berlin's offset is given as −60 even though the date set here is in summer.
  EXPECT_EQ(DateNative::getTimezoneOffset(), -60);
}

TEST(DateClass, ConstructorFields) {
  struct Case {
    const char *zone;
    int64_t count;
  };
  const Case cases[] = {{"UTC", 1609459200}, {"Asia/Tokyo", 1609459200 - 9 * 3600},
                        {"Europe/Berlin", 1609459200 - 3600}};
  for (const Case &c : cases) {
    ZoneGuard zone(c.zone);
    // A year alone means local midnight on 1 January. So each zone's count is 1609459200 minus its
    // January offset (Tokyo 9 h, Berlin 1 h).
    tLYNVariant year(int64_t{2021});
    tLYNVariant *args[1] = {&year};
    DateNative *d = nullptr;
    ASSERT_EQ(DateNative::Create(&d, 1, args), ResultOk);
    EXPECT_EQ(d->count(), c.count) << c.zone;
    delete d;
  }
}

TEST(DateClass, CountsOutsideTheThirtyTwoBitRange) {
  ZoneGuard zone("UTC");
  DateNative d;
  d.setTime(int64_t{-5000000000} * 1000);  // 1811
  EXPECT_EQ(d.getYear(), 1811);
  d.setTime(int64_t{5000000000} * 1000);  // 2128
  EXPECT_EQ(d.getYear(), 2128);
  d.setTime(-1000);  // the second before 1970 is a time, not a failure
  // This gives 23:59:59 on 31 December 1969, a count of −1.
  d.setSeconds(59);
  EXPECT_EQ(d.count(), -1);
  d.setTime(INT64_MAX);
  EXPECT_GT(d.getYear(), 292000000);
  // Beyond the milliseconds of getTime, or beyond the calendar: an error, not an overflow.
  try {
    d.setYear(2147483647);
    EXPECT_THROW(d.getTime(), eLYN);
  } catch (eLYN &) {
  }
}

}  // namespace
