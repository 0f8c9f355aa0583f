#!/usr/bin/env python3
"""Every text the program shows that takes a path shows a local path as the
user reads it ("/tmp/me/x"), never in the program's own form ("c:\\tmp\\me\\x").

The test runs over every place in src/ that formats a text of the string
tables holding "%s" (FormatText, FormatTextV, FormatTextArgs with
TextById(texts::k...)) or appends a value to a text (TextById(...) + value),
and looks at each value handed in. A value whose name says it is a path or a
name (path, name, file, dir, folder, target, source, archive, bar, cmd, ...)
must come through the conversion for showing (ShownPath, ShortenPath,
BarLinuxPath, or a value named shown... or ...Linux), unless the place is
listed in REVIEWED with the reason why it holds no local path in the
program's form (a remote name, text the user typed, a name inside an
archive, a path that is a Linux path already).
"""
import os
import re
import tempfile
import unittest

from sourcetree import load_tool

# Comments and the contents of literals set aside, as the source checks do.
code_of = load_tool("check-text-ids").code_of

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")

# Places that hand a path-like value in unconverted, by why that is right:
# (file, text name, value as written).
REVIEWED_BY_REASON = {
    "converted above the call (ShownPath, ShortenPath, ResolveProfilePath)": [
        ("src/fileops/ui/splitcmds.cpp", t, v)
        for t, v in [("SplitDone", "name"), ("CannotOpenInput", "name"),
                     ("FileReadError", "name"), ("BadTarget", "target"),
                     ("OutputIsInput", "name"), ("CombineCrcOk", "name"),
                     ("CombineNoCrc", "name")]
    ] + [
        ("src/archive/commands/unpackdrivers.cpp", "EncryptedSkipped", "entryName"),
        ("src/archive/commands/unpackdrivers.cpp", "MethodNotSupported", "entryName"),
        ("src/config/confignb.cpp", "ConfigNotWritten", "path.empty() ? failed : path"),
    ],
    "the text as the user typed it (refused, or not found)": [
        ("src/fileops/copymove.cpp", "BadTarget", "target"),
        ("src/archive/ui/unpackcmd.cpp", "BadTarget", "target"),
        ("src/archive/commands/archivecommands.cpp", "BadTarget", "req.input"),
        ("src/mainwin/editors/filetypedlg.cpp", "NotAProgram", "{FmtArg(req.input)}"),
        ("src/mainwin/editors/assocdlg.cpp", "NotAProgram", "{FmtArg(req.input)}"),
        ("src/mainwin/commands/editfiles.cpp", "CannotOpenOrCreate", "req.input"),
        ("src/shared/startenv.cpp", "SettingsUnplaceable", "f.file"),
        ("src/remote/commands/connect.cpp", "LogFileFailed", "{logFile.name}"),
        ("src/config/confignb.cpp", "ConfigInvalidPath", "ToStd(internalzip_tempdir->text())"),
    ],
    "a name on the server": [
        ("src/remote/remotetree.cpp", "TooDeepLeftAlone", "{name}"),
        ("src/remote/commands/remotefiles.cpp", "DeleteDirectory", "e.GetNameText()"),
        ("src/remote/commands/remotefiles.cpp", "DirectoryNotCreated", "name"),
        ("src/mainwin/commands/tempwatch.cpp", "UploadChangedFileBack", "remoteName.c_str()"),
        ("src/remote/commands/remotecopy.cpp", "CopyIntoOwnSubdir",
         "JoinRemote(s->GetCurDir(), name)"),
    ],
    "a link's address as the page gives it": [
        ("src/viewer/ui/listercommands.cpp", t, "{target}")
        for t in ("ListerLinkNotOpened", "ListerLinkNoOpener")
    ],
    "a name inside an archive, or a file's name without its folder": [
        ("src/archive/ui/packcmd.cpp", "RemoveFromArchiveOne", "selection->At(0)->GetName()"),
        ("src/archive/zip/zippack.cpp", "ReplaceInArchive", "target"),
        ("src/archive/commands/archiveextract.cpp", "EntryGone", "innerPath"),
        ("src/mainwin/commands/packedfiles.cpp", "ErrorInPackedFile", "name"),
        ("src/helpers/properties/propsheet.cpp", "PropertiesCaption", "p.name.c_str()"),
    ] + [("src/fileops/ui/encodecmds.cpp", t, "name") for t in ("MimeState", "UueState",
                                                                "XxeState")]
      + [("src/fileops/ui/decodecmds.cpp", t, "names") for t in ("MimeState", "UueState",
                                                                 "XxeState", "HqxState")],
    "a Linux path already, or no path": [
        ("src/print/ui/printjob.cpp", "PrintFileFailed", "file"),
        ("src/helpers/properties/propsheet.cpp", "LinkTo", "p.linkTarget.c_str()"),
        ("src/remote/ftpdata.cpp", "PasvAddressIgnored", "{namedAddress.Text(), peer.Text()}"),
        ("src/mainwin/panels/renameinplace.cpp", "RenameFailedBecause",
         "TextById(texts::kBackslashName)"),
        ("src/archive/ui/unpackcmd.cpp", "NoUnpackerProgram", "TypeName(type)"),
        ("src/archive/commands/externalextract.cpp", "NoUnpackerProgram", "name"),
        ("src/fileops/space.cpp", "SpaceWithDirectories", "files"),
        ("src/fileops/space.cpp", "SpaceFilesOnly", "files"),
        ("src/print/printlist.cpp", "KInFiles", "FormatLongGrouped(files)"),
    ] + [("src/archive/commands/packerlines.cpp", t, "job.archive")
         for t in ("CannotWrite", "WriteError", "ArchiveNotReplaced")],
}
REVIEWED = {place for places in REVIEWED_BY_REASON.values() for place in places}

PATHY = re.compile(r"(?i)(path|name|file|dir|folder|target|source|archive|local|\bbar\b|"
                   r"barfile|cmd|chosen|dest|outer|inner|changed|input|where)")
SHOWN = re.compile(r"\b(ShownPath|ShortenPath|FormatWithShortPath|BarLinuxPath)\s*\(|"
                   r"\bshown\w*|\w*Shown\b|\blinux\w*|\w*Linux\b|\bstd::to_string\s*\(|"
                   r"\bFormatInt64Grouped\s*\(|\bFsErrorText\s*\(|\bFsSystemText\s*\(")
FORMAT = re.compile(r"\b(FormatText|FormatTextV|FormatTextArgs)\s*\(\s*TextById\s*\(")
APPEND = re.compile(r"\bTextById\s*\(\s*texts::k(\w+)\s*\)\s*\+")
TEXT_ID = re.compile(r"texts::k(\w+)")


def arguments(code, start):
    """The arguments of the call whose "(" ends at `start`."""
    depth, i, begin, out = 0, start, start, []
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                out.append(code[begin:i])
                break
            depth -= 1
        elif c == "," and depth == 0:
            out.append(code[begin:i])
            begin = i + 1
        i += 1
    return out


def appended(code, start):
    """The operand after a "+" at `start`, up to the next "+", ";", "," or
    closing bracket at its own depth."""
    depth, i = 0, start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c in "+;," and depth == 0:
            break
        i += 1
    return code[start:i]


def texts_with_values(root):
    """The names of the texts that take a value ("%s" in the English text)."""
    ids = {}
    with open(os.path.join(root, "src/shared/textnames.txt"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith(";") and "=" in line:
                name, number = line.split("=", 1)
                ids[name.strip()] = int(number)
    taking = set()
    for table in ("src/shared/stringtable.inc", "src/shared/owntexts.inc"):
        with open(os.path.join(root, table), encoding="utf-8") as f:
            for m in re.finditer(r'\{(\d+),\s*"((?:[^"\\]|\\.)*)"', f.read()):
                if "%s" in m.group(2):
                    taking.add(int(m.group(1)))
    return {name for name, number in ids.items() if number in taking}


def findings(root):
    """(file, line, text name, value) of each path-like value shown without
    the conversion and not reviewed."""
    taking = texts_with_values(root)
    found = []
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                code = code_of(f.read())
            uses = []
            for m in FORMAT.finditer(code):
                args = arguments(code, code.index("(", m.start()) + 1)
                names = [t for t in TEXT_ID.findall(args[0]) if t in taking]
                uses += [(m.start(), t, a) for t in names[:1] for a in args[1:]]
            for m in APPEND.finditer(code):
                uses.append((m.start(), m.group(1), appended(code, m.end())))
            for at, text, value in uses:
                value = " ".join(value.split())
                if not PATHY.search(value) or SHOWN.search(value):
                    continue
                if (rel, text, value) in REVIEWED:
                    continue
                found.append((rel, code.count("\n", 0, at) + 1, text, value))
    return found


class ShownPaths(unittest.TestCase):
    def tree(self, files):
        root = tempfile.TemporaryDirectory()
        self.addCleanup(root.cleanup)
        base = {
            "src/shared/textnames.txt": "; names\nTakesPath=12\nPlain=13\nPrefix=14\n",
            "src/shared/stringtable.inc": '{12, "Cannot read %s!"},\n{13, "Done."},\n'
                                          '{14, "Error in "},\n',
            "src/shared/owntexts.inc": "",
        }
        for rel, text in {**base, **files}.items():
            full = os.path.join(root.name, rel)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        return root.name

    def test_a_path_shown_in_the_programs_form_is_found(self):
        for line in ["MessageBox(o, FormatTextV(TextById(texts::kTakesPath), path), c, 0);",
                     "t = FormatTextArgs(TextById(texts::kTakesPath), e.Name.c_str());",
                     "t = FormatText(TextById(texts::kTakesPath), {FmtArg(barFile_)});",
                     "t = FormatTextV(\n    TextById(ok ? texts::kTakesPath : texts::kPlain),\n"
                     "    targetDir);",
                     "t = TextById(texts::kPrefix) + archive + \"!\";"]:
            with self.subTest(line=line):
                root = self.tree({"src/a/a.cpp": "void f() {\n    " + line + "\n}\n"})
                found = findings(root)
                self.assertEqual(len(found), 1, found)
                self.assertEqual(found[0][:2], ("src/a/a.cpp", 2))

    def test_converted_values_and_other_values_pass(self):
        for line in ["t = FormatTextV(TextById(texts::kTakesPath), ShownPath(path));",
                     "t = FormatTextV(TextById(texts::kTakesPath), ShortenPath(file));",
                     "t = FormatTextV(TextById(texts::kTakesPath), shownName);",
                     "t = FormatTextV(TextById(texts::kTakesPath), count);",
                     "t = FormatTextV(TextById(texts::kPlain), path);",
                     "t = TextById(texts::kPrefix) + ShortenPath(archive);",
                     "t = TextById(texts::kPrefix) + \"\\r\";",
                     "// t = FormatTextV(TextById(texts::kTakesPath), path);"]:
            with self.subTest(line=line):
                root = self.tree({"src/a/a.cpp": "void f() {\n    " + line + "\n}\n"})
                self.assertEqual(findings(root), [])

    def test_every_reviewed_place_still_exists(self):
        # A reviewed place that went away must leave the table too, so that
        # the table never waves through a new place by an old entry.
        seen = set()
        for folder, _, files in os.walk(os.path.join(ROOT, "src")):
            for name in files:
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
                    with open(path, encoding="utf-8", errors="replace") as f:
                        code = " ".join(code_of(f.read()).split())
                    for (file, text, value) in REVIEWED:
                        if file == rel and "k" + text in code and value in code:
                            seen.add((file, text, value))
        self.assertEqual(sorted(set(REVIEWED) - seen), [])

    def test_the_checkout_shows_every_local_path_as_a_linux_path(self):
        found = findings(ROOT)
        self.assertEqual(found, [], "\n".join(f"{f}:{n}: {t} <- {v}" for f, n, t, v in found))


if __name__ == "__main__":
    unittest.main()
