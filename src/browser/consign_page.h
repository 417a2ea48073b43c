#pragma once
// ConsignBrowser's page, one ledger entry's at a time. Each entry's page
// gets a QWebEnginePage of its own, so whatever the browser reports (a
// redirect, a reload, the end of a load) belongs to the entry it was loaded
// for; nothing of the page is read but its button. A press acts only on the
// entry's own page, once that page has loaded.

#include "delivery/delivery_loop.h"
#include "page/page_automation.h"
#include "text/narrow_text.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace zenvik {

class QtWindowSystem;

// Its pages are its children: it must go before the browser profile.
class ConsignPage : public QObject, public ConsignPages {
public:
    ConsignPage(QWebEngineView& view, QWebEngineProfile& profile, QtWindowSystem& windows,
                page::PageAutomation& automation);

    // Loads the entry's page, unless its page is loading, or loaded and
    // not pressed yet.
    void load(std::int64_t entryId, const Text& url) override;
    // Presses "logis:noLogis" on the entry's page; true when that page was
    // the one shown, fully loaded.
    bool press(std::int64_t entryId) override;

private:
    enum class State { Loading, Loaded, Failed };

    QWebEngineView& view_;
    QWebEngineProfile& profile_;
    QtWindowSystem& windows_;
    page::PageAutomation& automation_;
    QPointer<QWebEnginePage> page_;
    std::int64_t entryId_ = 0;
    State state_ = State::Failed;
    bool pressed_ = false;  // a press reached the loaded page
    QElapsedTimer sinceLoad_;
};

}  // namespace zenvik
