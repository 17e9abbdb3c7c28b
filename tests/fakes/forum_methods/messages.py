# Private messages and the dashboard.
#
# Serves:
#   get_box_info []                   -> {"result", "list" | "posts": [{box_id, box_type}]}
#                                        ("info_shape": "list" or "posts"; a DRAFTS box too)
#   get_box [box id, start, last]     -> {"result", "total_message_count", "total_unread_count"
#                                        (inbox only), "list": [message headers]};
#                                        without parameters: the inbox's first page
#   get_message [id, (box id), (html)] -> the whole message; its text_body rendered as HTML
#                                        when the last parameter is true
#   delete_message [id, (box id)]     -> {"result": true}; "refuse_delete" answers
#                                        {"result": false, "result_text"}; an unknown id
#                                        faults (4)
#   get_dashboard [pull]              -> {"new_alerts", "alerts", "feed", "likes"}
# (report_pm, get_quote_pm and create_message are fake_forum.py's; they find the
# messages generated here, and a sent message shows in the sender's sent box.)
#
# The boxes hold the data file's own "messages" (records with "box" "inbox",
# shown to the members named in "to", or "sent"; "state" 1 is unread) and
# what members sent with create_message; or, when the "messages" settings
# (or the data file's "messages_spec") ask for them, generated ones, which
# then stand alone. Generated boxes are made for the member who asks, from the "messages"
# settings (the data file's entry or {"action": "settings", "messages": {...}}):
# "inbox" and "sent" (how many), "unread" (how many inbox messages are unread,
# the newest), "info_shape", "refuse_delete". Bodies are real-shaped: plain
# text with the program's signature, quotes, pictures of this forum, spoilers,
# links and long runs of line breaks. Each message to every third is addressed
# to three members. The dashboard comes from the "dashboard" settings:
# "alerts", "feed", "likes" (how many entries) and "new_alerts". Faults and
# refusals of any method are scripted as for every method ({"action": "queue"}).

MESSAGES_DEFAULTS = {"inbox": 0, "sent": 0, "unread": 0, "info_shape": "list", "refuse_delete": False}
DASHBOARD_DEFAULTS = {"alerts": 0, "feed": 0, "likes": 0, "new_alerts": 0}
INBOX_ID = "1"
SENT_ID = "2"


def messages_chosen(forum):
    """What the settings or the data file chose for generated boxes ({}: none)."""
    with forum.lock:
        return dict(forum.settings.get("messages") or forum.data.get("messages_spec") or {})


def messages_spec(forum):
    spec = dict(MESSAGES_DEFAULTS)
    spec.update(messages_chosen(forum))
    return spec


def unread_inbox_count(forum, own):
    """How many messages of the member's inbox are unread."""
    return len([m for m in box_messages(forum, own, "inbox") if int(m.get("state", 2)) == 1])


def mark_data_messages(data):
    """The data file's own messages, told apart from those sent or generated later."""
    for m in data.get("messages", []):
        m["_data"] = True


STARTUP.append(mark_data_messages)


def other_members(forum, own):
    names = [u.get("username", "") for u in forum.data.get("users", [])]
    others = [n for n in names if n and n.lower() != own.lower()]
    return others or ["someone"]


def message_body(i, sender):
    shapes = [
        "Hello,\n\nthis is message %d from %s.\n\nSent from my iPhone using Zubrik" % (i, sender),
        "[quote=%s]What did you think of the meeting?[/quote]\nIt went well (message %d)." % (sender, i),
        "Look at this picture:\n[img]{forum}images/view-%d.png[/img]\nNice, isn't it?" % (i % 9),
        "Visible first.\n[spoiler]The hidden part of message %d.[/spoiler]\nVisible after." % i,
        "\n\n[b]Links[/b]: [url={forum}showthread.php?t=1]a topic[/url]\n\n\n\n\nand the end of %d.\n\n" % i,
    ]
    return shapes[i % len(shapes)]


def generated_messages(forum, own):
    """The boxes of member `own`, made once per settings (kept in the data's
    "messages" table, where the fake's report_pm and get_quote_pm find them)."""
    spec = messages_spec(forum)
    key = json.dumps([spec["inbox"], spec["sent"], spec["unread"], own])
    with forum.lock:
        if forum.data.get("_messages_key") == key:
            return
        kept = [m for m in forum.data.get("messages", []) if not m.get("generated")]
        others = other_members(forum, own)
        made = []
        for box, count in (("inbox", int(spec["inbox"])), ("sent", int(spec["sent"]))):
            for i in range(count):
                other = others[i % len(others)]
                group = [other] + [o for o in others if o != other][:2] if i % 3 == 0 else [other]
                state = 1 if box == "inbox" and i < int(spec["unread"]) else (3 if i % 7 == 5 else 4 if i % 11 == 6 else 2)
                made.append({
                    "generated": True,
                    "msg_id": (500000 if box == "inbox" else 600000) + i,
                    "box": box,
                    "from": other if box == "inbox" else own,
                    "to": ([own] + group[1:]) if box == "inbox" else group,
                    "subject": ("RE: Meeting %d" if i % 4 == 1 else "Meeting %d") % i,
                    "body": message_body(i, other if box == "inbox" else own),
                    "state": state,
                    "sent": "now-%dh%dm" % (i, (i * 7) % 60),
                })
        forum.data["messages"] = kept + made
        forum.data["_messages_key"] = key


def box_messages(forum, own, box):
    generated_messages(forum, own)
    # Generated boxes stand alone: the data file's own messages are left out.
    generated = messages_chosen(forum)
    with forum.lock:
        out = []
        for m in forum.data.get("messages", []):
            if generated and m.get("_data"):
                continue
            if m.get("box") == box:
                if box == "inbox" and "to" in m and own.lower() not in (n.lower() for n in m["to"]):
                    continue  # addressed to other members
                out.append(m)
            elif "box" not in m and box == "sent" and m.get("from", "").lower() == own.lower():
                out.append(m)  # sent with create_message
    # The newest first: what create_message sent goes on top of the sent box.
    return [m for m in out if "box" not in m][::-1] + [m for m in out if "box" in m]


def person(call, name):
    user = call.forum.user_named(name)
    out = {"username": name.encode("utf-8")}
    if user and user.get("display_name"):
        out["display_name"] = user["display_name"].encode("utf-8")
    return out


def message_header(call, m):
    sender = m.get("from", "")
    user = call.forum.user_named(sender)
    out = {
        "msg_id": str(m["msg_id"]),
        "msg_state": int(m.get("state", 2)),
        "msg_from": sender.encode("utf-8"),
        "msg_to": [person(call, n) for n in m.get("to", [])],
        "msg_subject": m.get("subject", "").encode("utf-8"),
        "short_content": preview_text(call.encoder.text(m.get("body", ""))).encode("utf-8"),
        "sent_date": wire_date(m.get("sent", "now")),
    }
    if user and user.get("display_name"):
        out["msg_from_display_name"] = user["display_name"].encode("utf-8")
    icon = avatar_address(call.forum, sender)
    if icon:
        out["icon_url"] = call.encoder.text(icon)
    return out


@method("get_box_info")
def get_box_info(call):
    call.require_member()
    spec = messages_spec(call.forum)
    own = call.user.get("username", "")
    inbox = box_messages(call.forum, own, "inbox")
    sent = box_messages(call.forum, own, "sent")
    boxes = [
        {"box_id": INBOX_ID, "box_name": b"Inbox", "box_type": "INBOX", "msg_count": len(inbox),
         "unread_count": unread_inbox_count(call.forum, own)},
        {"box_id": "9", "box_name": b"Drafts", "box_type": "DRAFTS", "msg_count": 0, "unread_count": 0},
        {"box_id": SENT_ID, "box_name": b"Sent", "box_type": "SENT", "msg_count": len(sent), "unread_count": 0},
    ]
    return {"result": True, spec.get("info_shape", "list"): boxes}


@method("get_box")
def get_box(call):
    call.require_member()
    own = call.user.get("username", "")
    box_id = text_of(call.param(0, INBOX_ID))
    box = "sent" if box_id == SENT_ID else "inbox"
    if box_id not in (INBOX_ID, SENT_ID):
        raise Fault(4, "The box does not exist.")
    start = max(0, int_param(call, 1, 0))
    last = int_param(call, 2, start + 19)
    records = box_messages(call.forum, own, box)
    page = [message_header(call, m) for m in records[start:last + 1]]
    answer = {"result": True, "total_message_count": len(records), "list": page}
    if box == "inbox":
        answer["total_unread_count"] = unread_inbox_count(call.forum, own)
    return answer


@method("get_message")
def get_message(call):
    call.require_member()
    generated_messages(call.forum, call.user.get("username", ""))
    m = message_named(call, text_of(call.param(0)))
    html = len(call.params) >= 2 and isinstance(call.params[-1], bool) and call.params[-1]
    with call.forum.lock:
        if int(m.get("state", 2)) == 1:
            m["state"] = 2
    out = message_header(call, m)
    out.pop("short_content", None)
    out.pop("msg_state", None)
    body = call.encoder.text(m.get("body", ""))
    out["text_body"] = (render_body(body, True) if html else body).encode("utf-8")
    out["is_online"] = int(m["msg_id"]) % 2 == 0
    out["allow_smilie"] = True
    return out


@method("delete_message")
def delete_message(call):
    call.require_member()
    generated_messages(call.forum, call.user.get("username", ""))
    m = message_named(call, text_of(call.param(0)))
    if truthy(messages_spec(call.forum).get("refuse_delete")):
        return {"result": False, "result_text": b"You may not delete this message."}
    with call.forum.lock:
        call.forum.data["messages"] = [x for x in call.forum.data.get("messages", []) if x is not m]
    return {"result": True}


def dashboard_entry(call, kind, i, others):
    who = others[i % len(others)]
    shapes = {
        "alerts": "[USERNAME]%s[/USERNAME] replied to the thread [TOPIC]Meeting %d[/TOPIC]." % (who, i),
        "feed": "[USERNAME]%s[/USERNAME] posted [POST]a new post[/POST] in [TOPIC]Topic %d[/TOPIC]." % (who, i),
        "likes": "[USERNAME]%s[/USERNAME] liked your post in [TOPIC]Meeting %d[/TOPIC]." % (who, i),
    }
    entry = {
        "message": shapes[kind].encode("utf-8"),
        "topic_id": str(900000 + i),
        "post_id": str(950000 + i),
        "username": who.encode("utf-8"),
        "post_time": wire_date("now-%dm" % (i * 13 + 1)),
    }
    if i % 4 == 1:
        entry["time_string"] = ("%d minutes ago" % (i * 13 + 1)).encode("utf-8")
    if i % 6 == 5:
        entry["message"] = b""  # an entry without text
    icon = avatar_address(call.forum, who)
    if icon:
        entry["icon_url"] = call.encoder.text(icon)
    return entry


@method("get_dashboard")
def get_dashboard(call):
    call.require_member()
    with call.forum.lock:
        chosen = call.forum.settings.get("dashboard") or call.forum.data.get("dashboard") or {}
    spec = dict(DASHBOARD_DEFAULTS)
    spec.update(chosen)
    others = other_members(call.forum, call.user.get("username", ""))
    answer = {"new_alerts": int(spec["new_alerts"])}
    for kind in ("alerts", "feed", "likes"):
        answer[kind] = [dashboard_entry(call, kind, i, others) for i in range(int(spec[kind]))]
    return answer
