#include "qt/input_hold.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <vector>

namespace zenvik {

namespace {

bool isInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ShortcutOverride: return true;
    default: return false;
    }
}

// The top-level widget that a window of the window system shows.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == window) return widget;
    }
    return nullptr;
}

// The program's own windows: the main window and its dialogs (the card
// window, the history, message boxes). Menus and the tray icon are not held.
bool isHeldWindow(const QWindow* window) {
    const QWidget* widget = widgetOf(window);
    return widget != nullptr &&
           (qobject_cast<const QDialog*>(widget) != nullptr || widget->objectName() == QStringLiteral("MainWindow"));
}

class Holder : public QObject {
public:
    Holder() { qApp->installEventFilter(this); }
    ~Holder() override {
        qApp->removeEventFilter(this);
        for (Held& held : held_) {
            if (held.window) QCoreApplication::postEvent(held.window, held.event.release());
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // isWindowType() reads a flag: every object of the application passes
        // here, some of them classes that the plugins keep to themselves.
        if (!isInput(event) || !watched->isWindowType()) return false;
        auto* window = static_cast<QWindow*>(watched);
        if (!isHeldWindow(window)) return false;
        held_.push_back({window, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    struct Held {
        QPointer<QWindow> window;
        std::unique_ptr<QEvent> event;
    };
    std::vector<Held> held_;
};

int holds = 0;
Holder* holder = nullptr;

}  // namespace

InputHold::InputHold() {
    if (holds++ == 0) holder = new Holder;
}

InputHold::~InputHold() {
    if (--holds > 0) return;
    delete holder;
    holder = nullptr;
}

}  // namespace zenvik
