#!/usr/bin/env python3
"""A local Corvan server for the tests: both JSON APIs, git smart HTTP and the release area.

Usage: corvan_server.py STATE.json [--tls] [--cert-dir DIR] [--port N]

The server binds 127.0.0.1 on a free port (or on port N) and prints "PORT <n>" as its first line on
standard output; with --tls a second line "CA <path>" names the throwaway certificate
authority that signed its certificate (for SSL_CERT_FILE / GIT_SSL_CAINFO). It serves
until it is killed or until its standard input reaches its end, so a test process that
dies takes its server with it.

The state file is read again for every request, so a test may rewrite it (atomically)
between requests. Its keys, all optional:

  request_log   path of a JSONL file; one line per request, written before the answer:
                method, path (raw, without query), query, user_agent, authorization,
                cookie, kind ("api", "git", "release", "answer", "other"), account (uid
                that authenticated, or null) and status.
  cookie        "name=value": sent as Set-Cookie with every answer to a request that does
                not already carry it, so a client that keeps cookies sends it back.
  accounts      [{uid, email, password, token, blocked, id, display_name, admin}]
                API v1 authenticates "Bearer <token>"; API v2 and git authenticate HTTP
                Basic as uid with the password or the token, or as "git" with the token.
  repositories  [{path          bare repository folder served over git smart HTTP,
                  ref           v1 reference "space/name"; served as /<ref>.git,
                  space_id, name, id   v2 lookup; served as /<space_id>/<name>.git,
                  default_branch,
                  base_settings      extra keys of the v1 base settings record,
                  advanced_settings  v1 advanced settings record,
                  rules              v1 branch rule list,
                  branch_permissions {branch: v2 permission answer, "*": fallback}}]
  answers       [{path, method?, status?, json? | html? | body? | body_base64?, content_type?,
                  headers?, repeat?, stall?, drip?}]
                canned answers that win over everything else for an exact raw path
                (e.g. "/api/v1/repos/space%2Fname"): json is sent as JSON (null allowed),
                html as an HTML page, body as text/plain, body_base64 as the bytes it
                encodes (any bytes, e.g. invalid UTF-8). repeat: the body is sent that many
                times over (a huge answer without a huge state file). stall: true logs the
                request (status null) and never answers; the connection stays open until
                the client gives up. drip: the body leaves that many bytes a second (a
                server too slow to be of use, yet never silent). A redirect is a status
                of 301-308 with headers {"Location": ...}.
  side_by_side  [raw path]: a request for one of these paths is answered only once a second
                request for one of them has arrived (a client that sends them side by
                side); alone, it gets 504 after ten seconds
  release       {latest: text answered at /qel/release/latest, dir: folder whose files are
                served below /qel/}

Failed authentication: API v1 answers 403 {"message": "forbidden"}; API v2 answers 403
with an envelope whose code is "403" and data null; git answers 401 with
WWW-Authenticate: Basic realm="corvan" (403 for a blocked account).
"""

import argparse
import base64
import binascii
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import uuid

LOG_LOCK = threading.Lock()
GIT_SERVICES = ("/info/refs", "/git-upload-pack", "/git-receive-pack", "/HEAD", "/objects/")


def load_state(path):
    with open(path, "r", encoding="utf-8") as f:
        return json.load(f)


# ---- Accounts ------------------------------------------------------------------------

def bearer_account(state, header):
    if not header or not header.startswith("Bearer "):
        return None
    token = header[len("Bearer "):]
    for account in state.get("accounts", []):
        if token and account.get("token") == token:
            return account
    return None


def basic_account(state, header):
    if not header or not header.startswith("Basic "):
        return None
    try:
        decoded = base64.b64decode(header[len("Basic "):], validate=True).decode("utf-8")
    except (binascii.Error, UnicodeDecodeError):
        return None
    user, sep, secret = decoded.partition(":")
    if not sep or not secret:
        return None
    for account in state.get("accounts", []):
        if user == "git" and account.get("token") == secret:
            return account
        if user == account.get("uid") and secret in (account.get("password"), account.get("token")):
            return account
    return None


def account_id(state, account):
    return account.get("id", state.get("accounts", []).index(account) + 1)


def v1_account(state, account):
    return {
        "id": account_id(state, account),
        "uid": account.get("uid", ""),
        "email": account.get("email", ""),
        "display_name": account.get("display_name", account.get("uid", "")),
        "admin": account.get("admin", False),
        "blocked": account.get("blocked", False),
        "created": 1700000000000,
        "updated": 1700000000000,
    }


def v2_user(state, account):
    return {
        "id": account_id(state, account),
        "account": account.get("uid", ""),
        "email": account.get("email", ""),
        "is_admin": account.get("admin", False),
    }


# ---- Repositories --------------------------------------------------------------------

def repo_by_ref(state, ref):
    for repo in state.get("repositories", []):
        if repo.get("ref") == ref:
            return repo
    return None


def repo_by_space(state, space_id, name):
    for repo in state.get("repositories", []):
        if "space_id" in repo and str(repo["space_id"]) == space_id and repo.get("name") == name:
            return repo
    return None


def repo_by_id(state, number):
    for repo in state.get("repositories", []):
        if str(repo.get("id", "")) == number:
            return repo
    return None


def served_paths(repo):
    paths = []
    if repo.get("ref"):
        paths.append("/" + repo["ref"] + ".git")
    if "space_id" in repo and repo.get("name"):
        paths.append("/%s/%s.git" % (repo["space_id"], repo["name"]))
    return paths


def repo_by_git_path(state, path):
    """The repository a git smart HTTP path belongs to, and the rest of the path."""
    for repo in state.get("repositories", []):
        for prefix in served_paths(repo):
            rest = path[len(prefix):]
            if path.startswith(prefix) and rest.startswith(GIT_SERVICES):
                return repo, rest
    return None, None


def base_settings(repo):
    name = repo.get("name") or repo.get("ref", "").rsplit("/", 1)[-1]
    record = {
        "id": repo.get("id", 0),
        "parent_id": 0,
        "identifier": name,
        "path": repo.get("ref", ""),
        "description": "",
        "default_branch": repo.get("default_branch", "main"),
        "is_public": False,
        "importing": False,
    }
    record.update(repo.get("base_settings", {}))
    return record


def space_number(repo):
    text = str(repo.get("space_id", ""))
    return int(text) if text.isdigit() else 0


def v2_repo(repo):
    return {
        "id": repo.get("id", 0),
        "spaceID": space_number(repo),
        "name": repo.get("name", ""),
        "defaultBranch": repo.get("default_branch", "main"),
    }


def branch_permission(repo, branch):
    table = repo.get("branch_permissions", {})
    return table.get(branch, table.get("*", {
        "createUser": [], "deleteUser": [], "updateUser": [], "forcePushUser": [],
        "sourceBranch": [], "targetBranch": [], "ppmCreateUser": [], "ppmHandleUser": [],
        "commitLine": 0, "pushLine": 0, "forceReview": 0, "reviewFlowID": 0,
    }))


# ---- Answers ---------------------------------------------------------------------------

class Answer:
    """A complete response decided before anything is sent, so it can be logged first."""

    def __init__(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=None):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        self.headers = headers or {}
        self.repeat = 1
        self.stall = False
        self.drip = 0


def json_answer(status, value):
    return Answer(status, json.dumps(value), "application/json; charset=utf-8")


def html_answer(status, text):
    return Answer(status, text, "text/html; charset=utf-8")


def not_found_page():
    return html_answer(404, "<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>"
                            "<body><h1>Not Found</h1></body></html>\n")


def envelope(data, code="0", message="ok"):
    return {"code": code, "message": message, "traceID": uuid.uuid4().hex, "data": data}


def canned_answer(state, method, path):
    for answer in state.get("answers", []):
        if answer.get("path") != path or answer.get("method", method) != method:
            continue
        status = answer.get("status", 200)
        if "json" in answer:
            result = json_answer(status, answer["json"])
        elif "html" in answer:
            result = html_answer(status, answer["html"])
        elif "body_base64" in answer:
            result = Answer(status, base64.b64decode(answer["body_base64"]))
        else:
            result = Answer(status, answer.get("body", ""))
        if "content_type" in answer:
            result.content_type = answer["content_type"]
        result.headers.update(answer.get("headers", {}))
        result.repeat = int(answer.get("repeat", 1))
        result.stall = bool(answer.get("stall", False))
        result.drip = int(answer.get("drip", 0))
        return result
    return None


MEETING = {"waiting": False, "round": 0}
MEETING_LOCK = threading.Condition()


def meet():
    """Holds a request until another one arrives while it waits (a client that sends them
    side by side) and lets the two go on together; False when none came within ten seconds."""
    with MEETING_LOCK:
        if MEETING["waiting"]:
            MEETING["waiting"] = False
            MEETING["round"] += 1
            MEETING_LOCK.notify_all()
            return True
        MEETING["waiting"] = True
        round_ = MEETING["round"]
        met = MEETING_LOCK.wait_for(lambda: MEETING["round"] != round_, timeout=10)
        if not met:
            MEETING["waiting"] = False
        return met


def segments(path, prefix):
    """The percent-decoded segments of a raw path below prefix."""
    return [urllib.parse.unquote(s) for s in path[len(prefix):].split("/")]


def api_v1(state, path, headers):
    account = bearer_account(state, headers.get("Authorization"))
    if account is None:
        return None, json_answer(403, {"message": "forbidden"})
    if path == "/api/v1/user":
        return account, json_answer(200, v1_account(state, account))
    if path.startswith("/api/v1/repos/"):
        parts = segments(path, "/api/v1/repos/")
        repo = repo_by_ref(state, parts[0])
        if repo is None:
            return account, json_answer(404, {"message": "repository not found"})
        tail = "/".join(parts[1:])
        if tail == "":
            return account, json_answer(200, base_settings(repo))
        if tail == "settings/advanced":
            return account, json_answer(200, repo.get("advanced_settings", {}))
        if tail == "rules":
            return account, json_answer(200, repo.get("rules", []))
    return account, json_answer(404, {"message": "not found"})


def api_v2(state, path, query, headers):
    account = basic_account(state, headers.get("Authorization"))
    if account is None:
        return None, json_answer(403, envelope(None, "403", "forbidden"))
    params = urllib.parse.parse_qs(query, keep_blank_values=True)
    if path == "/api/v2/qel/user":
        return account, json_answer(200, envelope({"user": v2_user(state, account)}))
    if path.startswith("/api/v2/qel/spaces/"):
        parts = segments(path, "/api/v2/qel/spaces/")
        repo = None
        if len(parts) == 1:
            repo = repo_by_space(state, parts[0], params.get("repoName", [""])[0])
        if repo is None:
            return account, json_answer(404, envelope(None, "404", "repository not found"))
        return account, json_answer(200, envelope(v2_repo(repo)))
    if path.startswith("/api/v2/qel/repos/"):
        parts = segments(path, "/api/v2/qel/repos/")
        repo = repo_by_id(state, parts[0])
        if repo is None or parts[1:] != ["settings", "advanced"]:
            return account, json_answer(404, envelope(None, "404", "not found"))
        branch = params.get("branchName", [""])[0]
        return account, json_answer(200, envelope(branch_permission(repo, branch)))
    return account, json_answer(404, envelope(None, "404", "not found"))


def release_answer(state, path):
    release = state.get("release", {})
    if path == "/qel/release/latest":
        if "latest" not in release:
            return not_found_page()
        return Answer(200, release["latest"])
    folder = release.get("dir")
    if not folder:
        return not_found_page()
    root = os.path.realpath(folder)
    target = os.path.realpath(os.path.join(root, urllib.parse.unquote(path[len("/qel/"):])))
    if not target.startswith(root + os.sep) or not os.path.isfile(target):
        return not_found_page()
    with open(target, "rb") as f:
        return Answer(200, f.read(), "application/octet-stream")


# ---- The request handler -----------------------------------------------------------------

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "corvan-test"

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def log_message(self, format, *args):
        pass

    def dispatch(self):
        self.close_connection = True
        state = load_state(self.server.state_path)
        split = urllib.parse.urlsplit(self.path)
        path, query = split.path, split.query
        answer = canned_answer(state, self.command, path)
        if answer is not None and answer.stall:
            self.stall(state)
            return
        if path in state.get("side_by_side", []) and not meet():
            self.finish_answer(state, "answer", None, Answer(504, b"no other request arrived beside this one"))
            return
        if answer is not None:
            self.finish_answer(state, "answer", None, answer)
            return
        if path.startswith("/api/v1/"):
            account, answer = api_v1(state, path, self.headers)
            self.finish_answer(state, "api", account, answer)
            return
        if path.startswith("/api/v2/"):
            account, answer = api_v2(state, path, query, self.headers)
            self.finish_answer(state, "api", account, answer)
            return
        repo, rest = repo_by_git_path(state, path)
        if repo is not None:
            self.serve_git(state, repo, rest, query)
            return
        if path.startswith("/qel/"):
            self.finish_answer(state, "release", None, release_answer(state, path))
            return
        self.finish_answer(state, "other", None, not_found_page())

    # The log line is written before the answer leaves, so a client that has its answer
    # always finds its request in the log.
    def log_request_line(self, state, kind, account, status):
        log_path = state.get("request_log")
        if not log_path:
            return
        split = urllib.parse.urlsplit(self.path)
        entry = {
            "method": self.command,
            "path": split.path,
            "query": split.query,
            "user_agent": self.headers.get("User-Agent"),
            "authorization": self.headers.get("Authorization"),
            "cookie": self.headers.get("Cookie"),
            "kind": kind,
            "account": account.get("uid") if account else None,
            "status": status,
        }
        with LOG_LOCK:
            with open(log_path, "a", encoding="utf-8") as f:
                f.write(json.dumps(entry) + "\n")

    def stall(self, state):
        """Holds the connection open without a byte of answer until the client closes it."""
        self.discard_body()
        self.log_request_line(state, "answer", None, None)
        try:
            while self.rfile.read(1):
                pass
        except (ConnectionError, OSError):
            pass

    def cookie_header(self, state):
        cookie = state.get("cookie")
        if not cookie:
            return None
        sent = [c.strip() for c in (self.headers.get("Cookie") or "").split(";")]
        return None if cookie in sent else cookie + "; Path=/; HttpOnly"

    def finish_answer(self, state, kind, account, answer):
        self.discard_body()
        self.log_request_line(state, kind, account, answer.status)
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Content-Length", str(len(answer.body) * answer.repeat))
        self.send_header("Connection", "close")
        cookie = self.cookie_header(state)
        if cookie:
            self.send_header("Set-Cookie", cookie)
        for name, value in answer.headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            try:
                if answer.drip > 0:
                    self.drip(answer.body * answer.repeat, answer.drip)
                    return
                for _ in range(answer.repeat):
                    self.wfile.write(answer.body)
            except (ConnectionError, OSError):
                pass  # a client that stops reading a long answer closes its end

    def drip(self, body, per_second):
        for start in range(0, len(body), per_second):
            self.wfile.write(body[start:start + per_second])
            self.wfile.flush()
            time.sleep(1)

    def discard_body(self):
        for _ in self.body_chunks():
            pass

    def body_chunks(self):
        """The request body in pieces, from a length or a chunked transfer."""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return
                yield self.rfile.read(size)
                self.rfile.readline()
        remaining = int(self.headers.get("Content-Length") or 0)
        while remaining > 0:
            piece = self.rfile.read(min(remaining, 65536))
            if not piece:
                return
            remaining -= len(piece)
            yield piece

    # ---- git smart HTTP through git http-backend ----

    def serve_git(self, state, repo, rest, query):
        account = basic_account(state, self.headers.get("Authorization"))
        if account is None or account.get("blocked"):
            status = 401 if account is None else 403
            headers = {"WWW-Authenticate": 'Basic realm="corvan"'} if account is None else {}
            self.finish_answer(state, "git", account, Answer(status, "authentication required\n",
                                                             headers=headers))
            return
        folder = os.path.abspath(repo["path"])
        env = {k: v for k, v in os.environ.items() if not k.startswith("GIT_")}
        env.update({
            "GIT_PROJECT_ROOT": os.path.dirname(folder),
            "GIT_HTTP_EXPORT_ALL": "1",
            "PATH_INFO": "/" + os.path.basename(folder) + rest,
            "REMOTE_USER": account["uid"],
            "REMOTE_ADDR": self.client_address[0],
            "QUERY_STRING": query,
            "REQUEST_METHOD": self.command,
            "CONTENT_TYPE": self.headers.get("Content-Type", ""),
            "GATEWAY_INTERFACE": "CGI/1.1",
            "SERVER_PROTOCOL": "HTTP/1.1",
        })
        if self.headers.get("Content-Length") is not None:
            env["CONTENT_LENGTH"] = self.headers["Content-Length"]
        for name, value in self.headers.items():
            key = "HTTP_" + name.upper().replace("-", "_")
            if key not in ("HTTP_AUTHORIZATION", "HTTP_CONTENT_TYPE", "HTTP_CONTENT_LENGTH"):
                env[key] = value
        proc = subprocess.Popen(["git", "http-backend"], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        feeder = threading.Thread(target=self.feed_backend, args=(proc,), daemon=True)
        feeder.start()
        try:
            status, headers = self.read_cgi_headers(proc.stdout)
            self.log_request_line(state, "git", account, status)
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            while True:
                piece = proc.stdout.read1(65536)
                if not piece:
                    break
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        finally:
            feeder.join()
            proc.stdout.close()
            proc.wait()

    def feed_backend(self, proc):
        try:
            for piece in self.body_chunks():
                proc.stdin.write(piece)
        except (BrokenPipeError, ConnectionError, ValueError):
            pass
        finally:
            try:
                proc.stdin.close()
            except BrokenPipeError:
                pass

    @staticmethod
    def read_cgi_headers(stream):
        status, headers = 200, []
        while True:
            line = stream.readline().decode("latin-1").rstrip("\r\n")
            if not line:
                return status, headers
            name, _, value = line.partition(":")
            if name.lower() == "status":
                status = int(value.strip().split()[0])
            else:
                headers.append((name.strip(), value.strip()))


# ---- TLS ---------------------------------------------------------------------------------

def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """A throwaway CA and a server certificate for 127.0.0.1 and localhost signed by it."""
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", ca_key, "-out", ca_pem, "-days", "2",
            "-subj", "/CN=Corvan test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w", encoding="ascii") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\n"
                "authorityKeyIdentifier=keyid\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
            "-out", pem, "-days", "2", "-extfile", ext)
    return ca_pem, pem, key


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, state_path, tls_context, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        self.state_path = state_path
        if tls_context is not None:
            # The handshake happens in the handler thread, so a silent client cannot stall
            # the accepting thread.
            self.socket = tls_context.wrap_socket(self.socket, server_side=True,
                                                  do_handshake_on_connect=False)

    def shutdown_request(self, request):
        # A TLS client must see close_notify, or it reports a truncated answer.
        if isinstance(request, ssl.SSLSocket):
            try:
                request.unwrap()
            except (ssl.SSLError, OSError):
                pass
        super().shutdown_request(request)


def quit_when_stdin_ends(quit):
    while sys.stdin.buffer.read(4096):
        pass
    quit()


def main():
    parser = argparse.ArgumentParser(description="Local Corvan server for tests")
    parser.add_argument("state", help="JSON state file, read again for every request")
    parser.add_argument("--tls", action="store_true", help="serve HTTPS with a throwaway CA")
    parser.add_argument("--cert-dir", help="folder for the certificates (default: a temporary one)")
    parser.add_argument("--port", type=int, default=0,
                        help="port to bind on 127.0.0.1 (default: a free one), e.g. to serve a kept demo again")
    args = parser.parse_args()

    owned_dir = None
    context = None
    if args.tls:
        cert_dir = args.cert_dir
        if not cert_dir:
            cert_dir = owned_dir = tempfile.mkdtemp(prefix="corvan-tls-")
        os.makedirs(cert_dir, exist_ok=True)
        ca_pem, pem, key = make_certificates(cert_dir)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(pem, key)

    def quit(*_):
        # Requests still in flight belong to a test that is over; no need to wait for them.
        if owned_dir:
            shutil.rmtree(owned_dir, ignore_errors=True)
        os._exit(0)

    server = Server(args.state, context, args.port)
    print("PORT %d" % server.server_address[1])
    if args.tls:
        print("CA %s" % ca_pem)
    sys.stdout.flush()
    signal.signal(signal.SIGTERM, quit)
    signal.signal(signal.SIGINT, quit)
    threading.Thread(target=lambda: quit_when_stdin_ends(quit), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
