// One QApplication for a test program, on the offscreen platform unless the
// environment names another.
#pragma once

class QApplication;

namespace orbiscape::test {

QApplication& qtApp();

}  // namespace orbiscape::test
