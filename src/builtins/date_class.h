// The Date script class (module "Date"): DateNative holds one signed 64-bit count of seconds since
// 1970-01-01 00:00:00 UTC; every getter and setter works on the local calendar of the TZ zone through
// the C library's localtime_r and mktime, so dates far before 1970 and after 2038 work as well.
#pragma once
#include <optional>

#include "engine/native_result.h"
#include "engine/variant.h"
#include "host/script_module.h"

class DateNative {
 public:
  // No argument: now; a string: a date text; otherwise year, month, day, hours, minutes, seconds.
  static tLYNError Create(DateNative **out, int32_t numparams, tLYNVariant **param);

  void setYear(int64_t v);
  void setMonth(int64_t v);
  void setDate(int64_t v);
  void setHours(int64_t v);
  void setMinutes(int64_t v);
  void setSeconds(int64_t v);
  void setTime(int64_t ms) { Count_ = ms / 1000; }
  int64_t getDate() const;
  int64_t getDay() const;
  int64_t getHours() const;
  int64_t getMinutes() const;
  int64_t getMonth() const;
  int64_t getSeconds() const;
  int64_t getTime() const;
  int64_t getYear() const;
  static int64_t getTimezoneOffset();
  void parse(tLYNString text);

  int64_t count() const { return Count_; }

 private:
  int64_t Count_ = 0;
};

// Z: the seconds by which UTC is ahead of the local standard time of the TZ zone.
int64_t LYNLocalStandardOffset();
// The count of a date text (raises "Invalid date format" or "Invalid value for date/time").
int64_t LYNParseDateText(const tLYNString &text);

class DateModule : public ScriptModule {
 public:
  bool link(iLYNDispatch2 *global) override;
  bool unlink(iLYNDispatch2 *global) override;

 private:
  bool bindAll(iLYNDispatch2 *global, bool link);
};

// Registers the module as "Date".
void LYNRegisterDateModule();
