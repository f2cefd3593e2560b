#!/usr/bin/env python3
"""A campaign over STEP files as a user's products meet the importer: real files read as XCAF
reads them, and damaged copies of files imported by vorhost, each outcome classified.

Two commands (python3, standard library only; the binaries come from a built tree):

  compare  every STEP file given (files or folders, searched at any depth; .step/.stp in any
           case; gzipped .stpZ/.stp.gz are unpacked into the work folder) is read by the
           importer's readers (the indexed reader and the structure reader) and by XCAF, and
           compared row by row: products (labels, kinds, part colours, vertex and face counts,
           boxes), occurrences (labels, parents, placements to 1e-9), roots, and the colours
           inside the parts (solids', faces'). The comparison is the one of
           step_structure_reader_tests' RealFiles test, run with VOR_STEP_MORE_FILES on a folder
           of links to the files (a shard a job); a file that the readers leave to XCAF is
           imported by XCAF itself and counts as matched. The test also reads Debian's
           freecad-common and occt-misc folders itself, every run: files given from those
           folders are taken from that part of the run, not linked again. Then each file is
           imported by vorhost as a user opens it (as mutate does; --no-import skips it), and
           must import.

             bench/step/step_campaign.py compare /usr/share/freecad/Mod/Idf/Idflibs \\
                 /usr/share/opencascade/data/step
             bench/step/step_campaign.py compare --sample 320 --seed 20270102 \\
                 /tmp/kicad/usr/share/kicad/3dmodels

  mutate   N seeded damaged copies of each seed file (byte flips, truncations, duplicated and
           deleted lines, swapped entity numbers, huge numbers, broken strings and escapes; one
           to three edits a copy), each imported by `vorhost SCRIPT` (`import COPY as M`, `tree
           M`) in a fresh XDG_CACHE_HOME with a timeout, and classified: imported / refused
           naming the file / refused without naming it / host crash (a signal, or an exit with
           no answer) / hang (past the timeout). A copy whose outcome is a crash, a hang or an
           unnamed refusal is kept in --found, beside the single edit that alone reproduces it
           when there is one (a minimal reproducer), with its outcome in a .txt.
           --generate adds the assembly that make_sample_assembly writes with
           `--parts 200 --products 20 --colours 5 --face-colours --names unicode` as a seed.

             bench/step/step_campaign.py mutate --count 1000 --generate \\
                 /usr/share/freecad/Mod/Idf/Idflibs/I22_2_5_16withEPL22_6_16.stp

Common options (before the command): --bin (the built tree's bin folder; default
build/default/bin beside this script), -j (parallel jobs, default 3), --work (a folder for
shards, copies and caches; default a new one under /tmp), --json FILE (every row, for a later
look), --timeout S (an import past it is a hang; default 90), --import-time-limit S (vorhost's
own limit for a read that makes no progress, which it refuses naming the file; default 60, past
the 41 s after which the mesher gives up a part). The exit status is 0 when every file matched
and imported and no copy crashed, hung or was refused without its name, 1 otherwise, 2 on a
wrong command line.

Build first (`cmake --preset default && cmake --build --preset default -j 3`). The KiCad models:
`apt-get download kicad-packages3d && dpkg-deb --fsys-tarfile kicad-packages3d_*.deb | tar -x`
in a folder of /tmp (the .deb's tar list, a seeded sample of it and `tar -x -T LIST` saves
unpacking all 5 GB).
"""

import argparse
import concurrent.futures
import gzip
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BIN = os.path.normpath(os.path.join(HERE, "..", "..", "build", "default", "bin"))
# The folders the structure reader's RealFiles test reads by itself (its own list).
BUILTIN_FOLDERS = ("/usr/share/freecad/Mod/Idf/Idflibs", "/usr/share/opencascade/data/step")
BUILTIN_EXTENSIONS = (".stp", ".step")  # exactly, as the test matches them
STEP_EXTENSIONS = (".stp", ".step")
GZIP_EXTENSIONS = (".stpz", ".stp.gz", ".step.gz")
TEST_FILTER = "*RealFilesReadAsXcafOrAreLeftToIt*"


def log(text):
    print(text, file=sys.stderr, flush=True)


# ----------------------------------------------------------------------------------------------
# compare


def step_files(paths):
    """The STEP files under the paths given, sorted, and the gzipped ones apart."""
    plain, zipped = [], []
    for path in paths:
        if os.path.isdir(path):
            found = []
            for folder, _, names in os.walk(path):
                found.extend(os.path.join(folder, name) for name in names)
        else:
            found = [path]
        for file in sorted(found):
            lower = file.lower()
            if lower.endswith(GZIP_EXTENSIONS):
                zipped.append(os.path.abspath(file))
            elif lower.endswith(STEP_EXTENSIONS):
                plain.append(os.path.abspath(file))
    return sorted(set(plain)), sorted(set(zipped))


def is_builtin(path):
    folder, name = os.path.split(os.path.realpath(path))
    return folder in BUILTIN_FOLDERS and os.path.splitext(name)[1] in BUILTIN_EXTENSIONS


def builtin_files():
    files = []
    for folder in BUILTIN_FOLDERS:
        if os.path.isdir(folder):
            files.extend(os.path.join(folder, name) for name in sorted(os.listdir(folder))
                         if os.path.splitext(name)[1] in BUILTIN_EXTENSIONS)
    return files


FAILURE = re.compile(r"^(\S+):(\d+): Failure$")
TRACE = re.compile(r"^\S+:\d+: (.*)$")
SUMMARY = re.compile(r"^(\d+) files: (\d+) read by the structure reader, (\d+) by the indexed")


def failures_by_file(output, known):
    """Each failure block of a gtest output, attributed to the file its trace names (the first
    trace line that is a known path): {file: [first lines of each failure]}; the order of the
    files as they failed."""
    lines = output.splitlines()
    found, order = {}, []
    i = 0
    while i < len(lines):
        if not FAILURE.match(lines[i]):
            i += 1
            continue
        block = [lines[i]]
        i += 1
        while i < len(lines) and not FAILURE.match(lines[i]) and not lines[i].startswith("["):
            block.append(lines[i])
            i += 1
        file = None
        traced = False
        for line in block:
            if line == "Google Test trace:":
                traced = True
                continue
            match = TRACE.match(line) if traced else None
            if match and match.group(1) in known:
                file = match.group(1)
        file = file or "(no file named)"
        if file not in found:
            found[file] = []
            order.append(file)
        found[file].append(" | ".join(line.strip() for line in block[1:6] if line.strip()))
    return found, order


def run_shard(test, files, work, index, attempt):
    """The RealFiles test with a folder of links to 'files' (named by their position, since the
    test takes .step/.stp in lower case only). Returns (failures, order, summary, status, the
    files not reached, the output's tail)."""
    folder = os.path.join(work, "shard-%d-%d" % (index, attempt))
    os.makedirs(folder)
    links = {}
    for n, file in enumerate(files):
        link = os.path.join(folder, "%05d.step" % n)
        os.symlink(file, link)
        links[link] = file
    # The test walks the folder in readdir order, which os.listdir gives too.
    walk_order = [os.path.join(folder, name) for name in os.listdir(folder)]
    env = dict(os.environ, VOR_STEP_MORE_FILES=folder)
    process = subprocess.run([test, "--gtest_filter=" + TEST_FILTER], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    output = process.stdout.decode("utf-8", "replace")
    known = set(links) | set(builtin_files())
    failures, order = failures_by_file(output, known)
    summary = next((m.groups() for m in map(SUMMARY.match, output.splitlines()) if m), None)
    # Remapped to the files given.
    failures = {links.get(k, k): v for k, v in failures.items()}
    order = [links.get(k, k) for k in order]
    unreached = []
    if process.returncode < 0:
        # A crash: no file says it was read; all that did not fail are unreached.
        unreached = [links[k] for k in walk_order if links[k] not in failures]
    elif process.returncode != 0 and summary is None and files:
        # A fatal failure stopped the test: the links after the last one that failed were never
        # read.
        last = max((walk_order.index(k) for k in links if links[k] in failures), default=-1)
        unreached = [links[k] for k in walk_order[last + 1:]]
    return failures, order, summary, process.returncode, unreached, output[-3000:]


def compare(args):
    plain, zipped = step_files(args.paths)
    work = args.work
    unzipped = []
    for file in zipped:
        target = os.path.join(work, "unzipped", "%05d-%s.step" % (
            len(unzipped), re.sub(r"[^\w.-]", "_", os.path.basename(file))[:80]))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        try:
            with gzip.open(file, "rb") as source, open(target, "wb") as out:
                shutil.copyfileobj(source, out)
            unzipped.append((target, file))
        except OSError as error:
            log("not unpacked: %s: %s" % (file, error))
    origin = {target: file for target, file in unzipped}
    files = plain + [target for target, _ in unzipped]
    if args.sample and args.sample < len(files):
        files = sorted(random.Random(args.seed).sample(files, args.sample))
    builtin = [f for f in files if is_builtin(f)]
    linked = [f for f in files if not is_builtin(f)]
    test = os.path.join(args.bin, "step_structure_reader_tests")
    if not os.access(test, os.X_OK):
        log("missing: %s (build the default preset)" % test)
        return 2
    log("compare: %d files (%d read by the test's own sweep, %d linked), %d jobs" % (
        len(files), len(builtin), len(linked), args.jobs))
    jobs = max(1, min(args.jobs, len(linked))) if linked else 1
    shards = [linked[i::jobs] for i in range(jobs)]
    results = {}  # file -> (outcome, details)
    builtin_failures = {}
    summaries = []
    notes = []
    started = time.time()

    attempts = [0]

    def run(files, index):
        """The shard's runs: again for the files a fatal failure left unread, and in halves
        when a crash blames no file, down to the file that crashes alone."""
        attempts[0] += 1
        failures, order, summary, status, unreached, tail = run_shard(
            test, files, work, index, attempts[0])
        out = [(files, failures, summary, status, unreached, tail)]
        if status < 0 and len(files) > 1 and unreached:
            half = len(unreached) // 2
            for part in (unreached[:half], unreached[half:]):
                if part:
                    out.extend(run(part, index))
        elif unreached and status >= 0 and len(unreached) < len(files):
            # (No file of the shard read: the test's own sweep stopped first; no rerun helps.)
            out.extend(run(unreached, index))
        return out

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for runs in pool.map(run, shards, range(len(shards))):
            for pending, failures, summary, status, unreached, tail in runs:
                if summary:
                    summaries.append(summary)
                for file, what in failures.items():
                    if file in builtin_failures or is_builtin(file):
                        builtin_failures.setdefault(file, what)
                reached = [f for f in pending if f not in unreached]
                if status < 0 and len(pending) == 1:
                    reached = pending
                for file in reached:
                    if file in failures:
                        results[file] = ("does not match", failures[file][:3])
                    elif status < 0:
                        results[file] = ("crashed the comparison", [tail[-500:]])
                    else:
                        results.setdefault(file, ("matched", []))
                if status < 0:
                    notes.append("a run ended by signal %d: %s" % (-status, tail[-300:]))
    for file in builtin:
        results[file] = (("does not match", builtin_failures[file][:3])
                         if file in builtin_failures
                         else ("matched", []))
    # As a user opens it: each file imported by vorhost, in a fresh cache.
    imported = {}
    vorhost = os.path.join(args.bin, "vorhost")
    if not args.no_import:
        def open_one(numbered):
            n, file = numbered
            folder = os.path.join(work, "import-%05d" % n)
            outcome = run_vorhost(vorhost, file, folder, args.timeout, args.import_time_limit)
            shutil.rmtree(folder, ignore_errors=True)
            return file, outcome
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for file, outcome in pool.map(open_one, enumerate(files)):
                imported[file] = outcome
    matched = sum(1 for outcome, _ in results.values() if outcome == "matched")
    print("compare: %d of %d files match XCAF (%.0f s)" % (matched, len(files),
                                                            time.time() - started))
    if zipped:
        print("  %d gzipped files unpacked first" % len(unzipped))
    if imported:
        opened = [f for f in files if imported[f][0] == "imported"]
        slowest = max(imported.values(), key=lambda outcome: outcome[3])
        print("import: %d of %d files open in vorhost (the slowest in %.1f s)" % (
            len(opened), len(files), slowest[3]))
        for file in files:
            if imported[file][0] != "imported":
                print("  %s: %s: %s" % (origin.get(file, file), imported[file][0],
                                        imported[file][2][:300]))
    for file in files:
        outcome, details = results.get(file, ("not reached", []))
        if outcome != "matched":
            print("  %s: %s" % (origin.get(file, file), outcome))
            for detail in details:
                print("      " + detail[:400])
    for summary in summaries:
        print("  a shard: %s files, %s read by the structure reader, %s by the indexed reader "
              "(the test's own sweep included), the rest left to XCAF" % summary)
    for note in notes:
        print("  " + note)
    if args.json:
        with open(args.json, "w") as out:
            json.dump([{"file": origin.get(f, f), "outcome": results.get(f, ("not reached",))[0],
                        "details": results.get(f, (None, []))[1],
                        "import": imported.get(f, (None,))[0]} for f in files], out, indent=1)
    opened_all = all(outcome[0] == "imported" for outcome in imported.values())
    return 0 if matched == len(files) and opened_all else 1


# ----------------------------------------------------------------------------------------------
# mutate

HUGE_NUMBERS = ["1.E308", "-1.E308", "1.E400", "99999999999999999999999999", "1.E-320",
                "-0.", "NaN", "1.#INF", "4294967296", "9223372036854775808"]
BROKEN_ESCAPES = ["\\X2\\", "\\X2\\D83D", "\\X4\\0001F60", "\\X2\\00E9\\X0", "\\S\\", "\\X\\G",
                  "\\X\\", "\\P", "\\X2\\000", "\\X4\\FFFFFFFF\\X0\\", "\\X2\\DC00\\X0\\", "\\"]


def entity_numbers(text):
    return re.findall(rb"#(\d+)", text)


def mutate_once(data, rng):
    """One edit of the bytes: (the new bytes, what it did)."""
    kind = rng.choice(["flip", "truncate", "truncate-ended", "duplicate-line", "delete-line",
                       "swap-entities", "huge-number", "huge-reference", "broken-string",
                       "broken-escape", "swap-lines"])
    size = len(data)
    at = rng.randrange(max(1, size))
    lines_at = [m.start() + 1 for m in re.finditer(rb"\n", data)]
    if kind == "flip":
        bits = 1 << rng.randrange(8) if rng.random() < 0.7 else rng.randrange(1, 256)
        return data[:at] + bytes([data[at] ^ bits]) + data[at + 1:], "flip byte %d ^ %d" % (
            at, bits)
    if kind == "truncate":
        return data[:at], "truncate at %d" % at
    if kind == "truncate-ended":
        return (data[:at] + b"\nENDSEC;\nEND-ISO-10303-21;\n",
                "truncate at %d, the file's end written after" % at)
    if kind in ("duplicate-line", "delete-line", "swap-lines") and len(lines_at) > 2:
        i = rng.randrange(len(lines_at) - 1)
        start, end = lines_at[i], lines_at[i + 1]
        line = data[start:end]
        if kind == "duplicate-line":
            times = rng.choice([1, 1, 2, 50])
            return data[:end] + line * times + data[end:], "line at %d repeated %d times" % (
                start, times)
        if kind == "delete-line":
            return data[:start] + data[end:], "line at %d deleted" % start
        j = rng.randrange(len(lines_at) - 1)
        s2, e2 = lines_at[j], lines_at[j + 1]
        if s2 < start:
            s2, e2, start, end = start, end, s2, e2
        if s2 >= end:
            return (data[:start] + data[s2:e2] + data[end:s2] + data[start:end] + data[e2:],
                    "lines at %d and %d swapped" % (start, s2))
    if kind == "swap-entities":
        numbers = sorted(set(entity_numbers(data)))  # sorted: bytes hash per process
        if len(numbers) >= 2:
            a, b = rng.sample(numbers, 2)
            pattern = re.compile(rb"#(" + re.escape(a) + rb"|" + re.escape(b) + rb")(?!\d)")
            if rng.random() < 0.5:  # everywhere: definitions and references
                swapped = pattern.sub(lambda m: b"#" + (b if m.group(1) == a else a), data)
                return swapped, "entities #%s and #%s swapped everywhere" % (a.decode(),
                                                                            b.decode())
            # In one place only: a reference now points elsewhere.
            hits = list(pattern.finditer(data))
            hit = rng.choice(hits)
            other = b if hit.group(1) == a else a
            return (data[:hit.start()] + b"#" + other + data[hit.end():],
                    "#%s at %d made #%s" % (hit.group(1).decode(), hit.start(), other.decode()))
    if kind == "huge-number":
        numbers = list(re.finditer(rb"(?<![#\w])-?\d+\.\d*(?:E[-+]?\d+)?", data))
        if numbers:
            hit = rng.choice(numbers)
            huge = rng.choice(HUGE_NUMBERS).encode()
            return (data[:hit.start()] + huge + data[hit.end():],
                    "number at %d made %s" % (hit.start(), huge.decode()))
    if kind == "huge-reference":
        hits = list(re.finditer(rb"#\d+", data))
        if hits:
            hit = rng.choice(hits)
            huge = rng.choice([b"#0", b"#4294967296", b"#99999999999999999999", b"#2147483647",
                               b"#-1", b"#" + str(rng.randrange(10 ** 6)).encode()])
            return (data[:hit.start()] + huge + data[hit.end():],
                    "reference at %d made %s" % (hit.start(), huge.decode()))
    if kind == "broken-string":
        quotes = [m.start() for m in re.finditer(rb"'", data)]
        if quotes:
            q = rng.choice(quotes)
            choice = rng.randrange(4)
            if choice == 0:
                return data[:q] + data[q + 1:], "quote at %d removed" % q
            if choice == 1:
                return data[:q] + b"''" + data[q:], "a quote doubled at %d" % q
            if choice == 2:
                return (data[:q + 1] + b"x" * rng.choice([1, 1000, 70000]) + data[q + 1:],
                        "a long string at %d" % q)
            return data[:q + 1] + b"\n;\r\x00" + data[q + 1:], "a newline and NUL in a string"
    if kind == "broken-escape":
        quotes = [m.start() for m in re.finditer(rb"'", data)]
        if quotes:
            q = rng.choice(quotes)
            escape = rng.choice(BROKEN_ESCAPES).encode()
            return data[:q + 1] + escape + data[q + 1:], "escape %s at %d" % (
                escape.decode(), q + 1)
    # The edit had nothing to work on: a flip instead.
    return data[:at] + bytes([data[at] ^ 0x20]) + data[at + 1:], "flip byte %d ^ 32" % at


def make_mutant(seed_bytes, rng):
    data = seed_bytes
    edits = []
    for _ in range(rng.choice([1, 1, 2, 3])):
        if not data:
            break
        state = rng.getstate()
        data, what = mutate_once(data, rng)
        edits.append((state, what))
    return data, edits


def run_vorhost(vorhost, path, folder, timeout, time_limit):
    """One import of 'path' in a fresh cache: (outcome, status, the last lines of output)."""
    cache = os.path.join(folder, "cache")
    os.makedirs(cache, exist_ok=True)
    script = os.path.join(folder, "import.vor")
    with open(script, "w") as out:
        out.write("import %s as M\ntree M\n" % path)
    env = dict(os.environ, XDG_CACHE_HOME=cache)
    started = time.time()
    process = subprocess.Popen([vorhost, "--import-time-limit", str(time_limit), script],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                               stdin=subprocess.DEVNULL, start_new_session=True)
    try:
        stdout, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        stdout, stderr = process.communicate()
        return "hang", None, (stderr or b"").decode("utf-8", "replace")[-400:], timeout
    seconds = time.time() - started
    text = (stdout + b"\n" + stderr).decode("utf-8", "replace")
    status = process.returncode
    refusal = [line for line in text.splitlines() if "import.vor:1:" in line]
    if status < 0 or status >= 128:
        return "host crash", status, text[-400:], seconds
    if status == 0 and "imported M from" in text:
        return "imported", status, "", seconds
    if not refusal and "imported M from" not in text:
        return "host crash", status, "no answer: " + text[-400:], seconds
    if status != 0 and refusal:
        named = path in refusal[0]
        return ("refused naming the file" if named else "refused without naming the file",
                status, refusal[0].replace(path, "FILE")[:400], seconds)
    return "host crash", status, "exit %s with: %s" % (status, text[-400:]), seconds


def mutate(args):
    vorhost = os.path.join(args.bin, "vorhost")
    if not os.access(vorhost, os.X_OK):
        log("missing: %s (build the default preset)" % vorhost)
        return 2
    seeds = list(args.seeds)
    if args.generate:
        maker = os.path.join(args.bin, "make_sample_assembly")
        generated = os.path.join(args.work, "generated.step")
        subprocess.run([maker, "--parts", "200", "--products", "20", "--colours", "5",
                        "--face-colours", "--names", "unicode", generated], check=True,
                       stdout=subprocess.DEVNULL)
        seeds.insert(0, generated)
    if not seeds:
        log("expected seed files (or --generate)")
        return 2
    found = args.found
    os.makedirs(found, exist_ok=True)
    tasks = []
    for s, seed in enumerate(seeds):
        with open(seed, "rb") as source:
            data = source.read()
        for n in range(args.count):
            tasks.append((s, seed, data, n))
    log("mutate: %d copies of %d seeds, %d jobs, timeout %d s" % (
        len(tasks), len(seeds), args.jobs, args.timeout))

    def one(task):
        s, seed, data, n = task
        rng = random.Random("%d/%d/%s" % (args.seed, n, os.path.basename(seed)))
        mutant, edits = make_mutant(data, rng)
        folder = os.path.join(args.work, "m%d-%05d" % (s, n))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "copy-%d-%05d.step" % (s, n))
        with open(path, "wb") as out:
            out.write(mutant)
        outcome, status, said, seconds = run_vorhost(vorhost, path, folder, args.timeout,
                                                     args.import_time_limit)
        row = {"seed": seed, "copy": n, "edits": [what for _, what in edits],
               "outcome": outcome, "status": status, "said": said, "seconds": round(seconds, 2)}
        if outcome in ("imported", "refused naming the file"):
            shutil.rmtree(folder, ignore_errors=True)
            return row
        # Kept: the copy, and the one edit that alone gives the same outcome, if any.
        name = "%s-%d-%05d" % (outcome.replace(" ", "-"), s, n)
        shutil.copy(path, os.path.join(found, name + ".step"))
        for state, what in edits if len(edits) > 1 else []:
            single = random.Random()
            single.setstate(state)
            alone, _ = mutate_once(data, single)
            alone_path = os.path.join(folder, "alone.step")
            with open(alone_path, "wb") as out:
                out.write(alone)
            shutil.rmtree(os.path.join(folder, "cache"), ignore_errors=True)
            if run_vorhost(vorhost, alone_path, folder, args.timeout,
                           args.import_time_limit)[0] == outcome:
                shutil.copy(alone_path, os.path.join(found, name + "-minimal.step"))
                row["minimal"] = what
                break
        with open(os.path.join(found, name + ".txt"), "w") as out:
            out.write(json.dumps(row, indent=1) + "\n")
        shutil.rmtree(folder, ignore_errors=True)
        return row

    started = time.time()
    rows = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for row in pool.map(one, tasks):
            rows.append(row)
            if len(rows) % 200 == 0:
                log("  %d of %d (%.0f s)" % (len(rows), len(tasks), time.time() - started))
    bad = ("host crash", "hang", "refused without naming the file")
    print("mutate: %d copies (%.0f s)" % (len(rows), time.time() - started))
    for s, seed in enumerate(seeds):
        mine = [row for row in rows if row["seed"] == seed]
        counts = {}
        for row in mine:
            counts[row["outcome"]] = counts.get(row["outcome"], 0) + 1
        print("  %s: %d copies: %s" % (seed, len(mine), ", ".join(
            "%s %d" % (k, counts.get(k, 0)) for k in
            ("imported", "refused naming the file") + bad)))
        reasons = {}
        for row in mine:
            if row["outcome"] == "refused naming the file":
                reason = re.sub(r"\d+", "N", row["said"].split("FILE", 1)[-1])[:90]
                reasons[reason] = reasons.get(reason, 0) + 1
        for reason, count in sorted(reasons.items(), key=lambda kv: -kv[1])[:8]:
            print("      %5d %s" % (count, reason))
    slowest = max(rows, key=lambda row: row["seconds"], default=None)
    if slowest:
        print("  slowest: %.1f s (%s)" % (slowest["seconds"], slowest["outcome"]))
    for row in rows:
        if row["outcome"] in bad:
            print("  %s: copy %d of %s: %s; %s" % (row["outcome"], row["copy"], row["seed"],
                                                   "; ".join(row["edits"]), row["said"][:200]))
    if args.json:
        with open(args.json, "w") as out:
            json.dump(rows, out, indent=1)
    return 1 if any(row["outcome"] in bad for row in rows) else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=DEFAULT_BIN)
    parser.add_argument("-j", "--jobs", type=int, default=3)
    parser.add_argument("--work")
    parser.add_argument("--json")
    parser.add_argument("--timeout", type=int, default=90,
                        help="seconds before an import hangs")
    parser.add_argument("--import-time-limit", type=int, default=60,
                        help="vorhost's own limit for a read that makes no progress")
    commands = parser.add_subparsers(dest="command", required=True)
    c = commands.add_parser("compare")
    c.add_argument("--sample", type=int, default=0, help="a seeded sample of N files")
    c.add_argument("--seed", type=int, default=20270102)
    c.add_argument("--no-import", action="store_true", help="compare only, no vorhost import")
    c.add_argument("paths", nargs="+")
    m = commands.add_parser("mutate")
    m.add_argument("--count", type=int, default=1000, help="copies of each seed file")
    m.add_argument("--seed", type=int, default=20270102)
    m.add_argument("--generate", action="store_true")
    m.add_argument("--found", default="/tmp/step-campaign-found")
    m.add_argument("seeds", nargs="*")
    args = parser.parse_args()
    args.work = args.work or tempfile.mkdtemp(prefix="step-campaign-")
    os.makedirs(args.work, exist_ok=True)
    log("work folder: " + args.work)
    return compare(args) if args.command == "compare" else mutate(args)


if __name__ == "__main__":
    sys.exit(main())
