#!/usr/bin/env python3
"""For scripts/mutate: the test programs of a build that cover each given source file.

    covering-tests.py BUILD_DIR SOURCE_ROOT FILE...

A program covers a file when one of its objects, or an object of a target it depends on
(a library it links, a program it starts such as the .scr or mirvak), is compiled from
the file or includes it: the compiler's dependency files (*.d) say which objects those
are, the CMake file API (query written by scripts/mutate before configuring) how the
targets depend on each other, and `ctest --show-only=json-v1` which tests run which
program. A file no object is built from (a script, an installer source) covers the
tests whose command names it and, when there are none, the programs and tests defined in
its own folder's CMakeLists.txt. Prints one line per file: the file, a CTest name pattern for every test of the
covering programs (empty when the build compiles nothing from the file), and the
programs' target names, tab-separated.
"""
import glob
import json
import os
import re
import subprocess
import sys


def load_targets(build):
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    index = sorted(glob.glob(os.path.join(reply, "index-*.json")))[-1]
    with open(index) as f:
        objects = json.load(f)["objects"]
    model_file = next(o["jsonFile"] for o in objects if o["kind"] == "codemodel")
    with open(os.path.join(reply, model_file)) as f:
        model = json.load(f)
    targets = {}
    for entry in model["configurations"][0]["targets"]:
        with open(os.path.join(reply, entry["jsonFile"])) as f:
            t = json.load(f)
        targets[t["id"]] = t
    return targets


def objects_covering(build, path):
    """Target names whose objects are compiled from path or include it."""
    names = set()
    for dep in glob.glob(os.path.join(build, "**", "*.d"), recursive=True):
        match = re.search(r"/CMakeFiles/([^/]+)\.dir/", dep)
        if match is None:
            continue
        with open(dep, errors="replace") as f:
            words = f.read().replace("\\\n", " ").split()
        if path in (os.path.normpath(w) for w in words[1:]):
            names.add(match.group(1))
    return names


def main():
    build, root, files = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3:]
    targets = load_targets(build)
    by_name = {t["name"]: t for t in targets.values()}
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                           capture_output=True, text=True, check=True).stdout
    tests = json.loads(shown).get("tests", [])
    artifact_of = {}
    for t in targets.values():
        if t["type"] == "EXECUTABLE":
            for a in t.get("artifacts", []):
                artifact_of[os.path.normpath(os.path.join(build, a["path"]))] = t["name"]
    # Each program's tests: those whose command names the program.
    tests_of = {}
    for test in tests:
        for word in test.get("command", []):
            name = artifact_of.get(os.path.normpath(word))
            if name is not None:
                tests_of.setdefault(name, []).append(test["name"])

    def closure(t):
        seen, todo = set(), [t["id"]]
        while todo:
            i = todo.pop()
            if i in seen:
                continue
            seen.add(i)
            todo.extend(d["id"] for d in targets[i].get("dependencies", []))
        return {targets[i]["name"] for i in seen}

    graph = json.loads(shown).get("backtraceGraph", {})

    def defined_in(test):
        node = test.get("backtrace")
        if node is None:
            return None
        return os.path.dirname(os.path.normpath(graph["files"][graph["nodes"][node]["file"]]))

    closures = {name: closure(by_name[name]) for name in tests_of}
    for path in files:
        full = os.path.normpath(os.path.join(root, path))
        owners = objects_covering(build, full)
        direct = set()
        if not owners:
            direct = {t["name"] for t in tests
                      if full in (os.path.normpath(w) for w in t.get("command", []))}
            if not direct:
                folder = os.path.dirname(full)
                owners = {t["name"] for t in targets.values()
                          if os.path.normpath(os.path.join(root, t["paths"]["source"])) == folder}
                direct = {t["name"] for t in tests if defined_in(t) == folder}
        programs = sorted(p for p, deps in closures.items() if deps & owners)
        prefixes = sorted({n.split(".", 1)[0] for p in programs for n in tests_of[p]} |
                          {n.split(".", 1)[0] for n in direct})
        pattern = "^(" + "|".join(re.escape(p) for p in prefixes) + r")(\.|$)" if prefixes else ""
        print(f"{path}\t{pattern}\t{' '.join(programs)}")


if __name__ == "__main__":
    main()
