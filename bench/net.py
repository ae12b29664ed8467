#!/usr/bin/env python3
"""Round-trip benchmarks: qel's guarded and routed commands against plain git over a slow link.

Usage: bench/net.py --build BUILD_DIR --out OUT_DIR [--runs N] [--delay-ms D] [--tls-only|--http-only]

Starts the local Corvan server (plain http, then https with a throwaway certificate
authority) behind a proxy on loopback that holds every piece of data D ms in each direction
(default 50: a 100 ms round trip), installs qel from a stamped installer into a scratch
home, and times, side by side in one run, each command through qel against plain git with
the `qel` credential helper on the same link: a checked commit, a checked push of one small
commit, a push under the review flow (against plain git pull + plain git push), a routed
fetch and a clone. Beside the times it prints what the server saw: the requests and the
connections each command made. The table is printed and written to OUT_DIR/net.json.
Nothing here leaves the loopback interface.
"""

import argparse
import asyncio
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SERVER = os.path.join(TOP, "tests", "support", "corvan_server.py")
REAL_GIT = shutil.which("git", path="/usr/bin:/bin") or "/usr/bin/git"
PASSWORD = "bench-pass-5512"
# Each side pushes to a repository of its own, so that neither has to fetch the other's work.
NAMES = ("app-qel", "app-git", "review-qel", "review-git")


# ---- the slow link ------------------------------------------------------------------------

class DelayProxy:
    """A TCP relay on 127.0.0.1 that delivers every piece of data `delay` seconds after it
    arrived, in order, in both directions: a link with a round trip of twice `delay` and no
    limit on bandwidth. It counts the connections it carried."""

    def __init__(self, target_port, delay):
        self.target_port = target_port
        self.delay = delay
        self.connections = 0
        self.port = None
        self._loop = asyncio.new_event_loop()
        ready = threading.Event()
        threading.Thread(target=self._serve, args=(ready,), daemon=True).start()
        ready.wait()

    def _serve(self, ready):
        asyncio.set_event_loop(self._loop)

        async def start():
            server = await asyncio.start_server(self._relay, "127.0.0.1", 0)
            self.port = server.sockets[0].getsockname()[1]
            ready.set()
            await server.serve_forever()

        self._loop.run_until_complete(start())

    async def _relay(self, client_reader, client_writer):
        self.connections += 1
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pump(client_reader, server_writer), self._pump(server_reader, client_writer))

    async def _pump(self, reader, writer):
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if data is None:
                    break
                writer.write(data)
                await writer.drain()
            try:
                writer.write_eof()
            except OSError:
                pass

        delivering = asyncio.ensure_future(deliver())
        try:
            while True:
                data = await reader.read(65536)
                queue.put_nowait((time.monotonic() + self.delay, data or None))
                if not data:
                    break
        except OSError:
            queue.put_nowait((time.monotonic(), None))
        try:
            await delivering
        except OSError:
            pass
        writer.close()


# ---- the server and the scratch home --------------------------------------------------------

def git(*args, cwd=None, env=None):
    return subprocess.run([REAL_GIT, *args], cwd=cwd, env=env, check=True, capture_output=True, text=True).stdout


class Setup:
    def __init__(self, build, work, tls, delay):
        self.work = work
        self.home = os.path.join(work, "home")
        self.log = os.path.join(work, "requests.jsonl")
        os.makedirs(self.home)
        self._seed_repositories()
        self._start_server(tls)
        self.proxy = DelayProxy(self.port, delay)
        scheme = "https" if tls else "http"
        self.url = f"{scheme}://127.0.0.1:{self.proxy.port}"
        self._install(build)

    def _seed_repositories(self):
        env = self.plain_env_base()
        for name in NAMES:
            seed = os.path.join(self.work, "seed", name)
            os.makedirs(seed)
            with open(os.path.join(seed, "app.c"), "w") as f:
                f.write("".join(f"line {i}\n" for i in range(20)))
            git("init", "-q", "-b", "main", seed, env=env)
            git("-C", seed, "add", "-A", env=env)
            git("-C", seed, "-c", "user.name=alice", "-c", "user.email=alice@example.com", "commit", "-qm", "seed", env=env)
            git("clone", "-q", "--bare", seed, os.path.join(self.work, "repos", "demo", name + ".git"), env=env)
        repos = []
        for name in NAMES:
            extra = {"plflow_enabled": True} if name.startswith("review") else {}
            settings = {"commit_limit_enabled": True, "commit_limit_total_lines": 1000,
                        "push_limit_enabled": True, "push_limit_total_lines": 1000,
                        "ppm_create_users": ["alice"], **extra}
            repos.append({"path": os.path.join(self.work, "repos", "demo", name + ".git"), "ref": "demo/" + name,
                          "default_branch": "main", "advanced_settings": settings})
        state = {"request_log": self.log,
                 "accounts": [{"uid": "alice", "email": "alice@example.com", "password": PASSWORD, "token": PASSWORD}],
                 "repositories": repos}
        self.state = os.path.join(self.work, "state.json")
        with open(self.state, "w") as f:
            json.dump(state, f)

    def _start_server(self, tls):
        args = [sys.executable, SERVER, self.state]
        if tls:
            args += ["--tls", "--cert-dir", os.path.join(self.work, "tls")]
        self.server = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.server.stdout.readline().split()[1])
        self.ca = self.server.stdout.readline().split()[1] if tls else None

    def close(self):
        self.server.stdin.close()
        self.server.wait(timeout=10)

    def plain_env_base(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("GIT_", "QEL_"))}
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"), GIT_CONFIG_NOSYSTEM="1",
                   GIT_TERMINAL_PROMPT="0", LC_ALL="C", QEL_RELEASE_SERVER="https://127.0.0.1:1")
        if getattr(self, "ca", None):
            env.update(SSL_CERT_FILE=self.ca, GIT_SSL_CAINFO=self.ca)
        return env

    def _install(self, build):
        bin_dir = os.path.join(build, "bin")
        settings = os.path.join(self.work, "settings.json")
        with open(settings, "w") as f:
            json.dump({"corvan": {"server": self.url, "username": "alice", "password": PASSWORD}}, f)
        installer = os.path.join(self.work, "qel-installer")
        subprocess.run([os.path.join(bin_dir, "qel-stamp"), os.path.join(bin_dir, "qel"), settings, installer],
                       check=True, capture_output=True)
        subprocess.run([installer], env=self.plain_env_base(), check=True, capture_output=True, cwd=self.work)
        home_bin = os.path.join(self.home, "bin")
        # qel's runs find qel's git first; plain git's runs find the real git first and
        # the `qel` helper behind it.
        self.qel_env = dict(self.plain_env_base(), PATH=home_bin + ":/usr/bin:/bin")
        self.git_env = dict(self.plain_env_base(), PATH="/usr/bin:/bin:" + home_bin)
        git("config", "--global", f"credential.{self.url}.helper", "qel", env=self.git_env)
        git("config", "--global", "user.name", "alice", env=self.git_env)
        git("config", "--global", "user.email", "alice@example.com", env=self.git_env)
        git("config", "--global", "init.defaultBranch", "main", env=self.git_env)

    def requests(self):
        if not os.path.exists(self.log):
            return 0
        with open(self.log) as f:
            return sum(1 for _ in f)


# ---- the measured commands ------------------------------------------------------------------

def timed(setup, env, args, cwd):
    """Seconds, requests and connections of one command."""
    requests, connections = setup.requests(), setup.proxy.connections
    start = time.monotonic()
    done = subprocess.run(args, cwd=cwd, env=env, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        raise SystemExit(f"net bench: {' '.join(args)} failed ({done.returncode}):\n{done.stderr}")
    return seconds, setup.requests() - requests, setup.proxy.connections - connections


def add_line(repo, n):
    with open(os.path.join(repo, "app.c"), "a") as f:
        f.write(f"added line {n}\n")


class Rows:
    def __init__(self, setup, runs):
        self.setup = setup
        self.runs = runs
        self.work = setup.work
        self.counter = 0
        self.qel_clone = self._clone("app-qel", setup.qel_env)
        self.git_clone = self._clone("app-git", setup.git_env)
        self.qel_review = self._clone("review-qel", setup.qel_env)
        self.git_review = self._clone("review-git", setup.git_env)

    def _clone(self, name, env):
        path = os.path.join(self.work, "clone-of-" + name)
        subprocess.run(["git", "clone", "-q", f"{self.setup.url}/demo/{name}.git", path], env=env, check=True,
                       capture_output=True)
        return path

    def next(self):
        self.counter += 1
        return self.counter

    def commit(self, env, repo):
        add_line(repo, self.next())
        return timed(self.setup, env, ["git", "commit", "-qam", "one line"], repo)

    def push(self, env, repo):
        add_line(repo, self.next())
        git("commit", "-qam", "one line", cwd=repo, env=self.setup.git_env)
        return timed(self.setup, env, ["git", "push", "-q"], repo)

    def review_push(self, env, repo):
        add_line(repo, self.next())
        git("commit", "-qam", "one line", cwd=repo, env=self.setup.git_env)
        if env is self.setup.qel_env:
            return timed(self.setup, env, ["git", "push", "-q"], repo)
        # Plain git does by hand what the review flow does: bring main in, then push HEAD
        # for review.
        pulled = timed(self.setup, env, ["git", "pull", "-q", "--no-rebase", "origin", "main"], repo)
        pushed = timed(self.setup, env, ["git", "push", "-q", "origin", "HEAD:refs/for/main%alice"], repo)
        return tuple(a + b for a, b in zip(pulled, pushed))

    def fetch(self, env, repo):
        return timed(self.setup, env, ["git", "fetch", "-q"], repo)

    def clone(self, env, _repo):
        target = os.path.join(self.work, f"clone-{self.next()}")
        result = timed(self.setup, env, ["git", "clone", "-q", f"{self.setup.url}/demo/app-qel.git", target], self.work)
        shutil.rmtree(target)
        return result

    def measure(self, name, action, qel_repo, git_repo):
        qel, plain = [], []
        action(self.setup.qel_env, qel_repo)  # warm both sides once: caches, the server's first import
        action(self.setup.git_env, git_repo)
        for _ in range(self.runs):
            qel.append(action(self.setup.qel_env, qel_repo))
            plain.append(action(self.setup.git_env, git_repo))
        return {"row": name, "qel": qel, "git": plain}

    def all(self):
        return [
            self.measure("checked commit", self.commit, self.qel_clone, self.git_clone),
            self.measure("checked push, one small commit", self.push, self.qel_clone, self.git_clone),
            self.measure("push under the review flow (git: pull + push)", self.review_push, self.qel_review,
                         self.git_review),
            self.measure("routed fetch", self.fetch, self.qel_clone, self.git_clone),
            self.measure("clone", self.clone, None, None),
        ]


# ---- the table -------------------------------------------------------------------------------

def span(values, fmt):
    low, high = min(values), max(values)
    return fmt(low) if fmt(low) == fmt(high) else f"{fmt(low)}–{fmt(high)}"


def print_table(results, rtt):
    print(f"| link | command | qel, s | plain git, s | qel − git, round trips ({rtt * 1000:.0f} ms) | qel / git | requests qel / git | connections qel / git |")
    print("|---|---|---|---|---|---|---|---|")
    for result in results:
        for row in result["rows"]:
            q = [r[0] for r in row["qel"]]
            g = [r[0] for r in row["git"]]
            extra = [(a - b) / rtt for a, b in zip(q, g)]
            ratio = [a / b for a, b in zip(q, g)]
            sec = lambda v: f"{v:.2f}"
            print(f"| {result['link']} | {row['row']} | {span(q, sec)} | {span(g, sec)} | "
                  f"{span(extra, lambda v: f'{v:+.1f}')} | {span(ratio, lambda v: f'{v:.2f}×')} | "
                  f"{span([r[1] for r in row['qel']], str)} / {span([r[1] for r in row['git']], str)} | "
                  f"{span([r[2] for r in row['qel']], str)} / {span([r[2] for r in row['git']], str)} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--delay-ms", type=float, default=50)
    links = parser.add_mutually_exclusive_group()
    links.add_argument("--http-only", action="store_true")
    links.add_argument("--tls-only", action="store_true")
    a = parser.parse_args()
    build = os.path.abspath(a.build)
    delay = a.delay_ms / 1000
    results = []
    for tls in ([True] if a.tls_only else [False] if a.http_only else [False, True]):
        work = tempfile.mkdtemp(prefix="qel-net-bench.")
        setup = Setup(build, work, tls, delay)
        try:
            results.append({"link": "https" if tls else "http", "rows": Rows(setup, a.runs).all()})
        finally:
            setup.close()
            shutil.rmtree(work, ignore_errors=True)
    print_table(results, 2 * delay)
    os.makedirs(a.out, exist_ok=True)
    with open(os.path.join(a.out, "net.json"), "w") as f:
        json.dump({"round_trip_ms": 2 * a.delay_ms, "results": results}, f, indent=1)


if __name__ == "__main__":
    main()
