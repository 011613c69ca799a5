#!/usr/bin/env python3
"""Two builds of one commit make the same bytes. From a copy of the source in
another folder, at another time: the page bundle and the Debian package
(--deb-launcher, made twice), and with --launcher the launcher itself, built
again in a second build folder configured like --build. Any difference fails
with diffoscope's explanation.

    reproducible_test.py --build DIR --work DIR --version V
        [--deb-launcher FILE] [--launcher FILE --preset NAME [--cmake-arg ARG...]]

The second launcher build starts with the first's demo update key (a demo
build makes one per folder; a release gives the real one to both). Sanitizer
builds name their sources by full path and cannot be compared; the release
tool builds both packages twice in full, this is the part a test run affords.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
ARGS = None


def copy_source(target):
    """The tracked files as they stand in the working tree, and the page's
    installed packages (linked: they are inputs, not output)."""
    files = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "-z"], capture_output=True, check=True
    ).stdout.split(b"\0")
    for name in filter(None, files):
        source = ROOT / os.fsdecode(name)
        if source.is_file():
            destination = target / os.fsdecode(name)
            destination.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(source, destination)
    (target / "ui" / "node_modules").symlink_to(ROOT / "ui" / "node_modules")
    # The page's type files are made once per tree from the package and kept
    # while they are newer than it; the copy takes the tree's as they are.
    if (ROOT / "ui" / "generated").is_dir():
        shutil.copytree(ROOT / "ui" / "generated", target / "ui" / "generated")


def explain(a, b):
    report = subprocess.run(
        ["diffoscope", "--no-progress", "--timeout", "120", "--max-report-size", "200000"]
        + ["--text", "-", str(a), str(b)],
        capture_output=True,
        text=True,
    )
    return report.stdout or report.stderr


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError(
            f"{command[0]} failed:\n{result.stdout[-4000:]}{result.stderr[-4000:]}"
        )
    return result


def commit_time():
    return int(run(["git", "-C", str(ROOT), "log", "-1", "--format=%ct"]).stdout.strip() or 0)


def make_deb(build_deb, launcher, out, epoch):
    run(
        ["bash", str(build_deb), str(launcher), ARGS.version, str(out)],
        env=dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)),
    )
    return out / f"nimbo-launcher_{ARGS.version}_amd64.deb"


class Reproducible(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(ARGS.work)
        shutil.rmtree(cls.work, ignore_errors=True)
        # Another depth than the tree's, so that no path can cancel out.
        cls.source = cls.work / "another" / "source-copy"
        copy_source(cls.source)

    def assertSameFile(self, first, second):
        self.assertTrue(second.is_file(), f"{second} was not made")
        if first.read_bytes() != second.read_bytes():
            self.fail(f"{first.name} differs between the builds:\n{explain(first, second)}")

    def test_the_launcher_is_the_same(self):
        if not ARGS.launcher:
            self.skipTest("no --launcher: this build's launcher is not compared")
        first = pathlib.Path(ARGS.launcher)
        second_build = self.work / "second-build"
        if (pathlib.Path(ARGS.build) / "demo").is_dir():
            shutil.copytree(pathlib.Path(ARGS.build) / "demo", second_build / "demo")
        run(
            ["cmake", "--preset", ARGS.preset, "-B", str(second_build), *ARGS.cmake_arg],
            cwd=self.source,
        )
        run(["cmake", "--build", str(second_build), "--target", "nimbo-launcher"], cwd=self.source)
        self.assertSameFile(first, second_build / first.name)

    def test_the_page_bundle_is_the_same(self):
        # The same settings and date for both: the tree's page beside the copy's.
        env = dict(
            os.environ,
            NIMBO_SETTINGS_FILE=str(pathlib.Path(ARGS.build) / "generated" / "settings.json"),
            SOURCE_DATE_EPOCH=str(commit_time()),
        )
        pages = {}
        for name, source in (("tree", ROOT), ("copy", self.source)):
            pages[name] = self.work / f"page-from-the-{name}"
            run(
                [str(ROOT / "ui" / "node_modules" / ".bin" / "vite"), "build"]
                + ["--outDir", str(pages[name]), "--emptyOutDir", "--logLevel", "warn"],
                cwd=source / "ui",
                env=env,
            )
        first, second = pages["tree"], pages["copy"]
        names = sorted(p.relative_to(first) for p in first.rglob("*") if p.is_file())
        self.assertTrue(names)
        self.assertEqual(
            names, sorted(p.relative_to(second) for p in second.rglob("*") if p.is_file())
        )
        for name in names:
            self.assertSameFile(first / name, second / name)

    def test_the_debian_package_is_the_same(self):
        if not ARGS.deb_launcher:
            self.skipTest("no --deb-launcher: no Debian package is made")
        epoch = commit_time()
        launcher = pathlib.Path(ARGS.deb_launcher)
        first = make_deb(
            ROOT / "packaging" / "linux" / "build-deb.sh", launcher, self.work / "deb-first", epoch
        )
        # Another second on the clock: a time stamp that is not the epoch shows.
        time.sleep(1.1)
        second = make_deb(
            self.source / "packaging" / "linux" / "build-deb.sh",
            launcher,
            self.work / "deb-second",
            epoch,
        )
        self.assertSameFile(first, second)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--deb-launcher")
    parser.add_argument("--launcher")
    parser.add_argument("--preset")
    parser.add_argument("--cmake-arg", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    for name in ("build", "work", "deb_launcher", "launcher"):
        if getattr(ARGS, name):
            setattr(ARGS, name, str(pathlib.Path(getattr(ARGS, name)).resolve()))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
