#!/usr/bin/env python3
"""Whole-process benchmarks of qel against plain git and the peer credential helper.

Usage: bench/run.py --build BUILD_DIR --out OUT_DIR [--runs N] [--rounds R] [--repeat N] [--start]

Makes (and caches in OUT_DIR/repos) packed repositories of 10, 5,000 and 100,000 files,
the last with a second commit that modifies every file and a rule file of 1,000 rules; a
scratch home with qel's configuration, its links and a credential helper in the global git
configuration. Then runs paired hyperfine measurements (qel and its reference in the same
hyperfine call, repeated in rounds; the ratio is the median of the rounds' median ratios),
an editor-like sequence of a thousand short git commands (bench/run_list.c), the
line-limit driver and the Google Benchmark inner loops, prints one table and writes it as
JSON to OUT_DIR/results.json. With --repeat N the whole table is measured N times and each
cell shows the range of the N runs. With --start only the rows about qel's start are
measured (git status in the 10-file repository out of scope, qel's own CPU and faults before
git starts, the editor-like sequence out of scope against the static program that only
execs git), and only the small repositories are made.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

REAL_GIT = shutil.which("git", path="/usr/bin:/bin") or "/usr/bin/git"
SERVER_HOST = "corvan.example.com"
IN_SCOPE = f"https://{SERVER_HOST}/space/demo.git"
OUT_OF_SCOPE = "https://git.example.org/team/demo.git"
REPO_VERSION = "3"  # bump when the generated repositories change
CRED_REQUEST = f"protocol=https\nhost={SERVER_HOST}\n\n"


# ---- fixtures ---------------------------------------------------------------------------

def rule_file(count):
    """A rule file like a large monorepo's: path, user and branch rules mixed (the same
    shapes as the inner benchmark's)."""
    lines = ["# generated"]
    for i in range(count):
        k = str(i)
        lines.append([
            f"src/mod{k}/generated/",
            f"*.gen{k}",
            f"third_party/lib{k}/**/*.pb.cc",
            f"@user:user{k} tools/t{k}/",
            f"@branch:release/{k}.* src/mod{k}/legacy/",
            f"build-{k}/**",
            f"{{assets,media}}/pack{k}/*.bin",
            f"@user:alice src/mod{k}/sub[0-3]/*.snap",
            f"**/fixtures/case{k}/*",
            f"@branch:main vendor/v{k}/",
        ][i % 10])
    return "\n".join(lines) + "\n"


def worst_rule_file(size=64 * 1024):
    """The costliest rule file of at most `size` bytes found so far: lines long enough to
    stay out of the expression sets (each is tried against every path) made of stars,
    classes, braces and globstars that keep many states alive on any path, then short star
    chains that blow up the sets' automata. None of them ever matches a benchmark path."""
    import random
    rng = random.Random(17)
    lines = ["# crafted to be slow"]
    long_pieces = ["*[a-z0-9]", "**/", "?*", "{s,t,u}*", "[!q]*", "*/**/"]
    total = len(lines[0]) + 1
    for _ in range(8):
        line = "".join(rng.choice(long_pieces) for _ in range(700)) + "*Q"
        lines.append(line)
        total += len(line) + 1
    alphabet = "srcmodulegenratedvpkfixtu0123456789/."
    while True:
        line = "*" + "*".join(rng.choice(alphabet) for _ in range(12)) + "*Q"
        if total + len(line) + 1 > size:
            break
        lines.append(line)
        total += len(line) + 1
    return "\n".join(lines) + "\n"


def file_path(i):
    k = i % 1000
    return [
        f"src/mod{k}/sub{i % 7}/file{i}.c",
        f"src/mod{k}/generated/api{i}.h",
        f"vendor/v{k}/pkg/lib{i}.go",
        f"tests/fixtures/case{k}/input{i}",
        f"lib/x{i % 97}/m{i}.rs",
    ][i % 5]


def fast_import_stream(count, second_commit):
    out = []

    def blob_commit(message, extra):
        out.append("commit refs/heads/main\n")
        out.append("committer Bench <bench@example.com> 1700000000 +0000\n")
        out.append(f"data {len(message)}\n{message}\n")
        if extra is None:
            rules = rule_file(1000).encode()
            out.append(f"M 100644 inline .corvan/qelignore\ndata {len(rules)}\n")
            out.append(rules.decode() + "\n")
        for i in range(count):
            body = f"line one of {i}\nline two\nline three\n" + (extra or "")
            out.append(f"M 100644 inline {file_path(i)}\ndata {len(body.encode())}\n{body}\n")

    blob_commit("base", None)
    if second_commit:
        blob_commit("modify every file", "line four\n")
    return "".join(out).encode()


def run(args, **kw):
    return subprocess.run(args, check=True, **kw)


def make_repo(path, count, env):
    marker = os.path.join(path, ".git", "bench-ready")
    if os.path.exists(marker) and open(marker).read() == REPO_VERSION:
        return
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    print(f"bench: making a repository of {count} files (cached for later runs)", file=sys.stderr)
    run([REAL_GIT, "init", "-q", "-b", "main", path], env=env)
    run([REAL_GIT, "-C", path, "fast-import", "--quiet"], input=fast_import_stream(count, count >= 100000), env=env)
    run([REAL_GIT, "-C", path, "repack", "-adq"], env=env)
    run([REAL_GIT, "-C", path, "reset", "-q", "--hard", "main"], env=env)
    run([REAL_GIT, "-C", path, "remote", "add", "origin", OUT_OF_SCOPE], env=env)
    run([REAL_GIT, "-C", path, "status", "-s"], env=env, stdout=subprocess.DEVNULL)
    with open(marker, "w") as f:
        f.write(REPO_VERSION)


# The short commands an editor or a shell prompt runs over and over while someone works in
# a repository: one cycle of them, repeated.
EDITOR_CYCLE = [
    ["status", "--porcelain"],
    ["rev-parse", "HEAD"],
    ["rev-parse", "--show-toplevel"],
    ["rev-parse", "--abbrev-ref", "HEAD"],
    ["log", "-1", "--format=%H%x00%an%x00%s"],
    ["diff", "--quiet"],
    ["diff", "--cached", "--quiet"],
    ["for-each-ref", "--format=%(refname:short) %(upstream:short)", "refs/heads"],
    ["ls-files", "-m"],
    ["cat-file", "-t", "HEAD"],
    ["config", "--get", "remote.origin.url"],
    ["config", "--get", "core.editor"],
]
EDITOR_COMMANDS = 1008  # 84 cycles


def editor_list(path):
    with open(path, "w") as f:
        for i in range(EDITOR_COMMANDS):
            f.write("\t".join(EDITOR_CYCLE[i % len(EDITOR_CYCLE)]) + "\n")


def make_editor_repo(path, env):
    """A small repository as someone leaves it mid-work: one file changed, one staged."""
    make_repo(path, 10, env)
    with open(os.path.join(path, file_path(0)), "a") as f:
        f.truncate(0)
        f.write("line one of 0\nline two, edited\nline three\n")
    staged = os.path.join(path, file_path(1))
    with open(staged, "w") as f:
        f.write("line one of 1\nline two, staged\nline three\n")
    run([REAL_GIT, "-C", path, "add", file_path(1)], env=env)


def qel_config(git_path):
    return (f"debug: false\ngit:\n    path: {git_path}\nremotes:\n"
            f"    - host: {SERVER_HOST}\n      port: \"\"\n      protocol: https\n"
            f"      username: alice\n      password: tok-alice\n      api_version: v1\n"
            "plugins: {}\nupdate:\n    disabled: true\n")


def make_home(out, qel):
    home = os.path.join(out, "home")
    bin_dir = os.path.join(out, "bin")
    os.makedirs(home, exist_ok=True)
    os.makedirs(bin_dir, exist_ok=True)
    for name in ("git", "git-credential-qel"):
        link = os.path.join(bin_dir, name)
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.abspath(qel), link)
    with open(os.path.join(home, ".gitconfig"), "w") as f:
        f.write("[user]\n\tname = Bench\n\temail = bench@example.com\n"
                "[init]\n\tdefaultBranch = main\n[credential]\n\thelper = store\n")
    with open(os.path.join(home, ".git-credentials"), "w") as f:
        f.write(f"https://alice:tok-alice@{SERVER_HOST}\n")
    os.chmod(os.path.join(home, ".git-credentials"), 0o600)
    with open(os.path.join(home, ".qel.yaml"), "w") as f:
        f.write(qel_config(REAL_GIT))
    os.chmod(os.path.join(home, ".qel.yaml"), 0o600)
    # A stand-in git (bench/probe_git.c) that notes each call with qel's peak memory and
    # CPU time so far, then runs git.
    probe = os.path.join(os.path.dirname(os.path.abspath(qel)), "qel_bench_probe_git")
    env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
    env.update({
        "HOME": home,
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_CONFIG_GLOBAL": os.path.join(home, ".gitconfig"),
        "PATH": bin_dir + ":/usr/bin:/bin",
        "LC_ALL": "C",
        "GIT_TERMINAL_PROMPT": "0",
        "GIT_PAGER": "cat",
        "QEL_BENCH_QEL": os.path.realpath(qel),
    })
    return home, bin_dir, probe, env


# ---- measuring --------------------------------------------------------------------------

REUSE = False  # --reuse: take the hyperfine results a previous run left behind


def hyperfine(commands, cwd, env, out_json, runs, shell):
    if shell:
        # hyperfine cannot feed standard input itself; a shell that execs the program pays
        # the same start-up on both sides, and nothing is subtracted from either.
        commands = [f"sh -c 'exec {c}'" for c in commands]
    args = ["hyperfine", "-N", "--style", "none", "--warmup", "3", "--runs", str(runs), "--export-json", out_json]
    if not (REUSE and os.path.exists(out_json)):
        run(args + commands, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out_json) as f:
        return [r["median"] for r in json.load(f)["results"]]


def paired(name, qel_cmd, ref_cmd, cwd, env, out, runs, rounds, shell=False):
    """Median seconds of each side and the median of the per-round ratios."""
    qel_t, ref_t, ratios = [], [], []
    for r in range(rounds):
        # Alternate which side runs first, so that drift of the machine hits both alike.
        cmds = [qel_cmd, ref_cmd] if r % 2 == 0 else [ref_cmd, qel_cmd]
        med = hyperfine(cmds, cwd, env, os.path.join(out, "hyperfine", f"{name}-{r}.json"), runs, shell)
        q, ref = (med[0], med[1]) if r % 2 == 0 else (med[1], med[0])
        qel_t.append(q)
        ref_t.append(ref)
        ratios.append(q / ref)
    return statistics.median(qel_t), statistics.median(ref_t), statistics.median(ratios)


def cpu_paired(qel_cmd, ref_cmd, cwd, env, runs, stdin_path=None):
    """Median CPU time (user and system, as wait4 reports it for the process and the
    children it waited for) of each side run directly, the two alternating, and the ratio
    of the medians. A busy machine stretches the wall clock of a 5 ms process by a fifth
    from one run to the next; it barely moves its CPU time."""
    def cpu(cmd):
        stdin = open(stdin_path) if stdin_path else subprocess.DEVNULL
        try:
            child = subprocess.Popen(cmd, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(child.pid, 0)
            child.returncode = 0  # reaped above
        finally:
            if stdin_path:
                stdin.close()
        return usage.ru_utime + usage.ru_stime

    qel_t, ref_t = [], []
    for _ in range(runs):
        qel_t.append(cpu(qel_cmd))
        ref_t.append(cpu(ref_cmd))
    q, r = statistics.median(qel_t), statistics.median(ref_t)
    return q, r, q / r


def run_list_paired(driver, program, ref, list_path, cwd, env, rounds):
    """Runs the command list through the driver for each side in turn, after one unmeasured
    run of each: the median wall clock and children's CPU time of each side, and the
    medians of the per-round ratios. Every round runs both sides back to back, alternating
    which goes first."""
    def once(prog):
        res = subprocess.run([driver, prog, list_path], cwd=cwd, env=env, stdout=subprocess.PIPE, check=True,
                             text=True)
        return json.loads(res.stdout)

    once(program)
    once(ref)
    sides = {program: [], ref: []}
    for r in range(rounds):
        for prog in ((program, ref) if r % 2 == 0 else (ref, program)):
            sides[prog].append(once(prog))
    # The same commands must fail alike (diff --quiet and config --get do) on both sides.
    result = {"nonzero": (sorted({s["nonzero"] for s in sides[program]}), sorted({s["nonzero"] for s in sides[ref]}))}
    if result["nonzero"][0] != result["nonzero"][1]:
        print(f"bench: exit statuses differ through qel and git: {result['nonzero']}", file=sys.stderr)
    for key in ("wall_ms", "cpu_ms"):
        q = [s[key] for s in sides[program]]
        g = [s[key] for s in sides[ref]]
        result[key] = (statistics.median(q) / 1e3, statistics.median(g) / 1e3,
                       statistics.median(a / b for a, b in zip(q, g)))
    return result


def probe_run(args, cwd, env, out, probe):
    """Runs qel with the probe as its git, started from the probe's small launcher: the
    number of git calls, qel's peak kB, and the CPU time in ms and minor page faults qel had
    used when it started its last git (the command's own). args[0] must be a path."""
    log = os.path.join(out, "probe.log")
    if os.path.exists(log):
        os.remove(log)
    home = env["HOME"]
    cfg = os.path.join(home, ".qel.yaml")
    with open(cfg, "w") as f:
        f.write(qel_config(probe))
    try:
        run([probe, "--launch"] + args, cwd=cwd, env=dict(env, QEL_BENCH_PROBE_LOG=log), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
    finally:
        with open(cfg, "w") as f:
            f.write(qel_config(REAL_GIT))
    calls = [line.split() for line in open(log).read().splitlines()]
    peak = max(int(call[0]) for call in calls)
    return len(calls), peak, int(calls[-1][1]) / 1e6, int(calls[-1][2])


def set_origin(repo, url, env):
    run([REAL_GIT, "-C", repo, "remote", "set-url", "origin", url], env=env)


# ---- the table --------------------------------------------------------------------------

def ms(seconds):
    return f"{seconds * 1000:.2f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--reuse", action="store_true", help="reuse hyperfine results of an earlier run")
    ap.add_argument("--repeat", type=int, default=1, help="measure the whole table N times and show ranges")
    ap.add_argument("--start", action="store_true", help="only the rows about qel's start")
    a = ap.parse_args()
    global REUSE
    REUSE = a.reuse
    a.build = os.path.abspath(a.build)

    out = os.path.abspath(a.out)
    os.makedirs(os.path.join(out, "hyperfine"), exist_ok=True)
    qel = os.path.join(a.build, "bin", "qel")
    home, bin_dir, probe, env = make_home(out, qel)
    git_link = os.path.join(bin_dir, "git")

    repos = {}
    for count in (10,) if a.start else (10, 5000, 100000):
        repos[count] = os.path.join(out, "repos", str(count))
        make_repo(repos[count], count, env)

    tables = [measure(a, out, home, bin_dir, probe, env, git_link, repos) for _ in range(a.repeat)]
    rows = tables[0] if len(tables) == 1 else ranges(tables)
    print_table(rows)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump({"rows": rows, "runs": tables}, f, indent=2)
    print(f"\nJSON: {os.path.join(out, 'results.json')}")


def editor_rows(row, res, case, limit):
    """The wall-clock and CPU-time rows of one paired run of the editor-like sequence, against
    the goal's ratio (None: no goal)."""
    alike = res["nonzero"][0] == res["nonzero"][1]
    for key, what in (("wall_ms", "wall clock"), ("cpu_ms", "CPU time")):
        q, r, ratio = res[key]
        row(f"{case}, {what}" + ("" if alike else " (exit statuses differ)"), f"{q * 1000:.0f} ms",
            f"{r * 1000:.0f} ms", f"{ratio:.3f}x", f"<= {limit}x" if limit else "-",
            (alike and ratio <= limit) if limit else None, seconds=[q, r], nonzero=res["nonzero"])


def scopes(a):
    """The remotes' places measured: out of scope alone for the start rows."""
    if a.start:
        return (("out of scope", OUT_OF_SCOPE),)
    return (("out of scope", OUT_OF_SCOPE), ("in scope https", IN_SCOPE))


def measure(a, out, home, bin_dir, probe, env, git_link, repos):
    """One run of the whole table: its rows."""
    rows = []

    def row(case, qel_v, ref_v, ratio, goal, holds, **extra):
        rows.append(dict(case=case, qel=qel_v, reference=ref_v, ratio=ratio, goal=goal, holds=holds, **extra))

    # 1. Pass-through git status, out of scope and in scope over https.
    goals = {10: 1.3, 5000: 1.02, 100000: 1.005}
    in_scope_goals = {10: 1.4}
    for count, repo in repos.items():
        runs = a.runs if count < 100000 else max(10, a.runs // 3)
        for scope, url in scopes(a):
            set_origin(repo, url, env)
            q, r, ratio = paired(f"status-{count}-{scope.split()[0]}", f"{git_link} status",
                                 f"{REAL_GIT} status", repo, env, out, runs, a.rounds)
            limit = goals[count] if scope == "out of scope" else in_scope_goals.get(count)
            goal = f"<= {limit}x" if limit else "-"
            holds = ratio <= limit if limit else None
            row(f"git status, {count} files, {scope}", ms(q), ms(r), f"{ratio:.3f}x", goal, holds,
                seconds=[q, r])
            if count == 10:
                q, r, ratio = cpu_paired([git_link, "status"], [REAL_GIT, "status"], repo, env, 5 * a.runs)
                row(f"git status, {count} files, {scope}, CPU time", ms(q), ms(r), f"{ratio:.3f}x", goal,
                    ratio <= limit if limit else None, seconds=[q, r])
        set_origin(repo, OUT_OF_SCOPE, env)

    # The limit: a static program that only execs git, against git itself.
    exec_git = os.path.join(a.build, "bin", "qel_bench_exec_git")
    q, r, ratio = paired("status-10-exec", f"{exec_git} status", f"{REAL_GIT} status", repos[10], env, out,
                         a.runs, a.rounds)
    row("reference: a static program that only execs git, git status, 10 files", ms(q), ms(r), f"{ratio:.3f}x",
        "-", None, seconds=[q, r])
    q, r, ratio = cpu_paired([exec_git, "status"], [REAL_GIT, "status"], repos[10], env, 5 * a.runs)
    row("reference: the same, CPU time", ms(q), ms(r), f"{ratio:.3f}x", "-", None, seconds=[q, r])

    small = repos[10]
    set_origin(small, OUT_OF_SCOPE, env)
    # CPU time is not inflated by a busy machine the way the wall clock is. What the probe
    # reads through qel holds qel's exec and work, then the probe's own exec and reading.
    # The floor is the same chain with a static program that only execs in qel's place
    # (the probe's --exec): one exec of a static program, which any stand-in pays, and the
    # probe's own part, both subtracted.
    runs = [probe_run([git_link, "status"], small, env, out, probe) for _ in range(21)]
    floor = [probe_run([probe, "--exec", probe, "status"], small, env, out, probe) for _ in range(21)]
    exec_cpu = statistics.median(r[2] for r in floor)
    exec_faults = statistics.median(r[3] for r in floor)
    own = statistics.median(r[2] for r in runs) - exec_cpu
    faults = statistics.median(r[3] for r in runs) - exec_faults
    row("qel's own CPU before git starts (git status, 10 files, out of scope; net of one exec)", f"{own:.3f} ms",
        f"{exec_cpu:.3f} ms (an exec, then the probe)", "-", "<= 0.3 ms", own <= 0.3)
    row("qel's own minor page faults before git starts, net of one exec of a static program", f"{faults:.0f}",
        f"{exec_faults:.0f} (an exec, then the probe)", "-", "<= 25", faults <= 25)
    out_calls = probe_run([git_link, "status"], small, env, out, probe)[0]
    set_origin(small, IN_SCOPE, env)
    in_calls = probe_run([git_link, "status"], small, env, out, probe)[0]
    set_origin(small, OUT_OF_SCOPE, env)
    # git's own files prove which server the remote is on: in scope needs no more git
    # processes than out of scope, which is the command's own.
    row("git processes per status in scope https (reference: out of scope)", str(in_calls), str(out_calls),
        f"{in_calls - out_calls:+d}", "1 (as out of scope)", in_calls == 1 and out_calls == 1)

    if not a.start:
        peaks = []
        for scope, url in scopes(a):
            set_origin(repos[100000], url, env)
            peaks.append(probe_run([git_link, "status"], repos[100000], env, out, probe)[1])
        set_origin(repos[100000], OUT_OF_SCOPE, env)
        peak = max(peaks)
        row("peak memory of qel in a pass-through (100,000 files)", f"{peak / 1024:.2f} MiB", "-", "-",
            "<= 10 MiB", peak <= 10 * 1024)

    # An editor-like workload: a thousand short commands one after the other, in scope and
    # out of scope, through qel against plain git.
    editor = os.path.join(out, "repos", "editor")
    make_editor_repo(editor, env)
    commands = os.path.join(out, "editor-commands")
    editor_list(commands)
    driver = os.path.join(a.build, "bin", "qel_bench_run_list")
    # The start's rows take only the pair the start's goal is about (below): on a busy
    # machine each pair of runs of the sequence takes minutes.
    for scope, url in () if a.start else scopes(a):
        set_origin(editor, url, env)
        res = run_list_paired(driver, git_link, REAL_GIT, commands, editor, env, max(3, a.rounds))
        editor_rows(row, res, f"editor-like sequence of {EDITOR_COMMANDS} git commands, 10 files, {scope}", 1.15)
    set_origin(editor, OUT_OF_SCOPE, env)
    if not a.start:
        # What any stand-in costs on such short commands: one more exec of a static program each.
        res = run_list_paired(driver, exec_git, REAL_GIT, commands, editor, env, max(3, a.rounds))
        editor_rows(row, res, "reference: a static program that only execs git, the same sequence", None)
    # What qel adds to what any stand-in costs, measured side by side: qel against the
    # static program that only execs git, in the same rounds.
    res = run_list_paired(driver, git_link, exec_git, commands, editor, env, max(3, a.rounds))
    editor_rows(row, res, "editor-like sequence, out of scope, against the static program that only execs git", 1.05)
    if a.start:
        return rows

    # 2. Credential answers.
    req = os.path.join(out, "credential-request")
    with open(req, "w") as f:
        f.write(CRED_REQUEST)
    q, r, ratio = paired("credential-get", f"{bin_dir}/git-credential-qel get < {req}",
                         f"{REAL_GIT} credential-store get < {req}", home, env, out, a.runs, a.rounds, shell=True)
    row("credential get: git-credential-qel vs git credential-store", ms(q), ms(r), f"{ratio:.3f}x",
        "<= 0.8x", ratio <= 0.8)
    q, r, ratio = cpu_paired([f"{bin_dir}/git-credential-qel", "get"], [REAL_GIT, "credential-store", "get"], home,
                             env, 5 * a.runs, stdin_path=req)
    row("the same, CPU time (without the shell)", ms(q), ms(r), f"{ratio:.3f}x", "<= 0.8x", ratio <= 0.8,
        seconds=[q, r])
    q, r, ratio = paired("credential-fill",
                         f"{REAL_GIT} -c credential.helper= -c credential.helper=qel credential fill < {req}",
                         f"{REAL_GIT} -c credential.helper= -c credential.helper=store credential fill < {req}",
                         home, env, out, a.runs, a.rounds, shell=True)
    row("git credential fill: qel helper vs store helper", ms(q), ms(r), f"{ratio:.3f}x", "-", None)
    fill = [REAL_GIT, "-c", "credential.helper=", "-c", "credential.helper={}", "credential", "fill"]
    q, r, ratio = cpu_paired([arg.format("qel") for arg in fill], [arg.format("store") for arg in fill], home, env,
                             5 * a.runs, stdin_path=req)
    row("the same, CPU time (git and its helper, without the shell)", ms(q), ms(r), f"{ratio:.3f}x", "-", None,
        seconds=[q, r])

    # 3. The line-limit check at scale.
    driver = os.path.join(a.build, "bin", "qel_bench_linecheck")
    with open(os.devnull, "w") as null:
        res = subprocess.run([driver, "HEAD~1", "HEAD", "alice", "main", "5"], cwd=repos[100000], env=env,
                             stdout=subprocess.PIPE, stderr=null, check=True, text=True)
    check = json.loads(res.stdout)
    # CPU time: on a busy machine the wall clock of either side mostly measures waiting.
    share = check["own_cpu_ms"] / check["numstat_cpu_ms"]
    row(f"line-limit check own work (CPU), {check['paths']} files, {check['rules']} rules vs git diff --numstat",
        f"{check['own_cpu_ms']:.1f} ms", f"{check['numstat_cpu_ms']:.1f} ms", f"{share:.3f}x", "<= 0.10x",
        share <= 0.10, detail=check)
    worst = os.path.join(out, "worst-rules")
    with open(worst, "w") as f:
        f.write(worst_rule_file())
    with open(os.devnull, "w") as null:
        res = subprocess.run([driver, "HEAD~1", "HEAD", "alice", "main", "1", worst], cwd=repos[100000], env=env,
                             stdout=subprocess.PIPE, stderr=null, check=True, text=True)
    hostile = json.loads(res.stdout)
    share = hostile["own_cpu_ms"] / hostile["numstat_cpu_ms"]
    row(f"line-limit check own work (CPU), {hostile['paths']} files, worst 64 KiB rule file "
        f"({hostile['rules']} rules) vs git diff --numstat", f"{hostile['own_cpu_ms']:.1f} ms",
        f"{hostile['numstat_cpu_ms']:.1f} ms", f"{share:.3f}x", "<= 1.0x", share <= 1.0, detail=hostile)
    row("line-limit check own work (wall clock), same change", f"{check['own_ms']:.1f} ms",
        f"{check['numstat_ms']:.1f} ms", f"{check['own_ms'] / check['numstat_ms']:.3f}x", "-", None)

    # 4. Inner loops.
    inner = os.path.join(a.build, "bin", "qel_bench_inner")
    inner_json = os.path.join(out, "inner.json")
    run([inner, "--benchmark_format=json", f"--benchmark_out={inner_json}", "--benchmark_min_time=0.05"],
        stdout=subprocess.DEVNULL)
    benches = json.load(open(inner_json))["benchmarks"]

    def us(b):
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
        return b["cpu_time"] * scale  # CPU time: the machine may be busy with other work

    for family, label in (("BM_GlobAdversarial", "plain glob"), ("BM_RuleSetAdversarial", "check's rule set")):
        cases = [(us(b), b.get("label", b["name"])) for b in benches if b["name"].startswith(family + "/")]
        worst, shape = max(cases)
        row(f"worst pattern vs 4,096-char path ({label}; {shape})", f"{worst:.1f} us", "-", "-", "<= 1000 us",
            worst <= 1000, shapes={s: t for t, s in cases})
    for b in benches:
        if b["name"].startswith(("BM_GlobOrdinary", "BM_ParseUrl", "BM_ParseIgnoreFile", "BM_ParseConfig",
                                 "BM_RuleSetCheck")):
            label = b["name"] + (f" ({b['label']})" if b.get("label") else "")
            row(label, f"{us(b):.3f} us", "-", "-", "-", None)

    return rows



def numeric(cell):
    """The number a cell starts with and the rest of it, or None when it has none."""
    m = re.match(r"^([+-]?[0-9]+(?:\.[0-9]+)?)(.*)$", cell)
    return (float(m.group(1)), m.group(2), len(m.group(1).split(".")[1]) if "." in m.group(1) else 0) if m else None


def span(cells):
    """The range of one cell over several runs, "min-max" with the cells' own unit."""
    parsed = [numeric(c) for c in cells]
    if any(p is None for p in parsed) or len({p[1] for p in parsed}) != 1:
        return cells[0] if len(set(cells)) == 1 else " / ".join(cells)
    values = [p[0] for p in parsed]
    digits = max(p[2] for p in parsed)
    lo, hi = min(values), max(values)
    if lo == hi:
        return cells[0]
    return f"{lo:.{digits}f}–{hi:.{digits}f}{parsed[0][1]}"


def ranges(tables):
    """One table whose cells are the ranges of the same rows over several runs; a goal holds
    when it held in every run."""
    rows = []
    for same in zip(*tables):
        merged = dict(same[0])
        for key in ("qel", "reference", "ratio"):
            merged[key] = span([r[key] for r in same])
        held = [r["holds"] for r in same]
        merged["holds"] = None if held[0] is None else all(held)
        merged["held"] = held
        rows.append(merged)
    return rows



def verdict(row):
    """Whether the goal holds; over several runs, in how many of them when not in all."""
    if row["holds"] is None:
        return "-"
    held = row.get("held")
    if held and not all(held):
        return f"NO ({sum(held)}/{len(held)} runs)"
    return "yes" if row["holds"] else "NO"


def print_table(rows):
    head = ("case", "qel", "reference", "ratio", "goal", "holds")
    cells = [head] + [(r["case"], r["qel"], r["reference"], r["ratio"], r["goal"], verdict(r)) for r in rows]
    widths = [max(len(c[i]) for c in cells) for i in range(len(head))]
    for n, c in enumerate(cells):
        print("| " + " | ".join(v.ljust(widths[i]) for i, v in enumerate(c)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


if __name__ == "__main__":
    main()
