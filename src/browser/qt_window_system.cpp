/*
 * Gives widgets numeric window handles on demand and walks the widget tree through them for page
 * automation. handleOf hands out handles from next_ upward and records them both ways; when a
 * widget is destroyed, a connection owned by context_ erases both entries. The child and sibling
 * walks skip widgets that are windows of their own. The render widget of a QWebEngineView reports
 * the fixed document-window class name, and its page's bridge supplies the document.
 */
#include "browser/qt_window_system.h"

#include "browser/page_bridge.h"

#include <QCoreApplication>
#include <QWebEngineView>

namespace zenvik {

namespace {

// The widget counts as the document window only when its parent is a QWebEngineView whose focus
// proxy is that same widget; any other widget, or null, gives null.
QWebEngineView* viewOfDocumentWindow(QWidget* widget) {
    auto* view = widget ? qobject_cast<QWebEngineView*>(widget->parentWidget()) : nullptr;
    return view && view->focusProxy() == widget ? view : nullptr;
}

}  // namespace

page::WindowHandle QtWindowSystem::handleOf(QWidget* widget) {
    if (!widget) return 0;
    if (auto it = handles_.find(widget); it != handles_.end()) return it->second;
    // Handles are never given out twice, so a destroyed widget's handle
    // stays no window.
    const page::WindowHandle handle = next_++;
    widgets_.emplace(handle, widget);
    handles_.emplace(widget, handle);
    QObject::connect(widget, &QObject::destroyed, &context_, [this, handle, widget] {
        widgets_.erase(handle);
        handles_.erase(widget);
    });
    return handle;
}

QWidget* QtWindowSystem::widget(page::WindowHandle window) const {
    auto it = widgets_.find(window);
    // The QPointer reads as null once the widget is gone, even before the destroyed handler has
    // erased its entry.
    return it == widgets_.end() ? nullptr : it->second.data();
}

bool QtWindowSystem::isWindow(page::WindowHandle window) { return widget(window) != nullptr; }

Text QtWindowSystem::className(page::WindowHandle window) {
    QWidget* w = widget(window);
    if (!w) return {};
    if (viewOfDocumentWindow(w)) return Text(page::kDocumentWindowClass);
    return w->metaObject()->className();
}

QWidget* QtWindowSystem::childAfter(QWidget* parent, QWidget* previous) {
    if (!parent) return nullptr;
    const QObjectList& children = parent->children();
    qsizetype i = 0;
    if (previous) {
        i = children.indexOf(previous);
        // A previous widget that is not among the parent's children ends the walk rather than
        // restarting it.
        if (i < 0) return nullptr;
        ++i;
    }
    for (; i < children.size(); ++i) {
        QObject* child = children[i];
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) return static_cast<QWidget*>(child);
    }
    return nullptr;
}

page::WindowHandle QtWindowSystem::firstChild(page::WindowHandle parent) {
    return handleOf(childAfter(widget(parent), nullptr));
}

page::WindowHandle QtWindowSystem::nextSibling(page::WindowHandle child) {
    QWidget* w = widget(child);
    // A top-level widget has no siblings, so the walk stops there.
    if (!w || w->isWindow()) return 0;
    return handleOf(childAfter(w->parentWidget(), w));
}

void QtWindowSystem::pumpEvents() { QCoreApplication::processEvents(); }

page::DispatchRef QtWindowSystem::documentOf(page::WindowHandle window, int timeoutMs) {
    QWebEngineView* view = viewOfDocumentWindow(widget(window));
    if (!view) return {};
    return PageBridge::of(view->page())->document(timeoutMs);
}

}  // namespace zenvik
