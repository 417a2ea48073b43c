// Page automation on a live QWebEngineView, reached through the widgets'
// window handles and the page bridge.
#include "browser/page_bridge.h"
#include "browser/qt_window_system.h"
#include "page/page_automation.h"
#include "qt/qt_timer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zenvik {
namespace {

using page::PageAutomation;

// Runs a script in the page's own world and waits for its result.
QVariant runInPage(QWebEnginePage* page, const QString& script) {
    // The reply is shared with the callback, and QPointer clears itself when the loop is
    // destroyed. So a result that arrives after the 10-second wait gives up is still stored safely
    // and quits no dead loop.
    struct Reply {
        bool done = false;
        QVariant value;
    };
    auto reply = std::make_shared<Reply>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page->runJavaScript(script, QWebEngineScript::MainWorld, [reply, waiting](const QVariant& value) {
        reply->done = true;
        reply->value = value;
        if (waiting) waiting->quit();
    });
    // If the result has already come, no loop is run. Otherwise it waits up to 10 seconds, and on
    // timeout the QVariant returned is the default, invalid one.
    if (!reply->done) {
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return reply->value;
}

// Every element logs its label when clicked.
const char* const logScript =
    "window.log = [];"
    "for (const e of document.querySelectorAll('[data-label]'))"
    "  e.addEventListener('click', () => window.log.push(e.dataset.label));";

class PageLiveTest : public ::testing::Test {
protected:
    // The view is a child of top, which deletes it. Top is shown before page.create(), so the view
    // already sits in a shown window.
    PageLiveTest() : view(new QWebEngineView(&top)) {
        top.resize(800, 600);
        view->setGeometry(0, 0, 800, 600);
        top.show();
        page.create();
    }

    // page.destroy() runs before any member is torn down, while the view and window system still
    // exist.
    ~PageLiveTest() override { page.destroy(); }

    // Waits up to 20 seconds for loadFinished and then installs the click logger. The trailing
    // "true" becomes the script's value, so the result is true only when the load succeeded and
    // the logger ran.
    bool load(const QString& body) {
        QEventLoop loop;
        bool ok = false;
        QObject::connect(view, &QWebEngineView::loadFinished, &loop, [&](bool finished) {
            ok = finished;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        view->setHtml("<!DOCTYPE html><html><head><title>t</title></head><body>" + body + "</body></html>");
        loop.exec();
        return ok && runInPage(view->page(), QString(logScript) + "true").toBool();
    }

    // Returns the labels clicked since the last call, comma-separated, and empties the log.
    QString takeLog() {
        return runInPage(view->page(), "(() => { const l = window.log.join(','); window.log = []; return l; })()")
            .toString();
    }

    QWidget top;
    QWebEngineView* view;
    QtWindowSystem windows;
    // Declared after windows, which it is built from, so windows is constructed first.
    PageAutomation page{windows};
};

TEST_F(PageLiveTest, ClicksTheNoLogisticsButton) {
    // Two elements share the id 'logis:noLogis'. Only the button is clicked, and the text input
    // with that id is passed over.
    ASSERT_TRUE(
        load("<input type=text id='logis:noLogis' data-label=text>"
             "<input type=button id=other data-label=other>"
             "<input type=button id='logis:noLogis' data-label=button>"));
    EXPECT_TRUE(page.attach(windows.handleOf(view)));
    EXPECT_TRUE(page.clickButton(text::narrow("logis:noLogis")));
    EXPECT_EQ(takeLog(), "button");
}

TEST_F(PageLiveTest, SearchRulesOnALivePage) {
    ASSERT_TRUE(
        load("<form onsubmit='return false'>"
             "<BUTTON id=x data-label=tagButton>b</BUTTON>"
             "<input type=text name=x data-label=text>"
             "<div><input type=submit name=x data-label=nestedSubmit></div>"
             "<input type=image id=img data-label=image>"
             "<button type=reset title='确认' data-label=titled>r</button>"
             "<input type=reset id=r data-label=reset>"
             "<a id=link data-label=link>l</a></form>"));
    ASSERT_TRUE(page.attach(windows.handleOf(view)));
    // skip is how many matches to pass over. An empty clicked value means clickButton must return
    // false and nothing may be logged.
    struct Case {
        const char* identifier;
        int skip;
        const char* clicked;
    } cases[] = {
        {"x", 0, "nestedSubmit"},  // inputs before buttons, at any depth
        {"x", 1, "tagButton"},    {"x", 2, ""},      {"X", 0, ""},
        {"确认", 0, "titled"},    {"2", 0, "reset"},  // nestedSubmit, reset, then the <button>s
        {"img", 0, ""},           {"link", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        // Returns true exactly when a click was expected.
        EXPECT_EQ(page.clickButton(text::narrow(c.identifier), c.skip), *c.clicked != 0);
        EXPECT_EQ(takeLog(), QString::fromUtf8(c.clicked));
    }
}

TEST_F(PageLiveTest, MissingButtonGivesFalse) {
    ASSERT_TRUE(load("<input type=button id=other data-label=other>"));
    EXPECT_TRUE(page.attach(windows.handleOf(view)));
    EXPECT_FALSE(page.clickButton(text::narrow("logis:noLogis")));
    EXPECT_EQ(takeLog(), "");
}

// Attaching to the same view three times still leaves one held object, and destroy() releases it.
TEST_F(PageLiveTest, KeepsOnlyTheDocumentHeld) {
    ASSERT_TRUE(load("<input type=button id=a data-label=a>"));
    const page::WindowHandle handle = windows.handleOf(view);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(page.attach(handle));
        EXPECT_TRUE(page.clickButton("a"));
        EXPECT_FALSE(page.clickButton("b"));
    }
    EXPECT_EQ(PageBridge::of(view->page())->heldObjects(), 1);
    page.destroy();
    EXPECT_EQ(PageBridge::of(view->page())->heldObjects(), 0);
}

// After a new page loads, the document held from the earlier page finds nothing. Attaching again
// picks up the new document and its "second" button.
TEST_F(PageLiveTest, DocumentOfAnEarlierPageReadsAsEmpty) {
    ASSERT_TRUE(load("<input type=button id=a data-label=a>"));
    ASSERT_TRUE(page.attach(windows.handleOf(view)));
    ASSERT_TRUE(load("<input type=button id=a data-label=second>"));
    EXPECT_FALSE(page.clickButton("a"));
    EXPECT_EQ(takeLog(), "");
    ASSERT_TRUE(page.attach(windows.handleOf(view)));
    EXPECT_TRUE(page.clickButton("a"));
    EXPECT_EQ(takeLog(), "second");
}

// Starting from the top widget's handle, the search reaches the view's render widget, its focus
// proxy, whose class name reads "Internet Explorer_Server". The view itself reports
// "QWebEngineView".
TEST_F(PageLiveTest, DocumentWindowIsTheViewsRenderWidget) {
    ASSERT_TRUE(load("<p>x</p>"));
    const page::WindowHandle documentWindow = page.findDocumentWindow(windows.handleOf(&top));
    ASSERT_NE(documentWindow, 0u);
    EXPECT_EQ(windows.widget(documentWindow), view->focusProxy());
    EXPECT_EQ(windows.className(documentWindow), "Internet Explorer_Server");
    EXPECT_EQ(windows.className(windows.handleOf(view)), "QWebEngineView");
    EXPECT_TRUE(page.attach(documentWindow));
}

// Attach and click are repeated while a 2000-button page is still loading. Their results are
// ignored; the test checks only that nothing crashes and the handle is still a window.
TEST_F(PageLiveTest, PageStillLoadingCausesNoCrash) {
    const page::WindowHandle handle = windows.handleOf(view);
    EXPECT_FALSE(page.attach(handle));  // nothing loaded: no document window yet
    QString many;
    for (int i = 0; i < 2000; ++i) many += "<input type=button id=b" + QString::number(i) + ">";
    view->setHtml("<body>" + many + "<input type=button id='logis:noLogis'></body>");
    for (int i = 0; i < 20; ++i) {
        page.attach(handle);
        page.clickButton(text::narrow("logis:noLogis"));
        QThread::msleep(5);
    }
    EXPECT_TRUE(windows.isWindow(handle));
}

// Once the view is deleted, its handle is no window, attaching fails, and the document held from
// before gives no click.
TEST_F(PageLiveTest, DestroyedViewIsNoWindow) {
    ASSERT_TRUE(load("<input type=button id=a>"));
    const page::WindowHandle handle = windows.handleOf(view);
    ASSERT_TRUE(page.attach(handle));
    delete view;
    EXPECT_FALSE(windows.isWindow(handle));
    EXPECT_FALSE(page.attach(handle));
    EXPECT_FALSE(page.clickButton("a"));  // the held document's page is gone
}

// A 1 ms timer falls due before clickButton starts. Its handler sets the period to 0, so it ticks
// only once. The log read in the tick already holds "a", which shows the tick ran after the click,
// not during the search.
TEST_F(PageLiveTest, TickDueDuringClickRunsAfterTheClick) {
    ASSERT_TRUE(load("<input type=button id=a data-label=a>"));
    ASSERT_TRUE(page.attach(windows.handleOf(view)));
    QtTimerFactory timers;
    std::unique_ptr<Timer> timer = timers.createTimer();
    int ticks = 0;
    QString logAtTick = "(no tick)";
    timer->setHandler([&] {
        timer->setPeriod(0);
        ++ticks;
        logAtTick = runInPage(view->page(), "window.log.join(',')").toString();
    });
    timer->setPeriod(1);
    QThread::msleep(20);  // the tick is due before the search begins
    EXPECT_TRUE(page.clickButton("a"));
    // Processes events for up to about 100 ms so the pending tick can run.
    for (int i = 0; i < 100 && ticks == 0; ++i) QThread::msleep(1), QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(logAtTick, "a");
}

}  // namespace
}  // namespace zenvik
