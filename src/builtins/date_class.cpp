/*
 * Implements the Date script class. A DateNative keeps one count of seconds; each getter turns it
 * into local calendar fields with localtime_r, and each setter changes one field and turns the
 * fields back into a count with mktime. Date texts are read by LYNReadDateText and shifted by
 * their zone offsets into a count. DateModule binds the constructor and the methods onto a global
 * object, and any value the C library cannot handle raises the invalid-value message.
 */
#include "builtins/date_class.h"

#include <climits>
#include <ctime>
#include <memory>

#include "builtins/date_text.h"
#include "engine/errors.h"
#include "engine/messages.h"
#include "host/module_registry.h"
#include "host/simple_binder.h"

namespace {

[[noreturn]] void FailValue() { RaiseError(LYNMsg::LYNInvalidValueForTimestamp.Text()); }

// Calendar fields are int, so a value outside int range raises here instead of being narrowed.
int ToField(int64_t v) {
  if (v < INT_MIN || v > INT_MAX) FailValue();
  return static_cast<int>(v);
}

// The local calendar fields of a count; a count the C library cannot represent is an invalid value.
std::tm Local(int64_t count) {
  const time_t t = static_cast<time_t>(count);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) FailValue();
  return tm;
}

// The count of local calendar fields (normalised). The C library answers -1 both for a failure and for
// the second before 1970; the untouched weekday tells them apart.
int64_t Count(std::tm tm) {
  tm.tm_wday = -1;
  const time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1) && tm.tm_wday == -1) FailValue();
  return static_cast<int64_t>(t);
}

// Local standard time fields to a count (the daylight-saving flag cleared).
int64_t StandardCount(int64_t year, int64_t month, int64_t day, int64_t hours, int64_t minutes, int64_t seconds) {
  std::tm tm{};
  // tm_year counts from 1900, and the subtraction happens before narrowing: a year of 2024 is
  // stored as 124.
  tm.tm_year = ToField(year - 1900);
  tm.tm_mon = ToField(month);
  tm.tm_mday = ToField(day);
  tm.tm_hour = ToField(hours);
  tm.tm_min = ToField(minutes);
  tm.tm_sec = ToField(seconds);
  // The fields are read as standard time, not daylight time, so the result lines up with the
  // standard offset from LYNLocalStandardOffset.
  tm.tm_isdst = 0;
  return Count(tm);
}

// +-hhmm as seconds.
int64_t OffsetSeconds(int64_t hhmm) { return hhmm / 100 * 3600 + hhmm % 100 * 60; }

}  // namespace

int64_t LYNLocalStandardOffset() {
  // tzset reloads the global timezone from TZ first. timezone is in seconds west of UTC, so a zone
  // at UTC+1 gives -3600.
  tzset();
  return static_cast<int64_t>(timezone);
}

int64_t LYNParseDateText(const tLYNString &text) {
  const std::optional<tLYNDateTextFields> read = LYNReadDateText(text.View());
  if (!read) RaiseError(LYNMsg::LYNCannotParseDate.Text());
  tLYNDateTextFields f = *read;
  // Two-digit years: 51 to 99 become 1951 to 1999, and 0 to 50 become 2000 to 2050.
  if (f.Year < 100) f.Year += f.Year > 50 ? 1900 : 2000;
  if (f.Pm) f.Hours += 12;
  const int64_t z = LYNLocalStandardOffset();
  // StandardCount treats the fields as local standard time, which is the UTC reading plus z.
  // Subtracting z and then the zone gives UTC. For 12:00 +0100 the zone is 3600, which gives 11:00
  // UTC. With no offset at all, zone is -z and the two cancel, so the fields stay local.
  const int64_t zone = f.ZoneOffset ? OffsetSeconds(*f.ZoneOffset) : (f.NumericOffset ? 0 : -z);
  const int64_t numeric = f.NumericOffset ? OffsetSeconds(*f.NumericOffset) : 0;
  const int64_t t = StandardCount(f.Year, f.Month, f.Day, f.Hours, f.Minutes, f.Seconds);
  return t - z - zone - numeric;
}

tLYNError DateNative::Create(DateNative **out, int32_t numparams, tLYNVariant **param) {
  // Handed out only once built: a text or fields that fail raise, and nothing is left behind.
  auto made = std::make_unique<DateNative>();
  if (numparams <= 0) {
    made->Count_ = static_cast<int64_t>(std::time(nullptr));
  } else if (param[0]->IsString()) {
    made->Count_ = LYNParseDateText(tLYNString(param[0]->RawString()));
  } else {
    // Missing or void arguments take these defaults, so Date(2024) is 1 January 2024 at 00:00
    // local standard time (month 0 is January).
    const int64_t defaults[6] = {0, 0, 1, 0, 0, 0};
    int64_t v[6];
    for (int i = 0; i < 6; i++)
      v[i] = i < numparams && param[i] && !param[i]->IsVoid() ? param[i]->AsInteger() : defaults[i];
    made->Count_ = StandardCount(v[0], v[1], v[2], v[3], v[4], v[5]);
  }
  *out = made.release();
  return ResultOk;
}

// A failed conversion leaves the count at -1, the C library's failure answer.
#define LYN_DATE_SETTER(name, field, adjust) \
  void DateNative::name(int64_t v) {         \
    std::tm tm = Local(Count_);              \
    tm.field = ToField(v adjust);            \
    try {                                    \
      Count_ = Count(tm);                    \
    } catch (...) {                          \
      Count_ = -1;                           \
      throw;                                 \
    }                                        \
  }
// Each setter reads the current local fields, replaces one and lets mktime normalise the rest, so
// setMonth(12) gives January of the next year.
LYN_DATE_SETTER(setYear, tm_year, -1900)
LYN_DATE_SETTER(setMonth, tm_mon, )
LYN_DATE_SETTER(setDate, tm_mday, )
LYN_DATE_SETTER(setHours, tm_hour, )
LYN_DATE_SETTER(setMinutes, tm_min, )
LYN_DATE_SETTER(setSeconds, tm_sec, )
#undef LYN_DATE_SETTER

int64_t DateNative::getDate() const { return Local(Count_).tm_mday; }
// The weekday comes from the C library, with 0 meaning Sunday.
int64_t DateNative::getDay() const { return Local(Count_).tm_wday; }
int64_t DateNative::getHours() const { return Local(Count_).tm_hour; }
int64_t DateNative::getMinutes() const { return Local(Count_).tm_min; }
int64_t DateNative::getMonth() const { return Local(Count_).tm_mon; }
int64_t DateNative::getSeconds() const { return Local(Count_).tm_sec; }
int64_t DateNative::getYear() const { return int64_t{Local(Count_).tm_year} + 1900; }

int64_t DateNative::getTime() const {
  int64_t ms;
  // The count is in seconds and the answer is in milliseconds; a product that overflows raises.
  // setTime divides with truncation, so -1500 ms becomes -1 s.
  if (__builtin_mul_overflow(Count_, int64_t{1000}, &ms)) FailValue();
  return ms;
}

// Minutes, positive west of UTC: a zone at UTC+1 answers -60.
int64_t DateNative::getTimezoneOffset() { return LYNLocalStandardOffset() / 60; }

void DateNative::parse(tLYNString text) { Count_ = LYNParseDateText(text); }

// ---------------------------------------------------------------------------------------------------

namespace {
struct DateEntry final : ClassEntryCallback<DateNative> {
  // Create is the callback that builds each new Date object.
  DateEntry() : ClassEntryCallback<DateNative>(&DateNative::Create) {}
};
}  // namespace

// A null global answers false and nothing is bound.
bool DateModule::link(iLYNDispatch2 *global) { return global && bindAll(global, true); }

bool DateModule::unlink(iLYNDispatch2 *global) { return global && bindAll(global, false); }

bool DateModule::bindAll(iLYNDispatch2 *global, bool link) {
  // Linking and unlinking go through the same chain, and the link flag picks binding or unbinding.
  // The result is true only if every step succeeded.
  return BindUtil(this, global, u"", link)
      .Class<DateNative>(u"Date", new DateEntry())
      .Function(u"setYear", &DateNative::setYear)
      .Function(u"setMonth", &DateNative::setMonth)
      .Function(u"setDate", &DateNative::setDate)
      .Function(u"setHours", &DateNative::setHours)
      .Function(u"setMinutes", &DateNative::setMinutes)
      .Function(u"setSeconds", &DateNative::setSeconds)
      .Function(u"setTime", &DateNative::setTime)
      .Function(u"getDate", &DateNative::getDate)
      .Function(u"getDay", &DateNative::getDay)
      .Function(u"getHours", &DateNative::getHours)
      .Function(u"getMinutes", &DateNative::getMinutes)
      .Function(u"getMonth", &DateNative::getMonth)
      .Function(u"getSeconds", &DateNative::getSeconds)
      .Function(u"getTime", &DateNative::getTime)
      .Function(u"getTimezoneOffset", &DateNative::getTimezoneOffset)
      .Function(u"getYear", &DateNative::getYear)
      .Function(u"parse", &DateNative::parse)
      .succeeded();
}

void LYNRegisterDateModule() { LYNRegisterModule<DateModule>(u"Date"); }
