# Members' profiles (loaded into fake_forum.py's namespace).
#
# get_user_info [user name (base64 or text)]
#   The member's record: user_id, username, display_name, post_count,
#   reg_time, icon_url (the avatar address), is_online, accept_pm,
#   display_text, custom_fields_list ([{name, value}] from the user's
#   "custom_fields"), is_ban (the user's "is_ban") and can_ban (true when the
#   caller may moderate and the member is someone else). Keys the user record
#   sets to null in "omit" are left out (so a test can drop can_ban, is_ban or
#   accept_pm). An unknown name is a fault (code 4).
# get_user_topic [user name]
#   The topics the member started (as lists send them), followed by the
#   user's "generated_topics" made-up topics (0 to 500 for tests).
# get_user_reply_post [user name]
#   The member's posts as profile lists send them (topic title, forum,
#   preview, time, the post's rights), followed by "generated_posts" (each
#   with the flags of the user's "post_rights").
# A forum whose data says "members_only" refuses guests (fault 20); scripted
# behaviours (POST /__control) give other faults and refusals per method.


def member_param(call):
    name = text_of(call.param(0, b""))
    user = call.forum.user_named(name) if name else None
    if user is None:
        raise Fault(4, "The member was not found.")
    return user


def caller_may_moderate(call):
    if call.user is None:
        return False
    rights = dict(call.forum.data.get("login_defaults", {}))
    rights.update(call.user.get("login", {}))
    return truthy(rights.get("can_moderate"))


@method("get_user_info")
def get_user_info(call):
    if call.forum.members_only():
        call.require_member()
    user = member_param(call)
    name = user.get("username", "")
    own = call.user is not None and call.user.get("username", "").lower() == name.lower()
    answer = {
        "user_id": str(user.get("user_id", "")),
        "username": name.encode("utf-8"),
        "post_count": int(user.get("post_count", 0)),
        "reg_time": wire_date(user.get("reg_time", "2012-05-04T09:30:00+00:00")),
        "is_online": truthy(user.get("online")),
        "accept_pm": truthy(user.get("accept_pm", True)),
        "can_ban": caller_may_moderate(call) and not own,
        "is_ban": truthy(user.get("is_ban")),
    }
    if user.get("display_name"):
        answer["display_name"] = call.encoder.text(user["display_name"]).encode("utf-8")
    icon = avatar_address(call.forum, name)
    if icon:
        answer["icon_url"] = call.encoder.text(icon)
    if user.get("display_text"):
        answer["display_text"] = call.encoder.text(user["display_text"]).encode("utf-8")
    fields = user.get("custom_fields")
    if fields is not None:
        answer["custom_fields_list"] = [
            {"name": str(f.get("name", "")).encode("utf-8"), "value": str(f.get("value", "")).encode("utf-8")}
            for f in fields]
    for key in user.get("omit", []):
        answer.pop(key, None)
    return answer


def generated_member_topic(name, i):
    board = 1 + i % 3
    return {
        "topic_id": 700000 + i,
        "forum_id": board,
        "forum_name": "Board %02d" % board,
        "topic_title": "%s's topic %d" % (name, i),
        "topic_author_name": name,
        "last_reply_author_name": name,
        "short_content": "Preview of %s's topic %d" % (name, i),
        "reply_number": i % 40,
        "last_reply_time": "2024-02-%02dT10:%02d:00+00:00" % (28 - i % 28, i % 60),
        "new_post": i % 4 == 0,
    }


@method("get_user_topic")
def get_user_topic(call):
    if call.forum.members_only():
        call.require_member()
    user = member_param(call)
    name = user.get("username", "")
    out = []
    for topic in call.forum.data.get("topics", []):
        posts = topic.get("posts") or []
        author = posts[0].get("author", "") if posts else topic.get("topic_author_name", "")
        if str(author).lower() == name.lower():
            out.append(call.encoder.record("topic", topic_view(call, topic)))
    count = max(0, min(500, int(user.get("generated_topics", 0))))
    out += [call.encoder.record("topic", generated_member_topic(name, i)) for i in range(count)]
    return out


def member_post(call, topic, post):
    forum_node = find_forum(call.forum.data.get("forums", []), topic.get("forum_id"))
    out = {
        "post_id": str(post.get("post_id", "")),
        "topic_id": str(topic.get("topic_id", "")),
        "forum_id": str(topic.get("forum_id", "")),
        "topic_title": call.encoder.text(topic.get("topic_title", "")).encode("utf-8"),
        "forum_name": call.encoder.text((forum_node or {}).get("forum_name", "")).encode("utf-8"),
        "short_content": preview_text(str(post.get("post_content", ""))).encode("utf-8"),
        "reply_number": max(0, len(topic.get("posts") or []) - 1),
        "new_post": False,
    }
    if post.get("post_time") is not None:
        out["post_time"] = wire_date(post["post_time"])
    for key in ("can_delete", "can_approve", "can_move", "can_ban", "is_deleted", "is_approved", "is_ban",
                "can_close", "can_stick"):
        if key in post:
            out[key] = truthy(post[key])
    return out


def generated_member_post(name, i):
    board = 1 + i % 3
    return {
        "post_id": str(800000 + i),
        "topic_id": str(700000 + i // 2),
        "forum_id": str(board),
        "topic_title": ("%s's topic %d" % (name, i // 2)).encode("utf-8"),
        "forum_name": ("Board %02d" % board).encode("utf-8"),
        "short_content": ("Reply %d by %s" % (i, name)).encode("utf-8"),
        "reply_number": i % 25,
        "post_time": wire_date("2024-02-%02dT11:%02d:00+00:00" % (28 - i % 28, i % 60)),
        "new_post": False,
    }


@method("get_user_reply_post")
def get_user_reply_post(call):
    if call.forum.members_only():
        call.require_member()
    user = member_param(call)
    name = user.get("username", "")
    out = []
    for topic in call.forum.data.get("topics", []):
        for post in topic.get("posts") or []:
            if str(post.get("author", "")).lower() == name.lower():
                out.append(member_post(call, topic, post))
    count = max(0, min(500, int(user.get("generated_posts", 0))))
    rights = {k: truthy(v) for k, v in (user.get("post_rights") or {}).items()}
    out += [dict(generated_member_post(name, i), **rights) for i in range(count)]
    return out
