// Opening help-video addresses in the desktop's web browser.
//
// Addresses come from the settings file, so they are checked first: only an
// http or https address with a host is handed to Qt's desktop services;
// anything else is ignored without a word, as a failed opening is.
#pragma once

#include <QString>

#include "app/settings.h"

namespace vx::app {

bool IsWebAddress(const QString& address);
void OpenWebAddress(const QString& address);
void OpenVideo(Video video);

}  // namespace vx::app
