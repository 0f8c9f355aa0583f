#!/usr/bin/env python3
"""tools/check-text-ids on small trees: a text id written as a number is
found in every form the code has used, and named ids, other numbers,
comments and strings pass."""
import contextlib
import io
import os
import unittest

from sourcetree import TOOLS, load_tool, run_tool

TOOL = os.path.join(TOOLS, "check-text-ids")
TOOL_MODULE = load_tool("check-text-ids")


def run(files):
    code, out, _ = run_tool(TOOL_MODULE, files)
    return code, out


class TextIds(unittest.TestCase):
    def test_numbers_for_texts_are_found(self):
        for line in ["s = TextById(51);", "s = TextById( 51 );", "s = TextById((51));",
                     "s = FormatTextV(TextById(64), name);",
                     "s = TextById(hidden ? 83 : 82);",
                     "s = TextById(recycle ? texts::kTrashMany : 8);",
                     "s = TextById(op == OpCopy ? 113 : op == OpMove ? 114 : 195);",
                     "s = TextById(\n        51);", "s = TextById(1072 + i);",
                     "s = LanguageStringOf(1450);", "ok = LookupLanguageString(12, text);",
                     "p = BuiltinText(0);",
                     "constexpr int kTextNoFiles = 51;", "static constexpr int kTextStop = 1142;",
                     "    constexpr int kTextAndMore = 9018;", "constexpr int kInsertDiskText = 184;",
                     "const int kTextX{12};"]:
            with self.subTest(line=line):
                code, out = run({"src/fileops/a.cpp": f"void f() {{\n    {line}\n}}\n"})
                self.assertEqual(code, 1, out)
                self.assertIn("src/fileops/a.cpp:2:", out)

    def test_names_and_other_numbers_pass(self):
        for line in ["s = TextById(texts::kNoFilesSelected);", "s = TextById(id);",
                     "s = TextById(direction == 1 ? texts::kLeftToRight : texts::kRightToLeft);",
                     "s = TextById(UI_ABOUT_FIRST + i);", "s = TextById(texts::kF3View + i);",
                     "s = TextById(i + 1);", "s = TextById(ids[2]);",
                     "s = TextById(f(1, 2));", "s = TextById(a ? b : c);",
                     "ok = LookupLanguageString(id, text);",
                     "// TextById(51) once stood here", "/* constexpr int kTextA = 1; */",
                     'Log("TextById(51)");', "constexpr int kMaxShownName = 32;",
                     "int kTextCount = count;", "s = MyTextById(51);"]:
            with self.subTest(line=line):
                code, out = run({"src/shared/a.cpp": f"void f() {{\n    {line}\n}}\n"})
                self.assertEqual(code, 0, out)

    def test_lines_count_through_block_comments(self):
        code, out = run({"src/shared/a.cpp": "/* one\n TextById(1)\n*/ x = TextById(2);\n"})
        self.assertEqual(code, 1)
        self.assertEqual(out.count("src/shared/a.cpp"), 1, out)
        self.assertIn("src/shared/a.cpp:3:", out)

    def test_the_checkout_is_clean(self):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = TOOL_MODULE.main(["check"])
        self.assertEqual(code, 0, out.getvalue())


if __name__ == "__main__":
    unittest.main()
