#include "browser/consign_page.h"

#include "browser/qt_window_system.h"
#include "qt/qt_text.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace zenvik {

namespace {

// As long as the HTTP client waits for a server in all.
constexpr qint64 kLoadLimitMs = 30000;

}  // namespace

ConsignPage::ConsignPage(QWebEngineView& view, QWebEngineProfile& profile, QtWindowSystem& windows,
                         page::PageAutomation& automation)
    : view_(view), profile_(profile), windows_(windows), automation_(automation) {}

void ConsignPage::load(std::int64_t entryId, const Text& url) {
    // A page still loading is kept, and so is a loaded one not yet
    // pressed; a pressed one may show the shop's answer by now, so the
    // next cycle of the entry starts from its page afresh. A load that has
    // not ended in kLoadLimitMs is given up.
    const bool loading = state_ == State::Loading && sinceLoad_.elapsed() < kLoadLimitMs;
    if (page_ && entryId == entryId_ && (loading || (state_ == State::Loaded && !pressed_))) return;
    // A page of its own: the signals of the page before, and of a load it
    // had going, can no longer reach this entry.
    auto* page = new QWebEnginePage(&profile_, this);
    connect(page, &QWebEnginePage::loadStarted, this, [this, page] {
        if (page == page_) state_ = State::Loading;
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this, page](bool ok) {
        if (page == page_) state_ = ok ? State::Loaded : State::Failed;
    });
    QWebEnginePage* before = page_;
    page_ = page;
    entryId_ = entryId;
    state_ = State::Loading;
    pressed_ = false;
    sinceLoad_.start();
    view_.setPage(page);
    if (before) before->deleteLater();
    page->load(QUrl(toQString(url)));
}

bool ConsignPage::press(std::int64_t entryId) {
    static const Text noLogistics = text::narrow("logis:noLogis");
    if (!page_ || entryId != entryId_ || state_ != State::Loaded) return false;
    // Attached afresh on every press: the document held is the one shown now.
    automation_.attach(windows_.handleOf(&view_));
    automation_.clickButton(noLogistics);
    pressed_ = true;
    return true;
}

}  // namespace zenvik
