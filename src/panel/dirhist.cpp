// Directory history and the last local directory of each panel.
#include "panel/dirhist.h"

#include "panel/panel.h"
#include "panel/panelconnections.h"
#include "panel/panelhost.h"
#include "panel/panelread.h"
#include "panel/panelsettings.h"
#include "remote/connections.h"
#include "shared/startenv.h"
#include "shared/strutil.h"

#include <algorithm>

namespace {

DirHistory &H(int side) {
    return Panels[side].history;
}

bool StartsNoCase(const std::string &text, const char *prefix) {
    std::string p(prefix);
    return text.size() >= p.size() && CompareNoCaseN(text, p, p.size()) == 0;
}

} // namespace

// A remote path starts with the connection's digit and one more character, then the remote
// directory. A connection with firewall 2 gets " 2 " in front of its URL, which GoDirHistory
// recognises by the leading blank.
std::string DirHistoryText(const std::string &path, int archivePrefixLen) {
    std::string text;
    if (IsRemoteDrivePath(path)) {
        int slot = path[0] - '0';
        int fw = GetConnectionFirewallNr(slot);
        if (fw >= 1)
            text = " " + std::to_string(fw) + " ";
        text += GetConnectionUrlPrefix(slot);
        std::string user = GetConnectionUser(slot);
        if (!user.empty())
            text += user + "@";
        text += GetConnectionHost(slot);
        std::string remote = path.substr(2);
        if (remote.empty() || remote[0] != '/')
            text += '/';
        text += remote;
        AppendSlash(text);
        return text;
    }
    // Inside an archive the archive's end is marked by "/", so that it can
    // be found again.
    if (archivePrefixLen > 0 && size_t(archivePrefixLen) <= path.size())
        text = ArchivePathText(SplitArchivePath(path, size_t(archivePrefixLen)));
    else
        text = path;
    // The closing separator makes a folder given with and without it the same text, which the
    // comparisons in AddDirHistory rely on.
    if (!text.empty() && text.back() != '\\' && text.back() != '/')
        text += '\\';
    return text;
}

// The current entry is at position - 1, the next one forward at position, and count is the number
// of entries in use. Adding the current entry again changes nothing.
void AddDirHistory(int side, const std::string &path, int archivePrefixLen) {
    DirHistory &h = H(side);
    std::string text = DirHistoryText(path, archivePrefixLen);
    if (h.position > 0 && h.entries[size_t(h.position - 1)] == text)
        return;
    // When the list is full the oldest entry drops out and the rest move down by one, which frees
    // the last slot.
    if (h.position == DirHistorySize) {
        for (int i = 0; i + 1 < DirHistorySize; ++i)
            h.entries[size_t(i)] = std::move(h.entries[size_t(i + 1)]);
        h.entries[DirHistorySize - 1].clear();
        h.position = DirHistorySize - 1;
        if (h.count > h.position)
            h.count = h.position;
    }
    // The place is already the next one forward, so only the position moves and later entries
    // survive. This is also how a step back is completed, see DirHistoryBack.
    if (h.entries[size_t(h.position)] == text) {
        ++h.position;
        return;
    }
    // A new place cuts off everything forward of it: with A, B, C and the position at 1, adding D
    // leaves A, D.
    h.entries[size_t(h.position)] = text;
    ++h.position;
    h.count = h.position;
    for (int i = h.position; i < DirHistorySize; ++i)
        h.entries[size_t(i)].clear();
}

// A negative from clears everything, and the position is pulled back if it lies past what is left.
void ClearDirHistory(int side, int from) {
    DirHistory &h = H(side);
    for (int i = std::max(from, 0); i < DirHistorySize; ++i)
        h.entries[size_t(i)].clear();
    if (h.count > from)
        h.count = std::max(from, 0);
    if (h.position > h.count)
        h.position = h.count;
}

std::string GetDirHistoryEntry(int side, int index) {
    const DirHistory &h = H(side);
    if (index < 0 || index >= h.count)
        return {};
    return h.entries[size_t(index)];
}

int GetDirHistoryPos(int side) {
    return H(side).position - 1;
}

bool DirHistoryBack(int side, std::string &text) {
    DirHistory &h = H(side);
    if (h.position <= 1)
        return false;
    // Goes one further than the entry returned, so that AddDirHistory steps onto it when the place
    // is recorded. From A, B, C at position 3 this gives 1 and returns B; adding B makes it 2.
    h.position -= 2;
    text = h.entries[size_t(h.position)];
    return true;
}

bool DirHistoryForward(int side, std::string &text) {
    DirHistory &h = H(side);
    if (h.position >= h.count)
        return false;
    text = h.entries[size_t(h.position)];
    // Here the position already includes the returned entry, so recording it again adds nothing.
    ++h.position;
    return true;
}

// Takes a text made by DirHistoryText. The firewall number is cut off only to test and match the
// URL; an entry with a leading blank but no second one is ignored.
void GoDirHistory(int side, const std::string &entry) {
    std::string text = entry;
    if (!text.empty() && text[0] == ' ') {
        size_t blank = text.find(' ', 1);
        if (blank == std::string::npos)
            return;
        text = text.substr(blank + 1);
    }
    if (!StartsNoCase(text, "ftp://") && !StartsNoCase(text, "port://")) {
        ArchivePath inArchive;
        int archiveLen = 0;
        if (ParseArchivePath(text, inArchive)) {
            archiveLen = int(inArchive.archive.size());
            text = ArchivePanelPath(inArchive);
        }
        PanelState &p = Panels[side];
        // The view goes back to brief and the mark is cleared before the new path is shown; with
        // any other saved view both stay as they are.
        if (p.resultListMark != 0 && p.savedViewMode == ViewBrief) {
            p.viewMode = ViewBrief;
            p.resultListMark = 0;
        }
        ShowPanelPath(side, text, archiveLen, false);
        return;
    }
    // An open connection is tried first. A new one gets the whole entry, because text has lost the
    // firewall number.
    if (!PanelConnectionsRef().ReuseConnectionForUrl(text, side))
        PanelConnectionsRef().OpenConnectionUrl(entry, side);
}

void GoDirHistoryIndex(int side, int index) {
    std::string entry = GetDirHistoryEntry(side, index);
    if (entry.empty())
        return;
    // Makes the chosen entry the current one beforehand, so that recording the place adds nothing
    // and the later entries stay available for going forward.
    if (!HistoryAppend)
        H(side).position = index + 1;
    GoDirHistory(side, entry);
}

static int HistorySideForCommand() {
    int side = SourceSide;
    int other = 1 - side;
    if (Panels[side].viewMode == ViewTree && Panels[other].viewMode != ViewTree)
        side = other;
    return side;
}

void DirHistoryBackCommand() {
    int side = HistorySideForCommand();
    std::string text;
    if (DirHistoryBack(side, text))
        GoDirHistory(side, text);
}

void DirHistoryForwardCommand() {
    int side = HistorySideForCommand();
    std::string text;
    if (DirHistoryForward(side, text))
        GoDirHistory(side, text);
}

// Remote paths begin with a digit and fail the letter test, so the last local directory outlasts a
// visit to a connection.
void RememberLocalDir(int side) {
    std::string path = GetPanelPath(side);
    if (!path.empty() && IsAsciiLetter(path[0]))
        Panels[side].lastLocalDir = path;
}

std::string GetLastLocalDir(int side) {
    const std::string &d = Panels[side].lastLocalDir;
    return d.empty() ? DefaultRoot : d;
}

void ReturnToLocalDir(int side) {
    ChangePanelPath(side, GetLastLocalDir(side));
    Host().PostToMain(UM_REFRESH, uintptr_t(RefreshBitOfSide[side]), 0);
}
