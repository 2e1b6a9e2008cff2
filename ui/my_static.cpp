/*
 * CMyStatic is a sunken panel that paints a held QImage at the top-left of its contents, clipped
 * to them, and emits resized so its owner can render a new image at clientPixelSize. ImageToBitmap
 * turns a 4-channel OpenCV image into such a QImage, and dialogUnits turns dialog units into
 * pixels by the widget's font.
 */
#include "ui/my_static.h"

#include <QPainter>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orbiscape {

CMyStatic::CMyStatic(QWidget* parent) : QFrame(parent) {
    // Client edge and static edge: a sunken panel.
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QImage CMyStatic::setBitmap(const QImage& bitmap) {
    QImage previous = bitmap_;
    bitmap_ = bitmap;
    update();
    return previous;
}

// Physical pixels of the contents: 300 by 200 at a ratio of 1.5 gives 450 by 300; a negative size
// is raised to zero.
QSize CMyStatic::clientPixelSize() const {
    const QSize client = contentsRect().size().expandedTo(QSize(0, 0));
    const double ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::lround(client.width() * ratio)),
                 static_cast<int>(std::lround(client.height() * ratio)));
}

QSize CMyStatic::sizeHint() const { return dialogUnits(this, 307, 175); }
QSize CMyStatic::minimumSizeHint() const { return dialogUnits(this, 120, 70); }

void CMyStatic::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);  // the edges
    if (bitmap_.isNull()) return;
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.setClipRect(client);
    painter.drawImage(client.topLeft(), bitmap_);
}

void CMyStatic::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    emit resized();
}

QImage ImageToBitmap(const cv::Mat& image, double devicePixelRatio) {
    if (image.empty() || image.type() != CV_8UC4) return QImage();
    // Rows of the bitmap are 4-byte aligned; view its memory as an image.
    QImage bitmap(image.cols, image.rows, QImage::Format_BGR888);
    if (bitmap.isNull()) return QImage();
    cv::Mat view(image.rows, image.cols, CV_8UC3, bitmap.bits(), static_cast<size_t>(bitmap.bytesPerLine()));
    cv::cvtColor(image, view, cv::COLOR_BGRA2BGR);
    // So the image is drawn at its logical size, its physical pixels divided by the ratio.
    bitmap.setDevicePixelRatio(devicePixelRatio);
    return bitmap;
}

QSize dialogUnits(const QWidget* widget, int x, int y) {
    const QFontMetrics metrics = widget->fontMetrics();
    // Rounded to nearest: with an average width of 7 and a height of 16, 307 by 175 units is
    // (2149+2)/4 = 537 by (2800+4)/8 = 350 pixels.
    return QSize((x * metrics.averageCharWidth() + 2) / 4, (y * metrics.height() + 4) / 8);
}

}  // namespace orbiscape
