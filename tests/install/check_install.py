#!/usr/bin/env python3
"""Installs the build into a temporary prefix and runs the installed copy as
a user would: by name from PATH, from a folder outside the source tree, on an
installed example."""
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    build_dir = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="vorn-install-") as tmp:
        prefix = os.path.join(tmp, "prefix")
        home = os.path.join(tmp, "home")
        work = os.path.join(tmp, "work")
        os.makedirs(home)
        os.makedirs(work)
        done = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(done.stdout + done.stderr)
            return 1
        program = os.path.join(prefix, "bin", "vorn")
        example = os.path.join(prefix, "share", "vorn", "examples", "replicase.nex")
        for path in (program, example):
            if not os.path.exists(path):
                failures.append(f"not installed: {path}")
        if failures:
            print("\n".join(failures))
            return 1

        # Only the prefix's bin on PATH, HOME and the working folder empty:
        # the program must need nothing of the source or build trees.
        env = {k: v for k, v in os.environ.items() if not k.startswith("VORN")}
        env.update(PATH=os.path.join(prefix, "bin") + os.pathsep + "/usr/bin:/bin", HOME=home)
        if shutil.which("vorn", path=env["PATH"]) != program:
            failures.append("vorn is not found by name on the PATH")

        def run(args, stdin=""):
            return subprocess.run(["vorn"] + args, input=stdin, capture_output=True, text=True,
                                  cwd=work, env=env, timeout=60)

        cases = [
            (["-V"], "", "VORN 1.0"),
            (["--help"], "", "--noninteractive"),
            (["-n", example], "quit;\n", "9 taxa"),
        ]
        for args, stdin, expected in cases:
            done = run(args, stdin)
            if done.returncode != 0 or expected not in done.stdout + done.stderr:
                failures.append(f"vorn {' '.join(args)}: status {done.returncode}, "
                                f"expected {expected!r} in:\n{done.stdout}{done.stderr}")
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
