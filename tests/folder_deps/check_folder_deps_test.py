#!/usr/bin/env python3
"""Runs scripts/check-folder-deps on small source trees written to a temporary folder and checks its
verdict and the faults it names."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-folder-deps"


def run_check(files, *extra):
    """Writes {relative path: text} under a fresh src/ and runs the check on it."""
    with tempfile.TemporaryDirectory() as tmp:
        root = Path(tmp) / "src"
        root.mkdir()
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        done = subprocess.run([sys.executable, str(SCRIPT), str(root), *extra], capture_output=True,
                              text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


# A sound layering: app on top, two subsystems that share ui, ui over the core.
LAYERED = {
    "app/window.cpp": '#include "app/window.h"\n#include "tree/model.h"\n#include "editor/editor.h"\n',
    "app/window.h": '#include "ui/host.h"\n',
    "tree/model.cpp": '#include "tree/model.h"\n#include "ui/host.h"\n#include "json/value.h"\n',
    "editor/editor.cpp": '#include "editor/editor.h"\n#include "tree/model.h"\n',
    "ui/host.h": '#include "json/value.h"\n',
    "json/value.h": "#include <string>\n",
}


class CheckFolderDepsTest(unittest.TestCase):
    def test_verdicts(self):
        # (name, files, expected exit status, texts the output must hold, texts it must not hold)
        cases = [
            ("layered tree passes", LAYERED, 0, ["5 folders, 7 edges, no cycle"], ["->"]),
            ("two folders including each other", {
                "a/one.cpp": '#include "b/two.h"\n',
                "b/two.h": '#pragma once\n#include "a/one.h"\n',
                "a/one.h": "",
            }, 1, ["a -> b -> a", "src/a/one.cpp:1", "src/b/two.h:2"], []),
            ("a longer loop beside a sound branch", {
                **LAYERED,
                "ui/theme.cpp": '#include "ui/theme.h"\n\n#include "tree/model.h"\n',
            }, 1, ["tree -> ui -> tree", "src/ui/theme.cpp:3"], ["json ->"]),
            ("three folders in a ring", {
                "x/a.h": '#include "y/b.h"\n',
                "y/b.h": '#include "z/c.h"\n',
                "z/c.h": '  #  include "x/a.h"\n',
            }, 1, ["x -> y -> z -> x"], []),
            ("two separate loops are both named", {
                "a/a.h": '#include "b/b.h"\n',
                "b/b.h": '#include "a/a.h"\n',
                "c/c.h": '#include "d/d.h"\n',
                "d/d.h": '#include "c/c.h"\n',
            }, 1, ["a -> b -> a", "c -> d -> c"], []),
            ("a folder below including the window", {
                **LAYERED,
                "tree/fill.cpp": '#include "app/window.h"\n',
            }, 1, ["tree includes a header of app/", "src/tree/fill.cpp:1"], []),
            ("includes that are no folder edges", {
                "a/a.cpp": ('#include "a/a.h"\n'          # its own folder
                            "#include <b/b.h>\n"          # a system header
                            '#include "support/x.h"\n'    # not a folder of the tree
                            '// #include "b/b.h"\n'       # commented out
                            '#include "b.h"\n'),          # no folder at all
                "a/a.h": "",
                "b/b.h": '#include "a/a.h"\n',
            }, 0, ["2 folders, 1 edges, no cycle"], []),
            ("files in nested folders count for their top folder", {
                "a/deep/inner/a.h": '#include "b/b.h"\n',
                "b/b.h": '#include "a/deep/inner/a.h"\n',
            }, 1, ["a -> b -> a", "src/a/deep/inner/a.h:1"], []),
        ]
        for name, files, status, present, absent in cases:
            with self.subTest(name):
                code, output = run_check(files)
                self.assertEqual(code, status, output)
                for text in present:
                    self.assertIn(text, output)
                for text in absent:
                    self.assertNotIn(text, output)

    def test_top_folder_is_a_setting(self):
        files = {"shell/main.cpp": '#include "core/x.h"\n', "core/x.h": '#include "shell/main.h"\n',
                 "shell/main.h": ""}
        code, output = run_check(files, "--top", "shell")
        self.assertEqual(code, 1, output)
        self.assertIn("core includes a header of shell/", output)
        self.assertIn("core -> shell -> core", output)
        # With another top folder the same tree still fails, for its loop alone.
        code, output = run_check(files)
        self.assertEqual(code, 1, output)
        self.assertNotIn("includes a header of", output)

    def test_missing_root_is_a_usage_error(self):
        done = subprocess.run([sys.executable, str(SCRIPT), "/nonexistent/src"], capture_output=True,
                              text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertIn("is not a folder", done.stderr)


if __name__ == "__main__":
    unittest.main()
