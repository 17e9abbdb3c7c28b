# The moderation queues: what waits for a moderator, read from the forum's
# state, so that an action (m_approve_topic, m_delete_post, m_move_topic,
# m_ban_user ... served by fake_forum.py) shows in the next fetch.
#
#   m_get_moderate_topic []        {"topics": [...], "total_topic_num"}  topics not approved
#   m_get_delete_topic   []        {"topics": [...], "total_topic_num"}  deleted topics
#   m_get_moderate_post  []        {"posts": [...], "total_post_num"}    posts not approved
#   m_get_delete_post    []        {"posts": [...], "total_post_num"}    deleted posts
#   m_get_report_post    [start, last]  {"reports": [...], "total_report_num"}: the
#                                  reports start..last (both counted), newest first
#
# Records are newest first and carry their forum (forum_id, forum_name) and
# the caller's rights (can_delete, can_approve, can_close, can_stick, can_move
# for topics, can_ban while the author is not banned). A data file with
# "queues_bare_reports": true answers m_get_report_post with "posts" in place
# of "reports" (an older connector's name).
#
# Refusals: guests fault 20 (log in); members who may not moderate get the
# moderation refusal of the m_* actions ({"result": false, "result_text"} or
# is_login_mod false until login_mod). A start or last that is not a
# non-negative integer, or last before start, faults -32602. Any fault or
# answer can be scripted through /__control as for every method.
#
# Generated records: a data file's "queue_fill" {"topics": N, "deleted_topics":
# N, "posts": N, "deleted_posts": N, "reports": N, "forums": [ids]} adds that
# many waiting topics, deleted topics, unapproved posts (in topics of their
# own), deleted posts and reports, over the listed forums in runs of a few
# records each, one minute apart.


QUEUE_AUTHORS = ("alice", "bob", "carol", "dave", "erin")


def queue_forum_name(forum, forum_id):
    node = find_forum(forum.data.get("forums", []), str(forum_id))
    return str(node.get("forum_name", "")) if node else ""


def queue_moment(record):
    """Sort key: the record's time in seconds since 1970 (0 without one)."""
    return moment_seconds(record.get("post_time") or record.get("last_reply_time"))


def queue_topic_moment(topic):
    posts = topic.get("posts") or []
    return queue_moment(posts[0]) if posts else queue_moment(topic)


def queue_author_banned(banned, name):
    return bool(name) and name in banned


def queue_topic_record(call, topic):
    forum = call.forum
    view = topic_view(call, topic)
    view.pop("is_subscribed", None)
    view.pop("can_subscribe", None)
    view.setdefault("forum_name", queue_forum_name(forum, topic.get("forum_id")))
    view.setdefault("post_time", view.get("last_reply_time"))
    author = str(view.get("topic_author_name", ""))
    for right in ("can_delete", "can_approve", "can_close", "can_stick", "can_move", "can_ban"):
        view.setdefault(right, True)
    with forum.lock:
        banned = dict(forum.banned)
    if queue_author_banned(banned, author):
        view["is_ban"] = True
        view["can_ban"] = False
    return call.encoder.record("topic", view)


def queue_post_record(call, topic, post, banned):
    forum = call.forum
    author = str(post.get("author", post.get("post_author_name", "")))
    out = author_fields(forum, author, "post_author") if author else {}
    out.update({
        "post_id": post.get("post_id"),
        "topic_id": topic.get("topic_id"),
        "topic_title": topic.get("topic_title", ""),
        "post_title": post.get("post_title", "Re: " + str(topic.get("topic_title", ""))),
        "forum_id": topic.get("forum_id"),
        "forum_name": queue_forum_name(forum, topic.get("forum_id")),
        "post_time": post.get("post_time"),
        "short_content": preview_text(post.get("post_content", "")) if isinstance(post.get("post_content"), str) else "",
        "reply_number": max(0, len(topic.get("posts", [])) - 1),
        "is_deleted": truthy(post.get("is_deleted")),
        "can_delete": True, "can_approve": True, "can_close": True, "can_stick": True,
        "can_ban": not queue_author_banned(banned, author),
    })
    if "is_approved" in post:
        out["is_approved"] = truthy(post.get("is_approved"))
    if queue_author_banned(banned, author):
        out["is_ban"] = True
    for key in ("is_closed", "is_sticky"):
        if truthy(topic.get(key)):
            out[key] = True
    record = call.encoder.record("post", out)
    # Fields a post record does not type: the topic's title and the forum's name.
    record["topic_title"] = str(out["topic_title"]).encode("utf-8")
    record["forum_name"] = str(out["forum_name"]).encode("utf-8")
    if "short_content" in out:
        record["short_content"] = str(out["short_content"]).encode("utf-8")
    for key in ("is_closed", "is_sticky", "can_close", "can_stick"):
        if key in out:
            record[key] = bool(out[key])
    record["reply_number"] = int(out["reply_number"])
    return record


def queue_topics(call, wanted):
    with call.forum.lock:
        topics = [t for t in call.forum.data.get("topics", []) if wanted(t)]
        topics.sort(key=queue_topic_moment, reverse=True)
    # Built outside the lock: the views take it themselves.
    records = [queue_topic_record(call, t) for t in topics]
    return {"topics": records, "total_topic_num": len(records)}


def queue_posts(call, wanted):
    with call.forum.lock:
        found = [(t, p) for t in call.forum.data.get("topics", []) for p in t.get("posts", []) or [] if wanted(t, p)]
        found.sort(key=lambda tp: queue_moment(tp[1]), reverse=True)
        banned = dict(call.forum.banned)
    records = [queue_post_record(call, t, p, banned) for t, p in found]
    return {"posts": records, "total_post_num": len(records)}


def queue_method(list_of, wanted):
    """A queue's handler: the moderation refusal, else the records `wanted` keeps."""
    def handle(call):
        refusal = moderator_refusal(call)
        if refusal is not None:
            return refusal
        return list_of(call, wanted)
    return handle


for _name, _list_of, _wanted in (
        ("m_get_moderate_topic", queue_topics,
         lambda t: "is_approved" in t and not truthy(t.get("is_approved")) and not truthy(t.get("is_deleted"))),
        ("m_get_delete_topic", queue_topics, lambda t: truthy(t.get("is_deleted"))),
        ("m_get_moderate_post", queue_posts,
         lambda t, p: "is_approved" in p and not truthy(p.get("is_approved")) and not truthy(p.get("is_deleted"))),
        ("m_get_delete_post", queue_posts, lambda t, p: truthy(p.get("is_deleted")))):
    METHODS[_name] = queue_method(_list_of, _wanted)


def queue_index(value):
    try:
        number = int(value)
    except (TypeError, ValueError):
        raise Fault(-32602, "start and last must be numbers")
    if number < 0:
        raise Fault(-32602, "start and last must not be negative")
    return number


@method("m_get_report_post")
def m_get_report_post(call):
    refusal = moderator_refusal(call)
    if refusal is not None:
        return refusal
    start = queue_index(call.param(0, 0))
    last = queue_index(call.param(1, start + 19))
    if last < start:
        raise Fault(-32602, "last comes before start")
    forum = call.forum
    with forum.lock:
        entries = []
        for report in forum.data.get("reports", []):
            found = forum.topic_and_post(post_id=report.get("post_id"))
            if found is None or truthy(found[1].get("is_deleted")):
                continue
            entries.append((report, found[0], found[1]))
        entries.sort(key=lambda e: queue_moment(e[2]), reverse=True)
        page = entries[start:last + 1]
        banned = dict(forum.banned)
        key = "posts" if truthy(forum.data.get("queues_bare_reports")) else "reports"
    records = []
    for report, topic, post in page:
        record = queue_post_record(call, topic, post, banned)
        record["report_reason"] = str(report.get("reason", "")).encode("utf-8")
        records.append(record)
    return {key: records, "total_report_num": len(entries)}


def fill_queues(data):
    fill = data.get("queue_fill")
    if not isinstance(fill, dict):
        return
    forums = [int(f) for f in fill.get("forums", [30, 31, 32])] or [30]
    topics = data.setdefault("topics", [])
    reports = data.setdefault("reports", [])
    next_topic = max([int(t.get("topic_id", 0)) for t in topics] + [50000]) + 1
    next_post = max([int(p.get("post_id", 0)) for t in topics for p in t.get("posts", []) or []] + [500000]) + 1
    minute = [0]

    def forum_for(index):
        # Runs of three records of one forum, the forums taking turns.
        return forums[(index // 3) % len(forums)]

    def moment():
        minute[0] += 1
        return "now-%dm" % minute[0]

    def new_topic(index, title, flags, posts):
        nonlocal next_topic
        topic = {"topic_id": next_topic, "forum_id": forum_for(index), "topic_title": title,
                 "posts": posts}
        topic.update(flags)
        next_topic += 1
        topics.append(topic)
        return topic

    def new_post(author, text, flags=None):
        nonlocal next_post
        post = {"post_id": next_post, "author": author, "post_time": moment(), "post_content": text}
        post.update(flags or {})
        next_post += 1
        return post

    kinds = (("topics", "Waiting topic", {"is_approved": False}),
             ("deleted_topics", "Deleted topic", {"is_deleted": True}))
    for key, title, flags in kinds:
        for i in range(int(fill.get(key, 0))):
            author = QUEUE_AUTHORS[i % len(QUEUE_AUTHORS)]
            new_topic(i, "%s %d" % (title, i + 1), dict(flags),
                      [new_post(author, "%s %d, its first post." % (title, i + 1))])
    post_kinds = (("posts", "Waiting post", {"is_approved": False}),
                  ("deleted_posts", "Deleted post", {"is_deleted": True}),
                  ("reports", "Reported post", {}))
    for key, title, flags in post_kinds:
        for i in range(int(fill.get(key, 0))):
            author = QUEUE_AUTHORS[(i + 2) % len(QUEUE_AUTHORS)]
            opener = new_post(QUEUE_AUTHORS[i % len(QUEUE_AUTHORS)], "The topic of %s %d." % (title.lower(), i + 1))
            post = new_post(author, "%s %d: its text." % (title, i + 1), dict(flags))
            topic = new_topic(i, "Topic of %s %d" % (title.lower(), i + 1), {}, [opener, post])
            if key == "reports":
                reports.append({"post_id": str(post["post_id"]), "reason": "Report %d" % (i + 1)})
            del topic  # kept in data["topics"]


STARTUP.append(fill_queues)
