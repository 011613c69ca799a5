"""scripts/check_includes.py against small source trees: the layer table, the
edition halves and engines, and operating-system conditionals."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_includes.py"


def run_check(files):
    """Writes `files` (path under src -> text) and runs the check on them."""
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder) / "src"
        for name, text in files.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text, encoding="utf-8")
        return subprocess.run(
            [sys.executable, "-B", str(CHECK), str(src)],
            capture_output=True,
            text=True,
            check=False,
        )


def include(target):
    return f'#include "{target}"\n'


class Includes(unittest.TestCase):
    ALLOWED = [
        ("a layer below", "presence/a.cpp", "platform/local_ipc.hpp"),
        ("its own folder", "launcher/a.cpp", "launcher/b.hpp"),
        ("a half, the neutral header", "platform/linux/a.cpp", "platform/shell.hpp"),
        ("a half, itself", "platform/windows/a.cpp", "platform/windows/wide.hpp"),
        ("the Linux engine, its half", "webhost/gtk/a.cpp", "platform/linux/shell.hpp"),
        ("the Windows engine, its half", "webhost/webview2/a.cpp", "platform/windows/wide.hpp"),
        ("an engine, the core", "webhost/gtk/a.cpp", "webhost/host.hpp"),
        ("a neutral header named like a half", "app/a.cpp", "platform/windows_path.hpp"),
        ("the command type of the presence", "game_channel/a.cpp", "presence/command.hpp"),
        ("the program's entry", "main.cpp", "app/app.hpp"),
        ("a file of no layer", "webhost/a.cpp", "generated/page_files.hpp"),
        ("the stores, the platform", "stores/a.cpp", "platform/bounded_file.hpp"),
        ("a half of the stores, the stores", "stores/linux/a.cpp", "stores/folders.hpp"),
        (
            "a half of the stores, the platform",
            "stores/windows/a.cpp",
            "platform/wine_prefixes.hpp",
        ),
        ("the launcher, the stores", "launcher/a.cpp", "stores/wine_prefixes.hpp"),
        ("app, the stores", "app/a.cpp", "stores/wine_prefixes.hpp"),
    ]
    REFUSED = [
        ("app, a half", "app/a.cpp", "platform/linux/shell.hpp"),
        ("a layer, a half", "presence/a.cpp", "platform/windows/local_ipc.hpp"),
        ("the core, a half", "webhost/a.cpp", "platform/linux/files.hpp"),
        ("the neutral platform, a half", "platform/a.cpp", "platform/linux/files.hpp"),
        ("a half, the other half", "platform/linux/a.cpp", "platform/windows/wide.hpp"),
        ("an engine, the other half", "webhost/gtk/a.cpp", "platform/windows/wide.hpp"),
        ("app, an engine", "app/a.cpp", "webhost/gtk/host.hpp"),
        ("the core, an engine", "webhost/a.cpp", "webhost/webview2/host.hpp"),
        ("an engine, the other engine", "webhost/webview2/a.cpp", "webhost/gtk/host.hpp"),
        ("a layer above", "platform/a.cpp", "launcher/install.hpp"),
        ("anything, app", "updater/a.cpp", "app/app.hpp"),
        ("the stores, a half of the platform", "stores/linux/a.cpp", "platform/linux/files.hpp"),
        ("the stores, a layer above", "stores/a.cpp", "launcher/install.hpp"),
        ("the platform, the stores", "platform/linux/a.cpp", "stores/steam.hpp"),
        ("a layer beside, the stores", "updater/a.cpp", "stores/key_values.hpp"),
        ("the launcher, a half of the stores", "launcher/a.cpp", "stores/linux/discovery.hpp"),
        ("a half of the stores, the other half", "stores/windows/a.cpp", "stores/linux/a.hpp"),
        (
            "more of the presence than its command type",
            "game_channel/a.cpp",
            "presence/presence.hpp",
        ),
    ]

    def test_allowed_includes_pass(self):
        for what, name, target in self.ALLOWED:
            with self.subTest(what):
                result = run_check({name: include(target)})
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_refused_includes_name_the_file_line_and_include(self):
        for what, name, target in self.REFUSED:
            with self.subTest(what):
                result = run_check({name: "// first line\n" + include(target)})
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"src/{name}:2:", result.stdout)
                self.assertIn(f'"{target}"', result.stdout)

    def test_edition_only_refusals_say_why(self):
        result = run_check({"app/a.cpp": include("platform/windows/wide.hpp")})
        self.assertIn("built for one edition only", result.stdout)

    def test_os_conditionals_only_in_halves_and_engines(self):
        conditional = "#ifdef _WIN32\n#endif\n"
        self.assertEqual(run_check({"platform/windows/a.cpp": conditional}).returncode, 0)
        self.assertEqual(run_check({"webhost/gtk/a.cpp": conditional}).returncode, 0)
        refused = run_check({"launcher/a.cpp": conditional})
        self.assertEqual(refused.returncode, 1)
        self.assertIn("src/launcher/a.cpp:1: operating-system conditional", refused.stdout)


if __name__ == "__main__":
    unittest.main()
