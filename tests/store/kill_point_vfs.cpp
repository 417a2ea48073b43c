/*
 * Wraps the process's default SQLite file system in one that passes every file and file-system
 * call straight through, except that it raises SIGKILL at one chosen instant of a commit spanning
 * several files. vfsOpen records each file's kind from its open flags, and the name of any
 * super-journal, in state shared by the whole process. fileSync and vfsDelete read that state and
 * killPoint to decide when to die: after a successful sync, or just before or after the
 * super-journal is deleted. installKillPoint must run before the connections that should be
 * affected are opened, because it fills in base, methods and killing, which every forwarding
 * function reads.
 */
#include "kill_point_vfs.h"

#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <string>

namespace zenvik::test {
namespace {

// Overwritten by installKillPoint; this initial value only matters if the file system is used
// without it.
KillPoint killPoint = KillPoint::SuperJournalWritten;
sqlite3_vfs* base = nullptr;
sqlite3_vfs killing{};
sqlite3_io_methods methods{};
// Set only in vfsOpen, so the sync kill points stay inactive until a commit has opened a
// super-journal; syncs before that pass through.
std::string superJournal;  // the one this commit opened

// SIGKILL cannot be caught, so no destructor, SQLite rollback or buffer flush runs, and the files
// stay exactly as they are at this moment.
void die() { std::raise(SIGKILL); }

// Our file: the kind SQLite opened it as, then the default file system's file.
struct File {
    sqlite3_file file;
    int kind;
    // The default file system's file object sits directly after File in the same allocation, which
    // szOsFile reserves in installKillPoint.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* own(sqlite3_file* file) { return reinterpret_cast<File*>(file); }

int fileClose(sqlite3_file* f) { return own(f)->real()->pMethods->xClose(own(f)->real()); }
int fileRead(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    return own(f)->real()->pMethods->xRead(own(f)->real(), data, amount, offset);
}
int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    return own(f)->real()->pMethods->xWrite(own(f)->real(), data, amount, offset);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) {
    return own(f)->real()->pMethods->xTruncate(own(f)->real(), size);
}
// The kill happens only after the real sync has succeeded, so the bytes being tested are already
// on disk. For FirstStoreWritten this fires at the first sync of a main database after a
// super-journal has been opened.
int fileSync(sqlite3_file* f, int flags) {
    const int result = own(f)->real()->pMethods->xSync(own(f)->real(), flags);
    const int kind = own(f)->kind;
    if (result == SQLITE_OK && !superJournal.empty()) {
        if (killPoint == KillPoint::SuperJournalWritten && kind == SQLITE_OPEN_SUPER_JOURNAL) die();
        if (killPoint == KillPoint::FirstStoreWritten && kind == SQLITE_OPEN_MAIN_DB) die();
    }
    return result;
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return own(f)->real()->pMethods->xFileSize(own(f)->real(), size); }
int fileLock(sqlite3_file* f, int level) { return own(f)->real()->pMethods->xLock(own(f)->real(), level); }
int fileUnlock(sqlite3_file* f, int level) { return own(f)->real()->pMethods->xUnlock(own(f)->real(), level); }
int fileCheckReserved(sqlite3_file* f, int* out) {
    return own(f)->real()->pMethods->xCheckReservedLock(own(f)->real(), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return own(f)->real()->pMethods->xFileControl(own(f)->real(), op, arg);
}
int fileSectorSize(sqlite3_file* f) { return own(f)->real()->pMethods->xSectorSize(own(f)->real()); }
int fileCharacteristics(sqlite3_file* f) { return own(f)->real()->pMethods->xDeviceCharacteristics(own(f)->real()); }

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = own(f);
    // Keeps only the file-type bits, so that kind can be compared with a single SQLITE_OPEN_*
    // constant. Flags such as READWRITE or CREATE are dropped.
    file->kind =
        flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_MAIN_JOURNAL |
                 SQLITE_OPEN_TEMP_JOURNAL | SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL);
    // The real file is opened into the storage after File, not into f itself.
    const int result = base->xOpen(base, name, file->real(), flags, outFlags);
    if (result != SQLITE_OK) {
        // A null pMethods tells SQLite that there is nothing to close for this failed open.
        f->pMethods = nullptr;
        return result;
    }
    // Temporary files can be opened with a null name, so only a named super-journal is remembered.
    if (file->kind == SQLITE_OPEN_SUPER_JOURNAL && name != nullptr) superJournal = name;
    f->pMethods = &methods;
    return result;
}

int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
    // The super-journal is recognised by its exact name as opened, because the delete call carries
    // no file kind.
    const bool isSuper = !superJournal.empty() && name != nullptr && superJournal == name;
    // Deleting the super-journal is SQLite's commit point for a multi-file transaction, so dying
    // here and dying just after the delete leave the two sides of that point.
    if (isSuper && killPoint == KillPoint::BeforeCommitPoint) die();
    const int result = base->xDelete(base, name, syncDirectory);
    if (isSuper && killPoint == KillPoint::AfterCommitPoint) die();
    return result;
}

// The remaining calls are forwarded to base unchanged.
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* out) { return base->xAccess(base, name, flags, out); }
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return base->xFullPathname(base, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void vfsDlError(sqlite3_vfs*, int size, char* out) { base->xDlError(base, size, out); }
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))() { return base->xDlSym(base, handle, symbol); }
void vfsDlClose(sqlite3_vfs*, void* handle) { base->xDlClose(base, handle); }
int vfsRandomness(sqlite3_vfs*, int size, char* out) { return base->xRandomness(base, size, out); }
int vfsSleep(sqlite3_vfs*, int microseconds) { return base->xSleep(base, microseconds); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return base->xCurrentTime(base, out); }
int vfsLastError(sqlite3_vfs*, int size, char* out) { return base->xGetLastError(base, size, out); }

}  // namespace

void installKillPoint(KillPoint point) {
    killPoint = point;
    // Looked up before killing is registered, so base is the file system that was the default
    // until now.
    base = sqlite3_vfs_find(nullptr);
    // Version 1 of the file methods: no shared memory and no memory
    // mapping, so SQLite reads and writes every page through the calls above.
    methods.iVersion = 1;
    methods.xClose = fileClose;
    methods.xRead = fileRead;
    methods.xWrite = fileWrite;
    methods.xTruncate = fileTruncate;
    methods.xSync = fileSync;
    methods.xFileSize = fileSize;
    methods.xLock = fileLock;
    methods.xUnlock = fileUnlock;
    methods.xCheckReservedLock = fileCheckReserved;
    methods.xFileControl = fileControl;
    methods.xSectorSize = fileSectorSize;
    methods.xDeviceCharacteristics = fileCharacteristics;

    killing.iVersion = 1;
    // Each file needs room for both objects. For example, a 16-byte File and a base szOsFile of
    // 120 give 136 bytes, and the real file starts at byte 16.
    killing.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
    killing.mxPathname = base->mxPathname;
    killing.zName = "zenvik-kill-point";
    killing.xOpen = vfsOpen;
    killing.xDelete = vfsDelete;
    killing.xAccess = vfsAccess;
    killing.xFullPathname = vfsFullPathname;
    killing.xDlOpen = vfsDlOpen;
    killing.xDlError = vfsDlError;
    killing.xDlSym = vfsDlSym;
    killing.xDlClose = vfsDlClose;
    killing.xRandomness = vfsRandomness;
    killing.xSleep = vfsSleep;
    killing.xCurrentTime = vfsCurrentTime;
    killing.xGetLastError = vfsLastError;
    // The second argument 1 makes this the default, so connections opened without naming a file
    // system use it.
    sqlite3_vfs_register(&killing, 1);
}

}  // namespace zenvik::test
