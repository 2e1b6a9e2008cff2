// Desktop notifications (org.freedesktop.Notifications on the session bus)
// for failures a user should know about: one per cause until the cause
// clears, remembered as program state so that the service and its
// composition children agree, and none when the Notifications setting is 0.
#pragma once

#include <QString>
#include <filesystem>

#include "platform/os/log.h"

namespace orbiscape {

enum class NotifyCause { DesktopRefused, PicturesUnreadable, CloudsFailing };

// The file that lists the causes already notified.
std::filesystem::path notifiedCausesFile();

// Raises a notification for `cause` unless one was raised since it last
// cleared (or notifications are off); true when one went out.
bool notifyOnce(NotifyCause cause, const QString& summary, const QString& body);

// The cause is gone: the next failure of its kind notifies again.
void clearNotified(NotifyCause cause);

// Sends one notification, waiting at most `timeoutMs` for the server's
// answer; false (with *error) when no server took it.
[[nodiscard]] bool sendDesktopNotification(const QString& summary, const QString& body, QString* error = nullptr,
                                           int timeoutMs = 3000);

}  // namespace orbiscape
