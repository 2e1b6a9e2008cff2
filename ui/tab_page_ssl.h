// CTabPageSSL: a page owned by a tab of CTabCtrlSSL. Commands from its controls
// are handled by the page first and, where its routing flag says so, passed on
// to its parent (the tab control).
#pragma once

#include <QWidget>

#include "ui/message_target.h"

namespace orbiscape {

class CTabPageSSL : public QWidget, public MessageTarget {
    Q_OBJECT

public:
    explicit CTabPageSSL(QWidget* parent = nullptr);

    // Forward commands to the parent.
    bool routeCommand = false;

    bool onCommand(int id, int code) override;

protected:
    // The page's own handler; returns whether it handled the command.
    virtual bool handleCommand(int id, int code);

    // Wires the id-tagged controls of the page to its handlers; call once the
    // page's controls exist.
    void connectPageControls();

    MessageTarget* parentTarget() const;
};

}  // namespace orbiscape
