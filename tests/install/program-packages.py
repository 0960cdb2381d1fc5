#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Building and running the programs takes only what `scripts/install-deps
programs` (what scripts/run installs) brings onto a fresh Debian machine.

What the programs use is read off this build itself, not guessed: every
header their objects included (ninja's deps log), every library and tool
they were linked or generated with (ninja's inputs) and every shared library
they load (ldd). Each file's package must be among those lists' packages, the
packages they depend on, or what a minimal Debian has anyway (the Essential
packages and apt). A machine that had the packages already would build fine
and hide a missing one; this check does not depend on that.

Usage: program-packages.py SOURCE_DIR BUILD_DIR
Exit 77 (skipped) where the build was not made with Ninja.
"""
import os
import re
import subprocess
import sys

PROGRAMS = ["bin/vellmor", "bin/vellmor-convert", "bin/vellmor-tape"]


def run(*command, cwd=None):
    return subprocess.run(command, cwd=cwd, check=True, capture_output=True, text=True).stdout


def files_used(source_dir, build_dir):
    inputs = run("ninja", "-t", "inputs", *PROGRAMS, cwd=build_dir).split()
    objects = [path for path in inputs if path.endswith(".o")]
    headers = run("ninja", "-t", "deps", *objects, cwd=build_dir).splitlines()
    used = set(inputs) | {line.strip() for line in headers if line.startswith(" ")}
    for program in PROGRAMS:
        for line in run("ldd", os.path.join(build_dir, program)).splitlines():
            found = re.search(r"=> (/\S+)", line) or re.match(r"\s*(/\S+)", line)
            if found:
                used.add(found.group(1))
    ours = (os.path.realpath(source_dir) + os.sep, os.path.realpath(build_dir) + os.sep)
    return sorted(path for path in used
                  if path.startswith("/") and not os.path.realpath(path).startswith(ours))


def owners(paths):
    """{path: package} for each path some package ships, read off dpkg's file
    lists (one read instead of a query a file)."""
    shipped = {}
    info = "/var/lib/dpkg/info"
    for entry in os.listdir(info):
        if entry.endswith(".list"):
            package = entry[:-len(".list")].split(":")[0]
            with open(os.path.join(info, entry), encoding="utf-8", errors="replace") as listed:
                for line in listed:
                    shipped.setdefault(line.rstrip("\n"), package)
    found = {}
    for path in paths:
        real = os.path.realpath(path)
        candidates = [path, real]
        for name in (path, real):  # merged /usr: packages may ship either spelling
            candidates.append(name[len("/usr"):] if name.startswith("/usr/") else "/usr" + name)
        for candidate in candidates:
            if candidate in shipped:
                found[path] = shipped[candidate]
                break
    return found


def installed_packages():
    """{name: fields} from dpkg's status file, installed packages only."""
    packages = {}
    with open("/var/lib/dpkg/status", encoding="utf-8") as status_file:
        for stanza in status_file.read().split("\n\n"):
            fields, key = {}, None
            for line in stanza.splitlines():
                if line.startswith((" ", "\t")) and key:
                    fields[key] += " " + line.strip()
                elif ":" in line:
                    key, value = line.split(":", 1)
                    fields[key] = value.strip()
            if fields.get("Status", "").split()[-1:] in (["installed"], ["triggers-pending"], ["triggers-awaited"]):
                packages[fields["Package"]] = fields
    return packages


def closure(start, packages):
    """The packages START pulls in through Depends and Pre-Depends, as apt
    would pick them here: the first alternative that is installed."""
    providers = {}
    for name, fields in packages.items():
        for provided in fields.get("Provides", "").split(","):
            if provided.strip():
                providers.setdefault(provided.split("(")[0].strip(), []).append(name)

    def resolve(alternatives):
        for alternative in alternatives.split("|"):
            name = alternative.split("(")[0].strip().split(":")[0]
            if name in packages:
                return name
            if name in providers:
                return providers[name][0]
        return None

    seen, todo = set(), [name for name in start if name in packages]
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        fields = packages[name]
        for relation in ("Pre-Depends", "Depends"):
            for group in fields.get(relation, "").split(","):
                if group.strip():
                    chosen = resolve(group)
                    if chosen:
                        todo.append(chosen)
    return seen


def main():
    source_dir, build_dir = sys.argv[1], sys.argv[2]
    if not os.path.exists(os.path.join(build_dir, "build.ninja")):
        print("skipped: the build in %s was not made with Ninja, whose logs this check reads" % build_dir)
        return 77
    listed = run(os.path.join(source_dir, "scripts", "install-deps"), "--print", "programs").split()
    packages = installed_packages()
    base = [name for name, fields in packages.items() if fields.get("Essential") == "yes"] + ["apt"]
    brought = closure(listed + base, packages)

    used = files_used(source_dir, build_dir)
    owned = owners(used)
    problems = []
    unowned = [path for path in used if path not in owned]
    if unowned:
        problems.append("not from any Debian package, so no list can bring them:\n  " + "\n  ".join(unowned))
    missing = {}
    for path, package in owned.items():
        if package not in brought:
            missing.setdefault(package, path)
    if missing:
        problems.append("used by the programs but not brought by `scripts/install-deps programs` "
                        "(add them to a list it reads):\n  " +
                        "\n  ".join("%s (for %s)" % (package, path) for package, path in sorted(missing.items())))
    if problems:
        print("FAIL: " + "\nFAIL: ".join(problems), file=sys.stderr)
        return 1
    print("%d files the programs use, from %d packages, all brought by install-deps programs (%s)"
          % (len(used), len(set(owned.values())), " ".join(sorted(set(listed)))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
