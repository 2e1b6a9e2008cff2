/*
 * Builds the test program's one QApplication on first call, offscreen by default, and pumps its
 * events until a condition holds or time runs out.
 */
#include "support/qt_app.h"

#include <QThread>

namespace orbiscape::test {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // Set before the application is built, which reads the platform then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    qtApp();
    auto deadline = std::chrono::steady_clock::now() + limit;
    // done is checked first, so a condition already true returns at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace orbiscape::test
