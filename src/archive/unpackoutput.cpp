// The staged output and the progress reports of the unpackers.
#include "archive/unpackoutput.h"

#include "platform/core/fsposix.h"

#include <sys/stat.h>

bool UnpackProgress::Report(int percent) {
    last_ = percent;
    lastTick_ = GetTickCount();
    ProcessMessages();
    if (dialog_ != 0) {
        // The progress protocol passes a 32-bit value (percent in the low
        // word); a cancelled window answers with the low word 0xFFFF.
        int32_t value = int16_t(percent);
        SendMessage(dialog_, WM_COMMAND, controlId_, LPARAM(&value));
        if ((value & 0xFFFF) == 0xFFFF)
            aborted_ = true;
    } else if (controlId_ == 27 && EscapePressed(0)) {
        aborted_ = true;
    }
    return !aborted_;
}

bool UnpackProgress::ReportChange(int percent) {
    return percent == last_ ? !aborted_ : Report(percent);
}

bool UnpackProgress::ReportSometimes(int percent) {
    return GetTickCount() - lastTick_ < 200 ? !aborted_ : Report(percent);
}

UnpackOutput::~UnpackOutput() {
    if (file_ != INVALID_FILE_HANDLE)
        CloseFileHandle(file_); // without a commit: the new file is gone
}

UnpackResult UnpackOutput::Open(const std::string &destination, uint8_t attributes) {
    name_ = destination;
    attributes_ = attributes;
    if ((attributes & 0x10) != 0 && (name_.empty() || name_.back() != '\\'))
        name_ += '\\';
    if (!name_.empty() && name_.back() == '\\') {
        folder_ = true;
        ForceCreateFile(name_, true);
        if (!DirExists(name_))
            return UNPACK_CANNOT_CREATE;
        // A folder that is there keeps its permissions unless the entry
        // protects it; a link to a folder is never changed through.
        const std::string dir = name_.substr(0, name_.size() - 1);
        if ((attributes & kProtectionBits) != 0 && (GetFileAttr(dir) & FA_REPARSE_POINT) == 0)
            SetFileAttr(dir, attributes);
        return UNPACK_OK;
    }
    // The folders are made when the file cannot be made without them (an
    // unpacking of many files into one folder asks once, not per file).
    int err = FS_OK;
    file_ = StageNewFile(name_, nullptr, &err);
    const size_t slash = name_.rfind('\\');
    if (file_ == INVALID_FILE_HANDLE && err != FS_FILE_EXISTS && slash != std::string::npos) {
        ForceCreateFile(name_.substr(0, slash + 1), true);
        file_ = StageNewFile(name_, nullptr, &err);
    }
    if (file_ == INVALID_FILE_HANDLE && err == FS_FILE_EXISTS && GetPathKind(name_) == 1) {
        // The old entry (a link as a link) is replaced only by the commit.
        file_ = ReplaceFileBegin(name_, false);
        replacing_ = true;
    }
    return file_ == INVALID_FILE_HANDLE ? UNPACK_CANNOT_CREATE : UNPACK_OK;
}

bool UnpackOutput::Write(const void *data, size_t n) {
    return file_ != INVALID_FILE_HANDLE &&
           WriteFileBlockLong(file_, data, int64_t(n)) == int64_t(n);
}

bool UnpackOutput::SkipTo(uint64_t offset) {
    return file_ != INVALID_FILE_HANDLE && offset <= uint64_t(INT64_MAX) &&
           SeekFile64(file_, int64_t(offset), 0) == int64_t(offset);
}

bool UnpackOutput::SetLength(uint64_t length) {
    return file_ != INVALID_FILE_HANDLE && length <= uint64_t(INT64_MAX) &&
           FsTruncateFd(file_, int64_t(length)) == 0;
}

UnpackResult UnpackOutput::Commit(uint32_t dosStamp) {
    if (folder_)
        return UNPACK_OK;
    if (file_ == INVALID_FILE_HANDLE)
        return UNPACK_CANNOT_CREATE;
    if (dosStamp != 0)
        SetFileDateTime(file_, dosStamp);
    // The new file carries its protection before it gets its name: a
    // replacement starts with the old file's mode, a new file with the mode
    // new files get.
    if (replacing_ || (attributes_ & FA_READONLY) != 0) {
        FsStat st;
        if (FsStatFd(file_, st) == 0) {
            const mode_t mode = st.mode & 07777;
            const mode_t want =
                (attributes_ & FA_READONLY) != 0 ? mode & ~mode_t(0222) : mode | S_IWUSR;
            if (want != mode)
                FsSetFdMode(file_, want);
        }
    }
    const FileHandle f = file_;
    file_ = INVALID_FILE_HANDLE;
    int sysErr = 0;
    if (CommitStagedFile(f, false, &sysErr) != FS_OK)

        return UNPACK_CANNOT_CREATE;
    if ((attributes_ & (FA_HIDDEN | FA_SYSTEM)) != 0)
        SetFileAttr(name_, attributes_); // the name is our new regular file now
    return UNPACK_OK;
}

bool ReadFileAt(FileHandle h, int64_t at, void *data, size_t n) {
    return at >= 0 && SeekFile64(h, at, 0) == at &&
           ReadFileBlockLong(h, data, int64_t(n)) == int64_t(n);
}
