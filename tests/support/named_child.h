#pragma once
// A window's control found by its object name, as the tests drive it; a
// test failure naming it when the window has none.

#include <gtest/gtest.h>
#include <QObject>
#include <QString>

namespace zenvik::test {

template <typename Widget>
Widget* namedChild(const QObject& window, const char* name) {
    auto* found = window.findChild<Widget*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

}  // namespace zenvik::test
