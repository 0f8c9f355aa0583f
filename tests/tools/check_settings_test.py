#!/usr/bin/env python3
"""tools/check-settings on small trees: a settings file call outside the
platform layer is found wherever it stands, the files that read data in that
format pass with their own sections only, and the program is clean."""
import os
import subprocess
import sys
import unittest

from sourcetree import TOOLS, load_tool, run_tool

TOOL = os.path.join(TOOLS, "check-settings")
TOOL_MODULE = load_tool("check-settings")


def run(files):
    code, out, _ = run_tool(TOOL_MODULE, files)
    return code, out


class Settings(unittest.TestCase):
    def test_calls_outside_the_layer_are_found(self):
        for line in ['int v = GetPrivateProfileInt("Layout", "CmdLine", 1, MainIniPath);',
                     'WritePrivateProfileString(sec.c_str(), key, "1", Ini());',
                     "for (auto &k : GetPrivateProfileKeys(kSection, ini)) {}",
                     'x = GetProfileString("intl", "sDecimal", ".");',
                     'x = ::GetPrivateProfileString ( "a", "b", "", f);',
                     'WriteProfileString("windows", "run", nullptr);',
                     'ok = GetPrivateProfileValue("S", "k", f, v);']:
            for path in ("src/mainwin/a.cpp", "src/fileops/ui/b.h", "src/shared/c.cpp"):
                with self.subTest(line=line, path=path):
                    code, out = run({path: f"void f() {{\n    {line}\n}}\n"})
                    self.assertEqual(code, 1, out)
                    self.assertIn(f"{path}:2:", out)
                    self.assertIn("declaration", out)

    def test_a_call_over_several_lines_is_reported_at_its_name(self):
        code, out = run({"src/mainwin/a.cpp": 'int x;\nint v =\n    GetPrivateProfileInt(\n'
                                              '        "Layout", "x", 0, f);\n'})
        self.assertEqual(code, 1)
        self.assertIn("src/mainwin/a.cpp:3:", out)

    def test_the_layer_comments_strings_and_other_names_pass(self):
        for path, text in [
            ("src/platform/core/profile.cpp", 'int v = GetPrivateProfileInt("S", "k", 0, f);\n'),
            ("src/platform/core/settings.cpp", "WritePrivateProfileString(s, k, v, File());\n"),
            ("src/mainwin/a.cpp", "// GetPrivateProfileInt(\"S\", \"k\", 0, f) was here\n"),
            ("src/mainwin/a.cpp", "/* one\n GetPrivateProfileString(a, b, c, d)\n*/ int x;\n"),
            ("src/mainwin/a.cpp", 'puts("GetPrivateProfileInt(x)");\n'),
            ("src/mainwin/a.cpp", "x = reader.GetPrivateProfileInt(a, b, 0, f);\n"),
            ("src/mainwin/a.cpp", "x = p->GetProfileString(a, b, c);\n"),
            ("src/mainwin/a.cpp", "x = MyGetPrivateProfileInt(a, b, 0, f);\n"),
            ("src/mainwin/a.h", "int GetPrivateProfileInt(const std::string &s);\n"),
            ("tests/mainwin/a.cpp", 'WritePrivateProfileString("S", "k", "1", f);\n'),
            ("src/mainwin/a.cpp", "int v = FontSize.ReadAt(sec);\n"),
        ]:
            with self.subTest(path=path, text=text):
                code, out = run({path: text})
                self.assertEqual(code, 0, out)

    def test_data_files_may_name_their_own_sections_only(self):
        bar = "src/shared/barfile.cpp"
        cases = [
            (bar, 'constexpr const char *kSection = "Buttonbar";\n'
                  'int n = GetPrivateProfileInt(kSection, "Buttoncount", 0, f);\n', 0),
            (bar, 'int n = GetPrivateProfileInt("buttonbar", "x", 0, f);\n', 0),  # any case
            (bar, 'int n = GetPrivateProfileInt("Configuration", "x", 0, f);\n', 1),
            (bar, 'constexpr const char *kOther = "Layout";\n'
                  'int n = GetPrivateProfileInt(kOther, "x", 0, f);\n', 1),
            ("src/shared/historylist.cpp",
             "v = GetPrivateProfileString(section, std::to_string(n), \"\", file);\n", 0),
            ("src/shared/historylist.cpp", 'v = GetPrivateProfileString("Colors", "x", "", f);\n',
             1),
            ("src/mainwin/menus/hotlist.cpp", 'v = GetPrivateProfileString("DirMenu", k, "", f);\n', 0),
        ]
        for path, text, expected in cases:
            with self.subTest(text=text):
                code, out = run({path: text})
                self.assertEqual(code, expected, out)
                if expected:
                    self.assertIn("no data of this file", out)

    def test_the_real_tree_is_clean(self):
        p = subprocess.run([sys.executable, TOOL], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout)


if __name__ == "__main__":
    unittest.main()
