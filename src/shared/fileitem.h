// File-list entries (tfileitem) and their sorted list (tfilecollection): every
// list of files in the program - a panel's directory, archive, tree and remote
// listings, selections handed to operations, search and comparison results -
// is a tfilecollection. The collection's one comparison decides what the user
// sees: directories first, ".." first of all, the sort modes, the reverse
// switch and the tie-breaks. It also keeps running totals for the size line.
// The small item classes of the program's other collections live here too.
#pragma once

#include "platform/core/settings.h"
#include "shared/collections.h"

#include <cstdint>
#include <string>
#include <string_view>

// Option [Configuration] SortUpper (default off): names sort by their
// upper-cased form, which puts "_" behind the letters.
extern SwitchSetting SortUpper;

class tfileitem : public TObject {
  public:
    // Copies the names (an empty second name counts as none); directories
    // never have an extension.
    tfileitem(std::string_view name, std::string_view secondName, uint32_t sizeLow,
              uint32_t sizeHigh, uint32_t dateTime, int32_t number, uint8_t attr, uint8_t flags,
              uint16_t group);
    ~tfileitem() override;

    // Name; for flat and search listings a relative path with "\" separators.
    virtual std::string GetName() const { return name_; }
    // Second name when set, else the name.
    std::string GetAltName() const;
    const std::string &GetNameText() const { return name_; }
    const std::string &SecondName() const { return secondName_; }
    // Extension (text behind the dot of the last path component), or three
    // blanks when there is none.
    std::string_view GetExtOrBlanks() const;
    // Extension or empty.
    std::string_view Ext() const;
    // Offset of the extension in the name, npos when there is none.
    size_t ExtStart() const { return extStart_ == kNoExt ? std::string::npos : extStart_; }
    // The first 8 bytes of the name up to its extension (the dot included),
    // ASCII letters lowered, packed with the first byte highest and zeros
    // behind the end; `SortPrefixKnown` of them are sure (up to the first
    // byte that is not ASCII). Two names that differ within the sure bytes of
    // both are ordered by one integer comparison.
    uint64_t SortPrefix() const { return sortPrefix_; }
    unsigned SortPrefixKnown() const { return sortPrefixKnown_; }
    // Name without ".ext" and the extension apart; the name stays whole.
    void GetDisplayParts(std::string &name, std::string &ext, uint32_t &sizeLow, uint32_t &dateTime,
                         uint8_t &attr) const;
    // New name; the extension is found again in it.
    void SetName(std::string_view name);
    uint8_t GetAttr() const { return Attr; }
    void SetAttr(uint8_t attr) { Attr = attr; }
    bool IsDirectory() const { return (Attr & 0x10) != 0; } // directory attribute
    uint64_t Size() const { return (uint64_t(SizeHigh) << 32) | SizeLow; }
    // Listings mark a size they could not learn as low -1 (unknown) or -2
    // (none), high 0; such an entry adds nothing to a total.
    bool SizeKnown() const { return SizeHigh != 0 || SizeLow < 0xFFFFFFFEu; }
    int64_t CountedSize() const { return SizeKnown() ? int64_t(Size()) : 0; }
    void SetSize(uint64_t size) {
        SizeLow = uint32_t(size);
        SizeHigh = uint32_t(size >> 32);
    }

    uint32_t SizeLow = 0;
    uint32_t DateTime = 0; // DOS time in the low word, date in the high word
    uint32_t SizeHigh = 0;
    int32_t ColorCache = -1; // -1 not computed yet, -2 default colour
    int32_t Number = 0;      // delivery order; 0 for ".."
    // DOS attributes 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory,
    // 0x20 archive; 0x80 is a temporary mark (the selection while re-sorting).
    uint8_t Attr = 0;
    // By source: 0x01 unpackable archive entry; 0x04 shared directory; 0x08
    // compressed file or encrypted archive entry; 0x10 spanning archive entry
    // or remote link; 0x20 continued archive entry or remote entry without a
    // time of day; 0x40 marked as opened; 0x80 quick-search match.
    uint8_t Flags = 0;
    uint16_t Group = 0;       // archive disk number, or directory depth (sort mode 6)
    uint16_t Permissions = 0; // remote permission bits; 0 for local entries
    // The entry is a symbolic link (typed by what it points to).
    bool IsLink = false;

  private:
    // Here the small fields fill the space before the 8-byte ones: a list of
    // 100,000 entries is 100,000 of these, and every page of them costs.
    static constexpr uint32_t kNoExt = UINT32_MAX;
    uint8_t sortPrefixKnown_ = 0;
    uint32_t extStart_ = kNoExt;

  public:
    // Modification time at full resolution, nanoseconds since 1970-01-01 UTC
    // (kNoModTime when the source gives only the DOS value). Lists show this
    // time; the DOS value serves where one is stored or compared.
    static constexpr int64_t kNoModTime = INT64_MIN;
    int64_t ModTimeNs = kNoModTime;

  private:
    void FindExtension();
    std::string name_;
    std::string secondName_;
    uint64_t sortPrefix_ = 0;
};

// A Find Files result: a file entry plus one value of its creator (the
// archive entry's header position, 0 for a plain file).
class tsearchfileitem : public tfileitem {
  public:
    tsearchfileitem(std::string_view name, std::string_view secondName, uint32_t sizeLow,
                    uint32_t sizeHigh, uint32_t dateTime, int32_t number, int64_t extra,
                    uint8_t attr, uint8_t flags, uint16_t group);
    int64_t Extra = 0;
};

// Sort modes of a file list.
enum FileSortMode : int {
    SortByName = 0,
    SortByExt = 1,
    SortBySize = 2,
    SortByDate = 3,
    SortUnsorted = 4,     // reading order, directories first
    SortByLastName = 5,   // name of the last path component
    SortByPathParts = 6,  // path components, depth in Group
    SortReadingOrder = 7, // reading order, directories mixed in
};

class tfilecollection : public TSortedCollection {
  public:
    tfilecollection(int limit, int delta, int sortMode, bool reverse, bool dirsByName,
                    int archivePrefixLen);
    ~tfilecollection() override;

    // Order settings. Changing one settles the entries inserted so far first.
    int SortMode() const { return sortMode_; }
    bool Reverse() const { return reverse_; }
    bool DirsByName() const { return dirsByName_; }
    bool LastComponentOnly() const { return lastComponentOnly_; }
    bool HasSubPaths() const { return hasSubPaths_; }
    void SetSortMode(int mode);
    void SetReverse(bool on);
    void SetDirsByName(bool on);
    void SetLastComponentOnly(bool on);

    int FileCount = 0;     // entries that are not directories
    int64_t TotalSize = 0; // sizes of all entries, directories included
    int ArchivePrefixLen = 0;
    std::string TreeRoot; // path a tree listing was built for; empty when none
    // Every name is a whole program path (a Find Files result list): the
    // panel's folder is no part of an entry's path.
    bool FullPathNames = false;

    tfileitem *At(int index) { return static_cast<tfileitem *>(ItemAt(index)); }

    // Sorted insert; counts the entry when it was stored. False when refused
    // (the caller still owns the entry).
    bool Insert(TObject *item) override;
    void FreeAt(int index) override;
    void FreeAllItems() override;
    int CompareKeys(const void *key1, const void *key2) override;

    // First entry after `start` (below -1 counts as -1) whose name equals the
    // text without regard to case; -1 when none.
    int FindNameNoCase(int start, std::string_view text);
    // The same with exact bytes.
    int FindNameExact(int start, std::string_view text);
    // Exact match: result -1 and index = its position. Else a match without
    // regard to case: result and index = its position. Else both -2.
    int LocateName(int start, std::string_view text, int &index);
    int FindName(int start, std::string_view text);

  protected:
    // Sorts the pending entries by their cached name prefixes where those
    // tell the order (sorting by name), comparing whole entries only where
    // they do not; the order is the one of Compare.
    void Settle() override;

  private:
    // An entry with what orders it without reading it, in one number: its
    // group (".." 0, directories 1, files 2) in the top 2 bits, the first 7
    // bytes of its name prefix, and in the low 6 bits how many of them are
    // sure.
    struct Keyed {
        uint64_t key;
        tfileitem *item;
    };
    bool KeyedOrder() const;
    Keyed KeyOf(TObject *item) const;
    bool KeyedBefore(const Keyed &stored, const Keyed &later);
    int Compare(const tfileitem &a, const tfileitem &b);
    int CompareDirs(const tfileitem &a, const tfileitem &b, bool &namesReversed);
    int CompareFiles(const tfileitem &a, const tfileitem &b, bool &namesReversed, bool &byName);
    int NameCmp(std::string_view a, std::string_view b, bool dirs) const;
    // NameCmp of the names up to their extensions, settled by the cached
    // prefixes where they tell.
    int N0Cmp(const tfileitem &a, const tfileitem &b, bool dirs) const;
    std::string_view N0Text(const tfileitem &e) const;
    std::string_view N1Text(const tfileitem &e) const;

    int sortMode_ = 0;
    bool reverse_ = false;
    bool dirsByName_ = false;
    bool hasSubPaths_ = false;
    bool lastComponentOnly_ = false;
};

// One window handle.
class tHwndItem : public TObject {
  public:
    explicit tHwndItem(uint32_t wnd) : Wnd(wnd) {}
    uint32_t Wnd;
};

// One directory name.
class tDiritem : public TObject {
  public:
    explicit tDiritem(std::string_view name) : Name(name) {}
    std::string Name;
};

// A temporary copy in use by a started program.
class tdeleteitem : public TObject {
  public:
    tdeleteitem(std::string_view name, std::string_view origin, std::string_view extraFolder,
                uint32_t handle, uint32_t dateTime, uint64_t size, uint8_t kind)
        : Name(name), Origin(origin), ExtraFolder(extraFolder), Handle(handle), DateTime(dateTime),
          Size(size), Kind(kind) {}
    std::string Name;        // the copy
    std::string Origin;      // where it came from, without a trailing "\"
    std::string ExtraFolder; // extra work folder
    uint32_t Handle;         // the program that uses the copy
    uint32_t DateTime;       // DOS date and time when handed over
    uint64_t Size;           // size when handed over
    uint16_t State = 33;
    uint8_t Kind;
    // What the copy was at the hand-over beyond the DOS stamp, which sees
    // neither changes within two seconds nor changes that keep the size:
    // its full-precision time and a CRC-32 of its content. Stamped is false
    // when it could not be read then.
    bool Stamped = false;
    int64_t TimeNs = 0;
    uint32_t Crc = 0;
    // For a copy of a remote file: which connection it came from (protocol,
    // user and host), so that it never goes back to another server that now
    // holds the slot.
    std::string Connection;
    // For a copy of a remote file: its name on the server (the copy's own
    // name may carry a counter).
    std::string RemoteName;
};

// An entry of the association icon cache.
class tAssociItem : public TObject {
  public:
    // An empty extension is kept as a single blank.
    tAssociItem(std::string_view ext, uint16_t iconIndex, uint8_t flag)
        : Ext(ext.empty() ? std::string_view(" ") : ext), IconIndex(iconIndex), Flag(flag) {}
    std::string Ext;
    uint16_t IconIndex;
    uint8_t Flag;
};

// A cached icon bitmap. The bitmap itself belongs to the window side: it sets
// BmpItemDeleteBitmap, which the destructor calls for handles above 1.
class tBmpItem : public TObject {
  public:
    // The key is stored lower-cased.
    tBmpItem(std::string_view key, uint32_t bitmap, uint16_t index);
    ~tBmpItem() override;
    std::string Key;
    uint32_t Bitmap;
    uint16_t Index;
};
extern void (*BmpItemDeleteBitmap)(uint32_t bitmap);
