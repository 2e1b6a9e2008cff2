/*
 * Looks up controls by the id stored in a dynamic property and wires their Qt signals to a
 * MessageTarget. Both walks over root's descendants keep only controls whose first scoping
 * ancestor is root, so a tab page's controls belong to that page, not to the dialog around it.
 */
#include "ui/control_ids.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>

#include "ui/message_target.h"

namespace orbiscape {

namespace {

// Pages are id scopes of their own, like child windows.
bool isScope(const QWidget* w) { return w->inherits("orbiscape::CTabPageSSL"); }

// Walks up from the control's parent; meeting a tab page before reaching root means the control
// belongs to that page.
bool scopedTo(const QWidget* control, const QWidget* root) {
    for (const QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (w == root) return true;
        if (isScope(w)) return false;
    }
    return false;
}

}  // namespace

int controlId(const QWidget* control) {
    const QVariant v = control->property(kControlIdProperty);
    return v.isValid() ? v.toInt() : -1;
}

QWidget* findControl(QWidget* root, int id) {
    // The first match in findChildren order wins.
    for (QWidget* w : root->findChildren<QWidget*>())
        if (controlId(w) == id && scopedTo(w, root)) return w;
    return nullptr;
}

void connectControls(QWidget* root, MessageTarget* target) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const int id = controlId(w);
        if (id < 0 || !scopedTo(w, root)) continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // root is the connection's context, so these connections end when root is destroyed.
            QObject::connect(button, &QAbstractButton::clicked, root,
                             [target, id] { target->onCommand(id, kClicked); });
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QObject::connect(combo, &QComboBox::activated, root,
                             [target, id] { target->onCommand(id, kSelectionChange); });
        } else if (auto* bar = qobject_cast<QSlider*>(w)) {
            // valueChanged also fires for moves made from code, which setTrackbarPos silences;
            // isSliderDown tells a drag (track) from a step.
            QObject::connect(bar, &QSlider::valueChanged, root, [target, bar](int pos) {
                target->onHScroll(bar->isSliderDown() ? kScrollTrack : kScrollStep, pos, bar);
            });
        }
    }
}

MessageTarget* targetAbove(const QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* target = dynamic_cast<MessageTarget*>(p)) return target;
    return nullptr;
}

void setTrackbarPos(QSlider* bar, int pos) {
    const QSignalBlocker block(bar);
    bar->setValue(pos);
}

}  // namespace orbiscape
