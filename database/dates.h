// Dates as the original engine takes them on assignment, and as the file
// stores them: the text "YYYY-MM-DD HH:MM:SS" (docs/file-format.md).
//
// The engine counts a date as a day serial: days since 1899-12-30, the
// fraction being the time of day. Before that day the whole part counts the
// days back and the fraction still counts forward from midnight, so -1.25
// is 1899-12-29 06:00. It holds the years 100 to 9999.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vx {

// The date text of a day serial, to the nearest second; nothing outside the
// years 100 to 9999 (and for NaN or an infinity).
std::optional<std::string> DateTextOfSerial(double serial);

// The date text of a text that names a date: "YYYY-MM-DD", optionally
// followed by a blank or "T" and "HH:MM", ":SS" and a fraction of seconds;
// a time alone ("HH:MM[:SS]"), which falls on day zero; or a number, read as
// a day serial. Blanks around it are ignored. Nothing for any other text.
std::optional<std::string> DateTextOf(std::string_view text);

}  // namespace vx
