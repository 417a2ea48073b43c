/*
 * Computes where a top-level window stands centred on its screen, moves it there, and pops menus
 * up beside the mouse pointer.
 */
#include "app/window_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace zenvik {

QPoint centredPosition(const QRect& screen, const QSize& window) {
    // A screen at x 0 and 1920 wide with a window 801 wide gives left 559; a window wider than the
    // screen gets a left edge before the screen's.
    return {screen.x() + (screen.width() - window.width()) / 2, screen.y() + (screen.height() - window.height()) / 2};
}

void moveToScreenCentre(QWidget& window) {
    // Falls back to the primary screen, and does nothing when there is none.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame's size is used, so the title bar and borders are centred with the contents.
    QPoint target = centredPosition(screen->geometry(), window.frameGeometry().size());
    if (window.pos() != target) window.move(target);
}

void popUpAtPointer(QMenu& menu) { menu.popup(QCursor::pos() + QPoint(3, 3)); }

}  // namespace zenvik
