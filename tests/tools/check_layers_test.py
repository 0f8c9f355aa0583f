#!/usr/bin/env python3
"""tools/check-layers on small source trees: every include form is resolved,
and the run-time libraries, the helpers and main.cpp are layers."""
import os
import subprocess
import sys
import unittest

from sourcetree import TOOLS, load_tool, run_tool

TOOL = os.path.join(TOOLS, "check-layers")
TOOL_MODULE = load_tool("check-layers")


def run(files):
    """Runs the check over a tree of `files` (path -> text); (exit code, stdout, stderr)."""
    return run_tool(TOOL_MODULE, files)


# Headers every tree below has, so that includes resolve.
BASE = {
    "mainwin/dispatch.h": "#pragma once\n",
    "panel/panel.h": "#pragma once\n",
    "shared/texts.h": "#pragma once\n",
    "platform/core/ascii.h": "#pragma once\n",
    "archive/archive.h": "#pragma once\n",
    "libs/unpacker/unpacker.h": "#pragma once\n",
}


class Layers(unittest.TestCase):
    def assertFlags(self, files, where):
        code, out, err = run({**BASE, **files})
        self.assertEqual(code, 1, out + err)
        self.assertIn(where, out)

    def assertClean(self, files):
        code, out, err = run({**BASE, **files})
        self.assertEqual(code, 0, out + err)
        self.assertEqual(out, "")

    def test_every_include_form_that_reaches_up_is_flagged(self):
        for spelled in ['"mainwin/dispatch.h"', '"../mainwin/dispatch.h"', "<mainwin/dispatch.h>",
                        '"./../mainwin/dispatch.h"', '"../panel/../mainwin/dispatch.h"',
                        '  #  include "../mainwin/dispatch.h"']:
            with self.subTest(spelled=spelled):
                line = spelled if spelled.lstrip().startswith("#") else f"#include {spelled}"
                self.assertFlags({"panel/panelread.cpp": line + "\n"}, "src/panel/panelread.cpp:1")

    def test_includes_within_and_below_the_layer_pass(self):
        self.assertClean({
            "panel/panelread.cpp": '#include "panel.h"\n#include "../shared/texts.h"\n'
                                   '#include "platform/core/ascii.h"\n#include <vector>\n'
                                   '#include "libs/unpacker/unpacker.h"\n',
            "mainwin/mainwin.cpp": '#include "dispatch.h"\n#include "panel/panel.h"\n',
            "main.cpp": '#include "mainwin/dispatch.h"\n',
        })

    def test_a_library_includes_only_its_own_folder(self):
        self.assertClean({"libs/unpacker/unpack.cpp": '#include "unpacker.h"\n#include <zlib.h>\n'})
        for spelled in ['"archive/archive.h"', '"../../shared/texts.h"', '"platform/core/ascii.h"']:
            with self.subTest(spelled=spelled):
                self.assertFlags({"libs/unpacker/unpack.cpp": f"#include {spelled}\n"},
                                 "src/libs/unpacker/unpack.cpp:1: libs/unpacker")

    def test_printing_and_the_configuration_notebook_have_their_places(self):
        extra = {"shared/widgets/controls.h": "#pragma once\n", "print/pagelayout.h": "#pragma once\n",
                 "print/ui/printdlg.h": "#pragma once\n"}
        self.assertClean({**extra,
                          "print/pagelayout.cpp": '#include "pagelayout.h"\n#include "panel/panel.h"\n',
                          "print/ui/printdlg.cpp": '#include "printdlg.h"\n#include "print/pagelayout.h"\n'
                                                  '#include "shared/widgets/controls.h"\n',
                          "config/pages.cpp": '#include "print/ui/printdlg.h"\n#include "panel/panel.h"\n',
                          "mainwin/mainwin.cpp": '#include "config/pages.h"\n'})
        for own, spelled in [("print/pagelayout.cpp", "shared/widgets/controls.h"),
                             ("panel/panelread.cpp", "shared/widgets/controls.h"),
                             ("print/pagelayout.cpp", "print/ui/printdlg.h"),
                             ("print/ui/printdlg.cpp", "mainwin/dispatch.h"),
                             ("config/pages.cpp", "mainwin/dispatch.h")]:
            with self.subTest(own=own, spelled=spelled):
                self.assertFlags({**extra, "config/pages.h": "#pragma once\n",
                                  own: f'#include "{spelled}"\n'}, f"src/{own}:1")

    def test_a_helper_uses_the_foundations_and_nobody_includes_it(self):
        self.assertClean({"helpers/links/links.cpp": '#include "platform/core/ascii.h"\n'
                                                     '#include "shared/texts.h"\n'})
        self.assertFlags({"helpers/links/links.cpp": '#include "panel/panel.h"\n'},
                         "src/helpers/links/links.cpp:1")
        self.assertFlags({"helpers/links/links.h": "#pragma once\n",
                          "mainwin/x.cpp": '#include "helpers/links/links.h"\n'},
                         "src/mainwin/x.cpp:1")

    def test_main_is_a_layer_and_includes_no_helper(self):
        self.assertFlags({"helpers/links/links.h": "#pragma once\n",
                          "main.cpp": '#include "helpers/links/links.h"\n'}, "src/main.cpp:1")

    def test_a_file_of_an_unknown_folder_is_flagged(self):
        self.assertFlags({"newthing/a.cpp": "int a;\n"}, "src/newthing/a.cpp: no layer")
        self.assertFlags({"other.cpp": "int a;\n"}, "src/other.cpp: no layer")

    def test_an_include_the_check_cannot_follow_is_flagged(self):
        self.assertFlags({"panel/a.cpp": "#include HEADER\n"}, "src/panel/a.cpp:1")

    def test_the_real_tree_is_clean(self):
        p = subprocess.run([sys.executable, TOOL], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)


if __name__ == "__main__":
    unittest.main()
