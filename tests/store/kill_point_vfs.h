#pragma once
// A SQLite file system over the default one that kills its own process with
// SIGKILL at a chosen instant of a commit across several files, so that a
// test can leave a real super-journal behind exactly where a crash would.
// Install it only in a child process that is meant to die.

namespace zenvik::test {

enum class KillPoint {
    SuperJournalWritten,  // the super-journal is on disk; no journal names it yet
    FirstStoreWritten,    // the first store's new pages are on disk; the others' not
    BeforeCommitPoint,    // every store written; the super-journal not yet deleted
    AfterCommitPoint,     // the super-journal deleted; the journals not yet
};

// Makes the killing file system the default for every connection opened
// afterwards in this process.
void installKillPoint(KillPoint point);

}  // namespace zenvik::test
