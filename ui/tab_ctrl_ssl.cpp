/*
 * Builds a tab control from a QTabBar strip and separately placed page widgets. Pages live in
 * parallel vectors (tabs_, pageIds_, focusWindows_) indexed by tab position, and current_ marks
 * the one page on show. When the user picks a tab, selectionChanged calls OnPageDeactivating,
 * remembers the old page's focus and hides that page, then shows and focuses the new page and
 * calls OnPageActivated. ActivatePage switches with the bar's signals blocked, so neither hook
 * runs. Commands and scrolls are handed to the target returned by targetAbove.
 */
#include "ui/tab_ctrl_ssl.h"

#include <QFocusEvent>
#include <QLayout>
#include <QSignalBlocker>
#include <QTabBar>

#include "ui/control_ids.h"
#include "ui/tab_page_ssl.h"

namespace orbiscape {

namespace {

// The page's first control that takes the focus, in its focus chain.
QWidget* firstFocusable(QWidget* page) {
    // The walk ends on returning to the page or at a null link. Only enabled descendants of the
    // page that accept tab focus qualify.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) return w;
    return nullptr;
}

bool vertical(QTabBar::Shape shape) {
    return shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast || shape == QTabBar::TriangularWest ||
           shape == QTabBar::TriangularEast;
}

}  // namespace

CTabCtrlSSL::CTabCtrlSSL(int marginX, int marginY, QWidget* parent)
    : QWidget(parent), marginX_(marginX), marginY_(marginY), bar_(new QTabBar(this)) {
    bar_->setExpanding(false);
    bar_->setDrawBase(true);
    // Like the tab control it stands for, the strip never keeps the focus;
    // the pages' controls do.
    bar_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::NoFocus);
    // The bar's currentChanged drives every user switch. Code that changes the bar itself blocks
    // this signal to avoid running selectionChanged.
    connect(bar_, &QTabBar::currentChanged, this, &CTabCtrlSSL::selectionChanged);
}

// Caller-owned pages are detached here, so the QWidget destructor does not delete them along with
// the other children.
CTabCtrlSSL::~CTabCtrlSSL() { DestroyPages(); }

int CTabCtrlSSL::AddPage(const QString& title, int pageId, CTabPageSSL* page) {
    return addPage(title, pageId, page, false);
}

int CTabCtrlSSL::AddPage(const QString& title, int pageId, std::unique_ptr<CTabPageSSL> page) {
    CTabPageSSL* raw = page.get();
    const int index = addPage(title, pageId, raw, true);
    // Ownership passes only on success; after a -1 the unique_ptr still deletes the page.
    if (index >= 0) page.release();
    return index;
}

int CTabCtrlSSL::addPage(const QString& title, int pageId, CTabPageSSL* page, bool deletePage) {
    const int index = count();
    {
        // Inserting the first tab makes it current on the bar. Blocking keeps selectionChanged
        // from running before the vectors hold the page, and a null page has its tab removed so
        // the bar and the vectors stay in step.
        const QSignalBlocker block(bar_);
        if (bar_->insertTab(index, title) != index) return -1;
        if (!page) {
            bar_->removeTab(index);
            return -1;
        }
    }
    tabs_.push_back({page, deletePage});
    pageIds_.push_back(pageId);
    page->setParent(this);
    page->hide();  // explicitly, or showing the control would show it too
    layoutBar();
    // A control without a size yet gets its pages placed later, by resizeEvent.
    if (width() > 0 && height() > 0) PlacePage(index, width(), height());
    // When OnPageAdded returns false, whatever has the window's focus now is remembered, which may
    // be null.
    QWidget* focus = OnPageAdded(index, pageId) ? firstFocusable(page) : window()->focusWidget();
    focusWindows_.push_back(focus);
    // selectionChanged never ran for the first tab, so it is made current and shown here.
    if (index == 0) {
        current_ = bar_->currentIndex();
        page->show();
    }
    return index;
}

bool CTabCtrlSSL::ActivatePage(int index) {
    if (index < 0 || index >= count()) return false;
    // The current page needs no switch, and no hook runs.
    if (index == current_) return true;
    if (current_ >= 0) {
        rememberFocus(current_);
        if (CTabPageSSL* page = pageAt(current_)) page->hide();
    }
    {
        // Because selectionChanged is blocked, neither OnPageDeactivating nor OnPageActivated runs
        // for a switch made in code.
        const QSignalBlocker block(bar_);
        bar_->setCurrentIndex(index);
    }
    current_ = index;
    showPage(index);
    return true;
}

int CTabCtrlSSL::PageIndexOf(int pageId) const {
    for (int i = 0; i < count(); ++i)
        if (pageIds_[i] == pageId) return i;
    return -1;
}

int CTabCtrlSSL::PageIdAt(int index) const { return index >= 0 && index < count() ? pageIds_[index] : -1; }

CTabPageSSL* CTabCtrlSSL::pageAt(int index) const {
    return index >= 0 && index < count() ? tabs_[index].page.data() : nullptr;
}

void CTabCtrlSSL::setTabPosition(QTabWidget::TabPosition position) {
    // The array is indexed by QTabWidget::TabPosition, whose North, South, West and East are 0 to
    // 3, so the order must match.
    static const QTabBar::Shape shapes[] = {QTabBar::RoundedNorth, QTabBar::RoundedSouth, QTabBar::RoundedWest,
                                            QTabBar::RoundedEast};
    bar_->setShape(shapes[position]);
    layoutBar();
    for (int i = 0; i < count(); ++i) PlacePage(i, width(), height());
}

void CTabCtrlSSL::DestroyPages() {
    for (int i = count() - 1; i >= 0; --i) {
        // The hook runs for each page, last first, while its index and id are still valid.
        OnPageDestroying(i, pageIds_[i]);
        if (CTabPageSSL* page = tabs_[i].page) {
            if (tabs_[i].deletePage) {
                delete page;
            } else {
                // The caller owns the object; only its place here ends.
                page->hide();
                page->setParent(nullptr);
            }
        }
    }
    tabs_.clear();
    focusWindows_.clear();
    pageIds_.clear();
    current_ = -1;
}

bool CTabCtrlSSL::OnPageAdded(int, int) { return true; }
void CTabCtrlSSL::OnPageActivated(int, int) {}
void CTabCtrlSSL::OnPageDeactivating(int, int) {}
void CTabCtrlSSL::OnPageDestroying(int, int) {}

MessageTarget* CTabCtrlSSL::parentTarget() const { return targetAbove(this); }

bool CTabCtrlSSL::onCommand(int id, int code) {
    MessageTarget* parent = parentTarget();
    return parent && parent->onCommand(id, code);
}

bool CTabCtrlSSL::onHScroll(int code, int pos, QSlider* bar) {
    MessageTarget* parent = parentTarget();
    return parent && parent->onHScroll(code, pos, bar);
}

void CTabCtrlSSL::layoutBar() {
    // The bar takes its preferred thickness and spans the full length of its side.
    const QSize hint = bar_->sizeHint();
    switch (bar_->shape()) {
    case QTabBar::RoundedSouth:
    case QTabBar::TriangularSouth: bar_->setGeometry(0, height() - hint.height(), width(), hint.height()); break;
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest: bar_->setGeometry(0, 0, hint.width(), height()); break;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast: bar_->setGeometry(width() - hint.width(), 0, hint.width(), height()); break;
    default: bar_->setGeometry(0, 0, width(), hint.height()); break;
    }
}

void CTabCtrlSSL::PlacePage(int index, int clientWidth, int clientHeight) {
    CTabPageSSL* page = pageAt(index);
    if (!page) return;
    const QTabBar::Shape shape = bar_->shape();
    const QSize item = bar_->sizeHint();  // one row of tabs
    QRect place;
    if (vertical(shape)) {
        const int strip = item.width();
        const bool right = shape == QTabBar::RoundedEast || shape == QTabBar::TriangularEast;
        // For example, a north bar 24 pixels high in a 400 by 300 control with margins of 2 places
        // the page at (2, 26), sized 396 by 272.
        place = QRect(right ? marginX_ : marginX_ + strip, marginY_, clientWidth - 2 * marginX_ - strip,
                      clientHeight - 2 * marginY_);
    } else {
        const int strip = item.height();
        const bool bottom = shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth;
        place = QRect(marginX_, bottom ? marginY_ : marginY_ + strip, clientWidth - 2 * marginX_,
                      clientHeight - 2 * marginY_ - strip);
    }
    page->setGeometry(place);
    // Lay out a hidden page's controls too: their sizes are read before it shows.
    if (QLayout* layout = page->layout()) {
        // Invalidating and then activating the layout forces it to run now rather than on a later
        // event.
        layout->invalidate();
        layout->activate();
    }
}

void CTabCtrlSSL::rememberFocus(int index) {
    QWidget* focus = window()->focusWidget();
    CTabPageSSL* page = pageAt(index);
    // Focus outside the page leaves the saved entry unchanged.
    if (focus && page && (focus == page || page->isAncestorOf(focus))) focusWindows_[index] = focus;
}

void CTabCtrlSSL::showPage(int index) {
    CTabPageSSL* page = pageAt(index);
    if (!page) return;
    // The remembered control gets the focus before the page is placed and shown.
    if (QWidget* focus = focusWindows_[index]) focus->setFocus(Qt::TabFocusReason);
    PlacePage(index, width(), height());
    page->show();
}

// The user picked another tab: the old page is left, then the new one shown.
void CTabCtrlSSL::selectionChanged(int index) {
    // old is still the page being left, because current_ changes only after the hooks and the
    // hide.
    const int old = current_;
    if (old >= 0 && old < count()) {
        OnPageDeactivating(old, pageIds_[old]);
        rememberFocus(old);
        if (CTabPageSSL* page = pageAt(old)) page->hide();
    }
    current_ = index;
    // An index of -1 (no tab) only ends the old page.
    if (index < 0 || index >= count()) return;
    showPage(index);
    OnPageActivated(index, pageIds_[index]);
}

void CTabCtrlSSL::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutBar();
    for (int i = 0; i < count(); ++i) PlacePage(i, width(), height());
}

void CTabCtrlSSL::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (current_ >= 0 && current_ < count())
        if (QWidget* focus = focusWindows_[current_]) focus->setFocus(event->reason());
}

void CTabCtrlSSL::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    if (current_ >= 0 && current_ < count()) rememberFocus(current_);
}

QSize CTabCtrlSSL::sizeHint() const {
    // The hint is the largest page in each direction plus the bar and both margins. For example,
    // 300 by 200 pages with a 24-pixel north bar and margins of 2 give 304 by 228, widened to the
    // bar if it is wider.
    QSize pages(0, 0);
    for (const auto& tab : tabs_)
        if (tab.page) pages = pages.expandedTo(tab.page->sizeHint());
    const QSize bar = bar_->sizeHint();
    if (vertical(bar_->shape()))
        return QSize(pages.width() + bar.width() + 2 * marginX_, std::max(pages.height() + 2 * marginY_, bar.height()));
    return QSize(std::max(pages.width() + 2 * marginX_, bar.width()), pages.height() + bar.height() + 2 * marginY_);
}

QSize CTabCtrlSSL::minimumSizeHint() const {
    QSize pages(0, 0);
    for (const auto& tab : tabs_)
        if (tab.page) pages = pages.expandedTo(tab.page->minimumSizeHint());
    const QSize bar = bar_->minimumSizeHint();
    if (vertical(bar_->shape()))
        return QSize(pages.width() + bar.width() + 2 * marginX_, std::max(pages.height() + 2 * marginY_, bar.height()));
    return QSize(std::max(pages.width() + 2 * marginX_, bar.width()), pages.height() + bar.height() + 2 * marginY_);
}

}  // namespace orbiscape
