// The date-text reader of Date: the tokenizer (numbers, month and weekday words, AM/PM, zone names, single
// characters, comments) and the grammar of the accepted forms. The reader only finds the fields; the
// calendar conversion belongs to the Date class.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

struct tLYNDateTextFields {
  int64_t Year = 0;   // as written (a year below 100 is widened by the caller's rule)
  int64_t Month = 0;  // 0-11 (a numeric month already lowered by one)
  int64_t Day = 0;
  int64_t Hours = 0;
  int64_t Minutes = 0;
  int64_t Seconds = 0;
  bool Pm = false;
  std::optional<int64_t> ZoneOffset;     // of the zone name, as +-hhmm
  std::optional<int64_t> NumericOffset;  // "+hhmm" / "-hhmm"
};

// The fields of a text that matches the grammar whole, else nothing. Numbers saturate far beyond any
// field a calendar can take, so no text overflows.
std::optional<tLYNDateTextFields> LYNReadDateText(std::u16string_view text);
