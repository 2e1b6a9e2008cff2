/*
 * Keeps a once-per-cause memory of desktop notifications in a small state file. notifyOnce checks
 * the Notifications setting and the file, then sends through the freedesktop Notify call. It
 * records the cause only when a server accepted the notification. clearNotified removes the cause,
 * so the next failure of that kind notifies again. The file holds one cause name per line and is
 * rewritten whole and atomically each time, so every process reads the same list.
 */
#include "service/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <fstream>
#include <memory>
#include <set>

#include "platform/os/atomic_file.h"
#include "platform/os/log.h"
#include "platform/store/keyfile_store.h"
#include "settings/app_settings.h"

namespace orbiscape {

constexpr Log kLog{"notify"};

namespace fs = std::filesystem;

namespace {

// These are the names stored in the file. The return after the switch covers a value outside the
// three enumerators.
const char* causeName(NotifyCause cause) {
    switch (cause) {
    case NotifyCause::DesktopRefused: return "desktop-refused";
    case NotifyCause::PicturesUnreadable: return "pictures-unreadable";
    case NotifyCause::CloudsFailing: return "clouds-failing";
    }
    return "other";
}

std::set<std::string> readCauses() {
    std::set<std::string> causes;
    // A missing or unreadable file fails the first getline and gives an empty set, meaning nothing
    // has been notified yet.
    std::ifstream in(notifiedCausesFile());
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) causes.insert(line);
    return causes;
}

[[nodiscard]] bool writeCauses(const std::set<std::string>& causes) {
    std::string text;
    for (const auto& c : causes) text += c + "\n";
    std::error_code ec;
    fs::create_directories(notifiedCausesFile().parent_path(), ec);
    // The create_directories error is set aside: if the folder is still missing, the atomic write
    // fails and returns false.
    return writeFileAtomically(notifiedCausesFile().string(), text.data(), text.size());
}

}  // namespace

fs::path notifiedCausesFile() { return KeyFileStore::stateFolder() / "notified"; }

bool sendDesktopNotification(const QString& summary, const QString& body, QString* error, int timeoutMs) {
    // QtDBus wants an application object; a composition child has none.
    std::unique_ptr<QCoreApplication> app;
    // These are static because QCoreApplication keeps references to argc and argv for as long as
    // it lives.
    static int argc = 1;
    static char name[] = "orbiscape";
    static char* argv[] = {name, nullptr};
    // The temporary application is destroyed when the function returns, after the blocking call
    // has finished.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        if (error) *error = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orbiscape"));
    // The Notify arguments in order: the application name, replaces id 0 (a new notification), the
    // icon, the summary, the body, no actions, the hints, and -1 for the server's default expiry.
    call << QStringLiteral("Orbiscape") << 0u << QStringLiteral("orbiscape") << summary << body << QStringList()
         << hints << -1;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return true;
    if (error) *error = reply.errorMessage();
    return false;
}

bool notifyOnce(NotifyCause cause, const QString& summary, const QString& body) {
    if (AppSettings().Notifications == 0) return false;
    std::set<std::string> causes = readCauses();
    // The cause was already announced since it last cleared, so nothing is sent.
    if (causes.count(causeName(cause))) return false;
    QString why;
    if (!sendDesktopNotification(summary, body, &why)) {
        // Not shown: asked again at the next failure.
        kLog.debug("No desktop notification (%s)", why.toStdString().c_str());
        return false;
    }
    causes.insert(causeName(cause));
    // A failed write is only logged; the notification did go out, but the same cause may be
    // announced again.
    if (!writeCauses(causes)) kLog.warning("Could not write %s", notifiedCausesFile().c_str());
    return true;
}

void clearNotified(NotifyCause cause) {
    std::set<std::string> causes = readCauses();
    if (causes.erase(causeName(cause)) == 0) return;
    // Not written: the next failure of this cause would go unannounced.
    if (!writeCauses(causes)) kLog.warning("Could not write %s", notifiedCausesFile().c_str());
}

}  // namespace orbiscape
