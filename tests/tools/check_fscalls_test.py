#!/usr/bin/env python3
"""tools/check-fscalls on small trees: a file call past the file system
layer is found in every spelling and folder of the program, and only there."""
import os
import subprocess
import sys
import unittest

from sourcetree import TOOLS, load_tool, run_tool

TOOL = os.path.join(TOOLS, "check-fscalls")
TOOL_MODULE = load_tool("check-fscalls")


def run(files):
    code, out, _ = run_tool(TOOL_MODULE, files)
    return code, out


class FsCalls(unittest.TestCase):
    def test_calls_are_found_in_every_spelling_and_folder(self):
        lines = ["int fd = ::open(p, O_RDONLY);", "n = read(fd, b, 4);", "::close(fd);",
                 "if (stat(p, &st) == 0) {}", "ok = lstat ( p , &st ) == 0;", "return unlink(p);",
                 "DIR *d = opendir(p);", "e = ::readdir(d);", "r = std::rename(a, b);",
                 "mkdir(p, 0755);", "FILE *f = std::fopen(p, \"rb\");", "char *r = realpath(p, 0);",
                 "x = !access(p, X_OK);", "getcwd(buf, sizeof buf);", "std::ifstream in(p);",
                 "std::ofstream out(p, std::ios::binary);",
                 "auto s = std::filesystem::file_size(p);", "namespace fs = std::filesystem;",
                 "QFileInfo info(path);", "if (QFile::exists(path)) {}", "QDir d(path);"]
        for folder in ("src/mainwin", "src/shared", "src/archive/commands", "src/helpers/shortcut"):
            for line in lines:
                with self.subTest(folder=folder, line=line):
                    code, out = run({f"{folder}/a.cpp": f"void f() {{\n    {line}\n}}\n"})
                    self.assertEqual(code, 1, out)
                    self.assertIn(f"{folder}/a.cpp:2:", out)

    def test_other_calls_and_places_pass(self):
        for line in ["close();", "widget->close();", "stream.read(buf, 4);", "box.open(x);",
                     "Lister::read(x);", "x = FsReadFile(p, data);", "x = myopen(p);",
                     "std::string link(line.substr(1));", "bool stat(const char *p);",
                     "// ::unlink(p) would skip the layer", "/* open(p, 0) */ int x = 1;",
                     'puts("rename(a, b)");', "QString n = QFile::decodeName(p);",
                     "QByteArray b = QFile::encodeName(s);", "QString h = QDir::homePath();",
                     "#include <fstream>"]:
            with self.subTest(line=line):
                code, out = run({"src/shared/a.cpp": f"void f() {{\n    {line}\n}}\n"})
                self.assertEqual(code, 0, out)

    def test_the_layer_libraries_tests_and_benchmarks_are_not_looked_at(self):
        for path in ("src/platform/core/fsposix.cpp", "src/platform/ui/x.cpp", "src/libs/deflate/a.cpp",
                     "tests/shared/a_test.cpp", "bench/a.cpp"):
            with self.subTest(path=path):
                code, out = run({path: "void f() {\n    ::unlink(p);\n}\n"})
                self.assertEqual(code, 0, out)

    def test_the_layers_last_error_is_read_only_by_its_own_halves(self):
        cases = [("src/fileops/a.cpp", "if (FsError != 0) return;", 1),
                 ("src/remote/a.cpp", "FsError = 18;", 1),
                 ("src/shared/textsearch.cpp", "int e = FsError;", 1),
                 ("src/shared/filesys.cpp", "FsError = 0;", 0),
                 ("src/shared/filesysops.cpp", "return FsError;", 0),
                 ("src/fileops/a.cpp", "// FsError was read here", 0),
                 ("src/fileops/a.cpp", "int e = FsErrorText(err).size();", 0)]
        for path, line, expected in cases:
            with self.subTest(path=path, line=line):
                code, out = run({path: f"void f() {{\n    {line}\n}}\n"})
                self.assertEqual(code, expected, out)
                if expected:
                    self.assertIn(f"{path}:2: FsError is the layer's own", out)

    def test_the_real_tree_is_clean(self):
        p = subprocess.run([sys.executable, TOOL], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout)


if __name__ == "__main__":
    unittest.main()
