# Conversations: the account's list and the pages of one conversation, and
# leaving one. Conversations live in the data's "conversations" (the records
# new_conversation, reply_conversation and invite_participant keep):
#   {"conv_id", "title", "participants": [user names], "messages": [{"msg_id",
#    "body", "from", "time"}], "unread_for": [user names], "closed": bool,
#    "can_invite": bool}
# "conversation_sets" in the data generates conversations at start:
#   {"conv_id", "title", "participants", "count": messages, "texts": [bodies,
#    taken in turn; "{n}" is the message's number], "unread_for", "closed"}
#
# get_conversations [start, end]: the logged-in member's conversations, newest
#   first: {"list", "conversation_count", "unread_count"}.
# get_conversation [id, start, end, (return_html)]: the messages start..end
#   (0-based, both included) with the conversation's title, participants,
#   total_message_num and rights; reading marks it read for the member.
# delete_conversation [id, mode]: the member leaves (mode 1 accepts future
#   messages, 2 ignores them): {"result": true}.
# Refusals: a guest gets fault 20; an unknown conversation or one the member
# is not in fault 4. Scripted faults come through the control queue.


def conversation_user_id(call, name):
    user = call.forum.user_named(name)
    return str(user.get("user_id")) if user else name


def conversation_members(conv):
    """The participants with the starter (new_conversation keeps only the
    recipients), less those who left."""
    names = list(conv.get("participants", []))
    starter = conv["messages"][0].get("from") if conv.get("messages") else None
    if starter and starter not in names:
        names.insert(0, starter)
    return [n for n in names if n not in conv.get("left", {})]


def conversation_participants(call, conv):
    out = {}
    for name in conversation_members(conv):
        entry = {"username": name.encode("utf-8")}
        icon = avatar_address(call.forum, name)
        if icon:
            entry["icon_url"] = call.encoder.text(icon)
        out[conversation_user_id(call, name)] = entry
    return out


def member_conversation(call, conv_id):
    conv = conversation_named(call, conv_id)
    me = call.user.get("username", "")
    if me not in conversation_members(conv):
        raise Fault(4, "The conversation does not exist.")
    return conv


def conversation_time(message):
    return wire_date(message.get("time") or "now")


@method("get_conversations")
def get_conversations(call):
    call.require_member()
    me = call.user.get("username", "")
    start = int(call.param(0, 0) or 0)
    end = int(call.param(1, start + 19) or 0)
    with call.forum.lock:
        mine = [c for c in call.forum.data.get("conversations", []) if me in conversation_members(c)]
        mine = sorted(mine, key=lambda c: (seconds_ago(str(c["messages"][-1].get("time", "now"))) or 0)
                      if c.get("messages") else 0)
        unread = sum(1 for c in mine if me in c.get("unread_for", []))
        page = mine[start:end + 1] if start <= end else []
        records = []
        for conv in page:
            last = conv["messages"][-1] if conv.get("messages") else {"from": me}
            records.append({
                "conv_id": str(conv["conv_id"]),
                "conv_subject": conv.get("title", "").encode("utf-8"),
                "reply_count": max(0, len(conv.get("messages", [])) - 1),
                "new_post": me in conv.get("unread_for", []),
                "participants": conversation_participants(call, conv),
                "last_user_id": conversation_user_id(call, last.get("from", "")),
                "last_conv_time": conversation_time(last),
            })
    return {"list": records, "conversation_count": len(mine), "unread_count": unread}


@method("get_conversation")
def get_conversation(call):
    call.require_member()
    conv = member_conversation(call, text_of(call.param(0)))
    me = call.user.get("username", "")
    start = int(call.param(1, 0) or 0)
    end = int(call.param(2, start + 19) or 0)
    with call.forum.lock:
        messages = conv.get("messages", [])
        page = messages[start:end + 1] if start <= end else []
        online = set(call.forum.data.get("online", []))
        records = [{
            "msg_id": str(m.get("msg_id")),
            "msg_author_id": conversation_user_id(call, m.get("from", "")),
            "msg_content": call.encoder.text(m.get("body", "")).encode("utf-8"),
            "post_time": conversation_time(m),
            "is_online": m.get("from") in online,
        } for m in page]
        if me in conv.get("unread_for", []):
            conv["unread_for"].remove(me)
        answer = {
            "conv_title": conv.get("title", "").encode("utf-8"),
            "participants": conversation_participants(call, conv),
            "total_message_num": len(messages),
            "recipient_count": len(conversation_members(conv)),
            "can_edit": False,
            "can_close": False,
            "is_close": bool(conv.get("closed")),
            "list": records,
        }
        if "can_invite" in conv:
            answer["can_invite"] = bool(conv["can_invite"])
    return answer


@method("delete_conversation")
def delete_conversation(call):
    call.require_member()
    conv = member_conversation(call, text_of(call.param(0)))
    mode = int(call.param(1, 1) or 1)
    if mode not in (1, 2):
        return {"result": False, "result_text": b"Unknown leaving mode."}
    me = call.user.get("username", "")
    with call.forum.lock:
        conv.setdefault("left", {})[me] = mode
    return {"result": True}


def generate_conversations(data):
    """Adds the conversations that "conversation_sets" asks for."""
    convs = data.setdefault("conversations", [])
    for spec in data.get("conversation_sets", []):
        count = int(spec.get("count", 1))
        people = spec.get("participants") or ["demo"]
        texts = spec.get("texts") or ["Message {n}."]
        messages = []
        for i in range(count):
            messages.append({
                "msg_id": i + 1,
                "from": people[i % len(people)],
                "body": texts[i % len(texts)].replace("{n}", str(i + 1)),
                "time": "now-%dm" % ((count - i) * 7 + int(spec.get("age_minutes", 0))),
            })
        record = {"conv_id": spec["conv_id"], "title": spec.get("title", "Conversation"),
                  "participants": list(people), "messages": messages,
                  "unread_for": list(spec.get("unread_for", [])), "closed": bool(spec.get("closed"))}
        if "can_invite" in spec:
            record["can_invite"] = bool(spec["can_invite"])
        convs.append(record)


STARTUP.append(generate_conversations)
