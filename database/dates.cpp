// Dates (see dates.h). Every date goes through a count of seconds from day
// zero, so that a day serial and a text with a fraction of a second round
// alike, carrying into the next minute, day or year where they must.
#include "dates.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vx {
namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// Day zero, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kDayZero = -25'569;

// Days from 1970-01-01 to a civil date, and back (proleptic Gregorian).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

constexpr CivilDate CivilFromDays(std::int64_t z) {
  z += 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(z - era * 146'097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

constexpr std::int64_t kFirstSecond = (DaysFromCivil(100, 1, 1) - kDayZero) * kSecondsPerDay;
constexpr std::int64_t kLastSecond = (DaysFromCivil(10'000, 1, 1) - kDayZero) * kSecondsPerDay - 1;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

std::optional<std::string> TextOfSeconds(std::int64_t seconds) {
  if (seconds < kFirstSecond || seconds > kLastSecond) return std::nullopt;
  const std::int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const std::int64_t time = seconds - days * kSecondsPerDay;
  const CivilDate date = CivilFromDays(days + kDayZero);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(date.year),
                date.month, date.day, static_cast<long long>(time / 3600),
                static_cast<long long>(time / 60 % 60), static_cast<long long>(time % 60));
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `at`.
std::optional<unsigned> Digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (text.size() - at < count) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  at += count;
  return value;
}

bool Accept(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

bool IsLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "HH:MM[:SS[.fff]]" at `at`, to the end: the time in seconds, rounded.
std::optional<std::int64_t> TimeOfDay(std::string_view text, std::size_t at) {
  const auto hours = Digits(text, at, 2);
  if (!hours || *hours > 23 || !Accept(text, at, ':')) return std::nullopt;
  const auto minutes = Digits(text, at, 2);
  if (!minutes || *minutes > 59) return std::nullopt;
  unsigned seconds = 0;
  bool roundUp = false;
  if (Accept(text, at, ':')) {
    const auto read = Digits(text, at, 2);
    if (!read || *read > 59) return std::nullopt;
    seconds = *read;
    if (Accept(text, at, '.')) {
      if (at == text.size() || !IsDigit(text[at])) return std::nullopt;
      roundUp = text[at] >= '5';
      while (at < text.size() && IsDigit(text[at])) ++at;
    }
  }
  if (at != text.size()) return std::nullopt;
  return std::int64_t{*hours} * 3600 + *minutes * 60 + seconds + (roundUp ? 1 : 0);
}

std::optional<std::int64_t> SecondsOfText(std::string_view text) {
  std::size_t at = 0;
  // A time alone.
  if (text.size() >= 3 && text[2] == ':') return TimeOfDay(text, 0);
  const auto year = Digits(text, at, 4);
  if (!year || !Accept(text, at, '-')) return std::nullopt;
  const auto month = Digits(text, at, 2);
  if (!month || *month < 1 || *month > 12 || !Accept(text, at, '-')) return std::nullopt;
  const auto day = Digits(text, at, 2);
  if (!day || *day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
  const std::int64_t days = DaysFromCivil(*year, *month, *day) - kDayZero;
  if (at == text.size()) return days * kSecondsPerDay;
  if (!Accept(text, at, ' ') && !Accept(text, at, 'T')) return std::nullopt;
  const auto time = TimeOfDay(text, at);
  if (!time) return std::nullopt;
  return days * kSecondsPerDay + *time;
}

std::string_view WithoutBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> DateTextOfSerial(double serial) {
  if (!std::isfinite(serial)) return std::nullopt;
  const double wholeDays = std::trunc(serial);
  // Beyond the years the engine holds; also keeps the arithmetic in range.
  if (std::fabs(wholeDays) > 1e7) return std::nullopt;
  const auto days = static_cast<std::int64_t>(wholeDays);
  const auto time = static_cast<std::int64_t>(std::llround(std::fabs(serial - wholeDays) * kSecondsPerDay));
  return TextOfSeconds(days * kSecondsPerDay + time);
}

std::optional<std::string> DateTextOf(std::string_view text) {
  text = WithoutBlanks(text);
  if (text.empty()) return std::nullopt;
  if (auto seconds = SecondsOfText(text)) return TextOfSeconds(*seconds);
  double serial = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return DateTextOfSerial(serial);
}

}  // namespace vx
