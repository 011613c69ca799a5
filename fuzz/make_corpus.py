#!/usr/bin/env python3
"""Makes the fuzz targets' inputs.

  make_corpus.py seeds [FOLDER]      the small seeds, committed under fuzz/corpus/<target>/
                                     (default): made by the real tools and from the
                                     test suites' own fixtures
  make_corpus.py generated FOLDER    the large reproducers of fixed faults, written at
                                     build time into FOLDER/<target>/ and replayed
                                     with the seeds

Seeds are the starting points of afl-fuzz and, with the reproducers, the
inputs that replay as tests. The names of reproducers say what they once broke.
"""
import base64
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
WRITE_ZIP = ROOT / "tests" / "testdata" / "write_zip.py"
NUL = b"\0"


def run(command, cwd=None, stdin=None):
    return subprocess.run(command, cwd=cwd, input=stdin, check=True, stdout=subprocess.PIPE).stdout


def raw_strings(test_file, name):
    """The raw string literal `name = R"(...)"` of a test source."""
    text = (ROOT / test_file).read_text(encoding="utf-8")
    match = re.search(re.escape(name) + r'\s*=\s*R"\((.*?)\)"', text, re.S)
    if not match:
        sys.exit(f"make_corpus: no {name} in {test_file}")
    return match.group(1).encode("utf-8")


class Corpus:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)

    def put(self, target, name, data):
        path = self.folder / target / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


# --- ZIP archives and Deflate64 streams -------------------------------------


def sample_tree(folder):
    (folder / "sub").mkdir(parents=True)
    (folder / "a.txt").write_bytes(b"".join(b"line %d of the sample\n" % i for i in range(40)))
    (folder / "sub" / "b.bin").write_bytes(bytes(range(64)) * 2)
    (folder / "empty").mkdir()
    # Fixed times: the same seeds whenever they are made.
    for path in [folder, *folder.rglob("*")]:
        os.utime(path, (1780000000, 1780000000))


def tool_zip(work, command):
    source = work / "tree"
    out = work / "out.zip"
    if out.exists():
        out.unlink()
    run(["sh", "-c", command.replace("{out}", str(out))], cwd=source)
    return out.read_bytes()


def helper_zip(work, entries):
    out = work / "helper.zip"
    run([sys.executable, str(WRITE_ZIP), str(out)], stdin=json.dumps(entries).encode())
    return out.read_bytes()


def first_entry_data(archive):
    """The compressed bytes of an archive's first entry, from its local header."""
    (signature, _, _, _, _, _, _, packed, _, name_length, extra_length) = struct.unpack_from(
        "<IHHHHHIIIHH", archive
    )
    assert signature == 0x04034B50
    start = 30 + name_length + extra_length
    return archive[start : start + packed]


def zip_seeds(corpus, work):
    sample_tree(work / "tree")
    made_by_tools = {
        "zip-stored.zip": "zip -q -r -0 -X {out} .",
        "zip-deflate.zip": "zip -q -r -X {out} .",
        "zip-bzip2.zip": "zip -q -r -X -Z bzip2 {out} .",
        "zip-zip64.zip": "zip -q -r -X -fz {out} .",
        "zip-streamed.zip": "cat a.txt | zip -q - - > {out}",
        "7z-deflate64.zip": "7z a -tzip -mm=Deflate64 {out} .",
        "7z-lzma.zip": "7z a -tzip -mm=LZMA {out} .",
        "7z-xz.zip": "7z a -tzip -mm=XZ {out} .",
    }
    for name, command in made_by_tools.items():
        corpus.put("zip_archive", name, tool_zip(work, command))
    text = (work / "tree" / "a.txt").read_text()
    helper_archives = {
        "helper-zstd-xz.zip": [
            {"name": "z.txt", "data": text, "method": "zstd"},
            {"name": "x.txt", "data": text, "method": "xz", "zip64": True},
        ],
        "helper-lzma.zip": [{"name": "l.txt", "data": text, "method": "lzma"}],
        "helper-hostile-names.zip": [
            {"name": "../evil.txt", "data": "x"},
            {"name": "C:x.txt", "data": "x"},
            {"name": "a\\..\\..\\b.txt", "data": "x"},
            {"name": "CON.txt", "data": "x"},
            {"name": "dir/", "data": ""},
            {"name": "dir/ok.txt", "data": "fine"},
            {"name": "trailing. ", "data": "x"},
            {"name": "/rooted", "data": "x"},
        ],
        "helper-bad-crc.zip": [{"name": "a.txt", "data": "checked", "bad_crc": True}],
        # Reproducers: a 12-byte entry whose stream asks for a gigabyte or more.
        "xz-dictionary-1GiB.zip": [
            {
                "name": "a.txt",
                "data": "hello world\n",
                "method": "xz",
                "tool": ["xz", "-c", "--lzma2=dict=1GiB"],
            }
        ],
        "zstd-window-1GiB.zip": [
            {
                "name": "a.txt",
                "data": "hello world\n",
                "method": "zstd",
                "tool": ["zstd", "-q", "-c", "--zstd=wlog=30"],
            }
        ],
        "lzma-declares-1GiB.zip": [
            {
                "name": "a.txt",
                "data": "hello world\n",
                "method": "lzma",
                "dictionary": 1 << 30,
                "declared_size": 1 << 30,
            }
        ],
    }
    for name, entries in helper_archives.items():
        corpus.put("zip_archive", name, helper_zip(work, entries))

    # Raw Deflate64 streams: text, a long run (lengths with 16 extra bits) and
    # a block repeated 40 KB later (a distance beyond Deflate's window).
    block = bytes((i * 7919 + 13) % 251 for i in range(1024))
    streams = {
        "text.deflate64": (work / "tree" / "a.txt").read_bytes(),
        "long-run.deflate64": b"\0" * 100_000,
        "far-match.deflate64": block + b"\0" * 40_000 + block,
    }
    for name, content in streams.items():
        (work / "d64").mkdir(exist_ok=True)
        (work / "d64" / "f").write_bytes(content)
        os.utime(work / "d64" / "f", (1780000000, 1780000000))
        out = work / "d64.zip"
        if out.exists():
            out.unlink()
        run(["7z", "a", "-tzip", "-mm=Deflate64", str(out), "f"], cwd=work / "d64")
        corpus.put("deflate64", name, first_entry_data(out.read_bytes()))


# --- Text formats -------------------------------------------------------------


def registry_seeds(corpus):
    corpus.put(
        "wine_registry",
        "sample.reg",
        raw_strings(
            "tests/platform/linux/wine_registry_test.cpp", "constexpr std::string_view sample"
        ),
    )
    corpus.put(
        "wine_registry",
        "escapes-crlf.reg",
        b"WINE REGISTRY Version 2\r\n[A\\\\K\\]ey\\\\\\x0418\\x0433\\x0440\\x0438] 1\r\n"
        b'"v"="x"\r\n[broken\r\n"w"="lost"\r\n',
    )
    corpus.put(
        "wine_registry",
        "drives.reg",
        b"WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
        b"[Software\\\\Wine\\\\Drives] 1700000000\n#time=1da0b2c3d4e5f60\n"
        b'"c:"="hd"\n"D:"="cdrom"\n[software\\\\wine\\\\DRIVES\\\\Sub] 1\n@=dword:1\n',
    )
    # Just past the deepest level kept.
    corpus.put(
        "wine_registry",
        "deeper-than-512.reg",
        b"WINE REGISTRY Version 2\n\n[" + b"\\\\".join([b"k"] * 513) + b'] 1\n"v"=dword:1\n',
    )


def message_seeds(corpus):
    messages = {
        "object.json": b'{"type":"status","playerId":17,"text":" x ","startedAt":1700000000000}',
        "array.json": '["status",17,"у грі",5]'.encode(),
        "nulls.json": b'{"startedAt":null,"text":null,"playerId":null,"type":""}',
        "extra-members.json": b' {"type":"status","extra":[1,{"a":1,"a":2}],"x":1.5e3}\n',
        "limits.json": b'{"type":"st\\u0061tus","playerId":-9223372036854775808}',
        "duplicate.json": b'{"type":"status","type":"status"}',
    }
    for name, text in messages.items():
        corpus.put("game_message", name, text)


def address_seeds(corpus):
    for index, text in enumerate(
        [
            b"127.0.0.1:22005",
            b"play.example.net",
            b" host.name : +80 ",
            b"[::1]:22005",
            b"host:65536",
            b"a" * 254,
            b'h"ost:1',
            b"\xd0\xb3\xd1\x80\xd0\xb0:1",
        ]
    ):
        corpus.put("server_address", f"address-{index}.txt", text)


def manifest_seeds(corpus):
    platforms = {
        "version": "v1.0.12",
        "notes": "Нове",
        "pub_date": "2026-06-01T00:00:00Z",
        "platforms": {
            "windows-x86_64": {"url": "https://d/a.exe", "signature": "s"},
            "linux-x86_64-deb": {"url": "https://d/a.deb", "signature": "s"},
        },
    }
    everywhere = {
        "name": "2.0.0-rc.1+7",
        "notes": None,
        "pub_date": None,
        "url": "https://d/setup.exe",
        "signature": "c2ln",
    }
    corpus.put("manifest", "platforms.json", json.dumps(platforms, ensure_ascii=False).encode())
    corpus.put("manifest", "every-platform.json", json.dumps(everywhere).encode())
    corpus.put("manifest", "65-levels.json", b"[" * 65 + b"]" * 65)


def version_seeds(corpus):
    for index, text in enumerate(
        [
            b"1.0.12",
            b"v1.0.12-beta.1+build.007",
            b"1.0.11\n1.0.11+7",
            b"1.0.0-alpha.1\n1.0.0-alpha.beta",
            b"18446744073709551615.0.0",
            b"1.0.0-0A.is.legal\n1.0.0-00",
        ]
    ):
        corpus.put("version", f"version-{index}.txt", text)


def minisign_seeds(corpus, work):
    key, secret, payload = work / "key.pub", work / "key.sec", work / "payload"
    run(["minisign", "-G", "-W", "-f", "-p", str(key), "-s", str(secret)])
    payload.write_bytes(b"the launcher's installer")
    for kind, legacy in (("prehashed", []), ("legacy", ["-l"])):
        run(
            [
                "minisign",
                "-S",
                *legacy,
                "-s",
                str(secret),
                "-m",
                str(payload),
                "-t",
                "timestamp:1780000000\tfile:setup.exe",
            ]
        )
        signature = (work / "payload.minisig").read_bytes()
        corpus.put(
            "minisign",
            f"raw-{kind}.bin",
            key.read_bytes() + NUL + signature + NUL + payload.read_bytes(),
        )
        corpus.put(
            "minisign",
            f"base64-{kind}.bin",
            b"B"
            + base64.b64encode(key.read_bytes())
            + NUL
            + base64.b64encode(signature)
            + NUL
            + payload.read_bytes(),
        )


def frame(payload, opcode=1, length=None):
    return struct.pack("<II", opcode, len(payload) if length is None else length) + payload


def discord_seeds(corpus):
    ready = json.dumps(
        {
            "cmd": "DISPATCH",
            "evt": "READY",
            "data": {
                "v": 1,
                "config": {
                    "cdn_host": "cdn.discordapp.com",
                    "api_endpoint": "//discord.com/api",
                    "environment": "production",
                },
                "user": {"id": "1", "username": "гравець", "discriminator": "0"},
            },
        },
        ensure_ascii=False,
    ).encode()
    corpus.put("discord_reply", "ready-whole.bin", b"\0" + frame(ready))
    corpus.put("discord_reply", "ready-in-pieces.bin", b"\x03" + frame(ready))
    corpus.put(
        "discord_reply", "close.bin", b"\x10" + frame(b'{"code":4000,"message":"Invalid"}', 2)
    )
    corpus.put("discord_reply", "not-utf8.bin", b"\0" + frame(b'{"a":"\xff"}'))
    corpus.put("discord_reply", "over-the-cap.bin", b"\0" + frame(b"{}", length=(1 << 20) + 1))
    corpus.put("discord_reply", "cut-short.bin", b"\x05" + frame(ready)[:-3])


# --- Steam's KeyValues text ---------------------------------------------------


def key_values_seeds(corpus):
    corpus.put(
        "key_values",
        "appmanifest.acf",
        b'"AppState"\n{\n\t"appid"\t\t"271590"\n\t"installdir"\t\t"Grand Theft Auto V"\n}\n',
    )
    corpus.put(
        "key_values",
        "libraryfolders.vdf",
        b'"libraryfolders"\n{\n\t"0"\n\t{\n\t\t"path"\t\t"/home/p/.local/share/Steam"\n'
        b'\t\t"apps" { "271590" "95000000000" }\n\t}\n\t"1" "/mnt/old-format"\n}\n',
    )
    corpus.put(
        "key_values",
        "config.vdf",
        b'"InstallConfigStore" { "Software" { "Valve" { "Steam" { "CompatToolMapping" {'
        b' "271590" { "name" "proton_9" "config" "" "priority" "250" } } } } } }',
    )
    corpus.put(
        "key_values",
        "conditions-comments-escapes.vdf",
        b'\xef\xbb\xbf// c\n"a" "b\\"c\\\\" [$WIN32]\nbare {\n k v [!$X]\n} [$LINUX]\n',
    )
    corpus.put("key_values", "unterminated.vdf", b'"a" { "b" "c')


# --- The Wine stores' files in a player's home -------------------------------
# "~/" and "@HOME@" name the fuzz targets' own home, where the prefixes, the
# runners and the Proton builds below are.


def heroic_seeds(corpus):
    def game(settings):
        return json.dumps({"9d2d0eb64d5c44529cece33fe2a46482": settings, "version": "v0"}).encode()

    corpus.put(
        "heroic_config",
        "proton.json",
        game(
            {
                "winePrefix": "~/Games/heroic",
                "wineVersion": {
                    "bin": "~/tools/proton/GE-Proton9-2/proton",
                    "name": "Proton - GE-Proton9-2",
                    "type": "proton",
                },
            }
        ),
    )
    corpus.put(
        "heroic_config",
        "wine.json",
        game(
            {
                "winePrefix": "@HOME@/Games/gta",
                "wineVersion": {
                    "bin": "@HOME@/.local/share/lutris/runners/wine/ge/bin/wine",
                    "name": "ge",
                    "type": "wine",
                },
            }
        ),
    )
    corpus.put(
        "heroic_config",
        "flatpak-prefix.json",
        game({"winePrefix": "~/.var/app/com.example.App/prefix"}),
    )
    corpus.put(
        "heroic_config",
        "hostile.json",
        json.dumps(
            {
                "a": {"winePrefix": "/"},
                "b": {"winePrefix": "../../etc"},
                "c": {"winePrefix": "~/Games/root"},
                "d": {"winePrefix": "~/Games/loop", "wineVersion": []},
                "e": {"winePrefix": "~/Games/gta", "wineVersion": {"bin": 7, "type": "proton"}},
            }
        ).encode(),
    )
    corpus.put("heroic_config", "not-json.json", b'{"a": {"winePrefix": "~/Games/gta"')


def lutris_seeds(corpus):
    corpus.put(
        "lutris_game",
        "game.yml",
        b"game:\n  exe: ~/Games/gta/drive_c/GTA5.exe\n  prefix: ~/Games/gta\n  arch: win64\n"
        b"wine:\n  version: ge\nsystem: {}\n",
    )
    corpus.put(
        "lutris_game",
        "anchors-and-flow.yml",
        b"game: &g {prefix: '@HOME@/Games/gta', exe: \"~/x.exe\"}\nother: *g\n"
        b"wine: {version: ../ge}\n",
    )
    corpus.put(
        "lutris_game",
        "hostile.yml",
        b"game:\n  prefix: ~/Games/root\n  exe: [1, 2]\nwine:\n  version: ..\n",
    )
    corpus.put("lutris_game", "not-yaml.yml", b"game: [unclosed\n")


def bottles_seeds(corpus):
    corpus.put(
        "bottles_config",
        "runner.yml",
        b"Arch: win64\nName: Games\nPath: Games\nRunner: caffe-7.20\n",
    )
    corpus.put("bottles_config", "system-wine.yml", b"Runner: sys-wine-9.0\n")
    corpus.put("bottles_config", "hostile.yml", b"Runner: ../../../usr\nName: [a, b]\n")


def config_info_seeds(corpus):
    proton = b"@HOME@/.local/share/Steam/steamapps/common/Proton 9.0"
    corpus.put(
        "config_info",
        "proton-9.txt",
        b"9.0-203\n" + proton + b"/files/share/fonts/\n" + proton + b"/files/lib/\n",
    )
    corpus.put(
        "config_info",
        "compatibility-tool.txt",
        b"GE-Proton9-1\n@HOME@/.local/share/Steam/compatibilitytools.d/GE-Proton9-1/files/lib64/\n",
    )
    corpus.put("config_info", "hostile.txt", b"/\n/../..\n@HOME@/Games/loop/x\n~/tools\n\n")


def hive_cache_seeds(corpus):
    # The first byte picks the section bound (16 + 64 bytes per unit).
    for name in ("sample.reg", "drives.reg", "escapes-crlf.reg"):
        text = (corpus.folder / "wine_registry" / name).read_bytes()
        for bound in (0, 4, 255):
            corpus.put("hive_cache", f"{bound}-{name}", bytes([bound]) + text)


def make_seeds(folder):
    corpus = Corpus(folder)
    for target in (
        "zip_archive",
        "deflate64",
        "wine_registry",
        "game_message",
        "server_address",
        "manifest",
        "version",
        "minisign",
        "discord_reply",
        "key_values",
        "heroic_config",
        "lutris_game",
        "bottles_config",
        "config_info",
        "hive_cache",
    ):
        shutil.rmtree(corpus.folder / target, ignore_errors=True)
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "zip").mkdir()
        (work / "sign").mkdir()
        zip_seeds(corpus, work / "zip")
        minisign_seeds(corpus, work / "sign")
    registry_seeds(corpus)
    message_seeds(corpus)
    address_seeds(corpus)
    manifest_seeds(corpus)
    version_seeds(corpus)
    discord_seeds(corpus)
    key_values_seeds(corpus)
    heroic_seeds(corpus)
    lutris_seeds(corpus)
    bottles_seeds(corpus)
    config_info_seeds(corpus)
    hive_cache_seeds(corpus)


# --- Large reproducers, made at build time ----------------------------------


def make_generated(folder):
    corpus = Corpus(folder)
    header = b"WINE REGISTRY Version 2\n\n"
    # One header 20 000 (and 100 000) levels deep: the tree was sorted and
    # freed by recursion, one stack frame per level.
    for depth in (20_000, 100_000):
        corpus.put(
            "wine_registry",
            f"nested-{depth}-levels.reg",
            header + b"[" + b"\\\\".join([b"a"] * depth) + b'] 1\n"v"=dword:1\n',
        )
    # 60 000 sibling keys and 60 000 values in one key: every name was looked
    # up by a scan of its siblings.
    corpus.put(
        "wine_registry",
        "siblings-60000.reg",
        header + b"".join(b"[k\\\\%05d]\n" % i for i in range(60_000)),
    )
    corpus.put(
        "wine_registry",
        "values-60000.reg",
        header + b"[k]\n" + b"".join(b'"%05d"=dword:1\n' % i for i in range(60_000)),
    )
    # 10 000 nested arrays in 20 KB: copying the document recursed per level.
    corpus.put("manifest", "nested-10000-arrays.json", b"[" * 10_000 + b"]" * 10_000)
    corpus.put(
        "manifest", "nested-10000-objects.json", b'{"version":' * 10_000 + b"1" + b"}" * 10_000
    )
    # The readers that stream their input must take 300 000 levels in stride.
    deep = b"[" * 300_000 + b"]" * 300_000
    corpus.put(
        "game_message", "nested-300000-levels.json", b'{"type":"status","extra":' + deep + b"}"
    )
    corpus.put("game_message", "nested-300000-levels-alone.json", deep)
    corpus.put("discord_reply", "nested-300000-levels.bin", b"\0" + frame(deep))
    # Blocks 10 000 deep, as a planted Steam configuration might hold.
    corpus.put("key_values", "nested-10000-blocks.vdf", b'"k" { ' * 10_000)
    corpus.put("key_values", "nested-10000-closed.vdf", b'"k" { ' * 10_000 + b"} " * 10_000)
    # A Heroic game whose Wine nests 100 000 levels (200 KB): copying it
    # recursed once per level, at every start.
    corpus.put(
        "heroic_config",
        "wine-version-nested-100000.json",
        b'{"g": {"winePrefix": "~/Games/gta", "wineVersion": '
        + b"[" * 100_000
        + b"]" * 100_000
        + b"}}",
    )
    corpus.put("lutris_game", "nested-5000-sequences.yml", b"[" * 5_000 + b"]" * 5_000)
    # A section longer than every bound, and a hive over the file's bound.
    corpus.put(
        "hive_cache",
        "section-over-every-bound.reg",
        b"\xff" + header + b"[Software] 1\n" + b'"v"=hex:' + b"00," * 20_000 + b"00\n",
    )
    corpus.put(
        "hive_cache",
        "file-over-its-bound.reg",
        b"\x00" + header + b"".join(b"[k%06d] 1\n" % i for i in range(30_000)),
    )
    (pathlib.Path(folder) / "stamp").write_text("made by fuzz/make_corpus.py\n")


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "seeds":
        make_seeds(sys.argv[2] if len(sys.argv) > 2 else ROOT / "fuzz" / "corpus")
    elif len(sys.argv) == 3 and sys.argv[1] == "generated":
        make_generated(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
