// Archive handling as far as it exists: every query answers "no archive" and
// every command tells the user it is not available, so nothing reports a
// success it did not have.
#include "archive/archive.h"

#include "platform/core/dialogs.h"
#include "shared/matchtpl.h"

namespace {

DirNoteFunc createdHook = nullptr;
DirNoteFunc removedHook = nullptr;

void NotAvailable(HWND owner) {
    MessageBox(owner, "Function not implemented!", "Quorvane", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

int GetArchiveType(const std::string &) {
    return PACKER_NONE;
}

int OpenArchiveListing(const std::string &, ArchiveEntry &state) {
    state = ArchiveEntry{};
    return LISTING_NO_READER;
}

int NextArchiveEntry(ArchiveEntry &) {
    return LISTING_NEXT_NO_READER;
}

void CloseArchiveListing(ArchiveEntry &state) {
    state.reader = nullptr;
}

uint32_t ArchiveSupportedMethods(int) {
    return 0;
}

int ArchiveUnpackFile(int, const std::string &, const std::string &, const std::string &, uint8_t,
                      uint64_t, uint16_t &, int) {
    return UNPACK_LIBRARY_MISSING;
}

int UnzipFile(const std::string &, const std::string &, uint8_t, uint64_t, HWND &, unsigned) {
    return UNPACK_LIBRARY_MISSING;
}

bool ExtractToTemp(uint64_t, std::string &, bool) {
    return false;
}

bool ExtractFromArchive(const std::string &, bool, bool, bool, bool, HWND, tfilecollection *,
                        PanelState *, bool, std::string &) {
    return false;
}

bool UnpackAllFiles(const std::string &, const std::string &, HWND) {
    return false;
}

void ExtractSelectedFiles(const std::string &, HWND owner) {
    NotAvailable(owner);
}
void CopyFromArchive(const std::string &, HWND owner, bool) {
    NotAvailable(owner);
}
void CopyToArchive(int, const std::string &, HWND owner, int) {
    NotAvailable(owner);
}
void DeleteSelectedFromArchive(HWND owner) {
    NotAvailable(owner);
}
void PackFiles(bool, int) {
    NotAvailable(0);
}
void UnpackFiles(HWND owner, int) {
    NotAvailable(owner);
}

int ShowPackedFileInfo(HWND, const ArchiveEntry &) {
    return 0;
}

void RunInternalZip(int, const std::string &, const std::string &, const std::string &,
                    tfilecollection *, HWND owner, bool) {
    NotAvailable(owner);
}
void MakeDirInZip(const std::string &, const std::string &, HWND owner) {
    NotAvailable(owner);
}
void RenameInZip(const std::string &, const std::string &, const std::string &, HWND owner) {
    NotAvailable(owner);
}
void ZipFromList(const std::string &, const std::string &) {
    NotAvailable(0);
}
bool RepackTempCopy(const std::string &, const std::string &, HWND owner, const std::string &) {
    NotAvailable(owner);
    return false;
}

// Nothing is ever unpacked yet, so every target is skipped.
int ConfirmExtractTarget(HWND, const std::string &, const std::string &, const std::string &,
                         uint64_t, uint16_t, uint16_t, uint8_t, uint8_t &, uint32_t &) {
    return 0;
}

// No copy can have been unpacked yet (ExtractToTemp always fails), so there
// is nothing to watch.
void QueueTempCopyDeletion(int, uintptr_t, const std::string &, const std::string &, TCollection *&,
                           bool &, int, HWND, const std::string &) {}

void SetDirNoteHooks(DirNoteFunc created, DirNoteFunc removed) {
    createdHook = created;
    removedHook = removed;
}

void NoteWorkDirCreated(const std::string &path) {
    if (createdHook != nullptr)
        createdHook(path);
}

void NoteWorkDirRemoved(const std::string &path) {
    if (removedHook != nullptr)
        removedHook(path);
}

void InitArchiveBinding() {
    SetTemplateUnpacker(ArchiveUnpackFile);
}
