// Text without the characters at its ends that a predicate names: each
// caller says which blanks count, where QString::trimmed() would also take
// a no-break space, say, off the end of a password or a version.
#pragma once

#include <QString>

namespace vx::app {

template <typename IsBlank>
QString TrimmedOf(const QString& text, IsBlank isBlank) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace vx::app
