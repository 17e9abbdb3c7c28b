# A member's subscriptions (the Favorites tab): get_subscribed_topic
# ([start, last]: topics start..last; no parameters: every topic; answers
# {total_topic_num, topics}) and get_subscribed_forum (no parameters;
# answers {total_forums_num, forums}), both members only (fault 20 for a
# guest). How many: the data file's "subscribed" {"topics": N, "forums": M},
# or the control command {"action": "settings", "subscribed": {...}} (e.g.
# topics 0, 19, 20, 45, 500; forums 0 to 200).
#
# Subscribed topic i: topic_id 900000 + i (the id of the Latest lists' topic
# i, so both lists show one topic), newest first, runs of three
# consecutive topics share a forum ("Board 01"...), every third is unread,
# its subscribe_mode is i % 4; the first topics are the data file's own
# (their ids, forums and titles), so opening them reaches a topic the fake
# knows. Subscribed forum j: forum_id 700 + j ("Subscribed forum j"), every
# fourth unread, subscribe_mode j % 4; the first forums are the data file's.
#
# subscribe_topic / unsubscribe_topic ([topic_id or "ALL", (mode)]) and
# subscribe_forum / unsubscribe_forum ([forum_id or "ALL", (mode)]) also
# reach these records: an unsubscribed one leaves its list, a mode change
# shows in it; "ALL" changes every one. A topic of the Latest lists (id
# 900000 + i, i below the latest_lists count) that is not among them is
# subscribed as a connector does: it joins the member's subscribed topics
# (with the mode asked, in the order of its post time, titled as in the
# Latest lists) until it is unsubscribed. The Latest lists show the member's
# subscribed topics as is_subscribed (subscribed_topic_ids), and a topic's
# moderation changes show in both lists. Answers: {"result": true}, or the
# bare integer 1 when the settings say "subscribed": {"shape": "bare"}.
# Any other id goes to the fake's own subscription methods (an unknown one
# answers {"result": false, "result_text": ...}): the data file's own topics
# and forums a member subscribed that way (with the mode asked) follow the
# generated records in that member's lists, newest last post first, shaped
# as the Latest lists send them, until unsubscribed. Refusals, as a connector
# words them: every method named in "subscribed": {"refuse": [...]} answers
# {"result": false, "result_text": "The forum refused the change."} (bare
# shape: 0). Faults are scripted as for any method (the queue). Extra
# fields for every topic record (a moderator's rights, say): "subscribed":
# {"fields": {"can_close": true}}.

SUBSCRIBED_DEFAULTS = {"topics": 0, "forums": 0, "shape": "result", "refuse": [], "fields": {}}


def subscribed_spec(forum):
    with forum.lock:
        chosen = forum.settings.get("subscribed") or forum.data.get("subscribed") or {}
    spec = dict(SUBSCRIBED_DEFAULTS)
    spec.update(chosen)
    return spec


def subscribed_state(forum, user):
    """The member's changes: ids unsubscribed and modes chosen, per kind."""
    with forum.lock:
        if not hasattr(forum, "subscribed_changes"):
            forum.subscribed_changes = {}
        return forum.subscribed_changes.setdefault(
            user.get("username", ""),
            {"topic": {"gone": set(), "modes": {}, "added": {}}, "forum": {"gone": set(), "modes": {}, "added": {}}})


def subscribed_topic_record(call, i):
    board = 1 + (i // 3) % 5
    record = {
        "topic_id": str(900000 + i),
        "forum_id": str(board),
        "forum_name": "Board %02d" % board,
        "topic_title": "Subscribed topic %d" % i,
        "post_author_name": "user%d" % (i % 7),
        "short_content": "Preview of subscribed topic %d" % i,
        "reply_number": (i * 11) % 400,
        "post_time": "2024-02-%02dT%02d:%02d:00+00:00" % (28 - (i // 1440) % 28, 23 - (i // 60) % 24, 59 - i % 60),
        "new_post": i % 3 == 0,
        "can_subscribe": True,
        "is_subscribed": True,
        "subscribe_mode": i % 4,
    }
    topics = call.forum.data.get("topics", [])
    if i < len(topics):
        topic = topics[i]
        record.update(topic_id=str(topic.get("topic_id")), forum_id=str(topic.get("forum_id")),
                      topic_title=str(topic.get("topic_title", "")))
        node = find_forum(call.forum.data.get("forums", []), topic.get("forum_id"))
        if node is not None:
            record["forum_name"] = node.get("forum_name", "")
    return record


def subscribed_forum_record(call, j):
    nodes = list(forum_ids(call.forum.data.get("forums", [])))
    record = {"forum_id": str(700 + j), "forum_name": "Subscribed forum %d" % j, "new_post": j % 4 == 0,
              "subscribe_mode": j % 4}
    if j < len(nodes):
        node = find_forum(call.forum.data.get("forums", []), nodes[j])
        record.update(forum_id=nodes[j], forum_name=node.get("forum_name", "") if node else record["forum_name"])
    return record


def latest_list_topic(call, topic_id):
    """The Latest lists' topic of that id as a subscribed record, or None."""
    try:
        i = int(topic_id) - 900000
    except (TypeError, ValueError):
        return None
    spec = latest_lists(call.forum)
    if i < 0 or i >= int(spec["topics"]):
        return None
    record = dict(latest_topic(i, spec["subforums"], False), **(spec["fields"] or {}))
    record.update(topic_id=str(record["topic_id"]), forum_id=str(record["forum_id"]), can_subscribe=True,
                  is_subscribed=True)
    return record


def generated_subscribed_records(call, kind):
    """The member's subscribed records of a kind that the settings make (and
    the Latest lists' topics subscribed), as they stand now."""
    spec = subscribed_spec(call.forum)
    count = max(0, int(spec["topics" if kind == "topic" else "forums"]))
    make = subscribed_topic_record if kind == "topic" else subscribed_forum_record
    state = subscribed_state(call.forum, call.user)[kind]
    made = [make(call, i) for i in range(count)]
    with call.forum.lock:
        added = dict(state["added"])
    held = {r[kind + "_id"] for r in made}
    made += [r for r in (latest_list_topic(call, key) for key in added if key not in held) if r is not None]
    if len(made) > count:
        # Newest first, as a forum lists them.
        made.sort(key=lambda r: moment_seconds(r.get("post_time")), reverse=True)
    out = []
    for record in made:
        if kind == "topic":
            record.update(spec["fields"] or {})
            with_generated_changes(call.forum, record)
        key = record[kind + "_id"]
        with call.forum.lock:
            if key in state["gone"]:
                continue
            if key in state["modes"]:
                record["subscribe_mode"] = state["modes"][key]
        out.append(record)
    return out


def own_subscribed_records(call, kind, held):
    """The data file's own topics (or forums) the member subscribed during
    the fake's run, as the Favorites lists send them, less those in `held`."""
    state = subscribed_state(call.forum, call.user)[kind]
    out = []
    if kind == "topic":
        for topic in call.forum.data.get("topics", []):
            key = str(topic.get("topic_id"))
            if key in held or topic_subscription(call.forum, call.user, topic) is not True:
                continue
            record = own_latest_record(call, topic)
            record.update(topic_id=key, forum_id=str(topic.get("forum_id")), can_subscribe=True, is_subscribed=True)
            out.append(record)
        out.sort(key=lambda r: moment_seconds(r.get("post_time")), reverse=True)
    else:
        for forum_id in forum_ids(call.forum.data.get("forums", [])):
            if forum_id in held or forum_subscription(call.forum, call.user, forum_id) is not True:
                continue
            node = find_forum(call.forum.data.get("forums", []), forum_id)
            out.append({"forum_id": forum_id, "forum_name": node.get("forum_name", ""),
                        "new_post": truthy(node.get("new_post")), "is_subscribed": True})
    with call.forum.lock:
        for record in out:
            record["subscribe_mode"] = state["modes"].get(record[kind + "_id"], 0)
    return out


def subscribed_records(call, kind):
    """The member's subscribed records of a kind, as they stand now: those
    made by the settings, then the forum's own ones the member subscribed."""
    made = generated_subscribed_records(call, kind)
    return made + own_subscribed_records(call, kind, {r[kind + "_id"] for r in made})


def subscribed_topic_ids(call):
    """The ids of the member's subscribed topics."""
    return {r["topic_id"] for r in subscribed_records(call, "topic")}


@method("get_subscribed_topic")
def get_subscribed_topic(call):
    """[start, last] or nothing."""
    call.require_member()
    records = subscribed_records(call, "topic")
    if call.params:
        start = max(0, int_param(call, 0, 0))
        last = int_param(call, 1, start + 19)
        page = records[start:last + 1] if last >= start else []
    else:
        page = records
    return {"total_topic_num": len(records), "topics": [call.encoder.record("topic", r) for r in page]}


@method("get_subscribed_forum")
def get_subscribed_forum(call):
    call.require_member()
    records = subscribed_records(call, "forum")
    return {"total_forums_num": len(records), "forums": [call.encoder.record("forum", r) for r in records]}


def subscription_answer(call, accepted, text):
    if subscribed_spec(call.forum)["shape"] == "bare":
        return 1 if accepted else 0
    if accepted:
        return {"result": True}
    return {"result": False, "result_text": call.encoder.text(text)}


def change_subscribed(call, kind, subscribe, fallback):
    """The subscribed records first; any other id as the fake's own
    subscription methods answer it."""
    call.require_member()
    spec = subscribed_spec(call.forum)
    if call.name in spec["refuse"]:
        return subscription_answer(call, False, "The forum refused the change.")
    wanted = text_of(call.param(0))
    held = generated_subscribed_records(call, kind)
    chosen = [r[kind + "_id"] for r in held] if wanted == "ALL" else \
        [r[kind + "_id"] for r in held if r[kind + "_id"] == wanted]
    state = subscribed_state(call.forum, call.user)[kind]
    mode = call.param(1)
    if not chosen and wanted != "ALL":
        if kind != "topic" or latest_list_topic(call, wanted) is None:
            # The forum's own topic or forum: its mark, with the mode asked.
            answer = fallback(call, subscribe)
            if subscribe and mode is not None and isinstance(answer, dict) and answer.get("result"):
                with call.forum.lock:
                    state["modes"][wanted] = int(mode)
            return answer
        # A Latest lists' topic joins the subscribed topics, or leaves them.
        with call.forum.lock:
            if subscribe:
                state["added"][wanted] = True
                state["gone"].discard(wanted)
                if mode is not None:
                    state["modes"][wanted] = int(mode)
            else:
                state["added"].pop(wanted, None)
        return subscription_answer(call, True, "")
    with call.forum.lock:
        for key in chosen:
            if not subscribe:
                state["gone"].add(key)
            elif mode is not None:
                state["modes"][key] = int(mode)
    if wanted == "ALL":
        fallback(call, subscribe)  # the data file's own topics and forums too
    return subscription_answer(call, True, "")


def subscribed_method(kind, subscribe, fallback):
    return lambda call: change_subscribed(call, kind, subscribe, fallback)


for _name, _kind, _subscribe, _fallback in (
        ("subscribe_topic", "topic", True, change_topic_subscription),
        ("unsubscribe_topic", "topic", False, change_topic_subscription),
        ("subscribe_forum", "forum", True, change_forum_subscription),
        ("unsubscribe_forum", "forum", False, change_forum_subscription)):
    METHODS[_name] = subscribed_method(_kind, _subscribe, _fallback)
