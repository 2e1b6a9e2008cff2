#include "ui/separator_combo_box.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace orbiscape {

namespace {

// Draws like the delegate it wraps, with taller rows.
class TallerRowsDelegate : public QAbstractItemDelegate {
public:
    TallerRowsDelegate(QAbstractItemDelegate* inner, int extra, QObject* parent)
        : QAbstractItemDelegate(parent), inner_(inner), extra_(extra) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        inner_->paint(painter, option, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize size = inner_->sizeHint(option, index);
        // Item heights are 16-bit in the list this stands for.
        return QSize(size.width(), (size.height() + extra_) & 0xFFFF);
    }

private:
    QAbstractItemDelegate* inner_;
    int extra_;
};

}  // namespace

SeparatorListView::SeparatorListView(SeparatorComboBox* owner) : owner_(owner) {}

void SeparatorListView::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    QPainter painter(viewport());
    painter.setClipRect(viewport()->rect());
    owner_->drawSeparators(painter);
}

SeparatorComboBox::SeparatorComboBox(QWidget* parent) : QComboBox(parent), listBox_(new SeparatorListView(this)) {
    setView(listBox_);  // the combo box owns its list from here on
}

void SeparatorComboBox::AddSeparator(int index) {
    if (separators_.empty()) {
        extraItemHeight_ = 3;
        QAbstractItemDelegate* inner = view()->itemDelegate();
        view()->setItemDelegate(new TallerRowsDelegate(inner, extraItemHeight_, this));
    }
    separators_.push_back(index);
}

void SeparatorComboBox::drawSeparators(QPainter& painter) const {
    const int n = count();
    QPen pen(penColor_, penWidth_, penStyle_);
    pen.setCosmetic(true);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(pen);
    for (int index : separators_) {
        const int k = index < 0 ? index + n - 1 : index;
        // Only between two items, and never below the selected one.
        if (k < 0 || k >= n - 1 || k == currentIndex()) continue;
        const QRect item = listBox_->visualRect(model()->index(k, modelColumn(), rootModelIndex()));
        if (!item.isValid()) continue;
        const int y = item.y() + item.height() - bottomInset_;
        // The far end is excluded, as in a line from left + 2 to right - 2.
        painter.drawLine(QPoint(item.x() + horizontalInset_, y),
                         QPoint(item.x() + item.width() - horizontalInset_ - 1, y));
    }
    painter.restore();
}

}  // namespace orbiscape
