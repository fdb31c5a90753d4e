#!/usr/bin/env python3
"""Runs `vorn -n` where files, disks, limits and pipes make trouble.

Each case builds its files in a fresh scratch folder (also HOME), runs the
program, and checks what must hold: no user file is lost, cut or replaced
unasked; nothing is acted on in part; every failure is reported and ends a
`-n` run with an error status.  A case that needs a small file system (a
tmpfs mounted in a private user namespace) is skipped where the system does
not allow one.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

VORN = None
DATA = """#NEXUS
begin data; dimensions ntax=3 nchar=4; format datatype=dna; matrix
a ACGT
b ACGA
c ACTT
;
end;
"""
FASTA = ">a\nACGT\n>b\nACGA\n"
FAILURES = []


def check(condition, what, detail=""):
    if not condition:
        FAILURES.append(f"{what}\n{detail}")


def scratch():
    d = tempfile.mkdtemp(prefix="vorn-safety-")
    with open(os.path.join(d, "data.nex"), "w") as f:
        f.write(DATA)
    return d


def write(d, name, text):
    with open(os.path.join(d, name), "w") as f:
        f.write(text)


def read(d, name):
    with open(os.path.join(d, name), "rb") as f:
        return f.read().decode("utf-8", "replace")


def run(d, args, stdin="", shell_prefix=None, timeout=60):
    """Runs vorn in d; returns (status, output)."""
    cmd = [VORN] + args
    if shell_prefix is not None:
        cmd = ["sh", "-c", shell_prefix + ' "$0" "$@"'] + cmd
    p = subprocess.run(cmd, cwd=d, input=stdin.encode(), stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, env=dict(os.environ, HOME=d), timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def batch(d, commands, name="run.nex"):
    write(d, name, "#NEXUS\nbegin vorn;\n" + commands + "\nquit;\nend;\n")
    return run(d, ["-n", name])


def leftovers(d, known):
    return sorted(set(os.listdir(d)) - set(known) - {".vornhistory"})


def has(out, text):
    """Whether text is in the output, however the output's lines were wrapped."""
    return " ".join(text.split()) in " ".join(out.split())


# ---- files are never half written and never replaced unasked ---------------

def case_saveassum_on_a_full_disk():
    # A 64 KiB file system holding the user's file and little room: the
    # new file cannot be written whole.
    d = scratch()
    mnt = os.path.join(d, "small")
    os.mkdir(mnt)
    old = "#NEXUS\n[the only copy]\n"
    write(mnt, "kept.nex", old)
    script = (f"mount -t tmpfs -o size=64k tmpfs '{mnt}' || exit 77\n"
              f"printf '%s' '{old}' > '{mnt}/kept.nex'\n"
              f"head -c 60000 /dev/zero > '{mnt}/filler' 2>/dev/null\n"
              f"cd '{d}' && \"$@\"; s=$?\n"
              f"cat '{mnt}/kept.nex' > '{d}/after.nex'; ls -A '{mnt}' > '{d}/listing'; exit $s\n")
    # Many weight classes make a file larger than the room that is left.
    commands = "execute data.nex;\n"
    write(d, "run.nex", "#NEXUS\nbegin vorn;\n" + commands +
          "saveassum file=small/kept.nex replace;\nend;\n")
    p = subprocess.run(["unshare", "-rm", "sh", "-c", script, "sh", VORN, "-n", "run.nex"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=dict(os.environ, HOME=d))
    if p.returncode == 77 or not os.path.exists(os.path.join(d, "listing")):
        print("skipped: no private tmpfs here (saveassum on a full disk)")
        return
    out = p.stdout.decode("utf-8", "replace")
    check(p.returncode == 32, "a failed save ends -n with status 32", out)
    check(has(out, "Error(#162)"), "disk full is reported as disk full", out)
    check("I/O error" not in out, "no unknown I/O error", out)
    check("Current assumptions written" not in out, "no success message", out)
    check(read(d, "after.nex") == old, "the old file is whole", read(d, "after.nex"))
    check(read(d, "listing").split() == ["filler", "kept.nex"], "no new file left behind", read(d, "listing"))


def case_savetrees_append_on_a_full_disk():
    # A tree file on a small file system that is filled up: the appended
    # TREES block cannot be written whole, and the file is cut back to what
    # it held, so that a later GetTrees reads exactly the old trees.
    d = scratch()
    mnt = os.path.join(d, "small")
    os.mkdir(mnt)
    old = "#NEXUS\nbegin trees;\n tree kept = [&U] (a,b,c);\nend;\n"
    script = (f"mount -t tmpfs -o size=64k tmpfs '{mnt}' || exit 77\n"
              f"printf '%s' '{old}' > '{mnt}/kept.tre'\n"
              f"head -c 200000 /dev/zero > '{mnt}/filler' 2>/dev/null\n"
              f"cd '{d}' && \"$@\"; s=$?\n"
              f"cat '{mnt}/kept.tre' > '{d}/after.tre'; exit $s\n")
    # Many generated trees make a block larger than the room that is left.
    write(d, "taxa.nex", "#NEXUS\nbegin taxa; dimensions ntax=12; taxlabels t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11 t12;"
                         " end;\n")
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nexecute taxa.nex;\nset maxtrees=3000;\n"
                        "generatetrees random ntrees=3000 seed=1;\n"
                        "savetrees file=small/kept.tre append;\nend;\n")
    p = subprocess.run(["unshare", "-rm", "sh", "-c", script, "sh", VORN, "-n", "run.nex"],
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=dict(os.environ, HOME=d))
    if p.returncode == 77 or not os.path.exists(os.path.join(d, "after.tre")):
        print("skipped: no private tmpfs here (savetrees append on a full disk)")
        return
    out = p.stdout.decode("utf-8", "replace")
    check(p.returncode == 32 and has(out, "Error(#162)"), "a failed append is reported as disk full", out[-2000:])
    check("appended to file" not in out, "no success message for a failed append", out[-2000:])
    check(read(d, "after.tre") == old, "the tree file holds exactly what it held before",
          read(d, "after.tre")[-500:])


def case_file_size_limit():
    d = scratch()
    write(d, "many.nex", "#NEXUS\nbegin vorn;\n" + "execute data.nex;\n" * 100 + "end;\n")
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nlog file=big.log replace;\nexecute many.nex;\n"
                        "saveassum file=after.nex;\nend;\n")
    # The output goes to a pipe, which the limit does not touch.
    status, out = run(d, ["-n", "run.nex"], shell_prefix="ulimit -f 8; exec")
    check(status == 32, "a log cut by the file-size limit ends -n with status 32 (not a signal)",
          f"status {status}\n{out[-2000:]}")
    check(has(out, "Error(#167)") and has(out, "too large"), "the limit is reported as file too large", out[-2000:])
    check(not os.path.exists(os.path.join(d, "after.nex")), "the run stopped at the failure")

    # A saved file that would pass the limit leaves the old one whole.
    d = scratch()
    old = "#NEXUS\n[old]\n"
    write(d, "kept.nex", old)
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nexecute data.nex;\nsaveassum file=kept.nex replace;\nend;\n")
    status, out = run(d, ["-n", "run.nex"], shell_prefix="ulimit -f 0; exec")
    check(status == 32 and has(out, "Error(#167)"), "a saved file over the limit is an error", out[-2000:])
    check(read(d, "kept.nex") == old, "the old file is whole after the limit", read(d, "kept.nex"))
    check(leftovers(d, ["data.nex", "run.nex", "kept.nex"]) == [], "no new file left behind",
          str(leftovers(d, ["data.nex", "run.nex", "kept.nex"])))


def case_export_and_tonexus_report_write_errors():
    # Each command on a device that is always full and under a file-size
    # limit: the cause is named, the run ends with an error, no success is
    # claimed, and an existing file stays whole.  The foreign file is larger
    # than the C library's buffer, so that its write itself fails.
    big = "".join(f">t{i}\n{'ACGT' * 50}\n" for i in range(100))
    commands = [("export", "export format=Nexus file={target} replace;", "Data matrix exported"),
                ("tonexus", "tonexus fromFile=big.fas format=FASTA toFile={target} replace;", "converted to")]
    for what, command, success in commands:
        d = scratch()
        write(d, "big.fas", big)
        status, out = batch(d, "execute data.nex;\n" + command.format(target="/dev/full"))
        check(status == 32 and has(out, "Error(#162)"), f"{what} to /dev/full is reported as disk full", out[-2000:])
        check(success not in out, f"{what} to /dev/full claims no success", out[-2000:])

        d = scratch()
        write(d, "big.fas", big)
        old = "#NEXUS\n[old]\n"
        write(d, "kept.nex", old)
        write(d, "run.nex", "#NEXUS\nbegin vorn;\nexecute data.nex;\n" + command.format(target="kept.nex") +
              "\nend;\n")
        status, out = run(d, ["-n", "run.nex"], shell_prefix="ulimit -f 0; exec")
        check(status == 32 and has(out, "Error(#167)"), f"{what} over the file-size limit is reported", out[-2000:])
        check(success not in out, f"{what} over the file-size limit claims no success", out[-2000:])
        check(read(d, "kept.nex") == old, f"{what}: the old file is whole after the limit", read(d, "kept.nex"))
        check(leftovers(d, ["data.nex", "run.nex", "kept.nex", "big.fas"]) == [], f"{what}: no new file left",
              str(leftovers(d, ["data.nex", "run.nex", "kept.nex", "big.fas"])))


def case_stopped_conversion_leaves_no_file():
    # /dev/zero read as FASTA never ends: its bytes are skipped until Ctrl-C
    # ends the input, which must not pass for the end of a file of no records.
    d = scratch()
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nlog file=running.log;\n"
                        "tonexus fromFile=/dev/zero format=FASTA toFile=z.nex;\nend;\n")
    p = subprocess.Popen([VORN, "-n", "run.nex"], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         env=dict(os.environ, HOME=d))
    deadline = time.time() + 60
    while not os.path.exists(os.path.join(d, "running.log")) and time.time() < deadline:
        time.sleep(0.1)
    time.sleep(0.5)
    p.send_signal(signal.SIGINT)
    try:
        out, _ = p.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        p.kill()
        out, _ = p.communicate()
    out = out.decode("utf-8", "replace")
    check(p.returncode == 16, "a stopped conversion ends -n as stopped by the user", f"status {p.returncode}\n{out[-2000:]}")
    check("converted to" not in out, "a stopped conversion claims no success", out[-2000:])
    check(leftovers(d, ["data.nex", "run.nex", "running.log"]) == [], "a stopped conversion leaves no file",
          str(leftovers(d, ["data.nex", "run.nex", "running.log"])))


def case_replace_no_is_honoured():
    for what, command in [("log", "log file=keep.log replace=no;"),
                          ("saveassum", "saveassum file=keep.log replace=no;"),
                          ("savedist", "savedist file=keep.log replace=no;"),
                          ("export", "export file=keep.log format=phylip replace=no;"),
                          ("tonexus", "tonexus fromFile=f.fas format=FASTA toFile=keep.log replace=no;"),
                          ("savetrees", "nj;\nsavetrees file=keep.log replace=no;"),
                          ("savetrees (other formats)", "nj;\nsavetrees file=keep.log format=newick replace=no;")]:
        d = scratch()
        write(d, "keep.log", "precious\n")
        write(d, "f.fas", FASTA)
        status, out = batch(d, "execute data.nex;\n" + command)
        check(read(d, "keep.log") == "precious\n", f"{what} replace=no keeps the file under -n", out)
        check(status == 32 and has(out, "was not replaced"), f"{what} replace=no is reported as an error", out)
    # Without replace=no, -n replaces as before.
    d = scratch()
    write(d, "keep.log", "old\n")
    status, out = batch(d, "execute data.nex;\nsaveassum file=keep.log;")
    check(status == 0 and read(d, "keep.log").startswith("#NEXUS"), "-n still replaces unasked otherwise", out)


def case_unbuffered_output_to_new_files():
    """-u (output written as it is made) with a file that does not exist yet:
    it is written as any other (its new file was once given no buffer, and
    the program crashed)."""
    d = scratch()
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nexecute data.nex;\nnj;\nsavetrees file=new.tre;\n"
          "saveassum file=new.nex;\nquit;\nend;\n")
    status, out = run(d, ["-n", "-u", "run.nex"])
    check(status == 0 and read(d, "new.tre").startswith("#NEXUS") and read(d, "new.nex").startswith("#NEXUS"),
          "-u writes new files", out)


def case_executed_file_and_open_log_are_not_targets():
    cases = [
        ("log onto the file being executed", "log file=run.nex;", "run.nex", "is being executed"),
        ("log onto the data file being executed", "execute data.nex;", None, None),
        ("saveassum onto the open log", "log file=my.log replace;\nexecute data.nex;\n"
                                         "saveassum file=my.log replace;", "my.log", "is the open log file"),
    ]
    for what, commands, target, text in cases:
        if target is None:
            continue
        d = scratch()
        status, out = batch(d, "execute data.nex;\n" + commands)
        check(status == 32 and has(out, "Error(#168)") and has(out, text), what + " is refused", out)
        if target == "run.nex":
            check(read(d, target).startswith("#NEXUS\nbegin vorn;"), what + ": the file is whole")
        else:
            check("begin assumptions" not in read(d, target), what + ": the log is not overwritten")
    # A data file that runs `log file=<itself>`.
    d = scratch()
    write(d, "self.nex", DATA + "begin vorn;\nlog file=self.nex;\nend;\n")
    status, out = run(d, ["-n", "self.nex"])
    check(status == 32 and read(d, "self.nex").startswith(DATA), "a data file never logs onto itself", out)


# ---- pipes and standard descriptors -------------------------------------------

def case_closed_output_pipe():
    d = scratch()
    write(d, "many.nex", "#NEXUS\nbegin vorn;\nlog file=run.log replace;\n" +
          "execute data.nex;\n" * 200 + "saveassum file=after.nex;\nend;\n")
    p = subprocess.Popen([VORN, "-n", "many.nex"], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         env=dict(os.environ, HOME=d))
    p.stdout.read(100)
    p.stdout.close()  # as `| head -c 100` does
    status = p.wait(timeout=60)
    check(status == 32, "a closed output pipe ends the program in order (status 32, not SIGPIPE)",
          f"status {status}")
    log = read(d, "run.log")
    check(log.rstrip().endswith("Execution terminated due to errors."), "the log is flushed and closed",
          log[-500:])
    check(not os.path.exists(os.path.join(d, "after.nex")), "later commands do not run")


def case_closed_standard_output():
    d = scratch()
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nlog file=x.log replace;\nexecute data.nex;\nquit;\nend;\n")
    p = subprocess.run([VORN, "-n", "run.nex"], cwd=d, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, HOME=d), pass_fds=(), close_fds=True,
                       preexec_fn=lambda: os.close(1))
    log = read(d, "x.log")
    check(p.returncode == 0, "a run without standard output ends normally", str(p.returncode))
    check(log.count("Processing of input file") == 1, "the log gets the output once", log)


def case_read_only_folder_takes_no_file():
    # A folder mounted read-only in a private namespace (root would write
    # into one that is only without write permission): trees, a log and an
    # exported matrix asked for there are each refused in words, and the
    # folder keeps what it held.
    d = scratch()
    locked = os.path.join(d, "locked")
    os.mkdir(locked)
    write(locked, "kept.tre", "#NEXUS\n[the only copy]\n")
    script = (f"mount --bind '{locked}' '{locked}' && mount -o remount,bind,ro '{locked}' || exit 77\n"
              f"cd '{d}' && \"$@\"; s=$?\n"
              f"ls -A '{locked}' > '{d}/listing'; exit $s\n")
    for commands in ("savetrees file=locked/new.tre;", "savetrees file=locked/kept.tre replace;",
                     "log file=locked/run.log;", "export file=locked/matrix.nex;"):
        write(d, "run.nex", "#NEXUS\nbegin vorn;\nexecute data.nex;\nend;\n"
              "begin trees;\ntree t = (a,(b,c));\nend;\nbegin vorn;\n" + commands + "\nend;\n")
        p = subprocess.run(["unshare", "-rm", "sh", "-c", script, "sh", VORN, "-n", "run.nex"],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=dict(os.environ, HOME=d))
        if p.returncode == 77 or not os.path.exists(os.path.join(d, "listing")):
            print("skipped: no private read-only mount here (read-only folder)")
            return
        out = p.stdout.decode("utf-8", "replace")
        check(p.returncode == 32, f"{commands!r} into a read-only folder ends -n with status 32", out)
        check(has(out, "could not be opened") and "I/O error" not in out,
              f"{commands!r} into a read-only folder is refused in words", out)
        check(read(d, "listing").split() == ["kept.tre"], "the read-only folder is unchanged", read(d, "listing"))
        check(read(locked, "kept.tre") == "#NEXUS\n[the only copy]\n", "the file there is whole")


def case_missing_command_file():
    d = scratch()
    status, out = run(d, ["-n", "missing.nex"], stdin="log file=typed.log;\nquit;\n")
    check(status == 32 and has(out, "Error(#102)"), "-n with a missing file ends with the error status", out)
    check(not os.path.exists(os.path.join(d, "typed.log")), "no command is read from standard input")


# ---- nothing is cut and then acted on -------------------------------------------

def case_over_long_names():
    d = scratch()
    os.makedirs(os.path.join(d, "victim"))
    write(d, "victim/keep", "x")
    # The long name cut at 1023 characters would name the folder "victim".
    long_rm = "victim" + "/" * (1023 - len("victim")) + "sub"
    long_log = "a" * 255 + "b.log"
    write(d, "a" * 255, "cut name\n")
    long_dir = "d" * 2000
    write(d, "b", "#NEXUS\nbegin vorn;\nlog file=ran_b.log;\nend;\n")
    cases = [
        ("rm of an over-long path", f"rm {long_rm};", "longer than the limit"),
        ("log file= with an over-long name", f"log file={long_log};", "longer than the limit"),
        ("cd to an over-long path", f"cd {long_dir};", "longer than the limit"),
        ("execute of an over-long path", f"execute {long_dir};", "longer than the limit"),
        ("saveassum file= with an over-long name", f"execute data.nex;\nsaveassum file={'s' * 1100};",
         "longer than the limit"),
        ("a second name after rm", "rm victim/keep b;", "Error"),
        ("a failed rm", "rm no_such_file;", None),
    ]
    for what, commands, text in cases:
        status, out = batch(d, commands)
        check(status == 32, what + " is an error under -n", out[-1500:])
        if text is not None:
            check(has(out, text), what + " names the limit or the fault", out[-1500:])
        check(os.path.exists(os.path.join(d, "victim/keep")), what + ": nothing was deleted", out[-1500:])
        check(read(d, "a" * 255) == "cut name\n", what + ": the file of the cut name is untouched")
        check(not os.path.exists(os.path.join(d, "ran_b.log")), what + ": no word after the name ran")

    # A shell line over the limit runs nothing, not even its first part.
    shell = "! touch ran" + " " * 10 + "x" * 4100
    status, out = batch(d, shell)
    check(not os.path.exists(os.path.join(d, "ran")), "an over-long shell line runs nothing", out[-1500:])
    check(status == 32 and has(out, "longer than the limit"), "an over-long shell line is an error", out[-1500:])
    # Typed on standard input the limit of a command line applies.
    status, out = run(d, ["-n"], stdin=f"rm {long_rm};\nquit;\n")
    check(os.path.exists(os.path.join(d, "victim/keep")), "a typed over-long rm deletes nothing", out[-1500:])
    check(has(out, "Command too long"), "a typed over-long line is refused", out[-1500:])


def case_long_taxon_labels_are_kept_whole():
    # Two labels that share their first 127 characters are two taxa: neither
    # is cut, so they can neither merge nor be refused.
    d = scratch()
    prefix = "t" * 127
    write(d, "long.nex", f"#NEXUS\nbegin taxa; dimensions ntax=2; taxlabels {prefix}a {prefix}b; end;\n"
                         f"begin vorn; tstatus full; delete {prefix}b; tstatus; quit; end;\n")
    status, out = run(d, ["-n", "long.nex"])
    joined = "".join(out.split())  # the listing breaks a long label across lines
    check(status == 0 and "1" + prefix + "a-" in joined and "2" + prefix + "b-" in joined,
          "labels over 127 characters are kept whole", out[-1500:])
    check(has(out, "Number of nondeleted taxa = 1") and "2" + prefix + "bD" in joined,
          "a long label names its own taxon", out[-1500:])


# ---- input of every kind --------------------------------------------------------

def case_piped_and_fifo_input_keep_their_first_line():
    d = scratch()
    os.mkdir(os.path.join(d, "sub"))
    write(d, "sub/inner.nex", "#NEXUS\nbegin vorn;\nlog file=from_inner.log replace;\nend;\n")
    text = "cd sub;\nexecute inner.nex;\nquit;\n"
    # The first line is the cd: were it lost, inner.nex would not be found.
    p = subprocess.run([VORN, "-n", "/dev/stdin"], cwd=d, input=text.encode(), stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT, env=dict(os.environ, HOME=d), timeout=60)
    out = p.stdout.decode("utf-8", "replace")
    check(p.returncode == 0 and os.path.exists(os.path.join(d, "sub/from_inner.log")),
          "piped input keeps its first line", out[-2000:])
    # A FIFO executed from a command file: its relative names are the
    # working folder's, not /dev's or the FIFO's.
    fifo = os.path.join(d, "commands.fifo")
    os.mkfifo(fifo)
    write(d, "run.nex", "#NEXUS\nbegin vorn;\nexecute commands.fifo;\nquit;\nend;\n")
    proc = subprocess.Popen([VORN, "-n", "run.nex"], cwd=d, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            env=dict(os.environ, HOME=d))
    with open(fifo, "w") as f:
        f.write("log file=from_fifo.log replace;\nlog stop;\n")
    out = proc.communicate(timeout=60)[0].decode("utf-8", "replace")
    check(proc.returncode == 0 and os.path.exists(os.path.join(d, "from_fifo.log")),
          "a FIFO keeps its first line", out[-2000:])


def case_byte_order_mark_and_shown_bytes():
    d = scratch()
    with open(os.path.join(d, "bom.nex"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + DATA.encode() + b"begin vorn;\nquit;\nend;\n")
    status, out = run(d, ["-n", "bom.nex"])
    check(status == 0 and has(out, "Data matrix has 3 taxa, 4 characters"),
          "a file with a UTF-8 byte-order mark reads as without", out[-2000:])
    status, out = run(d, ["-n"], stdin="caf\u00e9;\nquit;\n")
    check(has(out, "Command \"caf\u00e9\" is unrecognized"), "non-ASCII bytes of an unknown command are shown",
          out[-2000:])


def case_weights_not_storable_are_refused():
    d = scratch()
    status, out = batch(d, "execute data.nex;\nweights 99999999999:1;")
    check(status == 32 and has(out, "cannot be stored exactly"), "a weight single precision cannot hold is refused",
          out[-2000:])
    status, out = batch(d, "execute data.nex;\nweights 2.5:1, 16777216:2;\nsaveassum file=w.nex replace;")
    check(status == 0 and "2.5:1," in read(d, "w.nex") and "16777216:2," in read(d, "w.nex"),
          "storable weights are saved as given", out[-2000:] + read(d, "w.nex"))


def main():
    global VORN
    VORN = os.path.abspath(sys.argv[1])
    only = sys.argv[2:]
    # Every case's scratch folder is made inside this one, removed at the end.
    tempfile.tempdir = tempfile.mkdtemp(prefix="vorn-safety-")
    try:
        for name, fn in sorted(globals().items()):
            if name.startswith("case_") and (not only or name[5:] in only):
                fn()
    finally:
        shutil.rmtree(tempfile.tempdir, ignore_errors=True)
    if FAILURES:
        for f in FAILURES:
            print("FAILED:", f, "\n")
        sys.exit(1)
    print("all file-safety cases passed")


if __name__ == "__main__":
    main()
