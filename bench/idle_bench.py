#!/usr/bin/env python3
"""What the program costs while it waits: CPU ticks and wake-ups per second of every process of
the program over a quiet minute (window hidden, then shown), and their memory after start-up, after a search over 100,000 entries and after a long time
hidden. Run inside a virtual X display and a private D-Bus session (scripts/bench_idle.sh sets
both up). Standard library only.

    idle_bench.py <korvane binary> <work folder> <seconds hidden> [<database cache>]

The database of 100,000 entries takes minutes to fill; with a cache path it is filled once, kept
there and copied in on later runs.

CPU ticks come from /proc/PID/stat (utime + stime), wake-ups from the voluntary and involuntary
context switches of every thread (/proc/PID/task/*/status), memory from /proc/PID/smaps_rollup.
A process is counted with its program when it descends from the program's first process (WebKit's
web and network processes, and their sandbox helpers). Prints Markdown tables.
"""
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import time

# The end-to-end suite's probes of the program on the session bus and the display.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import activate_action, descendants, private_home, program_on_bus, wait_until, window_visible  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")
QUIET = 60       # seconds of each idle measurement
SETTLE = 15      # seconds after a start or a change before measuring
LONG = 60

ENGLISH = ["kiwi", "orchard", "harvest", "compiler", "kernel", "latency", "garden", "river", "market",
           "memory", "window", "search", "summary", "coffee", "mountain", "paper", "signal", "budget"]
HANZI = "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经"


# ---- /proc ---------------------------------------------------------------------------------------

def tree(root):
    """The root and every process that descends from it."""
    return sorted([root] + [pid for pid, _ in descendants(root)])


def name_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        rest = f.read().rsplit(")", 1)[1].split()
    return int(rest[11]) + int(rest[12])


def switches(pid):
    """{thread id: voluntary + involuntary context switches} of every thread of the process."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                counts[task] = sum(int(line.split()[1]) for line in f
                                   if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except OSError:
            pass
    return counts


def memory(pid):
    """(RSS, PSS, anonymous) in KiB."""
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:", "Anonymous:"):
                values[parts[0][:-1]] = int(parts[1])
    return values.get("Rss", 0), values.get("Pss", 0), values.get("Anonymous", 0)


# ---- measurements --------------------------------------------------------------------------------

def sample(root):
    found = {}
    for pid in tree(root):
        try:
            found[pid] = (name_of(pid), ticks(pid), switches(pid))
        except OSError:
            pass
    return found


def quiet_minute(programs):
    """{program: [(process, ticks, wake-ups per second)]} over QUIET seconds, all programs at once."""
    before = {label: sample(root) for label, root in programs.items()}
    time.sleep(QUIET)
    after = {label: sample(root) for label, root in programs.items()}
    result = {}
    for label in programs:
        rows = []
        for pid, (name, t1, s1) in after[label].items():
            t0, s0 = before[label].get(pid, (name, 0, {}))[1:]
            # Per thread: a thread that ended in between takes its switches with it.
            woken = sum(count - s0.get(tid, 0) for tid, count in s1.items())
            rows.append((f"{name} ({pid})", t1 - t0, woken / QUIET))
        result[label] = rows
    return result


def memory_of(programs):
    result = {}
    for label, root in programs.items():
        rows = []
        for pid in tree(root):
            try:
                rows.append((f"{name_of(pid)} ({pid})",) + memory(pid))
            except OSError:
                pass
        result[label] = rows
    return result


def mib(kib):
    return f"{kib / 1024:.0f}"


def print_idle(title, measured):
    print(f"\n### {title}\n")
    print("| program | process | CPU ticks in 60 s | % of one core | wake-ups per second |")
    print("|---|---|---:|---:|---:|")
    for label, rows in measured.items():
        for process, t, w in rows:
            print(f"| {label} | {process} | {t} | {100 * t / (HZ * QUIET):.3f} | {w:.2f} |")
        total_t = sum(r[1] for r in rows)
        total_w = sum(r[2] for r in rows)
        print(f"| **{label}** | all | **{total_t}** | **{100 * total_t / (HZ * QUIET):.3f}** | **{total_w:.2f}** |")
    sys.stdout.flush()


def print_memory(title, measured):
    print(f"\n### {title}\n")
    print("| program | process | RSS MiB | PSS MiB | anonymous MiB |")
    print("|---|---|---:|---:|---:|")
    for label, rows in measured.items():
        for process, rss, pss, anon in rows:
            print(f"| {label} | {process} | {mib(rss)} | {mib(pss)} | {mib(anon)} |")
        print(f"| **{label}** | all | **{mib(sum(r[1] for r in rows))}** | **{mib(sum(r[2] for r in rows))}** "
              f"| **{mib(sum(r[3] for r in rows))}** |")
    sys.stdout.flush()


# ---- the programs --------------------------------------------------------------------------------

def private_environment(work):
    env = private_home(work)
    env.pop("KORVANE_AUTOMATION", None)
    env.update({"KORVANE_LOG_STYLE": "never", "NO_AT_BRIDGE": "1"})
    return env


def start(command, env, work, name):
    out = open(os.path.join(work, f"{name}.out"), "wb")
    err = open(os.path.join(work, f"{name}.err"), "wb")
    return subprocess.Popen(command, env=env, stdout=out, stderr=err)


def fill_database(path, count):
    """`count` clipboard entries of 200 to 400 characters, each with its full-text row, as the
    program stores them (the full-text row's id is the entry's id)."""
    rng = random.Random(20261217)
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    with db:
        for start_id in range(0, count, 5000):
            rows = []
            for n in range(start_id, min(count, start_id + 5000)):
                words = []
                while sum(len(w) for w in words) < rng.randint(200, 400):
                    if rng.random() < 0.3:
                        words.append(rng.choice(ENGLISH) + " ")
                    else:
                        words.append("".join(rng.choice(HANZI) for _ in range(rng.randint(2, 4))) + "，")
                text = f"#{n} " + "".join(words)
                day = 1 + n % 28
                rows.append((text, f"{n:064x}", f"2026-11-{day:02d} 12:00:00"))
            db.executemany("INSERT INTO entries (raw_content, content_hash, source, created_at) "
                           "VALUES (?, ?, 'clipboard', ?)", rows)
        db.execute("INSERT INTO entries_fts (rowid, doc_type, doc_id, raw_content, clean_content, title, "
                   "category, tags, summary_text) SELECT id, 'entry', CAST(id AS TEXT), raw_content, '', '', "
                   "'', '', '' FROM entries")
    # Everything in the main file, so that the file alone can be kept and copied.
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()


def main():
    binary, work, hidden = sys.argv[1], sys.argv[2], int(sys.argv[3])
    cache = sys.argv[4] if len(sys.argv) > 4 else None
    env = private_environment(work)
    data = os.path.join(env["XDG_DATA_HOME"], "com.korvane.desktop")

    # A first start makes the data folder and the database; then 100,000 entries go in.
    first = start([binary], env, work, "korvane-first")
    wait_until(lambda: program_on_bus() and os.path.exists(os.path.join(data, "korvane.db")), "the first start",
               timeout=LONG)
    time.sleep(2)
    activate_action("quit")
    first.wait(timeout=LONG)
    database = os.path.join(data, "korvane.db")
    if cache and os.path.exists(cache):
        for leftover in ("-wal", "-shm"):
            if os.path.exists(database + leftover):
                os.remove(database + leftover)
        shutil.copyfile(cache, database)
    else:
        began = time.monotonic()
        fill_database(database, 100000)
        print(f"database of 100,000 entries filled in {time.monotonic() - began:.0f} s", file=sys.stderr)
        if cache:
            os.makedirs(os.path.dirname(os.path.abspath(cache)), exist_ok=True)
            shutil.copyfile(database, cache + ".part")
            os.replace(cache + ".part", cache)

    untuned = os.environ.get("KORVANE_BENCH_UNTUNED", "")
    print(f"Korvane: {binary}; tunings left out: {untuned or 'none'}; hidden {hidden} s; "
          f"{os.cpu_count()} CPUs, load {os.getloadavg()[0]:.1f}")
    programs = {}
    running = []
    try:
        program = start([binary], env, work, "korvane")
        running.append(program)
        programs["Korvane"] = program.pid
        wait_until(lambda: program_on_bus() and any(name_of(p).startswith("WebKitWebProces") for p in tree(program.pid)),
                   "the program's web process", timeout=LONG)
        time.sleep(SETTLE)
        print_memory("Memory after start-up (window hidden)", memory_of(programs))
        print_idle("Idle, window hidden", quiet_minute(programs))

        activate_action("show")
        wait_until(window_visible, "the window to show")
        time.sleep(SETTLE)
        print_idle("Idle, window shown", quiet_minute(programs))

        # A search typed into the page, as a user does after the hot-key.
        activate_action("show")
        time.sleep(2)
        before = ticks(program.pid)
        subprocess.run(["xdotool", "type", "--delay", "80", "orchard"], timeout=60)
        time.sleep(SETTLE)
        print(f"\n(the search took {ticks(program.pid) - before} CPU ticks of the main process)")
        print_memory("Memory after a search over 100,000 entries (window shown)", memory_of(programs))

        activate_action("toggle-main")
        wait_until(lambda: not window_visible(), "the window to hide")
        time.sleep(max(0, hidden - QUIET))
        print_idle(f"Idle over the last minute of {hidden // 60} min {hidden % 60} s hidden, after the search",
                   quiet_minute(programs))
        print_memory(f"Memory after {hidden // 60} min {hidden % 60} s hidden", memory_of(programs))
    finally:
        if program_on_bus():
            activate_action("quit")
        for p in running:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()


if __name__ == "__main__":
    main()
