"""What the tests of the source checks in tools/ share: the check loaded as a
module, and a run of it over a small tree of files in a temporary folder."""
import contextlib
import importlib.machinery
import importlib.util
import io
import os
import tempfile

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")


def load_tool(name):
    """The script tools/`name` as a module."""
    path = os.path.join(TOOLS, name)
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


def run_tool(module, files):
    """Runs the check over a tree of `files` (path -> text); (exit code,
    stdout, stderr)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        out, err = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
            code = module.main(["check", "--root", root])
        return code, out.getvalue(), err.getvalue()
