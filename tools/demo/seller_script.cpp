/*
 * Plays a scripted seller against the window. Each step of a script waits on its own single-shot
 * timer, and that timer arms the next step before running its own action. The helpers then drive
 * widgets with simulated mouse clicks, key clicks and input-method commits.
 */
#include "seller_script.h"

#include "account.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>

#include <memory>

namespace zenvik::demo {

namespace {

// The shared vector stays alive as long as a pending timer lambda holds it. Because the next step
// is armed when this one begins, a pause counts from the start of the previous step, not from its
// end.
void runFrom(QObject& owner, std::shared_ptr<std::vector<Step>> steps, std::size_t next) {
    if (next >= steps->size()) return;
    // Qt drops a single-shot call whose context object has been destroyed, so a gone owner stops
    // the script.
    QTimer::singleShot((*steps)[next].pauseMs, &owner, [&owner, steps, next] {
        // The next step is armed first: this one may not return before a
        // modal window it opens is closed.
        runFrom(owner, steps, next + 1);
        const Step& step = (*steps)[next];
        tell(step.description);
        step.action();
    });
}

}  // namespace

void runScript(QObject& owner, std::vector<Step> steps) {
    runFrom(owner, std::make_shared<std::vector<Step>>(std::move(steps)), 0);
}

// A null widget is ignored here, as in type and pressKey, so a control that is not found does
// nothing.
void click(QWidget* widget) {
    if (widget) QTest::mouseClick(widget, Qt::LeftButton);
}

void type(QWidget* widget, const QString& typed) {
    if (!widget) return;
    for (QChar c : typed) {
        // ASCII characters are sent as key clicks. Any other character is delivered as an
        // input-method commit of that one character, because no key produces it directly.
        if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
            continue;
        }
        QInputMethodEvent committed;
        committed.setCommitString(QString(c));
        QCoreApplication::sendEvent(widget, &committed);
    }
}

void pressKey(QWidget* widget, Qt::Key key) {
    if (widget) QTest::keyClick(widget, key);
}

}  // namespace zenvik::demo
