#!/usr/bin/env python3
"""Runs the .clang-tidy set over the given sources, side by side on every core.

A file is checked again only when what clang-tidy would see has changed: its
preprocessed text (the file and every header it includes), its compile
command, the .clang-tidy set and the clang-tidy version. A file that passed
leaves a stamp under <build>/lint-cache; so every run covers the whole tree,
and a run after a small edit takes seconds instead of many minutes.
Usage: lint-tidy.py BUILD_DIR FILE...   (exit 1 when clang-tidy finds anything)
"""
import hashlib
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor


def main():
    build = os.path.abspath(sys.argv[1])
    files = sys.argv[2:]
    root = os.getcwd()
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = {os.path.normpath(os.path.join(e["directory"], e["file"])): e for e in json.load(f)}
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True).stdout
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        tidy_set = f.read()
    cache = os.path.join(build, "lint-cache")
    os.makedirs(cache, exist_ok=True)

    def key(path):
        entry = commands.get(os.path.normpath(os.path.join(root, path)))
        if entry is None:
            return None  # not compiled in this build: checked every time
        argv = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        # The same command, preprocessing only, to standard output.
        pre, skip = [], False
        for a in argv:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD"):
                continue
            pre.append(a)
        out = subprocess.run(pre + ["-E", "-P", "-o", "-"], cwd=entry["directory"], capture_output=True)
        if out.returncode != 0:
            return None
        h = hashlib.sha256()
        for part in (version.encode(), tidy_set, " ".join(argv).encode(), path.encode(), out.stdout):
            h.update(hashlib.sha256(part).digest())
        return h.hexdigest()

    def check(path):
        k = key(path)
        stamp = os.path.join(cache, k) if k else None
        if stamp and os.path.exists(stamp):
            return path, True, ""
        run = subprocess.run(["clang-tidy", "-p", build, "--quiet", path], capture_output=True, text=True)
        report = run.stdout + run.stderr
        ok = run.returncode == 0 and "warning:" not in report and "error:" not in report
        if ok and stamp:
            open(stamp, "w").close()
        return path, ok, report

    jobs = os.cpu_count() or 2
    failed = False
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, ok, report in pool.map(check, files):
            if not ok:
                failed = True
                lines = sorted({l for l in report.splitlines() if "warning:" in l or "error:" in l})
                print("\n".join(lines) if lines else path + ": clang-tidy failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
