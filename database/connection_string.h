// OLE DB style connection strings: "Key=Value;Key=Value;...".
//
// A value that holds ";", "=", a quote, or blanks at either end is written in
// quotes, so that a file name can never end one key and start another; the
// parser reads quoted values back exactly and takes each key once only.
#pragma once

#include <map>
#include <string>

namespace vx {

inline constexpr const char* kProviderName = "Microsoft.Jet.OLEDB.4.0";
inline constexpr const char* kShareMode = "ReadWrite|Share Deny None";

// A value as it stands in a connection string: as it is, or quoted.
std::string QuoteConnectionValue(const std::string& value);

// "Provider=...;Data Source=<path>; Jet OLEDB:Database Password=<pw>;Mode=...;"
std::string BuildConnectionString(const std::string& dataSource, const std::string& password);

struct ConnectionSettings {
  std::string dataSource;
  std::string password;
};

// Parses and checks a connection string: known keys only, each at most once,
// the Jet provider, the shared read-write mode. Errors never quote the string.
ConnectionSettings ParseConnectionString(const std::string& connectionString);

}  // namespace vx
