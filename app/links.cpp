// Help-video links through QDesktopServices, web addresses only.
#include "app/links.h"

#include <QDesktopServices>
#include <QUrl>

namespace vx::app {

bool IsWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

void OpenWebAddress(const QString& address) {
  if (!IsWebAddress(address)) return;
  QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

void OpenVideo(Video video) { OpenWebAddress(CurrentSettings().VideoAddress(video)); }

}  // namespace vx::app
