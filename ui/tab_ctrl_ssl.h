// CTabCtrlSSL: a tab control whose tabs own pages (CTabPageSSL). It places the
// pages inside its margins, shows the page of the selected tab, remembers per
// tab which control had the focus, passes the pages' messages on to its parent
// and calls four overridable hooks around the life of a page.
#pragma once

#include <QPointer>
#include <QTabWidget>
#include <QWidget>
#include <memory>
#include <vector>

#include "ui/message_target.h"

class QTabBar;

namespace orbiscape {

class CTabPageSSL;

class CTabCtrlSSL : public QWidget, public MessageTarget {
    Q_OBJECT

public:
    explicit CTabCtrlSSL(QWidget* parent = nullptr) : CTabCtrlSSL(0, 0, parent) {}
    CTabCtrlSSL(int marginX, int marginY, QWidget* parent = nullptr);
    ~CTabCtrlSSL() override;

    // Appends a tab for an existing page, which the caller keeps owning.
    // Returns the new tab's index, or -1 (null page).
    int AddPage(const QString& title, int pageId, CTabPageSSL* page);
    // The same, with the page handed over: the control deletes it.
    int AddPage(const QString& title, int pageId, std::unique_ptr<CTabPageSSL> page);

    // Makes a tab current without calling any hook. False when index is not a tab.
    bool ActivatePage(int index);
    // Index of the first tab with that page id, or -1.
    int PageIndexOf(int pageId) const;
    // Page id of a tab, or -1 when index is not a tab.
    int PageIdAt(int index) const;

    int count() const { return static_cast<int>(tabs_.size()); }
    int currentIndex() const { return current_; }
    CTabPageSSL* pageAt(int index) const;
    QTabBar* tabBar() const { return bar_; }
    // Tabs along the top (default), bottom, left or right.
    void setTabPosition(QTabWidget::TabPosition position);

    // Calls OnPageDestroying for every tab from the last to the first, releases
    // the pages and forgets the tabs. The destructor does it when no one did;
    // a subclass with its own OnPageDestroying calls it from its destructor.
    void DestroyPages();

    // Messages from the pages go on to the parent unchanged.
    bool onCommand(int id, int code) override;
    bool onHScroll(int code, int pos, QSlider* bar) override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Hooks, each with the tab index and the page id.
    virtual bool OnPageAdded(int index, int pageId);  // true: focus the page's first control
    virtual void OnPageActivated(int index, int pageId);
    virtual void OnPageDeactivating(int index, int pageId);
    virtual void OnPageDestroying(int index, int pageId);

    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct TabDelete {
        QPointer<CTabPageSSL> page;
        bool deletePage = false;
    };

    int addPage(const QString& title, int pageId, CTabPageSSL* page, bool deletePage);
    void layoutBar();
    void PlacePage(int index, int clientWidth, int clientHeight);
    void rememberFocus(int index);
    void showPage(int index);
    void selectionChanged(int index);
    MessageTarget* parentTarget() const;

    std::vector<TabDelete> tabs_;
    std::vector<QPointer<QWidget>> focusWindows_;
    std::vector<int> pageIds_;
    int marginX_;
    int marginY_;
    QTabBar* bar_;
    int current_ = -1;
};

}  // namespace orbiscape
