#!/usr/bin/env python3
"""tools/gen-texts on small name files: the build stops on a name file the
code could not rely on, and the header names each id under its text."""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "gen-texts")

TABLE = ('{0, "Access denied on file\\n%s!"},\n'
         '{51, "No files selected!"},\n'
         '{184, "Please insert disk number %i!"},\n'
         '{9009, "&Continue;&Skip;&Abort"},\n'
         '{9010, "ends in c:\\\\"},\n')
OWN = '// comment\n{9500, "Split of %s succeeded!"},\n'


def run(names, table=TABLE):
    with tempfile.TemporaryDirectory() as d:
        paths = {}
        for name, text in (("names.txt", names), ("table.inc", table), ("own.inc", OWN)):
            paths[name] = os.path.join(d, name)
            with open(paths[name], "wb") as f:
                f.write(text.encode("utf-8") if isinstance(text, str) else text)
        out = os.path.join(d, "textids.h")
        p = subprocess.run([sys.executable, TOOL, paths["names.txt"], out, paths["table.inc"],
                            paths["own.inc"]], capture_output=True, text=True)
        header = ""
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                header = f.read()
        return p.returncode, header, p.stderr


class GenTexts(unittest.TestCase):
    def test_refuses_what_the_code_could_not_rely_on(self):
        cases = [
            ("an id without a text", "NoFiles=51\nGone=52\n", "names.txt:2: no string table"),
            ("a name twice in another case", "NoFiles=51\nNOFILES=184\n", "names.txt:2: NOFILES repeats"),
            ("two names for one id", "NoFiles=51\nNoFilesAgain=51\n", "names.txt:2: 51 is already named"),
            ("ids out of order", "InsertDisk=184\nNoFiles=51\n", "names.txt:2: 51 is out of order"),
            ("beyond 16 bits", "Big=32768\n", "is not a text id"),
            ("negative", "Neg=-5\n", "is not a text id"),
            ("hexadecimal", "Hex=0x33\n", "is not a text id"),
            ("a blank before the id", "NoFiles= 51\n", "is not a text id"),
            ("a lower-case name", "noFiles=51\n", "is not a name"),
            ("a k in front", "kNoFiles=51\n", "is not a name"),
            ("not an identifier", "No-Files=51\n", "is not a name"),
            ("no equals sign", "NoFiles\n", 'expected "Name=id"'),
            ("not UTF-8", b"; caf\xe9\nNoFiles=51\n", "names.txt:1: the file is not UTF-8"),
        ]
        for what, names, message in cases:
            with self.subTest(what=what):
                code, header, err = run(names)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertEqual(header, "")

    def test_writes_names_under_their_texts(self):
        code, header, err = run("; the file's own comment\r\n\r\nAccessDenied=0\r\nNoFilesSelected=51\n"
                                "EndsInBackslash=9010\nSplitDone=9500\n")
        self.assertEqual(code, 0, err)
        self.assertIn("namespace texts {", header)
        self.assertIn("// Access denied on file\\n%s!\ninline constexpr int kAccessDenied = 0;\n", header)
        self.assertIn("// No files selected!\ninline constexpr int kNoFilesSelected = 51;\n", header)
        # The second table counts too; a comment never ends in a backslash.
        self.assertIn("inline constexpr int kSplitDone = 9500;\n", header)
        self.assertIn("// ends in c:\ninline constexpr int kEndsInBackslash = 9010;\n", header)
        self.assertIn('    {"AccessDenied", kAccessDenied},\n    {"NoFilesSelected", kNoFilesSelected},\n',
                      header)
        self.assertNotIn("the file's own comment", header)
        self.assertNotIn("InsertDisk", header)

    def test_long_texts_are_cut_in_the_comment(self):
        code, header, err = run("Long=1\n", '{1, "' + "x" * 200 + '"},\n')
        self.assertEqual(code, 0, err)
        self.assertIn("// " + "x" * 90 + "...\ninline constexpr int kLong = 1;", header)


if __name__ == "__main__":
    unittest.main()
