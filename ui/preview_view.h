// PreviewView: the options dialog's preview. Shows its bitmap at its top-left corner,
// unscaled, with nothing erased around it; the preview is always rendered at
// the control's client size, so the bitmap covers the client area.
#pragma once

#include <QFrame>
#include <QImage>

#include "platform/image/image.h"

namespace orbiscape {

class PreviewView : public QFrame {
    Q_OBJECT

public:
    explicit PreviewView(QWidget* parent = nullptr);

    // Replaces the bitmap shown; returns the one shown before.
    QImage setBitmap(const QImage& bitmap);
    const QImage& bitmap() const { return bitmap_; }

    // Client area in device pixels: the size a preview is rendered at.
    QSize clientPixelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The client area changed size: the bitmap no longer fits it.
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage bitmap_;
};

// A rendered 8-bit blue-green-red-alpha image as an opaque bitmap of the same
// size, its colours in their order. The bitmap takes the image's memory over
// (no copy) where that memory is Qt's own 32-bit layout. Returns a null image
// for an empty or other kind of image.
QImage ImageToBitmap(Image image, double devicePixelRatio = 1.0);

}  // namespace orbiscape
