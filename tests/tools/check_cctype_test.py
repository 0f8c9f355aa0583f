#!/usr/bin/env python3
"""tools/check-cctype on small trees: the C library's classification and
case calls are found in every spelling, and only those."""
import os
import subprocess
import sys
import unittest

from sourcetree import TOOLS, load_tool, run_tool

TOOL = os.path.join(TOOLS, "check-cctype")
TOOL_MODULE = load_tool("check-cctype")


def run(files):
    code, out, _ = run_tool(TOOL_MODULE, files)
    return code, out


class Cctype(unittest.TestCase):
    def test_calls_are_found_in_every_spelling_and_folder(self):
        for folder in ("src/mainwin", "src/archive/ui", "tests/remote", "bench"):
            for line in ["if (std::isalpha(c)) {}", "x = isdigit(c);", "x = ::toupper(c);",
                         "x = std :: tolower ( c );", "return isspace(u) && isxdigit(v);",
                         "y = char(std::toupper(static_cast<unsigned char>(c)));"]:
                with self.subTest(folder=folder, line=line):
                    code, out = run({f"{folder}/a.cpp": f"void f(int c) {{\n    {line}\n}}\n"})
                    self.assertEqual(code, 1, out)
                    self.assertIn(f"{folder}/a.cpp:2:", out)

    def test_other_names_and_places_pass(self):
        for line in ["x = QChar(c).isDigit();", "x = s.toupper();", "x = p->isdigit();",
                     "x = IsAsciiDigit(c);", "x = UpperAsciiChar(c);", "x = Lexer::isalpha(c);",
                     "// std::isalpha(c) would answer by the locale",
                     "/* isdigit(c) */ x = 1;", 'puts("isdigit(c)");', "x = myisdigit(c);",
                     "x = std::isalpha(0xE4); // the locale's answer, on purpose",
                     "bool isdigit(char c);"]:
            with self.subTest(line=line):
                code, out = run({"src/shared/a.cpp": f"void f(int c) {{\n    {line}\n}}\n"})
                self.assertEqual(code, 0, out)

    def test_a_block_comment_over_lines_hides_its_calls(self):
        code, out = run({"src/shared/a.cpp": "/* one\n isdigit(c)\n*/ int x = isalpha(c);\n"})
        self.assertEqual(code, 1)
        self.assertEqual(out.count("src/shared/a.cpp"), 1, out)
        self.assertIn("src/shared/a.cpp:3:", out)

    def test_ascii_h_itself_is_exempt(self):
        code, out = run({"src/platform/core/ascii.h": "// no isalpha(c) here\nint x = isalpha(1);\n"})
        self.assertEqual(code, 0, out)

    def test_the_real_tree_is_clean(self):
        p = subprocess.run([sys.executable, TOOL], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout)


if __name__ == "__main__":
    unittest.main()
