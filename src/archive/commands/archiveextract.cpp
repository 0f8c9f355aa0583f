// Unpacking chosen entries (see archiveextract.h).
#include "archive/commands/archiveextract.h"

#include "archive/archive.h"
#include "archive/archiveformat.h"
#include "archive/commands/externalextract.h"
#include "archive/commands/unpackdrivers.h"
#include "archive/listingname.h"
#include "archive/tempdirs.h"
#include "archive/unpackdispatch.h"
#include "archive/zip/zipunpack.h"
#include "fileops/confirm.h"
#include "platform/core/dialogs.h"
#include "shared/filesys.h"
#include "shared/progpath.h"
#include "shared/strutil.h"
#include "shared/textids.h"
#include "shared/texts.h"

namespace {

// Caps how many refused names the message lists; the count in its first line still covers the
// whole list.
constexpr size_t kRefusedShown = 12;

bool EqualNoCase(const std::string &a, const std::string &b) {
    return CompareNoCase(a, b) == 0;
}

// The size test comes first so that reading name[dir.size()] stays in range, and the "\" at that
// place keeps "docs2\a.txt" from passing as something below "docs".
bool BelowNoCase(const std::string &name, const std::string &dir) {
    return name.size() > dir.size() && name[dir.size()] == '\\' &&
           CompareNoCaseN(name, dir, dir.size()) == 0;
}

// Is the listed name (without its trailing "\") one of the choices?
bool Chosen(const std::string &name, bool isDir, const std::string &innerDir,
            const std::vector<ArchiveChoice> &choices) {
    for (const ArchiveChoice &c : choices) {
        // Choices are relative to the folder shown, listed names to the archive's root: with
        // `innerDir` "src" the choice "lib" is compared as "src\lib".
        const std::string full = innerDir.empty() ? c.name : innerDir + "\\" + c.name;
        // A folder choice takes the folder's own entry if that is a directory, and whatever lies
        // below it. A file choice must match in exact case, so "A.txt" and "a.txt" in one archive
        // stay two different files.
        if (c.isDir) {
            // The panel shows folders by name in any case, as it groups them.
            if (EqualNoCase(name, full) ? isDir : BelowNoCase(name, full))
                return true;
        } else if (!isDir && name == full) {
            return true;
        }
    }
    return false;
}

void ReportRefused(const std::string &archive, const std::vector<std::string> &refused,
                   HWND owner) {
    std::string text = FormatTextArgs(TextById(texts::kNamesRefused), int(refused.size()));
    for (size_t i = 0; i < refused.size() && i < kRefusedShown; ++i)
        text += "\n" + refused[i];
    if (refused.size() > kRefusedShown)
        text += "\n...";
    MessageBox(owner, text, std::string(LeafOf(archive)), MB_OK | MB_ICONEXCLAMATION);
}

// Both conditions are needed: the format has an unpacker inside the program, and that unpacker
// reports at least one method it can handle at present.
bool InternalType(int type) {
    return FormatUnpacksInside(type) && ArchiveSupportedMethods(type) != 0;
}

} // namespace

ChosenEntries ListChosenEntries(const std::string &archive, const std::string &innerDir,
                                const std::vector<ArchiveChoice> &choices) {
    ChosenEntries out;
    ArchiveListingPtr listing;
    ArchiveEntry e;
    ListingResult r = OpenArchiveListing(archive, listing, e);
    // The loop ends on the first result that is not LISTING_ENTRY. That value is handed out in
    // `listing`, which is how callers tell a complete listing from one that broke off.
    for (; r == LISTING_ENTRY; r = NextArchiveEntry(listing, e)) {
        bool isDir = false;
        std::string name = ListedEntryName(e.name, isDir);
        // Some entries carry no trailing "\" but have the directory attribute; either sign makes a
        // directory.
        isDir = isDir || (e.attributes & 0x10) != 0;
        if (name.empty() || !Chosen(name, isDir, innerDir, choices))
            continue;
        // Tested after the choice, so the user hears about refused names only among those chosen.
        if (!IsPlainEntryPath(name)) {
            out.refused.push_back(name);
            continue;
        }
        // From here on a trailing "\" marks a directory whichever way it was listed, so later
        // steps can go by the name.
        e.name = isDir ? name + "\\" : name;
        if (isDir)
            e.size = 0;
        out.entries.push_back(e);
    }
    CloseArchiveListing(listing);
    out.listing = r;
    return out;
}

int ExtractChosenEntries(const std::string &archive, const std::string &innerDir,
                         const std::vector<ArchiveChoice> &choices, const std::string &targetDir,
                         bool keepPaths, uint32_t &flags, HWND owner) {
    const int type = GetArchiveType(archive);
    const ArchiveFormat *format = FindArchiveFormat(type);
    bool internal = InternalType(type);
    // Neither way of unpacking exists for the type. This returns before the archive is read and
    // without a message; telling the user is left to the caller.
    if (!internal && (format == nullptr || format->packerLine == nullptr))
        return 1;
    ChosenEntries chosen = ListChosenEntries(archive, innerDir, choices);
    // A listing that broke off stops the run even if some chosen entries were found, as others may
    // lie behind the fault.
    if (chosen.listing != LISTING_END) {
        MessageBox(owner, TextById(texts::kArchiveError), std::string(LeafOf(archive)),
                   MB_OK | MB_ICONEXCLAMATION);
        return 2;
    }
    bool encrypted = false;
    for (const ArchiveEntry &e : chosen.entries) {
        if ((e.flags & ARCF_ENCRYPTED) == 0)
            continue;
        // One entry that the program cannot decrypt sends the whole run to the external packer,
        // its unencrypted entries included; the run is not split between the two.
        if (!FormatCan(e.type, FORMAT_DECRYPT))
            internal = false; // the packer's password
        encrypted = true;
    }
    if (!chosen.refused.empty())
        ReportRefused(archive, chosen.refused, owner);
    // Nothing matched counts as done (0); if every match was refused, the run counts as failed
    // (2).
    if (chosen.entries.empty())
        return chosen.refused.empty() ? 0 : 2;
    // The characters cut from the front of each name, the "\" included: `innerDir` "src" gives 4,
    // so "src\a.c" becomes "a.c".
    const size_t prefix = innerDir.empty() ? 0 : innerDir.size() + 1;
    if (!internal)
        return ExtractWithPacker(archive, chosen.entries, prefix, targetDir, keepPaths, flags,
                                 owner) != 0
                   ? 2
                   : 0;
    // Asked once for the run, before any target is touched. The password stays set for the
    // unpackers until it is cleared below, so no return may be put between the two.
    if (encrypted && !AskZipPassword(owner))
        return 2;
    const int result = UnpackEntriesInternally(archive, chosen.entries, targetDir, keepPaths,
                                               prefix, flags, owner, true, true);
    if (encrypted)
        SetZipPassword(nullptr);
    return result != 0 ? 2 : 0;
}

std::string ExtractToTemp(const std::string &archive, const std::string &innerPath,
                          std::string &copyName, HWND owner) {
    copyName.clear();
    const int type = GetArchiveType(archive);
    const std::string leaf(LeafOf(innerPath));
    // With an empty inner folder the choice is the full path inside the archive, matched as a file
    // and in exact case.
    ChosenEntries chosen = ListChosenEntries(archive, std::string(), {{innerPath, false}});
    if (chosen.listing != LISTING_END || chosen.entries.empty() || !IsPlainEntryPath(leaf)) {
        MessageBox(owner, FormatTextArgs(TextById(texts::kEntryGone), innerPath),
                   std::string(LeafOf(archive)), MB_OK | MB_ICONEXCLAMATION);
        return {};
    }
    const std::string work = MakeTempDir();
    if (work.empty())
        return {};
    // A copy of the same name still open in another program is never
    // written over: the next one goes into a numbered folder of its own.
    std::string folder;
    // `leaf` is appended directly, so the temporary folder's path has to end with a separator.
    if (PathExists(work + leaf)) {
        // Takes the first free number: with "1" and "2" present the copy goes to "3\" below the
        // work folder. A folder that cannot be made ends the attempt instead of trying the next
        // number.
        for (int n = 1; n < 100000 && folder.empty(); ++n) {
            const std::string dir = work + std::to_string(n);
            if (PathExists(dir))
                continue;
            if (MakeLocalDir(dir) != FS_OK)
                return {};

            NoteWorkDirCreated(dir);
            folder = std::to_string(n) + "\\";
        }
        if (folder.empty())
            return {};
    }
    // Undoes only the numbered folder made by this call. When the copy went straight into the work
    // folder, `folder` is empty and nothing is removed, since other copies may be there.
    const auto dropFolder = [&] {
        if (!folder.empty())
            RemoveLocalDir(work + folder.substr(0, folder.size() - 1));
    };
    // If the archive lists the same path more than once, the first one listed is used.
    const ArchiveEntry &e = chosen.entries.front();
    const std::string target = work + folder + leaf;
    const bool encrypted = (e.flags & ARCF_ENCRYPTED) != 0 && FormatCan(type, FORMAT_DECRYPT);
    uint32_t flags = 0;
    // Two cases need the packer: a type the program does not unpack, and an encrypted entry of a
    // type it cannot decrypt.
    if (!InternalType(type) || ((e.flags & ARCF_ENCRYPTED) != 0 && !encrypted)) {
        // The packer's turn; the copy's place is new, nothing is asked.
        flags = CF_OVERWRITE_ALL;
        // The file itself is checked too, because the path returned is meant to be opened by the
        // caller.
        if (ExtractWithPacker(archive, {e}, 0, work + folder, false, flags, owner) != 0 ||
            !PathExists(target)) {
            dropFolder();
            return {};
        }
        copyName = folder + leaf;
        return target;
    }
    if (encrypted && !AskZipPassword(owner)) {
        dropFolder();
        return {};
    }
    const int result =
        UnpackEntryReport(archive, e, work + folder, false, 0, flags, owner, 0, false);
    if (encrypted)
        SetZipPassword(nullptr);
    // The internal road is held to the same test as the packer's: a zero result and a copy that is
    // really there.
    if (result != 0 || !PathExists(target)) {
        dropFolder();
        return {};
    }
    copyName = folder + leaf;
    return target;
}
