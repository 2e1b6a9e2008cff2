// The one Qt application object of a test program, created on first use
// (offscreen unless QT_QPA_PLATFORM says otherwise), and a loop helper.
#pragma once

#include <QApplication>
#include <chrono>
#include <functional>

namespace orbiscape::test {

QApplication& qtApp();

// Runs the event loop until `done` holds or `limit` passes; returns `done()`.
// The limit only keeps a broken test from hanging.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace orbiscape::test
