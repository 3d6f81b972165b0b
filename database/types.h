// The data-type codes, attributes and option values of the ADO/ADOX calls
// that the upgrade makes, under their platform names.
#pragma once

namespace vx {

enum DataType : int {
  adSmallInt = 2,
  adInteger = 3,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adWChar = 130,
  adVarWChar = 202,
  adLongVarWChar = 203,
  adLongVarBinary = 205,
};

inline constexpr int adColNullable = 2;

enum IndexNulls : int {
  adIndexNullsAllow = 0,
  adIndexNullsDisallow = 1,
  adIndexNullsIgnore = 2,
  adIndexNullsIgnoreAny = 4,
};

inline constexpr int adOpenDynamic = 2;
inline constexpr int adLockOptimistic = 3;
inline constexpr int adCmdTable = 2;
inline constexpr int adCmdTableDirect = 512;
inline constexpr int adCmdUnspecified = -1;

// Text and memo columns carry a defined size; the other types do not.
constexpr bool HasDefinedSize(int type) {
  return type == adWChar || type == adVarWChar || type == adLongVarWChar;
}

constexpr bool IsTextType(int type) { return HasDefinedSize(type); }

}  // namespace vx
