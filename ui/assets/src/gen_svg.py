"""Writes the SVG sources of the launcher's artwork into the folder given."""

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import logos  # noqa: E402
import news  # noqa: E402
import scenes  # noqa: E402


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for module in (logos, scenes, news):
        module.write_all(out)


if __name__ == "__main__":
    main()
