// Separator lines of the drop-down list, read back from the painted open list.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QImage>
#include <QTest>

#include "support/qt_app.h"
#include "ui/separator_combo_box.h"

namespace orbiscape {
namespace {

const QRgb kLineColour = qRgb(64, 64, 64);

class SeparatorComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();
        combo = std::make_unique<SeparatorComboBox>();
        combo->resize(200, combo->sizeHint().height());
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i) combo->addItem(QString(QChar('a' + i)), i);
    }
    // Paints the open list and returns it as an image.
    QImage openList() {
        if (!combo->view()->isVisible()) {
            combo->show();
            combo->showPopup();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(combo->view()->window()));
        }
        return combo->view()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QRect itemRect(int k) const { return combo->view()->visualRect(combo->model()->index(k, 0)); }

    // Line pixels on one row of the list between x0 and x1 (inclusive).
    static int lineDots(const QImage& image, int y, int x0, int x1) {
        int dots = 0;
        for (int x = x0; x <= x1; ++x)
            if (image.pixel(x, y) == kLineColour) ++dots;
        return dots;
    }
    // Whether item k carries the dotted line 2 pixels above its lower edge, inset
    // 2 pixels; checks that nothing of it lies on the rows around or in the insets.
    static bool hasLine(const QImage& image, QRect item) {
        const int y = item.y() + item.height() - 2;
        const int left = item.x() + 2, right = item.x() + item.width() - 3;
        const int dots = lineDots(image, y, left + item.width() / 2 - 2, right);  // clear of the text
        if (dots == 0) return false;
        EXPECT_GE(dots, (right - left - item.width() / 2) / 4) << "a dotted line, not a few stray pixels";
        EXPECT_EQ(lineDots(image, y - 1, left, right), 0);
        EXPECT_EQ(lineDots(image, y + 1, left, right), 0);
        EXPECT_EQ(lineDots(image, y, item.x(), left - 1), 0) << "left inset";
        EXPECT_EQ(lineDots(image, y, right + 1, item.x() + item.width() - 1), 0) << "right inset";
        return true;
    }

    std::unique_ptr<SeparatorComboBox> combo;
};

TEST_F(SeparatorComboTest, LinesBelowChosenItemsButNotTheLastNorTheSelected) {
    fill(10);
    combo->setCurrentIndex(4);
    for (int index : {0, 4, -1, 9}) combo->AddSeparator(index);
    const QImage list = openList();

    std::vector<int> lined;
    for (int k = 0; k < 10; ++k)
        if (hasLine(list, itemRect(k))) lined.push_back(k);
    // 4 is selected, 9 is the last item, -1 means the item before the last.
    EXPECT_EQ(lined, (std::vector<int>{0, 8}));
}

TEST_F(SeparatorComboTest, LineComesBackWhenTheSelectionMovesAway) {
    fill(6);
    combo->setCurrentIndex(2);
    combo->AddSeparator(2);
    EXPECT_FALSE(hasLine(openList(), itemRect(2)));
    combo->setCurrentIndex(3);
    EXPECT_TRUE(hasLine(openList(), itemRect(2)));
    EXPECT_FALSE(hasLine(openList(), itemRect(3)));
}

TEST_F(SeparatorComboTest, ItemsGrowByThreePixelsOnce) {
    fill(2);
    const int before = combo->view()->sizeHintForRow(0);
    combo->AddSeparator(1);
    EXPECT_EQ(combo->view()->sizeHintForRow(0), before + 3);
    combo->AddSeparator(0);
    EXPECT_EQ(combo->view()->sizeHintForRow(0), before + 3);
    EXPECT_EQ(combo->separators(), (std::vector<int>{1, 0}));
}

TEST_F(SeparatorComboTest, TwoItemListWithSeparatorBelowTheLastDrawsNothing) {
    // The day image list: a separator below position 1 of two items.
    fill(2);
    combo->setCurrentIndex(0);
    combo->AddSeparator(1);
    const QImage list = openList();
    for (int k = 0; k < 2; ++k) EXPECT_FALSE(hasLine(list, itemRect(k))) << k;
    int total = 0;
    for (int y = 0; y < list.height(); ++y) total += lineDots(list, y, 0, list.width() - 1);
    EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace orbiscape
