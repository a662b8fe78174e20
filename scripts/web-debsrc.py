#!/usr/bin/env python3
"""Prints deb-src stanzas for the Debian archives the machine's apt already uses (the same URIs,
suites, components and keys as its "deb" lines), in deb822 form."""
import glob
import re


def stanzas_deb822(text):
    for block in re.split(r"\n\s*\n", text):
        fields = {}
        for line in block.splitlines():
            if line.startswith("#") or ":" not in line or line[0].isspace():
                continue
            name, value = line.split(":", 1)
            fields[name.strip()] = value.strip()
        if fields:
            yield fields


def stanzas_one_line(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        fields = {"Types": "deb", "URIs": m.group(2), "Suites": m.group(3), "Components": m.group(4)}
        if m.group(1):
            for option in m.group(1).strip("[] ").split():
                if option.startswith("signed-by="):
                    fields["Signed-By"] = option.split("=", 1)[1]
        yield fields


def main():
    found = []
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        found += stanzas_deb822(open(path).read())
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        try:
            found += stanzas_one_line(open(path).read())
        except OSError:
            pass
    seen = set()
    for s in found:
        if "deb" not in s.get("Types", "").split() or s.get("Enabled", "yes") == "no":
            continue
        uris = s.get("URIs", "")
        # Debian's own archives only: third-party lines rarely publish sources.
        if "debian" not in uris:
            continue
        key = (uris, s.get("Suites"), s.get("Components"))
        if key in seen:
            continue
        seen.add(key)
        print("Types: deb-src")
        print("URIs: " + uris)
        print("Suites: " + s.get("Suites", ""))
        print("Components: " + s.get("Components", "main"))
        if "Signed-By" in s:
            print("Signed-By: " + s["Signed-By"])
        print()


main()
