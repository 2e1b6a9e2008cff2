#include "ui/preview_view.h"

#include <QPainter>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orbiscape {

PreviewView::PreviewView(QWidget* parent) : QFrame(parent) {
    // Client edge and static edge: a sunken panel.
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(2);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QImage PreviewView::setBitmap(const QImage& bitmap) {
    QImage previous = bitmap_;
    bitmap_ = bitmap;
    update();
    return previous;
}

QSize PreviewView::clientPixelSize() const {
    const QSize client = contentsRect().size().expandedTo(QSize(0, 0));
    const double ratio = devicePixelRatioF();
    return QSize(static_cast<int>(std::lround(client.width() * ratio)),
                 static_cast<int>(std::lround(client.height() * ratio)));
}

// About 16:9, the shape of most screens, in lines of the dialog's text.
QSize PreviewView::sizeHint() const {
    const int line = fontMetrics().height();
    return QSize(line * 32, line * 18);
}
QSize PreviewView::minimumSizeHint() const {
    const int line = fontMetrics().height();
    return QSize(line * 12, line * 7);
}

void PreviewView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);  // the edges
    if (bitmap_.isNull()) return;
    QPainter painter(this);
    const QRect client = contentsRect();
    painter.setClipRect(client);
    painter.drawImage(client.topLeft(), bitmap_);
}

void PreviewView::resizeEvent(QResizeEvent* event) {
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
    bitmap.setDevicePixelRatio(devicePixelRatio);
    return bitmap;
}

}  // namespace orbiscape
