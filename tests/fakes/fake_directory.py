#!/usr/bin/env python3
"""A fake of the central directory service: directory, identity and log hosts.

Python standard library only. Three listeners in one process, on 127.0.0.1:

  primary   directory and identity calls
  backup    the same calls (the client switches to it after failures)
  log       usage logs and push-token registration and removal

Prints "PORT <primary> <backup> <log>" as its first line on standard output and
serves until SIGTERM. With --tls CERT KEY every listener speaks HTTPS (the
client must trust the CA that signed CERT); without it, plain HTTP.

    python3 tests/fakes/fake_directory.py [--tls CERT KEY] [--data FILE]
        [--app-key KEY] [--app-id 2] [--ports P B L] [--demo-forum URL] [--verbose]

--data      the fixture (default: directory_data/directory.json beside this file)
--app-key   when given, calls that must carry the key are refused without it
            (HTTP 403, JSON {"result": false, "result_text": "Invalid application key"})
--ports     fixed ports (0 = any free port)
--demo-forum  the address that "{demo_forum}" in the fixture's forum addresses
            stands for (the demo forum the run command starts)

Answers come from the fixture: categories (a tree), forums (written out, or
made by "forum_series": a category's count of numbered, real-shaped records;
directory_data/paging.json holds categories of 0, 24, 25, 125 and 2000 forums this
way), banners per forum id, identities (e-mail, password, au_id, token, forum accounts, and forums linked
without an account), the latest version ("running": the version each caller
says it runs). A fixture with "extends" (a file beside it) is that file with
its own entries put over it: directory_data/demo.json is the demo's directory
(tests/fakes/demo.py), which announces the running version and sends no
banners.
The identity service keeps its state in memory (sign-ups, tokens, accounts,
registered push tokens) until "reset".

Scripting: POST /__control on any listener, a JSON object or a list of them:

  {"action": "queue", "host": "primary"|"backup"|"log"|"*", "path": "/x.php"|"*",
   "times": 1 (0 = until cleared), "after": 0 (let that many matches pass first),
   "fail": "html"|"timeout"|"wrong_kind"|"empty"|"drop"|"notjson",
   "status": 500, "raw": "body text", "content_type": "...",
   "delay": seconds, "seconds": seconds a "timeout" holds the request,
   "hold": "gate" (wait until released, at most "max_hold" seconds, default 30),
   "json": {...} (answer this JSON value instead, status 200: a scripted search,
   recommendation or identity answer such as {"result": true, "result_text": "Hi"})}
  {"action": "release", "gate": "name"}      let held requests of that gate answer
  {"action": "expire_tokens", "email": "..."} (no e-mail: every identity)
  {"action": "clear_log"} {"action": "clear_queue"} {"action": "reset"}

  "html" answers an HTML error page (status 500 unless given), "notjson" a
  plain-text page with status 200, "wrong_kind" the normal answer turned into
  the other JSON kind (an array into {"list": [...]}, a dictionary into [dict]),
  "empty" status 200 with no body, "drop" closes the connection without an
  answer, "timeout" holds the request "seconds" (default 20) and then closes.

GET /__log (any listener): a JSON list, one entry per request received on any
listener (the /__ paths excluded): seq, host (primary/backup/log), method,
path, query (raw, as received), target (raw path and query), params (ordered
[name, value] pairs decoded as PHP does), behaviour (what was scripted, or
null), answered (false while the request is still being worked on or held),
status. "GET /__log?host=log" keeps one listener's entries.

The fake image host: POST /app/upload.php on the primary listener takes a
multipart form and answers "OKAY: https://images.example.invalid/hosted/<seq>.jpg"
(text/plain); scripted answers come from "raw" (with "status"). Its log entries
add body_b64 (the body as received), upload {"fields": [[name, value]...],
"files": [{field, filename, content_type, data_b64}]} and defects (what
Python's email package found wrong with the form).

GET /__state: the identity service's state (identities with their accounts and
current tokens, registered push tokens).
"""

import argparse
import base64
import copy
import email.parser
import email.policy
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))

# Paths served by each role. The directory role serves the directory and
# identity calls (and those of the older client); the log role the records.
DIRECTORY_PATHS = {
    "/search.php", "/get_nested_category.json", "/get_root_category.json",
    "/get_forums_by_category.php", "/get_forums.php", "/get_forums_by_device_id.php",
    "/get_forum_by_url.php", "/get_recommended.php", "/report_forum.php",
    "/delete_from_cloud.php", "/get_banner.php", "/check_app_version.php",
    "/au_sign_up.php", "/au_sign_in.php", "/au_change_password.php",
    "/au_reset_password.php", "/au_add_account.php", "/au_delete_account.php",
    "/au_get_accounts.php",
}
LOG_PATHS = {
    "/new_login.php", "/new_session.php", "/session.php", "/common.php", "/new_topic.php",
    "/reply_post.php", "/subscribed_topic.php", "/new_pm.php", "/new_convo.php",
    "/file_upload.php", "/image_download.php", "/search.php", "/register_token.php",
    "/delete_token.php",
}
# Files that may be read without even an application id.
OPEN = {("directory", "/get_nested_category.json"), ("directory", "/get_root_category.json")}
# Calls that carry no application key (checked only with --app-key).
KEYLESS = {
    ("directory", "/get_nested_category.json"), ("directory", "/get_root_category.json"),
    ("directory", "/get_forums_by_device_id.php"),
    ("log", "/delete_token.php"), ("log", "/session.php"), ("log", "/common.php"),
    ("log", "/new_topic.php"), ("log", "/reply_post.php"),
}


class State:
    """Everything the service remembers, guarded by one lock."""

    def __init__(self, data_path, demo_forum):
        self.lock = threading.Lock()
        self.data_path = data_path
        self.demo_forum = demo_forum
        self.log = []
        self.seq = 0
        self.queue = []
        self.gates = {}
        self.load()

    def load(self):
        self.data = load_fixture(self.data_path)
        self.data.setdefault("forums", []).extend(series_forums(self.data.get("forum_series", [])))
        for forum in self.data.get("forums", []):
            forum["url"] = forum.get("url", "").replace("{demo_forum}", self.demo_forum)
        self.identities = []
        for ident in self.data.get("identities", []):
            entry = copy.deepcopy(ident)
            entry.setdefault("accounts", [])
            entry["au_id"] = str(entry.get("au_id", ""))
            self.identities.append(entry)
        self.push_tokens = {}
        self.next_au_id = 1000 + len(self.identities)

    def reset(self):
        with self.lock:
            self.load()
            self.log = []
            self.queue = []
            for gate in self.gates.values():
                gate.set()
            self.gates = {}

    def gate(self, name):
        with self.lock:
            if name not in self.gates:
                self.gates[name] = threading.Event()
            return self.gates[name]


def load_fixture(path, depth=0):
    """A fixture; one with "extends" (a file name beside it) is that file with
    this one's entries put over it."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    parent = data.pop("extends", None)
    if parent is None:
        return data
    if depth > 4 or not isinstance(parent, str) or os.path.basename(parent) != parent or not parent.endswith(".json"):
        raise ValueError("extends: a fixture beside this one, at most five deep: %r" % (parent,))
    merged = load_fixture(os.path.join(os.path.dirname(path), parent), depth + 1)
    merged.update(data)
    return merged


def series_forums(series):
    """The forums of each "forum_series" entry of the fixture: `count` records
    of one category, numbered 1 to `count` in popularity order, with ids from
    `first_id`; "%d" (or "%04d") in a text field takes the record's number."""
    out = []
    for s in series:
        count = int(s.get("count", 0))
        for n in range(1, count + 1):
            forum = {"id": str(int(s.get("first_id", 1)) + n - 1), "logo": ""}
            for key, value in s.items():
                if key in ("category", "count", "first_id"):
                    continue
                forum[key] = value % n if isinstance(value, str) and "%" in value else value
            forum["_categories"] = [s["category"]]
            forum["_popularity"] = count - n
            out.append(forum)
    return out


STATE = None
VERBOSE = False
APP_KEY = None
APP_ID = "2"


# ---- fixture helpers --------------------------------------------------------------

def forums():
    return STATE.data.get("forums", [])


def public_forum(forum):
    """A forum record as the service sends it (internal fields dropped)."""
    return {k: v for k, v in forum.items() if not k.startswith("_")}


def forum_by_id(fid):
    for f in forums():
        if str(f.get("id")) == str(fid):
            return f
    return None


def category_ids_below(cat):
    ids = {str(cat["id"])}
    for child in cat.get("child", []) or []:
        ids |= category_ids_below(child)
    return ids


def find_category(cats, cid):
    for cat in cats:
        if str(cat["id"]) == str(cid):
            return cat
        found = find_category(cat.get("child", []) or [], cid)
        if found:
            return found
    return None


def forums_in(cat_ids):
    chosen = [f for f in forums() if {str(c) for c in f.get("_categories", [])} & cat_ids]
    return sorted(chosen, key=lambda f: (-f.get("_popularity", 0), str(f.get("id"))))


def category_tree(cats):
    out = []
    for cat in cats:
        node = {"id": str(cat["id"]), "name": cat["name"],
                "count": str(len(forums_in(category_ids_below(cat))))}
        if cat.get("child"):
            node["child"] = category_tree(cat["child"])
        out.append(node)
    return out


def page_of(items, per_page, page):
    try:
        per_page = int(per_page)
        page = int(page)
    except (TypeError, ValueError):
        return []
    if per_page <= 0 or page <= 0:
        return []
    start = (page - 1) * per_page
    return items[start:start + per_page]


def split_ids(text):
    return [p for p in (text or "").split(",") if p != ""]


def version_tuple(text):
    parts = []
    for piece in str(text).split("."):
        digits = "".join(ch for ch in piece if ch.isdigit())
        parts.append(int(digits) if digits else 0)
    return tuple(parts)


def normal_url(url):
    u = (url or "").strip().lower()
    for prefix in ("http://", "https://"):
        if u.startswith(prefix):
            u = u[len(prefix):]
    return u.rstrip("/")


def new_token():
    return secrets.token_hex(16)


def identity_by_email(email):
    for ident in STATE.identities:
        if ident.get("email", "").lower() == (email or "").lower():
            return ident
    return None


def identity_by_session(au_id, token):
    """(identity, error text): the identity whose number and token match."""
    for ident in STATE.identities:
        if ident["au_id"] == au_id:
            if ident.get("token") and ident.get("token") == token:
                return ident, None
            return None, "Token expired"
    return None, "Unknown user"


# ---- answers ------------------------------------------------------------------------

def refusal(text):
    return {"result": False, "result_text": text}


def directory_answer(path, p):
    """(status, body object or text) of a directory or identity call."""
    if path == "/search.php":
        text = p.get("search", "").lower()
        hits = [public_forum(f) for f in sorted(forums(), key=lambda f: -f.get("_popularity", 0))
                if text and (text in f.get("name", "").lower() or text in f.get("description", "").lower()
                             or text in f.get("url", "").lower())]
        cat = p.get("cat_id")
        if cat:
            node = find_category(STATE.data.get("categories", []), cat)
            allowed = {str(f["id"]) for f in forums_in(category_ids_below(node))} if node else set()
            hits = [h for h in hits if str(h["id"]) in allowed]
        return 200, page_of(hits, p.get("per_page", "50"), p.get("page", "1"))
    if path == "/get_nested_category.json":
        cats = STATE.data.get("categories", [])
        return 200, {"list": category_tree(cats), "count": str(len(forums()))}
    if path == "/get_root_category.json":
        cats = STATE.data.get("categories", [])
        tree = category_tree(cats)
        for node in tree:
            node.pop("child", None)
        return 200, tree
    if path == "/get_forums_by_category.php":
        node = find_category(STATE.data.get("categories", []), p.get("cat_id", ""))
        chosen = forums_in(category_ids_below(node)) if node else []
        return 200, [public_forum(f) for f in page_of(chosen, p.get("per_page"), p.get("page"))]
    if path == "/get_forums.php":
        out = []
        for fid in split_ids(p.get("id")):
            f = forum_by_id(fid)
            if f:
                out.append(public_forum(f))
        return 200, out
    if path == "/get_forums_by_device_id.php":
        ids = STATE.data.get("device_forums", {}).get(p.get("id", ""), [])
        return 200, [public_forum(forum_by_id(i)) for i in ids if forum_by_id(i)]
    if path == "/get_forum_by_url.php":
        want = normal_url(p.get("url"))
        return 200, [public_forum(f) for f in forums() if want and normal_url(f.get("url")) == want]
    if path == "/get_recommended.php":
        ids = set(split_ids(p.get("id")))
        ignore = set(split_ids(p.get("ignore_id")))
        cats = set()
        for fid in ids:
            f = forum_by_id(fid)
            if f:
                cats |= {str(c) for c in f.get("_categories", [])}
        pool = forums_in(cats) if cats else sorted(forums(), key=lambda f: -f.get("_popularity", 0))
        return 200, [public_forum(f) for f in pool if str(f["id"]) not in ids | ignore][:20]
    if path == "/report_forum.php":
        return 200, {"result": forum_by_id(p.get("fid", "")) is not None}
    if path == "/delete_from_cloud.php":
        return 200, {"result": True}
    if path == "/get_banner.php":
        return 200, STATE.data.get("banners", {}).get(p.get("fid", ""), [])
    if path == "/check_app_version.php":
        latest = STATE.data.get("latest_version", "1.0")
        if latest == "running":
            latest = p.get("version", "0")  # the demo's directory keeps in step with the program
        newer = version_tuple(latest) > version_tuple(p.get("version", "0"))
        return 200, "-1" if newer else "0"
    return identity_answer(path, p)


def identity_answer(path, p):
    with STATE.lock:
        if path == "/au_sign_up.php":
            email, password = p.get("email", ""), p.get("password", "")
            if not email or not password or "@" not in email:
                return 200, refusal("Please enter a valid e-mail address and a password")
            if identity_by_email(email):
                return 200, refusal("This e-mail address is already registered")
            STATE.next_au_id += 1
            ident = {"email": email, "password": password, "au_id": str(STATE.next_au_id),
                     "token": new_token(), "accounts": []}
            STATE.identities.append(ident)
            return 200, {"result": True, "result_text": "", "au_id": ident["au_id"], "token": ident["token"]}
        if path == "/au_sign_in.php":
            ident = identity_by_email(p.get("email", ""))
            if not ident or ident.get("password") != p.get("password"):
                return 200, refusal("Incorrect e-mail address or password")
            ident["token"] = new_token()
            return 200, {"result": True, "result_text": "", "au_id": ident["au_id"], "token": ident["token"]}
        if path == "/au_reset_password.php":
            if not identity_by_email(p.get("email", "")):
                return 200, refusal("No Zubrik ID uses this e-mail address")
            return 200, {"result": True, "result_text": "A new password has been sent to your e-mail address"}
        ident, error = identity_by_session(p.get("au_id", ""), p.get("token", ""))
        if path == "/au_change_password.php":
            if not ident:
                return 200, refusal(error)
            if ident.get("password") != p.get("password"):
                return 200, refusal("Incorrect password")
            if not p.get("new_password"):
                return 200, refusal("Please enter a new password")
            ident["password"] = p["new_password"]
            ident["token"] = new_token()
            return 200, {"result": True, "result_text": "", "token": ident["token"]}
        if path in ("/au_add_account.php", "/au_delete_account.php"):
            if not ident:
                return 200, refusal(error)
            fid = p.get("fid", "")
            if not forum_by_id(fid):
                return 200, refusal("Unknown forum")
            if not p.get("username") and not p.get("uid"):
                # A forum linked without an account (a visited forum).
                linked = ident.setdefault("forums", [])
                if path == "/au_add_account.php" and fid not in linked:
                    linked.append(fid)
                elif path == "/au_delete_account.php" and fid in linked:
                    linked.remove(fid)
                return 200, {"result": True, "result_text": ""}
            account = {"fid": fid, "uid": p.get("uid", ""), "username": p.get("username", "")}
            same = [a for a in ident["accounts"]
                    if str(a.get("fid")) == fid and (a.get("username", "").lower() == account["username"].lower()
                                                    or (account["uid"] and str(a.get("uid")) == account["uid"]))]
            if path == "/au_add_account.php":
                if not same:
                    ident["accounts"].append(account)
            else:
                for a in same:
                    ident["accounts"].remove(a)
            return 200, {"result": True, "result_text": ""}
        if path == "/au_get_accounts.php":
            if not ident:
                return 200, refusal(error)
            fids = []
            for fid in [str(a.get("fid")) for a in ident["accounts"]] + [str(f) for f in ident.get("forums", [])]:
                if fid not in fids:
                    fids.append(fid)
            return 200, {"result": True, "result_text": "",
                         "forums": [public_forum(forum_by_id(f)) for f in fids if forum_by_id(f)],
                         "accounts": [{"fid": str(a.get("fid")), "uid": str(a.get("uid", "")),
                                       "username": a.get("username", "")} for a in ident["accounts"]]}
    return 404, None


def log_answer(path, p):
    if path == "/register_token.php":
        with STATE.lock:
            STATE.push_tokens[p.get("token", "")] = {
                "device_id": p.get("device_id", ""), "language": p.get("language", ""),
                "au_id": p.get("au_id")}
        return 200, {"result": True, "result_text": ""}
    if path == "/delete_token.php":
        with STATE.lock:
            existed = STATE.push_tokens.pop(p.get("token", ""), None) is not None
        return 200, {"result": existed, "result_text": "" if existed else "Unknown token"}
    if path == "/new_login.php":
        ok = bool(p.get("fid")) and bool(p.get("username"))
        return 200, {"result": ok}
    return 200, {"result": True}


# ---- the fake image host ----------------------------------------------------
IMAGE_HOST_PATH = "/app/upload.php"


def read_image_form(content_type, body):
    """A multipart form read by Python's email package -> (upload, defects)."""
    head = ("Content-Type: %s\r\nMIME-Version: 1.0\r\n\r\n" % content_type).encode("latin-1")
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    defects = [type(d).__name__ for d in message.defects]
    upload = {"fields": [], "files": []}
    if not message.is_multipart():
        return upload, defects + ["not multipart"]
    for part in message.iter_parts():
        defects += [type(d).__name__ for d in part.defects]
        name = part.get_param("name", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        filename = part.get_filename()
        if filename is None:
            upload["fields"].append([name, data.decode("utf-8", "replace")])
        else:
            upload["files"].append({"field": name, "filename": filename, "content_type": part.get_content_type(),
                                    "data_b64": base64.b64encode(data).decode("ascii")})
    return upload, defects


def swap_kind(obj):
    if isinstance(obj, list):
        return {"list": obj}
    if isinstance(obj, dict):
        return [obj]
    return obj


ERROR_PAGE = (b"<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
              b"<body><h1>Internal Server Error</h1><p>The server is taking a break.</p></body></html>")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeDirectory/1.0"
    tls_context = None

    def setup(self):
        if self.tls_context is not None:
            self.request.settimeout(30)
            try:
                self.request = self.tls_context.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                self.request.close()
                raise
        super().setup()

    def log_message(self, fmt, *args):
        if VERBOSE:
            sys.stderr.write("directory[%s]: %s\n" % (self.server.role, fmt % args))

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, obj, status=200):
        self.send_body(status, json.dumps(obj).encode("utf-8"), "application/json")

    def handle_any(self):
        try:
            self.route()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    do_GET = do_POST = do_HEAD = handle_any

    # -- control ------------------------------------------------------------------

    def control(self, path, query):
        if path == "/__log":
            q = dict(urllib.parse.parse_qsl(query))
            with STATE.lock:
                entries = [dict(e) for e in STATE.log if not q.get("host") or e["host"] == q["host"]]
            self.send_json(entries)
            return
        if path == "/__state":
            with STATE.lock:
                self.send_json({"identities": STATE.identities, "push_tokens": STATE.push_tokens})
            return
        if path == "/__control" and self.command == "POST":
            length = int(self.headers.get("Content-Length") or 0)
            try:
                body = json.loads(self.rfile.read(length) or b"{}")
            except ValueError:
                self.send_json({"error": "not JSON"}, 400)
                return
            for item in body if isinstance(body, list) else [body]:
                self.apply(item)
            self.send_json({"ok": True})
            return
        self.send_json({"error": "unknown control path"}, 404)

    def apply(self, item):
        action = item.get("action", "queue")
        if action == "queue":
            entry = dict(item)
            entry.setdefault("host", "*")
            entry.setdefault("path", "*")
            entry.setdefault("times", 1)
            entry.setdefault("after", 0)
            entry["_seen"] = 0
            entry["_used"] = 0
            with STATE.lock:
                STATE.queue.append(entry)
        elif action == "release":
            STATE.gate(item.get("gate", "")).set()
        elif action == "expire_tokens":
            with STATE.lock:
                for ident in STATE.identities:
                    if not item.get("email") or ident["email"].lower() == item["email"].lower():
                        ident["token"] = ""
        elif action == "clear_log":
            with STATE.lock:
                STATE.log = []
        elif action == "clear_queue":
            with STATE.lock:
                STATE.queue = []
        elif action == "reset":
            STATE.reset()

    def scripted(self, path):
        """The first queued behaviour that takes this request, or None."""
        with STATE.lock:
            for entry in STATE.queue:
                if entry["host"] not in ("*", self.server.role) or entry["path"] not in ("*", path):
                    continue
                entry["_seen"] += 1
                if entry["_seen"] <= entry["after"]:
                    continue
                entry["_used"] += 1
                if entry["times"] and entry["_used"] >= entry["times"]:
                    STATE.queue.remove(entry)
                return {k: v for k, v in entry.items() if not k.startswith("_") and k != "action"}
        return None

    # -- service ----------------------------------------------------------------------

    def route(self):
        target = self.path
        parsed = urllib.parse.urlsplit(target)
        path = parsed.path
        if path.startswith("/__"):
            self.control(path, parsed.query)
            return
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        params = urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)
        behaviour = self.scripted(path)
        with STATE.lock:
            STATE.seq += 1
            entry = {"seq": STATE.seq, "time": time.time(), "host": self.server.role, "method": self.command,
                     "path": path, "query": parsed.query, "target": target,
                     "params": [[k, v] for k, v in params], "behaviour": behaviour, "answered": False,
                     "status": None}
            if path == IMAGE_HOST_PATH:
                entry["body_b64"] = base64.b64encode(body).decode("ascii")
                entry["upload"], entry["defects"] = read_image_form(self.headers.get("Content-Type", ""), body)
            STATE.log.append(entry)
        status = None
        try:
            status = self.answer(path, dict(params), behaviour)
        finally:
            with STATE.lock:
                entry["answered"] = True
                entry["status"] = status

    def answer(self, path, p, behaviour):
        b = behaviour or {}
        if b.get("hold"):
            STATE.gate(b["hold"]).wait(float(b.get("max_hold", 30)))
        if b.get("delay"):
            time.sleep(float(b["delay"]))
        fail = b.get("fail")
        if fail == "timeout":
            time.sleep(float(b.get("seconds", 20)))
            self.drop()
            return None
        if fail == "drop":
            self.drop()
            return None
        if fail == "html":
            status = int(b.get("status", 500))
            self.send_body(status, ERROR_PAGE, "text/html")
            return status
        if fail == "notjson":
            self.send_body(200, b"Service temporarily unavailable", "text/plain")
            return 200
        if fail == "empty":
            self.send_body(int(b.get("status", 200)), b"", "text/plain")
            return int(b.get("status", 200))
        if "json" in b:
            self.send_json(b["json"], int(b.get("status", 200)))
            return int(b.get("status", 200))
        if "raw" in b:
            status = int(b.get("status", 200))
            self.send_body(status, str(b["raw"]).encode("utf-8"), b.get("content_type", "application/json"))
            return status

        if path == IMAGE_HOST_PATH and self.server.role == "primary" and self.command == "POST":
            with STATE.lock:
                seq = STATE.seq
            self.send_body(200, ("OKAY: https://images.example.invalid/hosted/%d.jpg" % seq).encode("utf-8"),
                           "text/plain")
            return 200

        role = "log" if self.server.role == "log" else "directory"
        paths = LOG_PATHS if role == "log" else DIRECTORY_PATHS
        if path not in paths:
            self.send_body(404, b"<html><body><h1>404 Not Found</h1></body></html>", "text/html")
            return 404
        if (role, path) in OPEN and "app_id" not in p:
            pass  # the older client reads the category files without any id
        elif p.get("app_id") != APP_ID:
            self.send_json(refusal("Invalid application id"), 403)
            return 403
        elif APP_KEY is not None and (role, path) not in KEYLESS and p.get("app_key") != APP_KEY:
            self.send_json(refusal("Invalid application key"), 403)
            return 403
        status, obj = directory_answer(path, p) if role == "directory" else log_answer(path, p)
        if obj is None:
            self.send_body(404, b"<html><body><h1>404 Not Found</h1></body></html>", "text/html")
            return 404
        if fail == "wrong_kind":
            obj = swap_kind(obj)
        if isinstance(obj, str):
            self.send_body(status, obj.encode("utf-8"), "text/plain")
        else:
            self.send_json(obj, status)
        return status

    def drop(self):
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, role):
        super().__init__(address, Handler)
        self.role = role

    def handle_error(self, request, client_address):
        if VERBOSE:
            super().handle_error(request, client_address)


def main():
    global STATE, VERBOSE, APP_KEY, APP_ID
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--data", default=os.path.join(HERE, "directory_data", "directory.json"))
    parser.add_argument("--app-key")
    parser.add_argument("--demo-forum", default="http://127.0.0.1/forum/",
                        help="the address that replaces {demo_forum} in forum records")
    parser.add_argument("--app-id", default="2")
    parser.add_argument("--ports", nargs=3, type=int, default=[0, 0, 0], metavar=("PRIMARY", "BACKUP", "LOG"))
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    STATE = State(args.data, args.demo_forum)
    VERBOSE = args.verbose
    APP_KEY = args.app_key
    APP_ID = args.app_id
    if args.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
        Handler.tls_context = ctx

    servers = [Server(("127.0.0.1", port), role)
               for port, role in zip(args.ports, ("primary", "backup", "log"))]
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    print("PORT %s" % " ".join(str(s.server_address[1]) for s in servers), flush=True)
    try:
        servers[0].serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
