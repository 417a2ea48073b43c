#pragma once
// A wait cursor over the program's windows while a long piece of work runs
// on the window thread; the cursor comes back when it goes out of scope.

#include <QApplication>

namespace zenvik {

class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace zenvik
