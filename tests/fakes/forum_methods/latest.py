# The Latest lists made from the forum's own topics: get_latest_topic,
# get_unread_topic, get_participated_topic and get_new_topic answer from the
# data file's "topics" unless the data file's "latest_lists" or the settings
# ({"action": "settings", "latest_lists": {...}}) name a "topics" count: then
# fake_forum.py's generated series answers (size tests).
#
#   get_latest_topic [start, last, (search id)]    every topic but the
#       announcements, newest last post first
#   get_unread_topic [start, last, (search id)]    members: those of them the
#       member has not read (a topic's "new_post", until mark_topic_read or
#       mark_all_as_read, kept per member for the fake's run)
#   get_participated_topic [user name, start, last, (search id)]    members:
#       those where that member (the caller when the name is empty) posted
#   get_new_topic []                               the newest 20
#
# Each record is the topic as a forum's lists send it (topic_view) with its
# forum's name and, as these lists do, the last post's author (post_author_*,
# with the avatar), time (post_time) and beginning (short_content). Paged
# answers are {"topics", "total_topic_num", "search_id": "<method>-<start>"}
# (no search id when the latest_lists settings say "search_ids": false);
# get_new_topic answers the same without a search id. A guest gets fault 20
# from the member lists; scripted faults come through the queue.


def own_latest_record(call, topic):
    view = topic_view(call, topic)
    node = find_forum(call.forum.data.get("forums", []), topic.get("forum_id"))
    if node is not None:
        view.setdefault("forum_name", node.get("forum_name", ""))
    posts = topic.get("posts") or []
    if posts:
        last = posts[-1]
        if last.get("author"):
            view.pop("icon_url", None)
            view.update(author_fields(call.forum, last["author"], "post_author"))
        if last.get("post_time") is not None:
            view["post_time"] = last["post_time"]
        if isinstance(last.get("post_content"), str):
            view["short_content"] = preview_text(last["post_content"])
    elif view.get("last_reply_time") is not None:
        view["post_time"] = view["last_reply_time"]
    return view


def own_latest_member_posted(topic, name):
    wanted = name.lower()
    return any(str(p.get("author", "")).lower() == wanted for p in topic.get("posts") or [])


def own_latest_records(call, method_name):
    """The records of one list, newest last post first."""
    participant = None
    if method_name == "get_participated_topic":
        participant = text_of(call.param(0)) or call.user.get("username", "")
    subscribed = subscribed_topic_ids(call) if call.user else set()
    records = []
    for topic in call.forum.data.get("topics", []):
        if truthy(topic.get("is_announcement")):
            continue
        if participant is not None and not own_latest_member_posted(topic, participant):
            continue
        record = own_latest_record(call, topic)
        if method_name == "get_unread_topic" and not truthy(record.get("new_post")):
            continue
        if str(record.get("topic_id")) in subscribed:
            record["is_subscribed"] = True
        records.append(record)
    records.sort(key=lambda r: moment_seconds(r.get("post_time")), reverse=True)
    return records


def own_latest_answer(call, method_name, start, last, paged):
    records = own_latest_records(call, method_name)
    start = max(0, start)
    if last < start:
        last = start + 19
    answer = {"topics": [call.encoder.record("topic", r) for r in records[start:last + 1]],
              "total_topic_num": len(records)}
    if paged and truthy(latest_lists(call.forum)["search_ids"]):
        answer["search_id"] = "%s-%d" % (method_name, start)
    return answer
