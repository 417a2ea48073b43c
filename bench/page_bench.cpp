// One consign tick's work on a live page: attach to the browser control's
// window, then press "logis:noLogis", on a page of 200 input elements with
// the button last, so that the whole search runs.
#include "browser/qt_window_system.h"
#include "page/page_automation.h"

#include <benchmark/benchmark.h>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>

namespace zenvik {
namespace {

// Puts 199 inputs ahead of the target button, so a search in document order walks all of them; the
// button's onclick counts presses in window.clicks, and the form's onsubmit returns false so
// nothing navigates.
QString consignPage() {
    QString body;
    for (int i = 0; i < 150; ++i) body += QString("<input type=text name=f%1 title='field %1'>").arg(i);
    for (int i = 0; i < 49; ++i) body += QString("<input type=button id=b%1 value=%1>").arg(i);
    body += "<input type=button id='logis:noLogis' onclick='window.clicks = (window.clicks || 0) + 1'>";
    return "<!DOCTYPE html><html><body><form onsubmit='return false'>" + body + "</form></body></html>";
}

// Runs a local event loop until loadFinished arrives and returns that signal's success flag.
bool loadPage(QWebEngineView& view, const QString& html) {
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, &loop, [&](bool finished) {
        ok = finished;
        loop.quit();
    });
    // After 20 s the loop quits anyway with ok still false, so a page that never loads skips the
    // benchmark instead of hanging it.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    view.setHtml(html);
    loop.exec();
    return ok;
}

void BM_AttachAndClick(benchmark::State& state) {
    QWidget top;
    auto* view = new QWebEngineView(&top);
    top.resize(800, 600);
    top.show();
    if (!loadPage(*view, consignPage())) {
        state.SkipWithError("the page did not load");
        return;
    }
    QtWindowSystem windows;
    page::PageAutomation automation(windows);
    automation.create();
    // The handle is taken once, so each timed iteration is one attach plus one search-and-click.
    const page::WindowHandle handle = windows.handleOf(view);
    const Text identifier = text::narrow("logis:noLogis");
    std::int64_t clicked = 0;
    for (auto _ : state) {
        automation.attach(handle);
        clicked += automation.clickButton(identifier) ? 1 : 0;
    }
    // kAvgIterations divides the total by the iteration count, so 1 means every press found the
    // button.
    state.counters["clicked"] = benchmark::Counter(static_cast<double>(clicked), benchmark::Counter::kAvgIterations);
    automation.destroy();
}
BENCHMARK(BM_AttachAndClick)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace zenvik
