/*
 * Checks the Qt-backed timer and the text conversion at the widgets while the event loop runs: a
 * factory-made timer ticks until its period is set to zero, and text crosses between the narrow
 * encoding and QString.
 */
#include "qt/qt_timer.h"
#include "qt/qt_text.h"

#include <gtest/gtest.h>
#include <QTest>

namespace zenvik {
namespace {

TEST(QtTimer, TicksUntilStopped) {
    QtTimerFactory factory;
    auto timer = factory.createTimer();
    int ticks = 0;
    timer->setHandler([&] { ++ticks; });
    timer->setPeriod(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 2; }, 5000));
    timer->setPeriod(0);
    int seen = ticks;
    // Fifty milliseconds is five periods, so a tick that still ran after the stop would show here.
    QTest::qWait(50);
    EXPECT_EQ(ticks, seen);
}

TEST(QtText, NarrowTextAtTheWidgets) {
    EXPECT_EQ(toQString("\xD6\xD0"
                        "a"),
              QStringLiteral("中a"));
    EXPECT_EQ(toNarrow(QStringLiteral("卡号")), std::optional<Text>("\xBF\xA8\xBA\xC5"));
    EXPECT_FALSE(toNarrow(QString::fromUtf8("\xF0\x9F\x98\x80")).has_value());
    EXPECT_EQ(toNarrowLossy(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                              "b")),
              "a?b");
}

}  // namespace
}  // namespace zenvik
