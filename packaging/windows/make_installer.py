#!/usr/bin/env python3
"""Makes the launcher's NSIS installer from its four inputs, byte for byte the
same whenever the inputs and the time are the same.

    make_installer.py --version X.Y.Z --launcher EXE --loader DLL --icon ICO
        --out SETUP [--script NSI] [--epoch SECONDS] [--keep-inputs DIR]
        [--sign-uninstaller COMMAND]

NSIS records each packed file's modification time, so the inputs are copied
into a private folder and dated --epoch (default: SOURCE_DATE_EPOCH) first.
--keep-inputs leaves those copies and installer.json (version and epoch) in
DIR, from which the release tool makes the installer again around a signed
launcher. --sign-uninstaller names a command that makensis runs on the
uninstaller it writes, with the file's path as its last argument, before it
packs it.
"""
import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
SCRIPT = HERE / "installer.nsi"
INPUTS = {"launcher": "nimbo-launcher.exe", "loader": "WebView2Loader.dll", "icon": "app.ico"}


class Failed(Exception):
    pass


def file_version(version):
    """Windows versions have four numbers; the project's has three."""
    core = version.split("-", 1)[0].split("+", 1)[0]
    parts = core.split(".")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        raise Failed(f"{version!r} is not a version x.y.z")
    return ".".join(parts + ["0"])


def stage(folder, epoch, files):
    """Copies files ({name: source}) into folder, each dated epoch."""
    for name, source in files.items():
        target = folder / name
        shutil.copyfile(source, target)
        os.utime(target, (epoch, epoch))


def make_installer(
    version, files, out, epoch, script=SCRIPT, sign_uninstaller=None, keep=None, env=None
):
    """files: {"launcher": path, "loader": path, "icon": path}."""
    with tempfile.TemporaryDirectory(prefix="nimbo-installer-") as temp:
        folder = pathlib.Path(temp)
        stage(folder, epoch, {INPUTS[k]: files[k] for k in INPUTS} | {"installer.nsi": script})
        if keep is not None:
            keep.mkdir(parents=True, exist_ok=True)
            for name in [*INPUTS.values(), "installer.nsi"]:
                shutil.copy2(folder / name, keep / name)
            (keep / "installer.json").write_text(
                json.dumps({"version": version, "epoch": epoch}, indent=2) + "\n"
            )
        command = [
            "makensis",
            "-V2",
            "-WX",
            "-INPUTCHARSET",
            "UTF8",
            f"-DVERSION={version}",
            f"-DFILE_VERSION={file_version(version)}",
            f"-DLAUNCHER_EXE={folder / INPUTS['launcher']}",
            f"-DLOADER_DLL={folder / INPUTS['loader']}",
            f"-DICON={folder / INPUTS['icon']}",
            f"-DOUTFILE={pathlib.Path(out).resolve()}",
        ]
        if sign_uninstaller:
            command.append(f"-DSIGN_UNINSTALLER={sign_uninstaller}")
        command.append(str(folder / "installer.nsi"))
        pathlib.Path(out).parent.mkdir(parents=True, exist_ok=True)
        result = subprocess.run(command, capture_output=True, text=True, cwd=folder, env=env)
        if result.returncode != 0:
            raise Failed(f"makensis failed:\n{result.stdout}{result.stderr}".rstrip())


def make_from_kept(inputs, out, launcher=None, sign_uninstaller=None, env=None):
    """The installer again from a --keep-inputs folder, its launcher replaced
    by `launcher` when given."""
    recipe = json.loads((inputs / "installer.json").read_text())
    files = {key: inputs / name for key, name in INPUTS.items()}
    if launcher is not None:
        files["launcher"] = launcher
    make_installer(
        recipe["version"],
        files,
        out,
        int(recipe["epoch"]),
        script=inputs / "installer.nsi",
        sign_uninstaller=sign_uninstaller,
        env=env,
    )


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--launcher", type=pathlib.Path, required=True)
    parser.add_argument("--loader", type=pathlib.Path, required=True)
    parser.add_argument("--icon", type=pathlib.Path, required=True)
    parser.add_argument("--out", type=pathlib.Path, required=True)
    parser.add_argument("--script", type=pathlib.Path, default=SCRIPT)
    parser.add_argument("--epoch", type=int)
    parser.add_argument("--keep-inputs", type=pathlib.Path)
    parser.add_argument("--sign-uninstaller")
    options = parser.parse_args(argv)
    epoch = options.epoch
    if epoch is None:
        epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0") or 0)
    files = {"launcher": options.launcher, "loader": options.loader, "icon": options.icon}
    try:
        make_installer(
            options.version,
            files,
            options.out,
            epoch,
            script=options.script,
            sign_uninstaller=options.sign_uninstaller,
            keep=options.keep_inputs,
        )
    except Failed as failure:
        print(f"make_installer: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
