#include "app/run_program.h"

#include "app/instance_call.h"
#include "app/main_window.h"
#include "app/program_directory.h"
#include "app/program_files.h"
#include "app/second_start.h"
#include "app/server_address_file.h"
#include "browser/browser_profile.h"
#include "browser/profile_cookie_jar.h"
#include "browser/qt_window_system.h"
#include "curl/curl_http_client.h"
#include "log/log.h"
#include "notify/notice_settings.h"
#include "page/page_automation.h"
#include "platform/instance_lock.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_timer.h"
#include "qt/qt_translation.h"
#include "qt/responsive_http_client.h"
#include "store/backup_schedule.h"
#include "store/crash_leftovers.h"
#include "store/store_paths.h"

#include <unistd.h>
#include <QApplication>
#include <QWebEngineProfile>

namespace zenvik {

int runProgram(int argc, char** argv, const ProgramStart& start) {
    // The browser engine refuses to run as root with its sandbox on.
    if (getuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    useChineseTexts();
    QtDialogs dialogs;

    std::optional<ProgramSettings> given = start.settings;
    if (!given) {
        // Before anything is written: a directory that has no narrow name
        // would put every file into another directory.
        std::optional<Text> baseDirectory = programBaseDirectory(QCoreApplication::applicationDirPath(), dialogs);
        if (!baseDirectory) return 1;
        given = defaultSettings(*baseDirectory);
    }
    const ProgramSettings settings = *given;
    // Held until the process ends, after everything below has let go of
    // the directory.
    const InstanceLock lock(instanceLockFile(settings.baseDirectory));
    if (lock.outcome() == InstanceLock::Outcome::HeldByAnother)
        return handOverToRunningProgram(settings.baseDirectory, dialogs) ? 0 : 1;

    // Global initialisation: the one PageAutomation of the program lives
    // until the exit routine at the end of this function destroys it.
    QtWindowSystem windows;
    page::PageAutomation pageAutomation(windows);
    pageAutomation.create();

    if (const std::optional<std::string> directory = text::toUtf8(settings.baseDirectory)) log::open(*directory);
    log::info("started in " + log::shown(settings.baseDirectory));
    std::optional<InstanceCallListener> secondStarts;
    if (lock.outcome() == InstanceLock::Outcome::Taken) secondStarts.emplace(instanceCallPath(settings.baseDirectory));
    if (!secondStarts || !secondStarts->listening())
        log::warning("a second start on this directory could not be noticed");
    narrowProgramFiles(settings.baseDirectory);
    // Before any store is opened, so that SQLite finds only the journals it needs.
    removeCrashLeftovers(settings.baseDirectory, {serverAddressTemporaryName(), noticeSettingsTemporaryName()});
    RecordDatabase db;
    QtTimerFactory timers;
    std::unique_ptr<QWebEngineProfile> profile = createBrowserProfile(settings.baseDirectory);
    // Before the first page, so that the profile takes the kept cookies
    // before a page asks for one.
    ProfileCookieJar cookies(profile.get(), cookieMirrorFile(settings.baseDirectory));
    // Requests run on a worker thread, so the window never freezes on a
    // server that hangs.
    ResponsiveHttpClient http(&cookies, [](CookieJar* jar) { return std::make_unique<CurlHttpClient>(jar); });

    // Backed up besides the catalogue and the products' stores, when present.
    backup::BackupSchedule backups(settings.baseDirectory, {deliveredStorePath({}), ledgerPath({})}, timers);
    backups.start();

    int exitCode = 0;
    {
        DeliveryService delivery(settings, db, http, timers);
        MainWindow window(settings, {db, dialogs, timers, delivery, *profile, windows, pageAutomation});
        window.showCentred();
        if (secondStarts) {
            QObject::connect(&*secondStarts, &InstanceCallListener::called, &window, [&window] {
                log::info("a second start brought the window forward");
                window.comeForward();
            });
        }
        if (start.shown) start.shown(window);
        exitCode = QApplication::exec();
    }
    pageAutomation.destroy();
    log::info("stopped");
    log::close();
    return exitCode;
}

}  // namespace zenvik
