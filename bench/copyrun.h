// The copy run the copy benchmarks time: every entry of a folder copied into
// another folder through the copy engine, as F5 on a panel whose entries are
// all selected does.
#pragma once

#include "fileops/copymove.h"
#include "panel/panel.h"
#include "platform/core/drives.h"
#include "shared/fileitem.h"
#include "shared/filesys.h"

#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>

// Copies the entries of `src` into `dst` (Linux paths; `dst` exists) with
// `owner` as the main window. 0 when every entry was done.
inline int CopyFolderContents(const std::string &src, const std::string &dst, HWND owner = 0) {
    DeclareWin32Functions();
    auto list = std::make_unique<tfilecollection>(100, 100, SortUnsorted, false, true, 0);
    DIR *d = ::opendir(src.c_str());
    if (!d)
        return 1;
    int n = 0;
    while (struct dirent *e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        if (::lstat((src + "/" + name).c_str(), &st) != 0)
            continue;
        bool dir = S_ISDIR(st.st_mode);
        auto *item = new tfileitem(name, "", dir ? 0 : uint32_t(st.st_size),
                                   dir ? 0 : uint32_t(uint64_t(st.st_size) >> 32), 0, ++n,
                                   dir ? 0x10 : 0x20, 0, 0);
        list->Insert(item);
    }
    ::closedir(d);
    SourceSide = LeftSide;
    Panels[LeftSide].path = LinuxToProgram(src);
    Panels[LeftSide].InstallCollection(std::move(list));
    SelectPanelItem(LeftSide, true, -1);
    Panels[RightSide].path = LinuxToProgram(dst);
    CopyRequest r;
    r.SourcePanel = LeftSide;
    r.ItemCount = GetPanelSelCount(LeftSide);
    r.Operation = OpCopy;
    r.Target = LinuxToProgram(dst) + "\\*.*";
    r.Owner = owner;
    r.SourceList = Panels[LeftSide].collection.get();
    r.VisibleRows = 20;
    RunCopyMove(r);
    return GetPanelSelCount(LeftSide) == 0 ? 0 : 1;
}
