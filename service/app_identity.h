// What every window of the program tells the desktop about itself: the
// desktop entry it belongs to (so docks and title bars show its name and
// icon, whichever helper program drew the window) and its icon.
#pragma once

#include <QGuiApplication>
#include <QIcon>

#include "ui/resources.h"

namespace orbiscape {

inline void identifyApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("orbiscape"));
    QGuiApplication::setDesktopFileName(QStringLiteral("orbiscape"));
    QGuiApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orbiscape"), programIcon()));
}

}  // namespace orbiscape
