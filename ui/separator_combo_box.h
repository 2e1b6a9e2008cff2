// SeparatorComboBox: a drop-down list that draws a thin dotted line below
// chosen items of its open list, so that the items fall into groups. The lines
// are drawn by its list (SeparatorListView) after the items, in every repaint.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QListView>
#include <vector>

namespace orbiscape {

class SeparatorComboBox;

class SeparatorListView : public QListView {
    Q_OBJECT

public:
    explicit SeparatorListView(SeparatorComboBox* owner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SeparatorComboBox* owner_;
};

class SeparatorComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit SeparatorComboBox(QWidget* parent = nullptr);

    // Asks for a line below the item at index; a negative index counts from
    // the end (-1 is the item before the last). The first call makes the list
    // items 3 pixels taller.
    void AddSeparator(int index);

    const std::vector<int>& separators() const { return separators_; }
    SeparatorListView* listBox() const { return listBox_; }

    // Draws the lines onto the open list's viewport.
    void drawSeparators(QPainter& painter) const;

private:
    SeparatorListView* listBox_;
    std::vector<int> separators_;
    int extraItemHeight_ = 0;
    const int horizontalInset_ = 2;
    const int bottomInset_ = 2;
    const int penWidth_ = 1;
    const Qt::PenStyle penStyle_ = Qt::DotLine;
    const QColor penColor_{64, 64, 64};
};

}  // namespace orbiscape
