#!/usr/bin/env python3
"""A fake forum connector for tests and the demo: XML-RPC over HTTP POST.

Standard library only. Python's xmlrpc module reads the client's requests and
writes the answers, so the client is checked against an independent peer.

    fake_forum.py --data FILE [--base /forum/] [--folder plexo] [--ext php]
                  [--tls CERT KEY]

Listens on 127.0.0.1, port 0 by default, prints "PORT <n>" as its first line on
standard output and serves until SIGTERM or SIGINT. With --tls it speaks HTTPS
with the given certificate and key (tests make them with tls/make-ca.sh).

The connector answers at <base><folder>/plexo.<ext> ("plexo" alone when the
extension is "none"), and the upload script beside it at
<base><folder>/upload.<ext> (multipart form posts of upload_attach and
upload_avatar, answered with a methodResponse). Beside them, for tests:

    POST /__control   JSON: queue behaviours for coming calls, drop sessions,
                      change settings, clear the log (see README.md)
    GET  /__log       JSON: every call received, with its decoded parameters
    GET  /__pictures  JSON: the paths of the post pictures (images/) asked
                      for, noted before the answer; with the setting
                      "hold_pictures" they wait for the gate "pictures"

and the pictures its answers point to, drawn here from their names:
<base>avatars/NAME.png and <base>images/NAME.png (avatars also as animated
<base>avatars/NAME.gif).

Answers follow the client's conventions: human texts as base64, dates in the
23-character form YYYYMMDDTHH:MM:SS+HH:MM, Booleans as 1/0. Topics and posts
are completed from the data file's posts as a forum would send them, and post
bodies are BBCode or, when a call asks for it, HTML (see README.md).

Growing it: add a handler with @method("name") that takes a Call and returns the
answer value (or raises Fault), and give the fields of any new record kind a
line in FIELD_TYPES.
"""

import argparse
import base64
import colorsys
import datetime
import email.parser
import email.policy
import gzip
import hashlib
import http.server
import json
import os
import re
import secrets
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import xmlrpc.client
import zlib

MAX_BODY = 32 * 1024 * 1024

# ----------------------------------------------------------------------------
# Wire format


class WireDate:
    """A dateTime.iso8601 value written exactly as `text`."""

    __slots__ = ("text",)

    def __init__(self, text):
        self.text = text


# The moment the fake started: relative times in a data file ("now-3h20m")
# count back from it, so the demo's topics are as fresh on every run.
START_TIME = time.time()

RELATIVE_TIME = re.compile(r"now(?:-((?:\d+[wdhms])+))?")
RELATIVE_UNITS = {"w": 7 * 86400, "d": 86400, "h": 3600, "m": 60, "s": 1}


def seconds_ago(text):
    """ "now" or "now-2d3h15m" (weeks, days, hours, minutes, seconds) -> the
    seconds before the start; None for any other text."""
    match = RELATIVE_TIME.fullmatch(text.strip().replace(" ", ""))
    if not match:
        return None
    return sum(int(n) * RELATIVE_UNITS[unit] for n, unit in re.findall(r"(\d+)([wdhms])", match.group(1) or ""))


def wire_date(value):
    """ISO-8601 text, a relative time ("now-2h") or seconds since 1970 ->
    WireDate in the 23-character form. Relative times are written in the
    machine's local time: the client reads the fields as local time."""
    if isinstance(value, WireDate):
        return value
    ago = seconds_ago(value) if isinstance(value, str) else None
    if ago is not None:
        moment = datetime.datetime.fromtimestamp(START_TIME - ago).astimezone()
    elif isinstance(value, (int, float)):
        moment = datetime.datetime.fromtimestamp(value, datetime.timezone.utc)
    else:
        moment = datetime.datetime.fromisoformat(str(value).replace("Z", "+00:00"))
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=datetime.timezone.utc)
    offset = moment.utcoffset()
    minutes = int(offset.total_seconds() // 60)
    sign = "+" if minutes >= 0 else "-"
    minutes = abs(minutes)
    return WireDate(moment.strftime("%Y%m%dT%H:%M:%S") + "%s%02d:%02d" % (sign, minutes // 60, minutes % 60))


def moment_seconds(value):
    """A data file's date (ISO-8601 text, a relative time or seconds since
    1970) in seconds since 1970; 0 for anything else."""
    if value is None or isinstance(value, bool):
        return 0.0
    if isinstance(value, (int, float)):
        return float(value)
    ago = seconds_ago(value) if isinstance(value, str) else None
    if ago is not None:
        return float(START_TIME - ago)
    try:
        moment = datetime.datetime.fromisoformat(str(value).replace("Z", "+00:00"))
    except ValueError:
        return 0.0
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=datetime.timezone.utc)
    return moment.timestamp()


class ForumMarshaller(xmlrpc.client.Marshaller):
    dispatch = dict(xmlrpc.client.Marshaller.dispatch)

    def dump_wire_date(self, value, write):
        write("<value><dateTime.iso8601>")
        write(value.text)
        write("</dateTime.iso8601></value>\n")

    dispatch[WireDate] = dump_wire_date


class ClientUnmarshaller(xmlrpc.client.Unmarshaller):
    """Reads the client's dialect: Booleans written true/false, fractional
    numbers inside i4, dates without a zone."""

    dispatch = dict(xmlrpc.client.Unmarshaller.dispatch)

    def end_boolean(self, data):
        text = data.strip().lower()
        if text in ("1", "true"):
            self.append(True)
        elif text in ("0", "false"):
            self.append(False)
        else:
            raise TypeError("bad boolean value %r" % data)
        self._value = 0

    def end_int(self, data):
        text = data.strip()
        try:
            self.append(int(text))
        except ValueError:
            self.append(float(text))
        self._value = 0

    dispatch["boolean"] = end_boolean
    for _tag in ("i1", "i2", "i4", "i8", "int", "biginteger"):
        dispatch[_tag] = end_int
    del _tag


def parse_call(body):
    """methodCall bytes -> (method name, params tuple)."""
    unmarshaller = ClientUnmarshaller(use_builtin_types=True)
    parser = xmlrpc.client.ExpatParser(unmarshaller)
    parser.feed(body)
    parser.close()
    params = unmarshaller.close()
    name = unmarshaller.getmethodname()
    if not name:
        raise ValueError("no methodName")
    return name, params


def dump_response(value):
    marshaller = ForumMarshaller("utf-8", allow_none=False)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<methodResponse>\n'
            + marshaller.dumps((value,)) + "</methodResponse>\n").encode("utf-8")


def dump_fault(code, text):
    marshaller = ForumMarshaller("utf-8", allow_none=False)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<methodResponse>\n'
            + marshaller.dumps(xmlrpc.client.Fault(code, text)) + "</methodResponse>\n").encode("utf-8")


def loggable(value):
    """A decoded parameter as JSON: base64 as {"base64": text}, dates as {"date": text}."""
    if isinstance(value, (bytes, bytearray)):
        return {"base64": bytes(value).decode("utf-8", "replace")}
    if isinstance(value, datetime.datetime):
        return {"date": value.isoformat()}
    if isinstance(value, xmlrpc.client.DateTime):
        return {"date": value.value}
    if isinstance(value, (list, tuple)):
        return [loggable(v) for v in value]
    if isinstance(value, dict):
        return {k: loggable(v) for k, v in value.items()}
    return value


def text_of(value):
    """A parameter that carries text, sent as base64 or as a string."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).decode("utf-8", "replace")
    if value is None:
        return ""
    return str(value)


# ----------------------------------------------------------------------------
# Records: the wire type of each field, by record kind. Fields not listed keep
# the JSON type they have in the data file; "-" fields are never sent.
#   id    decimal text          str   plain string      b64/txt  base64 UTF-8
#   bool  Boolean               int   integer           date     23-char date
#   [kind]  array of records of that kind
# A value may also force its type in the data file: {"$b64": ..}, {"$str": ..},
# {"$int": ..}, {"$bool": ..}, {"$double": ..}, {"$date": ..}, {"$date_text": ..}.

FIELD_TYPES = {
    "forum": {
        "forum_id": "id", "parent_id": "id", "forum_name": "b64", "description": "b64",
        "sub_only": "bool", "url": "str", "logo_url": "str", "new_post": "bool",
        "is_subscribed": "bool", "can_subscribe": "bool", "is_protected": "bool",
        "child": "[forum]", "password": "-", "members_only": "-",
    },
    "topic": {
        "topic_id": "id", "forum_id": "id", "topic_title": "b64", "prefix": "b64",
        "forum_name": "b64", "short_content": "txt", "topic_author_id": "id",
        "topic_author_name": "txt", "topic_author_display_name": "txt",
        "last_reply_author_name": "txt", "last_reply_author_display_name": "txt",
        "post_author_name": "txt", "post_author_display_name": "txt",
        "post_time": "date", "last_reply_time": "date", "reply_number": "int",
        "view_number": "int", "icon_url": "str", "new_post": "bool", "is_subscribed": "bool",
        "can_subscribe": "bool", "is_closed": "bool", "is_sticky": "bool", "is_deleted": "bool",
        "is_approved": "bool", "can_reply": "bool", "is_announcement": "-", "posts": "-", "author": "-",
        "generated_posts": "-", "first_unread": "-",
    },
    "post": {
        "post_id": "id", "topic_id": "id", "forum_id": "id", "post_title": "b64",
        "post_content": "b64", "post_author_id": "id", "post_author_name": "txt",
        "post_author_display_name": "txt", "post_time": "date", "time_string": "txt",
        "icon_url": "str", "like_count": "int", "thank_count": "int", "is_online": "bool",
        "is_deleted": "bool", "is_approved": "bool", "can_edit": "bool", "can_like": "bool",
        "is_liked": "bool", "attachments": "[attachment]", "author": "-", "likes": "-", "thanks": "-",
        "likes_info": "[liker]", "thanks_info": "[liker]", "can_thank": "bool", "attachment_authority": "int",
        "can_delete": "bool", "can_approve": "bool", "can_move": "bool", "can_ban": "bool", "is_ban": "bool",
    },
    "attachment": {
        "content_type": "str", "url": "str", "thumbnail_url": "str", "filename": "b64",
        "filesize": "int", "attachment_id": "-", "size": "-",
    },
    "liker": {"username": "b64", "userid": "id"},
    "login": {
        "result": "bool", "result_text": "b64", "user_id": "id", "username": "b64",
        "user_name": "b64", "login_name": "b64", "display_name": "b64", "email": "b64",
        "icon_url": "str", "can_whosonline": "bool", "can_search": "bool", "can_pm": "bool",
        "can_send_pm": "bool", "can_upload_avatar": "bool", "can_moderate": "bool",
        "max_attachment": "int", "max_jpg_size": "int", "post_count": "int",
    },
}

FORCED = ("$b64", "$str", "$int", "$bool", "$double", "$date", "$date_text")


class Encoder:
    """Turns data-file records into wire values. "{forum}" in a text becomes
    the forum's base address as seen by the caller; with the forum given,
    "{topic:ID}", "{post:ID}", "{board:ID}", "{attachment:ID}" and
    "{thumbnail:ID}" become the web addresses of those pages and files in the
    forum system's own grammar (see web_address)."""

    def __init__(self, forum_url, forum=None):
        self.forum_url = forum_url
        self.forum = forum

    def text(self, value):
        out = str(value).replace("{forum}", self.forum_url)
        if self.forum is not None and "{" in out:
            out = ADDRESS_PLACEHOLDER.sub(lambda m: self.address(m.group(1), m.group(2)) or m.group(0), out)
        return out

    def address(self, kind, ident):
        path = web_address(self.forum, kind, ident)
        return None if path is None else self.forum_url + path

    def forced(self, value):
        tag, inner = next(iter(value.items()))
        if tag == "$b64":
            return self.text(inner).encode("utf-8")
        if tag == "$str":
            return self.text(inner)
        if tag == "$int":
            return int(inner)
        if tag == "$bool":
            return bool(inner)
        if tag == "$double":
            return float(inner)
        if tag == "$date":
            return wire_date(inner)
        return WireDate(str(inner))  # $date_text: exactly as written

    def value(self, type_name, value):
        if isinstance(value, dict) and len(value) == 1 and next(iter(value)) in FORCED:
            return self.forced(value)
        if type_name == "id":
            return str(value)
        if type_name == "str":
            return self.text(value)
        if type_name in ("b64", "txt"):
            return self.text(value).encode("utf-8")
        if type_name == "bool":
            return bool(value)
        if type_name == "int":
            return int(value)
        if type_name == "date":
            return wire_date(value)
        if type_name.startswith("["):
            kind = type_name[1:-1]
            return [self.record(kind, v) for v in value]
        return self.plain(value)

    def plain(self, value):
        if isinstance(value, dict):
            if len(value) == 1 and next(iter(value)) in FORCED:
                return self.forced(value)
            return {k: self.plain(v) for k, v in value.items() if v is not None}
        if isinstance(value, list):
            return [self.plain(v) for v in value if v is not None]
        if isinstance(value, str):
            return self.text(value)
        return value

    def record(self, kind, record):
        types = FIELD_TYPES.get(kind, {})
        out = {}
        for key, value in record.items():
            type_name = types.get(key, "")
            if type_name == "-" or value is None or key.startswith("_"):
                continue
            out[key] = self.value(type_name, value)
        return out


# ----------------------------------------------------------------------------
# Web addresses of the forum's own pages and files, as the forum software
# writes them, by forum system (the configuration's version prefix): what
# post bodies link to and where attachments are served. Titles and names are
# one path piece: blanks become "-", everything else but letters, digits and
# "-._~" is percent-encoded.

SYSTEM_PREFIXES = (("dz", "dz"), ("ip", "ip"), ("sm-2", "smf"), ("pb", "pb"), ("vb", "vb"), ("sm20", "smf"),
                   ("xf", "xf"), ("mb", "mb"), ("kn", "kn"), ("bb", "bb"), ("yk", "yk"), ("pr", "pr"))

ADDRESSES = {
    # system: (topic, post, board, attachment, thumbnail)
    "vb": ("showthread.php?t={t}", "showpost.php?p={p}", "forumdisplay.php?f={f}",
           "attachment.php?attachmentid={a}", "attachment.php?attachmentid={a}&thumb=1"),
    "pb": ("viewtopic.php?t={t}", "viewtopic.php?p={p}#p{p}", "viewforum.php?f={f}",
           "download/file.php?id={a}", "download/file.php?id={a}&t=1"),
    "ip": ("index.php?/topic/{t}-{slug}", "index.php?/topic/{t}-{slug}/page__view__findpost__p__{p}",
           "index.php?/forum/{f}-{name}", "index.php?app=core&module=attach&section=attach&attach_id={a}",
           "index.php?app=core&module=attach&section=attach&attach_id={a}&thumb=1"),
    "smf": ("index.php?topic={t}", "index.php?topic={t}.msg{p}#msg{p}", "index.php?board={f}.0",
            "index.php?action=dlattach;topic={t}.0;attach={a}", "index.php?action=dlattach;topic={t}.0;attach={a};image"),
    "xf": ("index.php?threads/{slug}.{t}/", "index.php?threads/{slug}.{t}/#post-{p}", "index.php?forums/{name}.{f}/",
           "index.php?attachments/{file}.{a}/", "index.php?attachments/{file}.{a}/?thumb=1"),
    "mb": ("showthread.php?tid={t}", "showthread.php?tid={t}&pid={p}#pid{p}", "forumdisplay.php?fid={f}",
           "attachment.php?aid={a}", "attachment.php?thumbnail={a}"),
}
ADDRESS_PLACEHOLDER = re.compile(r"\{(topic|post|board|attachment|thumbnail):(\d+)\}")


def forum_system(config):
    version = str(config.get("version", ""))
    for prefix, system in SYSTEM_PREFIXES:
        if version.startswith(prefix):
            return system
    return None


def address_piece(text):
    return urllib.parse.quote(str(text).replace(" ", "-"), safe="")


def web_address(forum, kind, ident):
    """The path (after the base) of a topic, post, board (sub-forum),
    attachment or attachment thumbnail with that id, or None when the forum
    has no such thing or its system no grammar here."""
    grammar = ADDRESSES.get(forum_system(forum.config()))
    if grammar is None:
        return None
    values = {}
    if kind in ("topic", "post"):
        found = forum.topic_and_post(ident if kind == "topic" else None, ident if kind == "post" else None)
        if found is None:
            return None
        topic, post = found
        values.update(t=topic.get("topic_id"), slug=address_piece(topic.get("topic_title", "")),
                      f=topic.get("forum_id"), p=post.get("post_id") if post else "")
    elif kind == "board":
        node = find_forum(forum.data.get("forums", []), ident)
        if node is None:
            return None
        values.update(f=node.get("forum_id"), name=address_piece(str(node.get("forum_name", "")).lower()))
    else:
        found = forum.attachment(ident)
        if found is None:
            return None
        attachment, topic = found
        values.update(a=attachment["attachment_id"], t=topic.get("topic_id"),
                      file=address_piece(str(attachment.get("filename", "file")).replace(".", "-")))
    index = ("topic", "post", "board", "attachment", "thumbnail").index(kind)
    return grammar[index].format(**values)


# ----------------------------------------------------------------------------
# Post bodies. A forum keeps BBCode; its connector sends the tags the client
# translates itself (links, e-mail, images, plain quotes, spoilers, videos,
# indents) as they are. Its other formatting goes out as HTML when the call
# asked for HTML (the return-HTML flag), and is left out otherwise.

BODY_TAG = re.compile(r"\[(/?)([A-Za-z]+\d*|\*)(?:=([^\]]*))?\]")
# Tags the client translates, passed on as written ("img12" and such too).
CLIENT_TAGS = re.compile(r"(url|email|t?img\d*|quote|spoiler|hide|youtube|indent)", re.IGNORECASE)
# Formatting a forum renders; in HTML mode the open and close tags become these
# ("" drops the tag and keeps its text).
HTML_TAGS = {"b": ("<b>", "</b>"), "i": ("<i>", "</i>"), "u": ("", ""), "s": ("", ""),
             "size": ("", ""), "font": ("", ""), "center": ("", ""), "left": ("", ""),
             "right": ("", ""), "code": ("", ""), "sub": ("", ""), "sup": ("", "")}


def html_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def render_body(body, html):
    """A BBCode body as the connector sends it: the client's own tags kept,
    "[quote=name]" as a plain quote that names its author, lists as bulleted
    (or numbered) lines; bold, italics and colours as HTML elements when
    `html`, else left out. In HTML every other character is escaped and line
    breaks are <br /> (the client drops line feeds from HTML bodies)."""
    # Line feeds around list tags belong to the list, not to the text.
    body = re.sub(r"\s*\[\*\]", "[*]", body)
    body = re.sub(r"(\[list(?:=[^\]]*)?\])\s*", r"\1", body, flags=re.IGNORECASE)
    body = re.sub(r"\s*\[/list\]\n?", "[/list]\n", body, flags=re.IGNORECASE)
    parts = []   # (is_markup, text)
    lists = []   # per open list: the next number, or None for bullets
    colours = 0

    def text(chunk):
        if chunk:
            parts.append((False, chunk))

    def markup(chunk):
        if chunk:
            parts.append((True, chunk))

    def at_line_start():
        for _, chunk in reversed(parts):
            if chunk:
                return chunk.endswith("\n") or chunk.endswith("<br />")
        return True

    last = 0
    for match in BODY_TAG.finditer(body):
        text(body[last:match.start()])
        last = match.end()
        closing, name, value = match.group(1), match.group(2).lower(), match.group(3)
        if name == "quote" and not closing and value is not None:
            author = value.strip().strip('"').strip("'")
            markup("[quote]")
            if author:
                if html:
                    markup("<b>")
                    text(author + " wrote:")
                    markup("</b>")
                else:
                    text(author + " wrote:")
                text("\n")
        elif CLIENT_TAGS.fullmatch(name):
            markup(html_escape(match.group(0)) if html else match.group(0))
        elif name == "list":
            if closing:
                if lists:
                    lists.pop()
            else:
                lists.append(1 if value and value.strip() == "1" else None)
        elif name == "*":
            if not at_line_start():
                text("\n")
            if lists and lists[-1] is not None:
                text("%d. " % lists[-1])
                lists[-1] += 1
            else:
                text("\u2022 ")
        elif name == "color":
            if html and not closing and value:
                markup('<font color="%s">' % html_escape(value.strip().strip('"')))
                colours += 1
            elif html and closing and colours:
                markup("</font>")
                colours -= 1
        elif name in HTML_TAGS:
            if html:
                markup(HTML_TAGS[name][1 if closing else 0])
        else:
            text(match.group(0))  # not a tag of this forum: plain text
    text(body[last:])
    if html:
        markup("</font>" * colours)
    out = "".join(html_escape(chunk) if html and not is_markup else chunk for is_markup, chunk in parts)
    out = re.sub(r"\n{3,}", "\n\n", out).strip()
    return out.replace("\n", "<br />") if html else out


def preview_tag(match):
    """What a tag leaves in a preview: a bullet before a list item, a blank
    for the list, nothing for formatting, itself when it is no tag of the
    forum."""
    name = match.group(2).lower()
    if name == "*":
        return " \u2022 "
    if name == "list":
        return " "
    if CLIENT_TAGS.fullmatch(name) or name == "color" or name in HTML_TAGS:
        return ""
    return match.group(0)


def preview_text(body, limit=200):
    """The plain start of a body, as topic lists show it: no quotes, images
    or tags, blanks collapsed, cut at a word within `limit` characters."""
    text = body
    while True:  # innermost quotes first
        shorter = re.sub(r"\[quote(?:=[^\]]*)?\](?:(?!\[quote)[\s\S])*?\[/quote\]", " ", text, flags=re.IGNORECASE)
        if shorter == text:
            break
        text = shorter
    text = re.sub(r"\[(t?img\d*)\][\s\S]*?\[/\1\]", " ", text, flags=re.IGNORECASE)
    text = re.sub(r"\[url\]([\s\S]*?)\[/url\]", r"\1", text, flags=re.IGNORECASE)
    text = BODY_TAG.sub(preview_tag, text)
    text = " ".join(text.split())
    if len(text) > limit:
        cut = text.rfind(" ", 0, limit)
        text = text[:cut if cut > limit // 2 else limit].rstrip(" ,.;:") + "..."
    return text


# ----------------------------------------------------------------------------
# Pictures the forum serves: members' avatars under <base>avatars/NAME.png and
# post images under <base>images/NAME.png, drawn here from the name (simple
# coloured shapes), so every address the forum hands out answers real bytes.


def png(width, height, pixel):
    """PNG bytes of an RGB picture whose colour at (x, y) is pixel(x, y)."""
    rows = []
    for y in range(height):
        row = bytearray(b"\x00")
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def rgb(hue, saturation, value):
    return tuple(int(round(c * 255)) for c in colorsys.hsv_to_rgb(hue % 1.0, saturation, value))


def avatar_png(name, size=64):
    """A member's avatar: a symmetric 5 x 5 pattern in a colour of its own,
    both taken from the name."""
    digest = hashlib.md5(name.encode("utf-8")).digest()
    hue = digest[0] / 255.0
    ink = rgb(hue, 0.6, 0.72)
    paper = rgb(hue, 0.1, 0.97)
    cells = [[(digest[1 + row * 3 + min(col, 4 - col)] & 1) == 1 for col in range(5)] for row in range(5)]
    margin = size // 10
    step = (size - 2 * margin) / 5.0

    def pixel(x, y):
        col, row = int((x - margin) // step), int((y - margin) // step)
        if 0 <= col < 5 and 0 <= row < 5 and x >= margin and y >= margin and cells[row][col]:
            return ink
        return paper
    return png(size, size, pixel)


def scene_png(name, width=320, height=200):
    """A post picture: a sky, a sun and two rows of hills, coloured from the name."""
    digest = hashlib.md5(name.encode("utf-8")).digest()
    hue = digest[0] / 255.0
    sun_x, sun_y, sun_r = width * (0.2 + 0.6 * digest[1] / 255.0), height * 0.3, height * 0.12
    far = [height * (0.55 + 0.08 * ((digest[2 + i] / 255.0) - 0.5)) for i in range(4)]
    near = [height * (0.75 + 0.08 * ((digest[6 + i] / 255.0) - 0.5)) for i in range(4)]

    def ridge(points, x):
        pos = x / float(width) * (len(points) - 1)
        i = min(int(pos), len(points) - 2)
        t = pos - i
        t = t * t * (3 - 2 * t)
        return points[i] * (1 - t) + points[i + 1] * t

    def pixel(x, y):
        if y >= ridge(near, x):
            return rgb(hue + 0.3, 0.55, 0.45)
        if y >= ridge(far, x):
            return rgb(hue + 0.35, 0.35, 0.65)
        if (x - sun_x) ** 2 + (y - sun_y) ** 2 <= sun_r ** 2:
            return rgb(0.13, 0.55, 1.0)
        return rgb(hue + 0.55, 0.25 + 0.35 * y / height, 1.0)
    return png(width, height, pixel)


def thumbnail_png(name):
    return scene_png(name, 120, 75)


def gif(width, height, palette, frames, delay=20):
    """Animated GIF bytes: `palette` four RGB colours, `frames` functions
    (x, y) -> colour index, each shown `delay` hundredths of a second,
    looping. The pixels go as 3-bit codes with a clear code before every two,
    so no decoder table ever grows (valid LZW, no compression)."""
    def sub_blocks(data):
        return b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255)) + b"\x00"

    out = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF1, 0, 0))
    for colour in palette:
        out += bytes(colour)
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        codes = []
        pixels = [frame(x, y) for y in range(height) for x in range(width)]
        for i, index in enumerate(pixels):
            if i % 2 == 0:
                codes.append(4)  # clear
            codes.append(index)
        codes.append(5)  # end of information
        bits, count, data = 0, 0, bytearray()
        for code in codes:
            bits |= code << count
            count += 3
            while count >= 8:
                data.append(bits & 0xFF)
                bits >>= 8
                count -= 8
        if count:
            data.append(bits & 0xFF)
        out += b"\x02" + sub_blocks(bytes(data))
    return bytes(out + b"\x3B")


def avatar_gif(name, size=48):
    """A member's animated avatar: two frames, a square in the name's colour
    that moves from the top left to the bottom right."""
    hue = hashlib.md5(name.encode("utf-8")).digest()[0] / 255.0
    palette = [rgb(hue, 0.1, 0.97), rgb(hue, 0.6, 0.72), (0, 0, 0), (255, 255, 255)]
    half = size // 2
    return gif(size, size, palette, [lambda x, y: 1 if x < half and y < half else 0,
                                     lambda x, y: 1 if x >= half and y >= half else 0])


PICTURE_KINDS = {"avatars": avatar_png, "images": scene_png, "thumbs": thumbnail_png}
PICTURES = {}  # (kind, name) -> PNG bytes, drawn once
PICTURES_LOCK = threading.Lock()


def picture(kind, name):
    with PICTURES_LOCK:
        key = (kind, name)
        if key not in PICTURES:
            if len(PICTURES) > 512:
                PICTURES.clear()
            PICTURES[key] = PICTURE_KINDS[kind](name)
        return PICTURES[key]


def attachment_bytes(attachment, thumbnail):
    """What an attachment's address serves: a picture drawn from its file name
    (a small one for the thumbnail), or the bytes of a file (its "size",
    default 1 KiB, of text naming it)."""
    name = str(attachment.get("filename", "file"))
    if attachment.get("content_type", "image") == "image":
        return picture("thumbs" if thumbnail else "images", name)
    line = ("Attachment %s of the fake forum.\n" % name).encode("utf-8")
    size = int(attachment.get("size", 1024))
    return (line * (size // len(line) + 1))[:size]


# ----------------------------------------------------------------------------
# Forum state


def truthy(value):
    if isinstance(value, str):
        return value.strip().lower() in ("1", "true", "yes")
    return bool(value)


class Fault(Exception):
    def __init__(self, code, text):
        super().__init__(text)
        self.code = code
        self.text = text


DEFAULT_SETTINGS = {"gzip_when_offered": False, "picky": None}


class Forum:
    """Data, sessions, scripted behaviours and the call log, under one lock."""

    def __init__(self, data, base, folder, ext):
        self.data = data
        self.base = base
        self.folder = folder
        self.ext = ext
        self.lock = threading.Lock()
        self.sessions = {}  # token -> user record
        self.queue = []     # scripted behaviours, in order
        self.gates = {}     # name -> Event: held calls answer once it is set
        self.log = []
        self.pictures_asked = []  # paths of post pictures served (GET /__pictures)
        self.seq = 0
        self.settings = dict(DEFAULT_SETTINGS)
        self.original_config = json.loads(json.dumps(data.get("config", {})))
        self.mod_tokens = set()  # sessions whose moderator login was accepted
        self.cookie_name = data.get("session_cookie", "zbsid")
        script = "plexo" if ext.lower() == "none" else "plexo." + ext
        self.connector_path = base + folder + "/" + script
        self.upload_path = base + folder + "/" + ("upload" if ext.lower() == "none" else "upload." + ext)
        self.push = {}  # user name -> the last update_push_status options
        self.next_attachment = 1000
        self.banned = {}  # user name -> the last m_ban_user mode
        self.index_posts()

    # Posts and attachments by id (the data file's, generated ones included)

    def index_posts(self):
        """Numbers the attachments that have no id and indexes every post and
        attachment by id, for web addresses and the files served."""
        self.posts_by_id = {}
        self.attachments_by_id = {}
        next_id = 9000
        for topic in self.data.get("topics", []):
            for post in topic.get("posts", []):
                self.posts_by_id[str(post.get("post_id"))] = (topic, post)
                for attachment in post.get("attachments", []) or []:
                    if "attachment_id" not in attachment:
                        next_id += 1
                        attachment["attachment_id"] = next_id
                    self.attachments_by_id[str(attachment["attachment_id"])] = (attachment, topic)

    def topic_and_post(self, topic_id=None, post_id=None):
        """(topic, post) for a post id, (topic, None) for a topic id, or None."""
        if post_id is not None:
            return self.posts_by_id.get(str(post_id))
        for topic in self.data.get("topics", []):
            if str(topic.get("topic_id")) == str(topic_id):
                return topic, None
        return None

    def attachment(self, attachment_id):
        """(attachment record, its topic), or None."""
        return self.attachments_by_id.get(str(attachment_id))

    def attachment_at(self, target):
        """(attachment record, is the thumbnail) for a GET target (path and
        query) that is an attachment's or its thumbnail's address, or None."""
        if not target.startswith(self.base):
            return None
        rest = target[len(self.base):]
        for ident, (attachment, _) in self.attachments_by_id.items():
            for kind in ("attachment", "thumbnail"):
                if web_address(self, kind, ident) == rest:
                    return attachment, kind == "thumbnail"
        return None

    # Users and sessions

    def user_named(self, name):
        for user in self.data.get("users", []):
            if user.get("username", "").lower() == name.lower():
                return user
        return None

    def password_matches(self, user, sent):
        stored = str(user.get("password", ""))
        if truthy(self.config().get("support_md5")):
            return sent.lower() == hashlib.md5(stored.encode("utf-8")).hexdigest()
        return sent == stored

    def open_session(self, user):
        token = secrets.token_hex(16)
        with self.lock:
            self.sessions[token] = user
        return token

    def session_user(self, token):
        if not token:
            return None
        with self.lock:
            return self.sessions.get(token)

    def drop_sessions(self, username=None, token=None):
        with self.lock:
            for key in list(self.sessions):
                user = self.sessions[key]
                if token is not None and key != token:
                    continue
                if username is not None and user.get("username", "").lower() != username.lower():
                    continue
                del self.sessions[key]
                self.mod_tokens.discard(key)

    def config(self):
        with self.lock:
            return dict(self.data.get("config", {}))

    def members_only(self):
        if "members_only" in self.data:
            return truthy(self.data["members_only"])
        return not truthy(self.config().get("guest_okay", 1))

    # Scripted behaviours

    def take_behaviour(self, method):
        with self.lock:
            chosen = None
            for entry in self.queue:
                if entry.get("method", "*") not in ("*", method):
                    continue
                if entry.get("after", 0) > 0:
                    entry["after"] -= 1
                    continue
                if chosen is None:
                    chosen = entry
            if chosen is not None:
                times = chosen.get("times", 1)
                if times > 0:
                    chosen["times"] = times - 1
                    if times == 1:
                        self.queue.remove(chosen)
            return dict(chosen) if chosen else {}

    def gate(self, name):
        with self.lock:
            if name not in self.gates:
                self.gates[name] = threading.Event()
            return self.gates[name]

    def control(self, command):
        action = command.get("action", "queue")
        if action == "release":
            self.gate(str(command.get("gate", ""))).set()
        elif action == "queue":
            entry = {k: v for k, v in command.items() if k != "action"}
            entry.setdefault("times", 1)
            entry.setdefault("after", 0)
            with self.lock:
                self.queue.append(entry)
        elif action == "drop_sessions":
            self.drop_sessions(command.get("user"))
        elif action == "settings":
            with self.lock:
                self.settings.update({k: v for k, v in command.items() if k != "action"})
        elif action == "config":
            # Change what get_config answers: "replace" (a whole new config),
            # then "set" (keys to set) and "remove" (keys to drop).
            with self.lock:
                config = dict(self.data.get("config", {}))
                if isinstance(command.get("replace"), dict):
                    config = dict(command["replace"])
                for key, value in (command.get("set") or {}).items():
                    config[key] = value
                for key in command.get("remove") or []:
                    config.pop(key, None)
                self.data["config"] = config
        elif action == "clear_log":
            with self.lock:
                self.log = []
        elif action == "clear_queue":
            with self.lock:
                self.queue = []
        elif action == "reset":
            with self.lock:
                for gate in self.gates.values():
                    gate.set()
                self.gates = {}
                self.queue = []
                self.log = []
                self.pictures_asked = []
                self.sessions = {}
                self.mod_tokens = set()
                self.push = {}
                self.next_attachment = 1000
                self.banned = {}
                self.settings = dict(DEFAULT_SETTINGS)
                self.data["config"] = json.loads(json.dumps(self.original_config))
        else:
            raise ValueError("unknown action %r" % action)

    def record_call(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.log.append(entry)
        return entry

    def log_snapshot(self):
        with self.lock:
            return json.dumps(self.log, ensure_ascii=False, default=str).encode("utf-8")


# ----------------------------------------------------------------------------
# Methods

METHODS = {}


def method(name):
    def register(function):
        METHODS[name] = function
        return function
    return register


class Call:
    """One connector call as a handler sees it."""

    def __init__(self, forum, name, params, user, token, encoder):
        self.forum = forum
        self.name = name
        self.params = params
        self.user = user        # the logged-in user record, or None for a guest
        self.token = token      # the session cookie sent, if any
        self.encoder = encoder
        self.set_cookies = []   # Set-Cookie header values of the answer

    def param(self, index, default=None):
        return self.params[index] if index < len(self.params) else default

    def require_member(self):
        if self.user is None:
            raise Fault(20, "No privilege: please log in to view this forum.")


@method("get_config")
def get_config(call):
    return call.encoder.plain(call.forum.config())


def open_login(call, user):
    """Starts a session for `user`: the answer's Set-Cookie and the call's user."""
    forum = call.forum
    token = forum.open_session(user)
    call.user = user
    call.token = token
    call.set_cookies.append("%s=%s; path=%s; HttpOnly" % (forum.cookie_name, token, forum.base))


def login_answer(call, user, result_key):
    forum = call.forum
    answer = {
        result_key: True,
        "user_id": user.get("user_id"),
        "username": user.get("username"),
        "display_name": user.get("display_name", user.get("username")),
        "icon_url": avatar_address(forum, user.get("username", "")),
        "post_count": user.get("post_count"),
    }
    answer.update(forum.data.get("login_defaults", {}))
    answer.update(user.get("login", {}))
    if result_key != "result":
        answer.pop("result", None)
    return call.encoder.record("login", answer)


def refused_login(call, result_key):
    text = call.forum.data.get("login_refused_text", "Invalid user name or password.")
    answer = {result_key: False}
    if text:
        answer["result_text"] = text
    return call.encoder.record("login", answer)


@method("login")
def login(call):
    """API level 3 and later: [user name b64, password b64, [false, "1"/"0"]]."""
    forum = call.forum
    name = text_of(call.param(0))
    password = text_of(call.param(1))
    user = forum.user_named(name) if name else None
    if user is None or not forum.password_matches(user, password):
        return refused_login(call, "result")
    open_login(call, user)
    return login_answer(call, user, "result")


@method("authorize_user")
def authorize_user(call):
    """API levels below 3: [user name b64, password str]."""
    forum = call.forum
    name = text_of(call.param(0))
    password = text_of(call.param(1))
    user = forum.user_named(name) if name else None
    if user is None or not forum.password_matches(user, password):
        return refused_login(call, "authorize_result")
    open_login(call, user)
    return login_answer(call, user, "authorize_result")


@method("login_mod")
def login_mod(call):
    """[user name b64, password b64]: accepted for a logged-in moderator whose
    password matches; later moderation calls of that session succeed."""
    forum = call.forum
    name = text_of(call.param(0))
    password = text_of(call.param(1))
    user = forum.user_named(name) if name else None
    ok = (user is not None and call.user is not None and user is call.user
          and forum.password_matches(user, password) and truthy(user.get("moderator")))
    if not ok:
        return {"result": False, "result_text": b"Moderator login failed."}
    with forum.lock:
        forum.mod_tokens.add(call.token)
    return {"result": True}


def find_forum(nodes, forum_id):
    for node in nodes:
        if str(node.get("forum_id")) == str(forum_id):
            return node
        found = find_forum(node.get("child", []), forum_id)
        if found is not None:
            return found
    return None


@method("login_forum")
def login_forum(call):
    """[forum_id, password b64]: unlocks a sub-forum that has a "password"."""
    node = find_forum(call.forum.data.get("forums", []), text_of(call.param(0)))
    if node is None:
        raise Fault(4, "The forum does not exist.")
    if text_of(call.param(1)) == str(node.get("password", "")):
        return {"result": True}
    return {"result": False, "result_text": b"The password is not correct."}


@method("get_inbox_stat")
def get_inbox_stat(call):
    call.require_member()
    user = call.user
    unread = user.get("unread_pm")
    if unread is None:
        # The data file's own inbox (forum_methods/messages.py), unless boxes are generated.
        unread = 0 if messages_chosen(call.forum) else unread_inbox_count(call.forum, user.get("username", ""))
    return {"inbox_unread_count": int(unread),
            "subscribed_topic_unread_count": int(user.get("unread_subscribed", 0))}


# Moderation (m_*): members only. By default a session must first pass
# login_mod (the answer is is_login_mod false until then); a data file with
# "mod_login_required": false lets any member whose record has "moderator":
# true act at once, and refuses everybody else with a result_text. The actions
# change the forum's topics in memory, so that the next get_topic shows them.

def moderator_refusal(call):
    """None when the caller may moderate, else the answer to send."""
    call.require_member()
    forum = call.forum
    if forum.data.get("mod_login_required", True):
        with forum.lock:
            is_mod = call.token in forum.mod_tokens
        if not is_mod:
            return {"result": False, "is_login_mod": False}
    elif not truthy(call.user.get("moderator")):
        return {"result": False, "result_text": b"You are not a moderator.", "is_login_mod": True}
    return None


def moderated_topic(call):
    """The topic named by the first parameter, or None. A topic of the
    generated lists (latest lists, subscribed topics) is its kept changes."""
    wanted = text_of(call.param(0))
    for topic in call.forum.data.get("topics", []):
        if str(topic.get("topic_id")) == wanted:
            return topic
    return generated_topic_changes(call, wanted)


def generated_topic_changes(call, topic_id):
    """The moderation changes kept for a generated topic (900000 + i, i below
    the latest lists' or the subscribed topics' count), or None for any other
    id; the lists merge them into the topic."""
    try:
        i = int(topic_id) - 900000
    except (TypeError, ValueError):
        return None
    if i < 0 or i >= max(int(latest_lists(call.forum)["topics"]), int(subscribed_spec(call.forum)["topics"])):
        return None
    with call.forum.lock:
        if not hasattr(call.forum, "generated_changes"):
            call.forum.generated_changes = {}
        return call.forum.generated_changes.setdefault(str(topic_id), {})


def with_generated_changes(forum, record):
    """The record with the moderation changes kept for its topic."""
    with forum.lock:
        changes = dict(getattr(forum, "generated_changes", {}).get(str(record.get("topic_id")), {}))
    record.update(changes)
    return record


def topic_action(change):
    """A handler for a topic action: `change(call, topic)` changes the topic
    and answers an error text, or None on success."""
    def handle(call):
        refusal = moderator_refusal(call)
        if refusal is not None:
            return refusal
        topic = moderated_topic(call)
        if topic is None:
            return {"result": False, "result_text": b"The topic does not exist.", "is_login_mod": True}
        with call.forum.lock:
            error = change(call, topic)
        if error:
            return {"result": False, "result_text": error.encode("utf-8"), "is_login_mod": True}
        return {"result": True, "is_login_mod": True}
    return handle


def mode_param(call, index):
    try:
        return int(call.param(index, 0) or 0)
    except (TypeError, ValueError):
        return 0


def set_flag(key, values):
    """A change that sets `key` after the mode parameter: {mode: value}."""
    def change(call, topic):
        mode = mode_param(call, 1)
        if mode not in values:
            return "Unknown mode."
        topic[key] = values[mode]
        return None
    return change


def delete_topic(call, topic):
    mode = mode_param(call, 1)
    if mode not in (1, 2):
        return "Unknown mode."
    if mode == 2:
        call.forum.data["topics"] = [t for t in call.forum.data.get("topics", []) if t is not topic]
    else:
        topic["is_deleted"] = True
    return None


def undelete_topic(call, topic):
    topic["is_deleted"] = False
    return None


def move_topic(call, topic):
    node = find_forum(call.forum.data.get("forums", []), text_of(call.param(1)))
    if node is None or truthy(node.get("sub_only")):
        return "The destination forum does not exist."
    topic["forum_id"] = node.get("forum_id")
    return None


for _name, _change in (
        ("m_delete_topic", delete_topic),
        ("m_undelete_topic", undelete_topic),
        ("m_approve_topic", set_flag("is_approved", {1: True, 2: False})),
        ("m_close_topic", set_flag("is_closed", {2: True, 1: False})),
        ("m_stick_topic", set_flag("is_sticky", {1: True, 2: False})),
        ("m_move_topic", move_topic)):
    METHODS[_name] = topic_action(_change)


def post_action(change):
    """A handler for a post action: the post named by the first parameter,
    `change(call, topic, post)` changes it and answers an error text, or None."""
    def handle(call):
        refusal = moderator_refusal(call)
        if refusal is not None:
            return refusal
        found = call.forum.topic_and_post(post_id=text_of(call.param(0)))
        if found is None:
            return {"result": False, "result_text": b"The post does not exist.", "is_login_mod": True}
        with call.forum.lock:
            error = change(call, found[0], found[1])
        if error:
            return {"result": False, "result_text": error.encode("utf-8"), "is_login_mod": True}
        return {"result": True, "is_login_mod": True}
    return handle


def delete_post(call, topic, post):
    if mode_param(call, 1) not in (1, 2):
        return "Unknown mode."
    post["is_deleted"] = True
    return None


def undelete_post(call, topic, post):
    post["is_deleted"] = False
    return None


def approve_post(call, topic, post):
    mode = mode_param(call, 1)
    if mode not in (1, 2):
        return "Unknown mode."
    post["is_approved"] = mode == 1
    return None


def move_post(call, topic, post):
    """[post id, topic id ("" for a new topic), new title b64, forum id]."""
    title = text_of(call.param(2))
    node = find_forum(call.forum.data.get("forums", []), text_of(call.param(3)))
    if node is None or truthy(node.get("sub_only")):
        return "The destination forum does not exist."
    if not title.strip():
        return "The new topic needs a title."
    topics = call.forum.data.setdefault("topics", [])
    new_id = max([int(t.get("topic_id", 0)) for t in topics] + [0]) + 1
    topic["posts"] = [p for p in topic.get("posts", []) if p is not post]
    topics.append({"topic_id": new_id, "forum_id": node.get("forum_id"), "topic_title": title, "posts": [post]})
    call.forum.posts_by_id[str(post.get("post_id"))] = (topics[-1], post)
    return None


for _name, _change in (
        ("m_delete_post", delete_post),
        ("m_undelete_post", undelete_post),
        ("m_approve_post", approve_post),
        ("m_move_post", move_post)):
    METHODS[_name] = post_action(_change)


@method("m_ban_user")
def m_ban_user(call):
    """[user name b64, mode 1 ban / 2 ban and delete the user's topics, reason b64]."""
    refusal = moderator_refusal(call)
    if refusal is not None:
        return refusal
    name = text_of(call.param(0))
    mode = mode_param(call, 1)
    if not name or mode not in (1, 2):
        return {"result": False, "result_text": b"Nobody to ban.", "is_login_mod": True}
    with call.forum.lock:
        call.forum.banned[name] = mode
        # Thread answers show the member's posts as banned from now on.
        for topic in call.forum.data.get("topics", []):
            for post in topic.get("posts", []):
                if str(post.get("author", "")).lower() == name.lower():
                    post["is_ban"] = True
        if mode == 2:
            for topic in call.forum.data.get("topics", []):
                if str(topic.get("topic_author_name", "")) == name:
                    topic["is_deleted"] = True
    return {"result": True, "is_login_mod": True}


@method("logout_user")
def logout_user(call):
    if call.token:
        call.forum.drop_sessions(token=call.token)
    call.user = None
    return {"result": True}


@method("update_push_status")
def update_push_status(call):
    """[options struct, [user name b64, [password b64]]]: keeps the options of
    a known user whose password matches (when one is sent)."""
    forum = call.forum
    options = call.param(0)
    if not isinstance(options, dict):
        raise Fault(-32602, "update_push_status expects an option struct first")
    name = text_of(call.param(1))
    user = forum.user_named(name) if name else None
    password = call.param(2)
    if user is None or (password is not None and not forum.password_matches(user, text_of(password))):
        return {"result": False}
    with forum.lock:
        forum.push[user.get("username")] = loggable(options)
    return {"result": True}


# Uploads: call.param(0) is the parsed form {"fields": {name: text},
# "files": [{"field", "filename", "content_type", "data", ...}]}.

def uploaded_file(call, names, magic, what):
    form = call.param(0)
    for item in form["files"]:
        if item["field"] in names:
            if not item["data"].startswith(magic):
                raise Fault(10, "The image format is invalid (expected %s)." % what)
            return item
    raise Fault(10, "No file was uploaded in the field %s." % " or ".join(names))


def is_pb_forum(call):
    return str(call.forum.config().get("version", "")).startswith("pb")


@method("upload_attach")
def upload_attach(call):
    call.require_member()
    field = "fileupload" if is_pb_forum(call) else "attachment[]"
    item = uploaded_file(call, (field,), b"\xff\xd8\xff", "JPEG")
    fields = call.param(0)["fields"]
    forum = call.forum
    with forum.lock:
        forum.next_attachment += 1
        attachment_id = forum.next_attachment
    group = fields.get("group_id") or str(attachment_id + 5000)
    return {"result": True, "attachment_id": str(attachment_id), "group_id": group,
            "filename": item["filename"].encode("utf-8"), "filesize": len(item["data"])}


# Posting: new topics and replies land in "topics" (later get_topic and
# get_thread answers show them), edits change the post, reports are kept in
# "reports". Texts come as base64 data or strings.

def new_post_id(forum):
    top = 0
    for topic in forum.data.get("topics", []):
        for post in topic.get("posts", []):
            try:
                top = max(top, int(post.get("post_id", 0)))
            except (TypeError, ValueError):
                pass
    return max(top, int(forum.data.get("last_post_id", 0))) + 1


def add_post(call, topic, body):
    forum = call.forum
    post_id = new_post_id(forum)
    forum.data["last_post_id"] = post_id
    topic.setdefault("posts", []).append({
        "post_id": post_id, "author": call.user.get("username", ""), "post_content": body,
        "post_time": "now-0s"})
    topic["reply_number"] = max(0, len(topic["posts"]) - 1)
    topic["last_reply_time"] = "now-0s"
    return post_id


def start_topic(call, forum_id, subject, body, prefix):
    call.require_member()
    if find_forum(call.forum.data.get("forums", []), forum_id) is None:
        raise Fault(4, "The forum does not exist.")
    if not subject.strip():
        return {"result": False, "result_text": b"The subject is empty."}
    with call.forum.lock:
        topics = call.forum.data.setdefault("topics", [])
        topic_id = max([int(t.get("topic_id", 0)) for t in topics] + [0]) + 1
        topic = {"topic_id": topic_id, "forum_id": int(forum_id) if forum_id.isdigit() else forum_id,
                 "topic_title": subject, "topic_author_name": call.user.get("username", ""),
                 "short_content": body[:200], "reply_number": 0, "prefix_id": prefix,
                 "last_reply_time": "now-0s"}
        # The newest topic heads the list.
        topics.insert(0, topic)
        add_post(call, topic, body)
    return {"result": True, "topic_id": str(topic_id), "state": 0}


@method("new_topic")
def new_topic(call):
    """[forum_id, subject (data), body (data), prefix id, (attachment ids, group id)]."""
    return start_topic(call, text_of(call.param(0)), text_of(call.param(1)) or "", text_of(call.param(2)) or "",
                       text_of(call.param(3, "")) or "")


@method("create_topic")
def create_topic(call):
    """[forum_id, subject (data), empty (data), body (data), (empty, prefix id)]."""
    return start_topic(call, text_of(call.param(0)), text_of(call.param(1)) or "", text_of(call.param(3)) or "",
                       text_of(call.param(5, "")) or "")


def answer_reply(call, topic_id, body):
    call.require_member()
    topic = topic_named(call, topic_id)
    if not body.strip():
        return {"result": False, "result_text": b"The post is empty."}
    with call.forum.lock:
        post_id = add_post(call, topic, body)
    return {"result": True, "post_id": str(post_id), "state": 0}


@method("reply_post")
def reply_post(call):
    """[forum_id, topic_id, subject (data), body (data), (attachment ids, group id)]."""
    return answer_reply(call, text_of(call.param(1)), text_of(call.param(3)) or "")


@method("reply_topic")
def reply_topic(call):
    """[topic_id, empty (data), body (data), subject (data)]."""
    return answer_reply(call, text_of(call.param(0)), text_of(call.param(2)) or "")


def post_named(call, post_id):
    with call.forum.lock:
        for topic in call.forum.data.get("topics", []):
            for post in topic.get("posts", []):
                if str(post.get("post_id")) == str(post_id):
                    return topic, post
    raise Fault(4, "The post does not exist.")


def quote_text(call, author, body):
    """A body wrapped in a quote tag of its author, as the quote calls send
    it: the data file's placeholders ("{forum}", "{topic:ID}"...) filled."""
    return call.encoder.text("[quote=%s]%s[/quote]\n" % (author, body)).encode("utf-8")


@method("get_quote_post")
def get_quote_post(call):
    """[post_id]: the post wrapped in a quote tag of its author."""
    topic, post = post_named(call, text_of(call.param(0)))
    text = quote_text(call, post.get("author", ""), post.get("post_content", ""))
    return {"post_id": str(post.get("post_id")), "post_title": b"", "post_content": text}


@method("get_raw_post")
def get_raw_post(call):
    """[post_id]: the post's title and text as written."""
    call.require_member()
    topic, post = post_named(call, text_of(call.param(0)))
    title = post.get("post_title") or topic.get("topic_title", "")
    return {"post_id": str(post.get("post_id")), "post_title": str(title).encode("utf-8"),
            "post_content": call.encoder.text(post.get("post_content", "")).encode("utf-8")}


@method("save_raw_post")
def save_raw_post(call):
    """[post_id, title (data), body (data)]."""
    call.require_member()
    topic, post = post_named(call, text_of(call.param(0)))
    with call.forum.lock:
        post["post_content"] = text_of(call.param(2)) or ""
        title = text_of(call.param(1)) or ""
        if title:
            post["post_title"] = title
    return {"result": True, "state": 0}


@method("report_post")
def report_post(call):
    """[post_id, reason (data)]."""
    call.require_member()
    post_named(call, text_of(call.param(0)))
    with call.forum.lock:
        call.forum.data.setdefault("reports", []).append(
            {"post_id": text_of(call.param(0)), "reason": text_of(call.param(1)) or ""})
    return {"result": True}


# Likes and thanks: members mark others' posts; the post's "likes" and
# "thanks" lists (member names) feed likes_info / thanks_info of later thread
# answers. Scripted answers and faults come from the queue as for any method.

def post_mark(call, key, add):
    """[post_id]: adds (or removes) the caller's name in the post's list."""
    call.require_member()
    _, post = post_named(call, text_of(call.param(0)))
    me = call.user.get("username", "")
    if str(post.get("author", "")).lower() == me.lower():
        return {"result": False, "result_text": b"You cannot do this to your own post."}
    with call.forum.lock:
        names = [n for n in post.get(key) or [] if str(n).lower() != me.lower()]
        if add:
            names.append(me)
        post[key] = names
    return {"result": True}


for _name, _key, _add in (
        ("like_post", "likes", True),
        ("unlike_post", "likes", False),
        ("thank_post", "thanks", True)):
    METHODS[_name] = (lambda key, add: lambda call: post_mark(call, key, add))(_key, _add)


@method("remove_attachment")
def remove_attachment(call):
    """[attachment_id, forum_id, group_id, post_id]."""
    call.require_member()
    group = text_of(call.param(2, "")) or ""
    return {"result": True, "group_id": group}


# Conversations and private messages: sent messages are kept in "messages"
# and "conversations" (with their replies and invitations); names come as
# base64 data and must be the forum's user names, as a forum checks them.

def recipient_names(call, index):
    names = [text_of(n) for n in (call.param(index) or [])]
    unknown = [n for n in names if call.forum.user_named(n) is None]
    if not names or unknown:
        return None, {"result": False,
                      "result_text": ("Unknown recipient: %s" % ", ".join(unknown or ["(none)"])).encode("utf-8")}
    return names, None


def record_named(call, table, key, ident, what):
    for record in call.forum.data.get(table, []):
        if str(record.get(key)) == str(ident):
            return record
    raise Fault(4, "The %s does not exist." % what)


def conversation_named(call, conv_id):
    return record_named(call, "conversations", "conv_id", conv_id, "conversation")


def message_named(call, msg_id):
    return record_named(call, "messages", "msg_id", msg_id, "message")


@method("create_message")
def create_message(call):
    """[names (data), subject (data), body (data), (action 1 reply / 2 forward, message id)]."""
    call.require_member()
    names, refusal = recipient_names(call, 0)
    if refusal:
        return refusal
    action = call.param(3, 0)
    if action:
        message_named(call, text_of(call.param(4)))
    with call.forum.lock:
        messages = call.forum.data.setdefault("messages", [])
        msg_id = max([int(m.get("msg_id", 0)) for m in messages] + [900]) + 1
        messages.append({"msg_id": msg_id, "to": names, "subject": text_of(call.param(1)),
                         "body": text_of(call.param(2)), "action": action,
                         "reply_to": text_of(call.param(4, "")), "from": call.user.get("username", "")})
    return {"result": True, "msg_id": str(msg_id)}


@method("new_conversation")
def new_conversation(call):
    """[names (data), subject (data), body (data)]."""
    call.require_member()
    names, refusal = recipient_names(call, 0)
    if refusal:
        return refusal
    with call.forum.lock:
        convs = call.forum.data.setdefault("conversations", [])
        conv_id = max([int(c.get("conv_id", 0)) for c in convs] + [700]) + 1
        convs.append({"conv_id": conv_id, "participants": names, "title": text_of(call.param(1)),
                      "messages": [{"msg_id": 1, "body": text_of(call.param(2)),
                                    "from": call.user.get("username", "")}]})
    return {"result": True, "conv_id": conv_id}


@method("reply_conversation")
def reply_conversation(call):
    """[conversation id, body (data)]."""
    call.require_member()
    conv = conversation_named(call, text_of(call.param(0)))
    body = text_of(call.param(1))
    if not body.strip():
        return {"result": False, "result_text": b"The message is empty."}
    with call.forum.lock:
        conv["messages"].append({"msg_id": len(conv["messages"]) + 1, "body": body,
                                 "from": call.user.get("username", "")})
    return {"result": True}


@method("invite_participant")
def invite_participant(call):
    """[names (data), conversation id]."""
    call.require_member()
    names, refusal = recipient_names(call, 0)
    if refusal:
        return refusal
    conv = conversation_named(call, text_of(call.param(1)))
    with call.forum.lock:
        conv["participants"] += [n for n in names if n not in conv["participants"]]
    return {"result": True}


@method("get_quote_conversation")
def get_quote_conversation(call):
    """[conversation id, message id]: the message wrapped in a quote tag."""
    call.require_member()
    conv = conversation_named(call, text_of(call.param(0)))
    for msg in conv["messages"]:
        if str(msg.get("msg_id")) == text_of(call.param(1)):
            return {"text_body": quote_text(call, msg.get("from", ""), msg.get("body", ""))}
    raise Fault(4, "The message does not exist.")


@method("get_quote_pm")
def get_quote_pm(call):
    """[message id]: the message wrapped in a quote tag."""
    call.require_member()
    msg = message_named(call, text_of(call.param(0)))
    return {"msg_id": str(msg["msg_id"]), "msg_subject": msg.get("subject", "").encode("utf-8"),
            "text_body": quote_text(call, msg.get("from", ""), msg.get("body", ""))}


@method("report_pm")
def report_pm(call):
    """[message id, reason (data)]."""
    call.require_member()
    message_named(call, text_of(call.param(0)))
    with call.forum.lock:
        call.forum.data.setdefault("reports", []).append(
            {"msg_id": text_of(call.param(0)), "reason": text_of(call.param(1))})
    return {"result": True}


@method("upload_avatar")
def upload_avatar(call):
    call.require_member()
    field = "uploadfile" if is_pb_forum(call) else "upload"
    item = uploaded_file(call, (field,), b"\x89PNG\r\n\x1a\n", "PNG")
    # Kept: the member's avatar address serves the sent picture from now on.
    with call.forum.lock:
        call.user["_uploaded_avatar"] = item["data"]
    return {"result": True}


def parse_upload(content_type, body):
    """A multipart/form-data body -> (form, boundary, defects). Text fields
    are decoded as UTF-8; a file part marked "Content-Encoding: gzip" is
    decompressed (its raw bytes are kept too)."""
    if not content_type or not content_type.lower().startswith("multipart/form-data"):
        raise ValueError("not multipart/form-data: %r" % content_type)
    head = b"Content-Type: " + content_type.encode("latin-1") + b"\r\nMIME-Version: 1.0\r\n\r\n"
    message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
    if not message.is_multipart():
        raise ValueError("the body holds no parts")
    defects = [type(d).__name__ for d in message.defects]
    fields = {}
    files = []
    for part in message.iter_parts():
        defects += [type(d).__name__ for d in part.defects]
        disposition = part.get("Content-Disposition", "")
        name = part.get_param("name", header="content-disposition")
        filename = part.get_param("filename", header="content-disposition")
        data = part.get_payload(decode=True) or b""
        if filename is None:
            fields[name] = data.decode("utf-8", "replace")
            continue
        item = {"field": name, "filename": filename, "disposition": str(disposition),
                "content_type": str(part.get("Content-Type", "")) or None,
                "content_encoding": str(part.get("Content-Encoding", "")) or None,
                "raw": data, "data": data}
        if "gzip" in (item["content_encoding"] or "").lower():
            item["data"] = zlib.decompressobj(16 + zlib.MAX_WBITS).decompress(data, MAX_BODY)
        files.append(item)
    return {"fields": fields, "files": files}, message.get_param("boundary"), defects


def loggable_upload(form):
    files = []
    for item in form["files"]:
        entry = {k: v for k, v in item.items() if k not in ("raw", "data")}
        entry.update(size=len(item["data"]), data_b64=base64.b64encode(item["data"]).decode("ascii"),
                     raw_gzip=item["raw"][:2] == b"\x1f\x8b")
        files.append(entry)
    return {"fields": dict(form["fields"]), "files": files}


def forum_tree(nodes, parent_id, guest):
    out = []
    for node in nodes:
        if guest and truthy(node.get("members_only")):
            continue
        copy = dict(node)
        copy.setdefault("parent_id", parent_id)
        children = forum_tree(node.get("child", []), node.get("forum_id"), guest)
        if children:
            copy["child"] = children
        else:
            copy.pop("child", None)
        out.append(copy)
    return out


@method("get_forum")
def get_forum(call):
    if call.forum.members_only():
        call.require_member()
    tree = forum_tree(call.forum.data.get("forums", []), -1, call.user is None)
    if call.user is not None:
        apply_member_marks(call.forum, call.user.get("username", ""), tree)
    return [call.encoder.record("forum", node) for node in tree]


def avatar_address(forum, name):
    """A member's avatar address: the user record's "icon_url", none when
    the record says "avatar": false or names nobody, else the picture this
    forum draws for the name."""
    user = forum.user_named(name) if name else None
    if user is None:
        return None
    if user.get("icon_url"):
        return user["icon_url"]
    if user.get("avatar") is False:
        return None
    return "{forum}avatars/" + urllib.parse.quote(user.get("username", name), safe="") + ".png"


def author_fields(forum, name, prefix):
    """The author fields a forum sends for a member ("topic_author" or
    "post_author"): the name, the shown name when the member has one, and the
    avatar address."""
    out = {prefix + "_name": name}
    user = forum.user_named(name)
    if user is not None:
        out[prefix + "_id"] = user.get("user_id")
        if user.get("display_name"):
            out[prefix + "_display_name"] = user["display_name"]
    icon = avatar_address(forum, name)
    if icon:
        out["icon_url"] = icon
    return out


def topic_view(call, topic):
    """A topic as lists send it: the data file's record completed from its
    posts as a forum does (author and avatar, first and last post times,
    replies, preview), with the caller's subscription. What the record says
    itself wins."""
    out = {}
    posts = topic.get("posts") or []
    if posts:
        first, last = posts[0], posts[-1]
        if first.get("author"):
            out.update(author_fields(call.forum, first["author"], "topic_author"))
        if first.get("post_time") is not None:
            out["post_time"] = first["post_time"]
        if last.get("post_time") is not None:
            out["last_reply_time"] = last["post_time"]
        if last.get("author"):
            out["last_reply_author_name"] = last["author"]
        out["reply_number"] = len(posts) - 1
        if isinstance(first.get("post_content"), str):
            out["short_content"] = preview_text(first["post_content"])
    out.update(topic)
    if call.user is not None:
        out.setdefault("can_subscribe", True)
        mark = topic_subscription(call.forum, call.user, topic)
        if mark is not None:
            out["is_subscribed"] = mark
        if truthy(out.get("new_post")) and topic_read_by(call.forum, call.user, topic):
            out["new_post"] = False
    return out


def likers(forum, names):
    """likes_info / thanks_info entries for member names."""
    out = []
    for name in names or []:
        user = forum.user_named(name)
        out.append({"username": name, "userid": user.get("user_id") if user else 0})
    return out


def attachment_view(attachment):
    """An attachment as a thread page sends it: its address and, for a
    picture, a thumbnail's, in the forum's own grammar."""
    out = {k: v for k, v in attachment.items() if k not in ("url", "thumbnail_url")}
    ident = attachment["attachment_id"]
    out.setdefault("content_type", "image")
    out["url"] = attachment.get("url") or "{attachment:%s}" % ident
    if out["content_type"] == "image":
        out["thumbnail_url"] = attachment.get("thumbnail_url") or "{thumbnail:%s}" % ident
    if "filesize" not in out:
        out["filesize"] = len(attachment_bytes(attachment, False))
    return out


def post_view(call, topic, post, html, index=None):
    """A post as a thread page sends it: its author fields (with the author's
    online state), its title ("Re: " and the topic's after the first post),
    likes and thanks with the members who gave them, the caller's rights
    (members may like and thank others' posts and edit their own),
    attachments with their addresses, and the body in BBCode or (asked for)
    HTML. What the data file says itself wins."""
    forum = call.forum
    author = post.get("author")
    out = author_fields(forum, author, "post_author") if author else {}
    user = forum.user_named(author) if author else None
    if user is not None and truthy(user.get("online")):
        out["is_online"] = True
    title = str(topic.get("topic_title", ""))
    out["post_title"] = title if index == 0 else "Re: " + title
    own = call.user is not None and author is not None and call.user.get("username", "").lower() == author.lower()
    likes, thanks = post.get("likes") or [], post.get("thanks") or []
    if likes:
        out["like_count"] = len(likes)
        out["likes_info"] = likers(forum, likes)
    if thanks:
        out["thank_count"] = len(thanks)
        out["thanks_info"] = likers(forum, thanks)
    if call.user is not None:
        me = call.user.get("username", "")
        out["can_edit"] = own
        out["can_like"] = not own
        out["can_thank"] = not own
        out["is_liked"] = any(me.lower() == str(n).lower() for n in likes)
    out.update(post)
    out.update(topic_id=str(topic.get("topic_id")), forum_id=topic.get("forum_id"))
    if post.get("attachments"):
        out["attachments"] = [attachment_view(a) for a in post["attachments"]]
    if isinstance(post.get("post_content"), str):
        out["post_content"] = render_body(post["post_content"], html)
    return out


def thread_answer(call, topic, start, count, html, position=None):
    """The answer of the thread calls: the topic's flags (members may reply
    to open topics and subscribe), its forum's name, total_post_num, the
    posts from `start` (`count` of them) and the 1-based `position` when
    given."""
    posts = topic.get("posts", [])
    record = dict(topic)
    member = call.user is not None
    record.setdefault("can_reply", member and not truthy(topic.get("is_closed")))
    record.setdefault("can_subscribe", member)
    if member:
        mark = topic_subscription(call.forum, call.user, topic)
        if mark is not None:
            record["is_subscribed"] = mark
    answer = call.encoder.record("topic", record)
    node = find_forum(call.forum.data.get("forums", []), topic.get("forum_id"))
    if node is not None:
        answer["forum_name"] = call.encoder.value("b64", node.get("forum_name", ""))
    answer["total_post_num"] = len(posts)
    if position is not None:
        answer["position"] = position
    answer["posts"] = [call.encoder.record("post", post_view(call, topic, post, html, start + i))
                       for i, post in enumerate(posts[start:start + count])]
    return answer


def wants_html(value):
    """The return-HTML flag: a Boolean true (absent: BBCode)."""
    return isinstance(value, bool) and value


def topic_named(call, topic_id):
    for topic in call.forum.data.get("topics", []):
        if str(topic.get("topic_id")) == topic_id:
            return topic
    raise Fault(4, "The topic does not exist.")


@method("get_thread")
def get_thread(call):
    """[topic_id, start, last, (return HTML)]: a topic of "topics" with the
    posts from start to last (0-based, both included) and total_post_num."""
    if call.forum.members_only():
        call.require_member()
    topic = topic_named(call, text_of(call.param(0)))
    start = max(0, int(call.param(1, 0) or 0))
    last = int(call.param(2, start + 19) or 0)
    if last < start:
        last = start + 19
    return thread_answer(call, topic, start, last + 1 - start, wants_html(call.param(3)))


@method("get_thread_by_post")
def get_thread_by_post(call):
    """[post_id, per_page, (return HTML)]: the topic that holds the post, with
    the per_page-aligned page of posts around it and its 1-based position."""
    if call.forum.members_only():
        call.require_member()
    post_id = text_of(call.param(0))
    per_page = max(1, int(call.param(1, 20) or 20))
    for topic in call.forum.data.get("topics", []):
        ids = [str(post.get("post_id")) for post in topic.get("posts", [])]
        if post_id in ids:
            index = ids.index(post_id)
            return thread_answer(call, topic, index - index % per_page, per_page, wants_html(call.param(2)), index + 1)
    raise Fault(4, "The post does not exist.")


@method("get_thread_by_unread")
def get_thread_by_unread(call):
    """[topic_id, per_page, (return HTML)]: the page that holds the first
    unread post (a topic's "first_unread" index while it has new posts),
    else the last post, with its 1-based position."""
    if call.forum.members_only():
        call.require_member()
    topic = topic_named(call, text_of(call.param(0)))
    per_page = max(1, int(call.param(1, 20) or 20))
    count = len(topic.get("posts", []))
    index = count - 1
    if call.user is not None and truthy(topic.get("new_post")):
        index = min(int(topic.get("first_unread", index)), count - 1)
    index = max(0, index)
    return thread_answer(call, topic, index - index % per_page, per_page, wants_html(call.param(2)), index + 1)


@method("get_announcement")
def get_announcement(call):
    """[topic_id, start, last, (return HTML)]: an announcement's posts, as
    get_thread answers a topic. Only vBulletin forums have the call; another
    forum answers as a connector does for a method it does not know."""
    if forum_system(call.forum.config()) != "vb":
        raise Fault(-32601, "server error. requested method get_announcement does not exist.")
    if call.forum.members_only():
        call.require_member()
    topic = topic_named(call, text_of(call.param(0)))
    if not truthy(topic.get("is_announcement")):
        raise Fault(6, "The announcement does not exist.")
    start = max(0, int(call.param(1, 0) or 0))
    last = int(call.param(2, start + 19) or 0)
    if last < start:
        last = start + 19
    return thread_answer(call, topic, start, last + 1 - start, wants_html(call.param(3)))


def generate_topics(data):
    """Adds the topics that "generated_topics" asks for ({forum id: count}):
    plain records numbered from 1, made once at start so that a data file can
    describe a forum of thousands of topics in one line."""
    topics = data.setdefault("topics", [])
    for forum_id, count in (data.get("generated_topics") or {}).items():
        for i in range(1, int(count) + 1):
            topics.append({
                "topic_id": int(forum_id) * 100000 + i,
                "forum_id": int(forum_id),
                "topic_title": "Topic %d of forum %s" % (i, forum_id),
                "topic_author_name": "user%d" % (i % 7),
                "short_content": "Preview of topic %d" % i,
                "reply_number": (i * 37) % 1200,
                "last_reply_time": "2024-03-%02dT10:00:00+00:00" % (1 + i % 28),
                "new_post": i % 3 == 0,
            })


GENERATED_FORUM_NAMES = (
    "General {n}", "general chat {n}", "Ötzi {n}", "Éclair {n}", "Форум {n}", "ελληνικά {n}", "日本語 {n}",
    "한국어 {n}", "עברית {n}", "العربية {n}", "{n} numbers", "", "  ", "ıstanbul {n}", "_under {n}", "zebra {n}")


def generate_forums(data):
    """Adds the forum tree that "generated_forums" asks for ({"count": n,
    "depth": d}) after the file's own forums: n nodes at most d levels deep
    (the first d nodes one chain, so the tree is that deep), each later node
    under a node spread over the tree or, every tenth, at the top; every
    seventh node above the last level a category (sub_only). Names taken in
    turn from several scripts, some empty; ids from 100001."""
    spec = data.get("generated_forums")
    if not spec:
        return
    count, depth = int(spec.get("count", 0)), max(1, int(spec.get("depth", 1)))
    roots = data.setdefault("forums", [])
    chain = []    # the nodes made so far: (record, level)
    parents = []  # those above the last level
    for n in range(1, count + 1):
        record = {"forum_id": 100000 + n,
                  "forum_name": GENERATED_FORUM_NAMES[n % len(GENERATED_FORUM_NAMES)].format(n=n),
                  "new_post": n % 4 == 0}
        if n <= depth:
            parent = chain[-1] if chain else None
        elif n % 10 == 0 or not parents:
            parent = None
        else:
            parent = parents[(n * 7919) % len(parents)]
        level = parent[1] + 1 if parent else 1
        if parent:
            parent[0].setdefault("child", []).append(record)
        else:
            roots.append(record)
        if level < depth:
            parents.append((record, level))
            if n % 7 == 0:
                record["sub_only"] = True
        chain.append((record, level))


def generate_posts(data):
    """Adds the posts that a topic's "generated_posts" asks for, after its own:
    {"count": n, "authors": [names, taken in turn], "texts": [texts, in turn;
    "{n}" is the post's number in the topic; a text may be a whole post
    record (post_content, attachments, likes, thanks, author...)], "deleted":
    [numbers of posts marked deleted], "until": a time}. Their times run
    evenly from the topic's last own post to "until" (default "now")."""
    for topic in data.get("topics", []):
        spec = topic.get("generated_posts")
        if not spec:
            continue
        posts = topic.setdefault("posts", [])
        count = int(spec.get("count", 0))
        authors = spec.get("authors") or ["demo"]
        texts = spec.get("texts") or ["{n}"]
        deleted = set(int(n) for n in spec.get("deleted", []))
        since = seconds_ago(str(posts[-1].get("post_time", ""))) if posts else None
        until = seconds_ago(str(spec.get("until", "now"))) or 0
        if since is None:
            since = until + count * 3600
        first_id = int(topic.get("topic_id")) * 10000
        own = len(posts)
        for i in range(count):
            ago = int(since - (since - until) * (i + 1) / count)
            number = own + i + 1
            template = texts[i % len(texts)]
            post = dict(template) if isinstance(template, dict) else {"post_content": template}
            post = json.loads(json.dumps(post).replace("{n}", str(number)))
            post.update({
                "post_id": first_id + own + i,
                "author": post.get("author") or authors[i % len(authors)],
                "post_time": "now-%ds" % max(0, ago),
            })
            if number in deleted:
                post["is_deleted"] = True
            posts.append(post)


def topic_kind(topic):
    if truthy(topic.get("is_announcement")):
        return "ANN"
    if truthy(topic.get("is_sticky")):
        return "TOP"
    return ""


@method("get_topic")
def get_topic(call):
    """[forum_id, start, last, (mode "TOP" or "ANN")]: the forum's topics of
    that kind from start to last (0-based, both included). Normal topics also
    carry total_topic_num and the forum's prefixes. A forum node's
    "topic_answer" entry is merged into every answer (can_post, can_upload,
    is_subscribed, require_prefix, prefixes)."""
    if call.forum.members_only():
        call.require_member()
    forum_id = text_of(call.param(0))
    node = find_forum(call.forum.data.get("forums", []), forum_id)
    if node is None:
        raise Fault(4, "The forum does not exist.")
    mode = text_of(call.param(3, "")) or ""
    start = max(0, int(call.param(1, 0) or 0))
    last = int(call.param(2, start + 19) or 0)
    if last < start:
        last = start + 19
    listed = [t for t in call.forum.data.get("topics", [])
              if str(t.get("forum_id")) == forum_id and topic_kind(t) == mode]
    answer = {"can_post": True,
              "topics": [call.encoder.record("topic", topic_view(call, t)) for t in listed[start:last + 1]]}
    if mode == "":
        answer["total_topic_num"] = len(listed)
    if call.user is not None:
        subscribed = forum_subscription(call.forum, call.user, forum_id)
        if subscribed is not None:
            answer["is_subscribed"] = subscribed
    answer.update(call.encoder.plain(node.get("topic_answer", {})))
    return answer


# The lists of latest, unread, participated and new topics: the forum's own
# topics (forum_methods/latest.py) unless a "topics" count is chosen; then one
# generated forum of "topics" topics spread over "subforums" sub-forums
# ("Board 01"…), newest first, set by the data file's "latest_lists" entry or
# the control command {"action": "settings", "latest_lists": {...}}. "search_ids" (true:
# every paged answer carries a search id "<method>-<start>"), "bare_array"
# (true: get_latest_topic, get_unread_topic and get_new_topic answer the
# older connectors' bare array), "fields" (added to every topic, such as the
# caller's rights {"can_close": true}). Faults are scripted as for any method.

LATEST_DEFAULTS = {"topics": 0, "subforums": 40, "search_ids": True, "bare_array": False, "fields": {}}


def latest_choice(forum):
    """What the settings or the data file chose for the lists ({}: nothing)."""
    with forum.lock:
        return dict(forum.settings.get("latest_lists") or forum.data.get("latest_lists") or {})


def latest_lists(forum):
    spec = dict(LATEST_DEFAULTS)
    spec.update(latest_choice(forum))
    return spec


def latest_topic(i, subforums, unread):
    board = 1 + i % max(1, int(subforums))
    return {
        "topic_id": 900000 + i,
        "forum_id": board,
        "forum_name": "Board %02d" % board,
        "topic_title": "Latest topic %d" % i,
        "post_author_name": "user%d" % (i % 7),
        "short_content": "Preview of latest topic %d" % i,
        "reply_number": (i * 37) % 1200,
        "post_time": "2024-03-01T10:00:00+00:00" if i == 0 else
                     "2024-02-%02dT%02d:%02d:00+00:00" % (28 - (i // 1440) % 28, 23 - (i // 60) % 24, 59 - i % 60),
        "new_post": unread or i % 3 == 0,
    }


def latest_answer(call, method_name, start, last, unread, paged=True):
    if "topics" not in latest_choice(call.forum):
        # No generated series asked for: the forum's own topics
        # (forum_methods/latest.py).
        return own_latest_answer(call, method_name, start, last, paged)
    spec = latest_lists(call.forum)
    total = max(0, int(spec["topics"]))
    start = max(0, start)
    if last < start:
        last = start + 19
    # A member sees his subscriptions (forum_methods/subscribed.py) on them.
    subscribed = subscribed_topic_ids(call) if call.user else None
    topics = []
    for i in range(start, min(total, last + 1)):
        record = with_generated_changes(call.forum, dict(latest_topic(i, spec["subforums"], unread),
                                                          **(spec["fields"] or {})))
        if subscribed is not None:
            record.update(can_subscribe=True, is_subscribed=str(record["topic_id"]) in subscribed)
        topics.append(call.encoder.record("topic", record))
    if truthy(spec["bare_array"]) and method_name != "get_participated_topic":
        return topics
    answer = {"topics": topics, "total_topic_num": total}
    if paged and truthy(spec["search_ids"]):
        answer["search_id"] = "%s-%d" % (method_name, start)
    return answer


def int_param(call, index, default):
    try:
        return int(call.param(index, default))
    except (TypeError, ValueError):
        return default


@method("get_latest_topic")
def get_latest_topic(call):
    """[start, last, (search_id)]"""
    return latest_answer(call, "get_latest_topic", int_param(call, 0, 0), int_param(call, 1, 19), False)


@method("get_unread_topic")
def get_unread_topic(call):
    """[start, last, (search_id)]: the member's unread topics."""
    call.require_member()
    return latest_answer(call, "get_unread_topic", int_param(call, 0, 0), int_param(call, 1, 19), True)


@method("get_participated_topic")
def get_participated_topic(call):
    """[user name, start, last, (search_id)]: always a dictionary."""
    call.require_member()
    return latest_answer(call, "get_participated_topic", int_param(call, 1, 0), int_param(call, 2, 19), False)


@method("get_new_topic")
def get_new_topic(call):
    """No parameters: one page of the newest topics."""
    return latest_answer(call, "get_new_topic", 0, 19, False, paged=False)


# Members' marks, kept in memory: forums subscribed (per user), whether the
# user marked everything read, topics marked read, and topic subscriptions.

def member_marks(forum):
    with forum.lock:
        if not hasattr(forum, "forum_marks"):
            forum.forum_marks = {"subscribed": set(), "unsubscribed": set(), "all_read": set(),
                                 "read_topics": set(), "topics": {}}
        return forum.forum_marks


def forum_subscription(forum, user, forum_id):
    """True or False when the user (un)subscribed the forum here, else None."""
    marks = member_marks(forum)
    key = (user.get("username", ""), str(forum_id))
    with forum.lock:
        if key in marks["subscribed"]:
            return True
        if key in marks["unsubscribed"]:
            return False
    return None


def topic_subscription(forum, user, topic):
    """True or False when the user (un)subscribed the topic here, else None."""
    marks = member_marks(forum)
    with forum.lock:
        return marks["topics"].get((user.get("username", ""), str(topic.get("topic_id"))))


def topic_read_by(forum, user, topic):
    marks = member_marks(forum)
    name = user.get("username", "")
    with forum.lock:
        return name in marks["all_read"] or (name, str(topic.get("topic_id"))) in marks["read_topics"]


def apply_member_marks(forum, username, nodes):
    marks = member_marks(forum)
    for node in nodes:
        key = (username, str(node.get("forum_id")))
        if key in marks["subscribed"]:
            node["is_subscribed"] = True
        elif key in marks["unsubscribed"]:
            node["is_subscribed"] = False
        if username in marks["all_read"]:
            node["new_post"] = False
        if node.get("child"):
            apply_member_marks(forum, username, node["child"])


def forum_ids(nodes):
    for node in nodes:
        yield str(node.get("forum_id"))
        yield from forum_ids(node.get("child", []))


@method("mark_all_as_read")
def mark_all_as_read(call):
    call.require_member()
    marks = member_marks(call.forum)
    with call.forum.lock:
        marks["all_read"].add(call.user.get("username", ""))
    return {"result": True}


@method("mark_topic_read")
def mark_topic_read(call):
    """[[topic ids]]: members only; the topics lose their new_post for the
    user; answers result true."""
    call.require_member()
    ids = call.param(0) if isinstance(call.param(0), list) else []
    marks = member_marks(call.forum)
    with call.forum.lock:
        for topic_id in ids:
            marks["read_topics"].add((call.user.get("username", ""), text_of(topic_id)))
    return {"result": True}


def change_topic_subscription(call, subscribe):
    """[topic_id or "ALL", (mode)]: members only; "ALL" changes every topic."""
    call.require_member()
    wanted = text_of(call.param(0))
    topics = call.forum.data.get("topics", [])
    if wanted == "ALL":
        chosen = [str(t.get("topic_id")) for t in topics]
    elif any(str(t.get("topic_id")) == wanted for t in topics):
        chosen = [wanted]
    else:
        return {"result": False, "result_text": b"The topic does not exist."}
    marks = member_marks(call.forum)
    with call.forum.lock:
        for topic_id in chosen:
            marks["topics"][(call.user.get("username", ""), topic_id)] = subscribe
    return {"result": True}


def change_forum_subscription(call, subscribe):
    call.require_member()
    wanted = text_of(call.param(0))
    if wanted not in set(forum_ids(call.forum.data.get("forums", []))):
        return {"result": False, "result_text": call.encoder.text("No such forum.")}
    marks = member_marks(call.forum)
    key = (call.user.get("username", ""), wanted)
    with call.forum.lock:
        (marks["subscribed"] if subscribe else marks["unsubscribed"]).add(key)
        (marks["unsubscribed"] if subscribe else marks["subscribed"]).discard(key)
    return {"result": True}


def subscription_method(change, subscribe):
    return lambda call: change(call, subscribe)


for _name, _change, _subscribe in (
        ("subscribe_forum", change_forum_subscription, True),
        ("unsubscribe_forum", change_forum_subscription, False),
        ("subscribe_topic", change_topic_subscription, True),
        ("unsubscribe_topic", change_topic_subscription, False)):
    METHODS[_name] = subscription_method(_change, _subscribe)


# ----------------------------------------------------------------------------
# HTTP

MALFORMED = {
    "html": b"<html><head><title>500 Internal Server Error</title></head><body>"
            b"<h1>Internal Server Error</h1><p>The server encountered an error<br></body></html>",
    "empty": b"",
    "nonxml": b"Fatal error: Allowed memory size exhausted in plexo.php on line 42",
    "novalue": b'<?xml version="1.0"?>\n<methodResponse><params><param></param></params></methodResponse>\n',
}

LOGGED_HEADERS = ("Cookie", "Plexo_id", "plexoid", "Content-Encoding", "Content-Type",
                  "User-Agent", "Accept-Encoding")

STOP = threading.Event()


def cookie_value(header, name):
    for part in (header or "").split(";"):
        key, _, value = part.strip().partition("=")
        if key == name:
            return value
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    forum = None  # set on the class by main()
    verbose = False
    tls_context = None  # set by main() with --tls

    def setup(self):
        if self.tls_context is not None:
            self.request.settimeout(10)
            try:
                self.request = self.tls_context.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                # The client refused our certificate, or went away.
                self.request.close()
                raise
        super().setup()

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    def version_string(self):
        return "Apache"

    def log_message(self, fmt, *args):
        if self.verbose and sys.stderr:
            try:
                sys.stderr.write("fake_forum: " + (fmt % args) + "\n")
            except (OSError, ValueError):
                pass

    # Plumbing

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY:
            raise ValueError("request body too large")
        body = self.rfile.read(length) if length else b""
        return body

    def reply(self, status, body, content_type="text/xml", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def reply_json(self, status, value):
        self.reply(status, json.dumps(value, ensure_ascii=False).encode("utf-8"), "application/json")

    def not_found(self):
        self.reply(404, b"<html><body><h1>404 Not Found</h1></body></html>", "text/html")

    def path_only(self):
        return urllib.parse.urlsplit(self.path).path

    # Routes

    def do_GET(self):
        path = self.path_only()
        if path == "/__log":
            body = self.forum.log_snapshot()
            self.reply(200, body, "application/json")
            return
        if path == "/__pictures":
            with self.forum.lock:
                asked = list(self.forum.pictures_asked)
            self.reply_json(200, asked)
            return
        # Attachments, at the addresses of the forum system's grammar.
        served = self.forum.attachment_at(self.path)
        if served is not None:
            attachment, thumbnail = served
            picture_kind = attachment.get("content_type", "image") == "image"
            self.reply(200, attachment_bytes(attachment, thumbnail),
                       "image/png" if picture_kind else "application/octet-stream")
            return
        # <base>avatars/NAME.png and <base>images/NAME.png: pictures drawn here;
        # <base>avatars/NAME.gif: an animated avatar.
        base = self.forum.base
        if path.startswith(base + "avatars/") and path.endswith(".gif"):
            name = urllib.parse.unquote(path[len(base + "avatars/"):-len(".gif")])
            if name and "/" not in name and len(name) <= 200:
                self.reply(200, avatar_gif(name), "image/gif")
                return
        if path.startswith(base) and path.endswith(".png"):
            kind, _, quoted = path[len(base):-len(".png")].partition("/")
            name = urllib.parse.unquote(quoted)
            if kind in PICTURE_KINDS and quoted and "/" not in quoted and len(name) <= 200:
                if kind == "images":
                    with self.forum.lock:
                        self.forum.pictures_asked.append(path)
                        hold = self.forum.settings.get("hold_pictures")
                    if hold:
                        self.forum.gate("pictures").wait(60)
                user = self.forum.user_named(name) if kind == "avatars" else None
                kept = user.get("_uploaded_avatar") if user else None
                self.reply(200, kept or picture(kind, name), "image/png")
                return
        self.not_found()

    do_HEAD = do_GET

    def do_POST(self):
        path = self.path_only()
        try:
            body = self.read_body()
        except ValueError:
            self.close_connection = True
            self.reply(413, b"<html><body>Request too large</body></html>", "text/html")
            return
        if path == "/__control":
            self.control(body)
        elif path == self.forum.connector_path:
            self.connector(body)
        elif path == self.forum.upload_path:
            self.upload(body)
        else:
            self.not_found()

    def control(self, body):
        try:
            commands = json.loads(body.decode("utf-8") or "{}")
            for command in commands if isinstance(commands, list) else [commands]:
                self.forum.control(command)
        except (ValueError, AttributeError, TypeError) as e:
            self.reply_json(400, {"ok": False, "error": str(e)})
            return
        self.reply_json(200, {"ok": True})

    def connector(self, raw):
        forum = self.forum
        headers = {name: self.headers.get(name) for name in LOGGED_HEADERS}
        entry = {"time": time.time(), "path": self.path, "headers": headers,
                 "gzip_body": raw[:2] == b"\x1f\x8b"}
        body = raw
        if "gzip" in (self.headers.get("Content-Encoding") or "").lower():
            try:
                inflater = zlib.decompressobj(16 + zlib.MAX_WBITS)
                body = inflater.decompress(raw, MAX_BODY)
                if inflater.unconsumed_tail:
                    raise ValueError("inflated body too large")
            except (zlib.error, ValueError) as e:
                entry.update(method=None, params=None, error="gzip: %s" % e)
                forum.record_call(entry)
                self.reply(400, MALFORMED["html"], "text/html")
                return
        entry["body"] = body.decode("utf-8", "replace")
        try:
            name, params = parse_call(body)
        except Exception as e:  # any parse failure is the caller's fault
            entry.update(method=None, params=None, error="parse: %s" % e)
            forum.record_call(entry)
            self.reply(200, dump_fault(-32700, "parse error. not well formed"))
            return
        behaviour = forum.take_behaviour(name)
        entry.update(method=name, params=loggable(params),
                     behaviour={k: v for k, v in behaviour.items() if k not in ("times", "after")})
        forum.record_call(entry)
        self.answer_call(name, params, behaviour, raw)

    def upload(self, raw):
        """The upload script: a multipart form whose method_name field names
        the method; answered like a connector call (scripted behaviours,
        login state, sessions)."""
        forum = self.forum
        headers = {name: self.headers.get(name) for name in LOGGED_HEADERS}
        entry = {"time": time.time(), "path": self.path, "headers": headers, "kind": "upload",
                 "body_b64": base64.b64encode(raw).decode("ascii")}
        try:
            form, boundary, defects = parse_upload(self.headers.get("Content-Type"), raw)
        except (ValueError, TypeError, LookupError, zlib.error) as e:
            entry.update(method=None, params=None, error="upload: %s" % e)
            forum.record_call(entry)
            self.reply(200, dump_fault(-32700, "upload: %s" % e))
            return
        name = form["fields"].get("method_name")
        entry.update(boundary=boundary, defects=defects, upload=loggable_upload(form))
        if name not in ("upload_attach", "upload_avatar"):
            entry.update(method=name, params=None, error="upload: no upload method")
            forum.record_call(entry)
            self.reply(200, dump_fault(-32601, "upload: unknown method %r" % name))
            return
        behaviour = forum.take_behaviour(name)
        entry.update(method=name, params=None,
                     behaviour={k: v for k, v in behaviour.items() if k not in ("times", "after")})
        forum.record_call(entry)
        self.answer_call(name, (form,), behaviour, raw)

    def answer_call(self, name, params, behaviour, raw):
        forum = self.forum
        delay = float(behaviour.get("delay", 0) or 0)
        if delay > 0 and STOP.wait(delay):
            return
        if behaviour.get("hold"):
            # Held until the test releases the gate (at most `max_hold` seconds).
            gate = forum.gate(str(behaviour["hold"]))
            deadline = time.monotonic() + float(behaviour.get("max_hold", 30))
            while not gate.wait(0.1) and time.monotonic() < deadline:
                if STOP.is_set():
                    return

        token = cookie_value(self.headers.get("Cookie"), forum.cookie_name)
        if behaviour.get("drop_session") and token:
            forum.drop_sessions(token=token)
        user = forum.session_user(token)
        host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
        call = Call(forum, name, params, user, token, Encoder("http://%s%s" % (host, forum.base), forum))

        malformed = behaviour.get("malformed")
        if malformed == "drop_connection":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return

        if behaviour.get("redirect"):
            status = int(behaviour.get("status", 302))
            self.reply(status, b"", "text/html", [("Location", str(behaviour["redirect"]))]
                       + [(k, str(v)) for k, v in (behaviour.get("headers") or {}).items() if v is not None])
            return

        if "raw" in behaviour:
            answer = str(behaviour["raw"]).encode("utf-8")
        elif "raw_b64" in behaviour:
            answer = base64.b64decode(behaviour["raw_b64"])
        elif "pad" in behaviour:
            # A valid answer holding one string of `pad` bytes.
            answer = (b'<?xml version="1.0"?><methodResponse><params><param><value><string>'
                      + b"A" * int(behaviour["pad"]) + b"</string></value></param></params></methodResponse>")
        elif "answer" in behaviour:
            answer = dump_response(call.encoder.plain(behaviour["answer"]))
        elif name == "get_config" and not self.satisfies_picky(raw):
            answer = MALFORMED["html"]
        elif malformed == "truncated":
            full = self.answer_for(call, behaviour)
            answer = full[: max(1, len(full) // 2)]
        elif malformed in MALFORMED:
            answer = MALFORMED[malformed]
        else:
            answer = self.answer_for(call, behaviour)

        out_headers = [("Plexo_is_login", "true" if call.user else "false")]
        if behaviour.get("login_header") is not None:
            out_headers[0] = ("Plexo_is_login", str(behaviour["login_header"]))
        for cookie in call.set_cookies:
            out_headers.append(("Set-Cookie", cookie))
        for header_name, value in (behaviour.get("headers") or {}).items():
            out_headers = [h for h in out_headers if h[0].lower() != header_name.lower()]
            # A list sends the field once per element (several Set-Cookie fields).
            for one in (value if isinstance(value, list) else [value]):
                if one is not None:
                    out_headers.append((header_name, str(one)))

        offered = "gzip" in (self.headers.get("Accept-Encoding") or "").lower()
        with forum.lock:
            gzip_when_offered = forum.settings.get("gzip_when_offered")
        if malformed == "corrupt_gzip":
            answer = b"\x1f\x8b\x08\x00" + b"\x00garbage, not deflate data"
            out_headers.append(("Content-Encoding", "gzip"))
        elif behaviour.get("gzip") or (gzip_when_offered and offered):
            answer = gzip.compress(answer)
            out_headers.append(("Content-Encoding", "gzip"))

        content_type = "text/html" if malformed == "html" else "text/xml"
        self.reply(int(behaviour.get("status", 200)), answer, content_type, out_headers)

    def satisfies_picky(self, raw):
        """The "picky" setting: get_config answers an error page unless the
        request uses the browser user agent ("user_agent"), asks for no
        compression ("accept_text") or sends a gzip body ("gzip_body")."""
        with self.forum.lock:
            picky = self.forum.settings.get("picky")
        if not picky:
            return True
        if picky == "user_agent":
            return "Mozilla/5.0 (iPhone;" in (self.headers.get("User-Agent") or "")
        if picky == "accept_text":
            return (self.headers.get("Accept-Encoding") or "").strip().lower() == "text"
        if picky == "gzip_body":
            return raw[:2] == b"\x1f\x8b"
        return False

    def answer_for(self, call, behaviour):
        if "fault" in behaviour:
            fault = behaviour["fault"]
            if isinstance(fault, dict):
                return dump_fault(int(fault.get("code", 0)), str(fault.get("string", "")))
            return dump_fault(int(fault[0]), str(fault[1]) if len(fault) > 1 else "")
        handler = METHODS.get(call.name)
        if handler is None:
            return dump_fault(-32601, "server error. requested method %s does not exist." % call.name)
        try:
            return dump_response(handler(call))
        except Fault as f:
            return dump_fault(f.code, f.text)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def load_data(path, depth=0):
    """A data file; one with "extends" (a file name beside it) is that file
    with this one's entries put over it ("config" key by key)."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    parent = data.pop("extends", None)
    if parent is None:
        return data
    if depth > 4 or not re.fullmatch(r"[A-Za-z0-9_.-]+\.json", parent):
        raise ValueError("extends: a data file beside this one, at most five deep: %r" % parent)
    merged = load_data(os.path.join(os.path.dirname(path), parent), depth + 1)
    for key, value in data.items():
        if key == "config" and isinstance(value, dict):
            merged.setdefault("config", {}).update(value)
        else:
            merged[key] = value
    return merged


# Methods of one area each live in forum_methods/<area>.py, run in this
# module's namespace so they use its helpers and register with @method. A file
# may add a function of the data to STARTUP, run once the data is loaded.
STARTUP = []


def load_method_files():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "forum_methods")
    if not os.path.isdir(folder):
        return
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py") and not name.startswith("_"):
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                exec(compile(f.read(), path, "exec"), globals())


def normalise_base(base):
    base = "/" + base.strip("/") + "/"
    return "/" if base == "//" else base


def ensure_standard_fds():
    """Started without standard input/output/error: point them at /dev/null so
    no socket or file of ours takes their numbers."""
    for fd in (0, 1, 2):
        try:
            os.fstat(fd)
        except OSError:
            null = os.open(os.devnull, os.O_RDWR)
            if null != fd:
                os.dup2(null, fd)
                os.close(null)


def main(argv=None):
    ensure_standard_fds()
    ap = argparse.ArgumentParser(description="Fake forum connector (XML-RPC) for tests and the demo.")
    ap.add_argument("--data", required=True, help="forum data file (JSON)")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--base", help="forum base path, e.g. /forum/ (default from the data file, else /)")
    ap.add_argument("--folder", help="connector folder (default plexo)")
    ap.add_argument("--ext", help="connector script extension: php, php5, none (default php)")
    ap.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="speak HTTPS with this certificate and key")
    ap.add_argument("--verbose", action="store_true", help="log requests on standard error")
    args = ap.parse_args(argv)

    data = load_data(args.data)
    connector = data.get("connector", {})
    base = normalise_base(args.base or connector.get("base", "/"))
    folder = (args.folder or connector.get("folder", "plexo")).strip("/")
    ext = args.ext or connector.get("ext", "php")
    if not re.fullmatch(r"[A-Za-z0-9_.-]+", folder) or not re.fullmatch(r"[A-Za-z0-9]+", ext):
        ap.error("folder and extension must be single plain path segments")

    generate_topics(data)
    generate_forums(data)
    generate_posts(data)
    for startup in STARTUP:
        startup(data)
    Handler.forum = Forum(data, base, folder, ext)
    Handler.verbose = args.verbose
    if args.tls:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.tls[0], args.tls[1])
        Handler.tls_context = ctx
    server = Server((args.host, args.port), Handler)

    def stop(signum, frame):
        STOP.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    line = ("PORT %d\n" % server.server_address[1]).encode("ascii")
    try:
        os.write(1, line)
    except OSError:
        pass  # started without a standard output

    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
    worker.start()
    while not STOP.wait(0.2):
        pass
    server.shutdown()
    server.server_close()
    return 0


load_method_files()

if __name__ == "__main__":
    sys.exit(main())
