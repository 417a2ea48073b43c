/*
 * Each test gets its own program directory, with settings aimed at the loopback address, while one
 * browser profile and its cookie jar are shared by every test in the process. start() first tears
 * down any earlier run, then builds the database, the delivery service and the window in that
 * order, so calling it twice is a restart. stop() destroys them in reverse, window first, so
 * nothing outlives what it runs on. makeCatalogue writes the catalogue through a separate
 * RecordDatabase, as an earlier run would have. fileBytes reads files back from the directory.
 */
#include "app_fixture.h"

#include "app/catalogue_actions.h"
#include "browser/browser_profile.h"
#include "store/store_paths.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zenvik::test {

AppFixture::AppFixture() : settings(defaultSettings(dir.base())), profile(sharedProfile()) {
    // Nothing leaves the machine: the browser's order list and the site of
    // the tray menu point at a closed port on the loopback address.
    settings.shopHost = "127.0.0.1:9";
    settings.homeUrl = "http://127.0.0.1:9/home";
}

namespace {

struct SharedBrowser {
    SharedBrowser()
        : profile(createBrowserProfile(storage.base()).release()), cookies(profile, cookieMirrorFile(storage.base())) {
        profile->setParent(QCoreApplication::instance());
    }
    TempDir storage;             // removed after main() has ended the application
    QWebEngineProfile* profile;  // ends with the application
    ProfileCookieJar cookies;
};

SharedBrowser& sharedBrowser() {
    // The object is built on the first call and destroyed only after main returns.
    static SharedBrowser shared;
    return shared;
}

}  // namespace

QWebEngineProfile& AppFixture::sharedProfile() { return *sharedBrowser().profile; }

ProfileCookieJar& AppFixture::sharedCookieJar() { return sharedBrowser().cookies; }

AppFixture::~AppFixture() { stop(); }

MainWindow& AppFixture::start() {
    stop();
    db = std::make_unique<RecordDatabase>();
    service = std::make_unique<DeliveryService>(settings, *db, *httpClient, *timerFactory);
    window = std::make_unique<MainWindow>(
        settings, MainWindowServices{*db, dialogs, *timerFactory, *service, profile, windows, pageAutomation});
    window->showCentred();
    return *window;
}

void AppFixture::stop() {
    // Reverse of the construction order in start(): the window goes first, then the service it
    // uses, then the database.
    window.reset();
    service.reset();
    db.reset();
}

void AppFixture::makeCatalogue(const std::vector<Text>& products) {
    // This database is closed when the function returns, so start() later opens the files fresh.
    RecordDatabase earlier;
    std::filesystem::create_directories(dir.path() / "sp");
    ASSERT_TRUE(earlier.createStore(cataloguePath(dir.base()), catalogueFields()));
    ASSERT_TRUE(earlier.openStore(cataloguePath(dir.base())));
    for (const Text& product : products) {
        ASSERT_EQ(addProduct(earlier, dir.base(), product, dialogs), AddProductOutcome::Added);
    }
}

std::string AppFixture::fileBytes(const std::string& relative) const {
    // A missing file leaves the stream failed, so the result is an empty string.
    std::ifstream in(dir.path() / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zenvik::test
