#include "support/qt_app.h"

#include <QApplication>
#include <cstdlib>

namespace orbiscape::test {

QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "orbiscape-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace orbiscape::test
