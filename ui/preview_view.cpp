/*
 * Shows the options dialog's preview in a sunken frame and turns rendered images into bitmaps for
 * it. setBitmap swaps the picture and schedules a repaint. paintEvent draws the bitmap unscaled at
 * the contents area's top-left corner. resizeEvent reports size changes through resized(), and
 * clientPixelSize gives the device-pixel size a new preview should be rendered at.
 */
#include "ui/preview_view.h"

#include <QPainter>
#include <bit>
#include <cmath>
#include <utility>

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

// contentsRect leaves out the 2-pixel frame, and expandedTo clamps a negative size to zero. The
// result is scaled and rounded, so a 300 by 200 area at ratio 1.5 gives 450 by 300.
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
    // At a 15-pixel line height this asks for at least 180 by 105 pixels.
    const int line = fontMetrics().height();
    return QSize(line * 12, line * 7);
}

void PreviewView::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);  // the edges
    // With no bitmap, only the frame is drawn.
    if (bitmap_.isNull()) return;
    QPainter painter(this);
    const QRect client = contentsRect();
    // The clip keeps a bitmap larger than the client area from painting over the frame's edges.
    painter.setClipRect(client);
    painter.drawImage(client.topLeft(), bitmap_);
}

void PreviewView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    emit resized();
}

QImage ImageToBitmap(Image image, double devicePixelRatio) {
    // An empty image, or one without exactly four channels, gives a null QImage.
    if (image.empty() || image.channels() != 4) return QImage();
    // Qt's opaque 32-bit pixels are 0xffRRGGBB words.
    setChannel(image, 3, 0xFF);
    QImage bitmap;
    // Here the bytes already match Format_RGB32, so the QImage wraps them in place. The Image
    // moves to the heap, and the cleanup function deletes it when the last QImage sharing that
    // buffer is gone.
    if constexpr (std::endian::native == std::endian::little) {
        // In memory that is blue, green, red, 0xff: the picture's own bytes.
        auto* held = new Image(std::move(image));
        bitmap = QImage(
            held->data(), held->width(), held->height(), static_cast<qsizetype>(held->stride()), QImage::Format_RGB32,
            [](void* picture) { delete static_cast<Image*>(picture); }, held);
    } else {
        bitmap = QImage(image.width(), image.height(), QImage::Format_RGB32);
        // Each pixel is repacked by qRgb from p[2], p[1], p[0] (red, green, blue). The isNull test
        // stops the loop if the bitmap could not be allocated.
        for (int y = 0; y < image.height() && !bitmap.isNull(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const std::uint8_t* p = image.pixel(x, y);
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    // With this ratio, a bitmap rendered at clientPixelSize is drawn over the logical client area
    // at one device pixel per pixel.
    bitmap.setDevicePixelRatio(devicePixelRatio);
    return bitmap;
}

}  // namespace orbiscape
