#!/usr/bin/env python3
"""Writes the installer's WiX source: the template with its version, build folder, icon and
one component per data file under share/. Every source path is relative to the build
folder, where wixl runs (it takes no absolute paths). Component GUIDs are derived from the file's path,
so the same file keeps its component from one version to the next.

Usage: installer.py TEMPLATE BUILD_DIR VERSION ICON OUTPUT   (ICON relative to BUILD_DIR)
"""
import pathlib
import sys
import uuid
from xml.sax.saxutils import quoteattr

NAMESPACE = uuid.UUID("2F0E7C4B-6A1D-4E8B-9C3F-5D2A7B9E1C40")


def identifier(prefix, relative):
    # Identifiers take letters, digits, underscores and periods; a hash keeps them unique
    # and short.
    return prefix + uuid.uuid5(NAMESPACE, relative).hex


def main():
    template, build, version, icon, output = sys.argv[1:6]
    build = pathlib.Path(build).resolve()
    share = build / "share"
    lines, refs = [], []

    def walk(folder, depth):
        pad = "  " * depth
        for entry in sorted(folder.iterdir()):
            relative = entry.relative_to(share).as_posix()
            if entry.is_dir():
                lines.append(f'{pad}<Directory Id="{identifier("d", relative)}" Name={quoteattr(entry.name)}>')
                walk(entry, depth + 1)
                lines.append(f"{pad}</Directory>")
            elif entry.is_file():
                component = identifier("c", relative)
                guid = str(uuid.uuid5(NAMESPACE, "component:" + relative)).upper()
                lines.append(f'{pad}<Component Id="{component}" Guid="{guid}" Win64="yes">')
                lines.append(f'{pad}  <File Id="{identifier("f", relative)}" Name={quoteattr(entry.name)} '
                             f'Source={quoteattr(entry.relative_to(build).as_posix())} KeyPath="yes"/>')
                lines.append(f"{pad}</Component>")
                refs.append(f'      <ComponentRef Id="{component}"/>')

    walk(share, 6)
    text = pathlib.Path(template).read_text(encoding="utf-8")
    for key, value in {"@SHARE@": "\n".join(lines), "@SHAREREFS@": "\n".join(refs),
                       "@VERSION@": version, "@ICON@": icon}.items():
        text = text.replace(key, value)
    pathlib.Path(output).write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
