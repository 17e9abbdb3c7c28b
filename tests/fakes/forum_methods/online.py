# Who is online, and the connector folder's avatar script.
#
# get_online_users [page, perpage] (both optional; without them one answer
# holds every member): {member_count, guest_count, list}. The list is the
# data file's "online" section: its "members" (records as a forum sends them,
# user_name and display_name base64, user_id, icon_url, display_text with
# [USERNAME], [POST] and [TOPIC] tags, topic_id, can_ban, is_ban) followed by
# "generate" members made here (member0001 ... ; the setting "online_members"
# of /__control replaces that number at run time). A logged-in caller is the
# first record of the list unless "include_caller" is false. Missing counts:
# the setting or section value "omit_counts" (a list of "member_count",
# "guest_count") leaves them out.
# Refusals and faults: a guest is refused with fault 20 when the section says
# "members_only"; the setting "online_fault" [code, text] answers that fault to
# every call (the /__control queue works as for every method).
#
# GET <base><folder>/avatar.php?user_id=N: the member's avatar by id. The
# section's "avatars" maps ids to "good" (a 64 x 64 picture), "19x40", "1x1"
# or "404"; generated members take them in turn by their number (every tenth
# from 7 on: 404, then 19x40, then 1x1), everyone else "good". Each request is
# logged as a line "AVATAR <id>" on the standard error stream.

ONLINE_ACTIVITIES = [
    ("Viewing topic [TOPIC]First topic[/TOPIC]", 20),
    ("Replying to [POST]a post[/POST] in [TOPIC]First topic[/TOPIC]", 20),
    ("Viewing the profile of [USERNAME]alice[/USERNAME]", None),
    ("", None),
    ("Browsing the forum index", None),
]


def online_section(forum):
    return forum.data.get("online") or {}


def online_generated(forum, count):
    out = []
    for i in range(1, count + 1):
        text, topic = ONLINE_ACTIVITIES[i % len(ONLINE_ACTIVITIES)]
        record = {
            "user_id": str(100000 + i),
            "user_name": ("member%04d" % i).encode("utf-8"),
            "display_name": ("Member %d" % i).encode("utf-8"),
            "display_text": text.encode("utf-8"),
        }
        if topic is not None:
            record["topic_id"] = str(topic)
        if i % 5 == 0:
            record["icon_url"] = "{forum}avatars/member%04d.png" % i
        out.append(record)
    return out


def online_record(encoder, record):
    out = {}
    for key, value in record.items():
        if key in ("user_name", "display_name", "display_text") and isinstance(value, str):
            out[key] = encoder.text(value).encode("utf-8")
        elif key in ("can_ban", "is_ban"):
            out[key] = bool(value)
        elif isinstance(value, str):
            out[key] = encoder.text(value)
        else:
            out[key] = value
    return out


@method("get_online_users")
def get_online_users(call):
    forum = call.forum
    section = online_section(forum)
    fault = forum.settings.get("online_fault")
    if fault:
        raise Fault(int(fault[0]), str(fault[1]))
    if call.user is None and truthy(section.get("members_only")):
        raise Fault(20, "No privilege: please log in to see who is online.")
    count = forum.settings.get("online_members", section.get("generate", 0))
    everyone = []
    if call.user is not None and section.get("include_caller", True):
        me = call.user
        everyone.append({"user_id": str(me.get("user_id", "")), "user_name": me.get("username", ""),
                         "display_name": me.get("display_name", me.get("username", "")),
                         "display_text": "Viewing who is online"})
    everyone += [online_record(call.encoder, r) for r in section.get("members", [])]
    everyone += [online_record(call.encoder, r) for r in online_generated(forum, int(count))]
    page, perpage = call.param(0), call.param(1)
    shown = everyone
    if page is not None and perpage is not None:
        start = (max(int(page), 1) - 1) * int(perpage)
        shown = everyone[start:start + int(perpage)]
    answer = {"member_count": len(everyone), "guest_count": int(section.get("guests", 3)), "list": shown}
    for key in forum.settings.get("omit_counts", section.get("omit_counts", [])):
        answer.pop(key, None)
    return answer


def online_avatar_kind(forum, user_id):
    kinds = online_section(forum).get("avatars", {})
    if str(user_id) in kinds:
        return kinds[str(user_id)]
    try:
        number = int(user_id) - 100000
    except ValueError:
        return "404"
    if number > 0 and number % 10 == 7:
        return ("404", "19x40", "1x1")[(number // 10) % 3]
    return "good"


_online_plain_get = Handler.do_GET


def online_do_get(self):
    forum = self.forum
    split = urllib.parse.urlsplit(self.path)
    if split.path == forum.base + forum.folder + "/avatar.php":
        query = urllib.parse.parse_qs(split.query)
        user_id = (query.get("user_id") or [""])[0]
        print("AVATAR %s" % user_id, file=sys.stderr, flush=True)
        kind = online_avatar_kind(forum, user_id)
        if kind == "404" or not user_id:
            self.not_found()
        elif kind == "19x40":
            self.reply(200, png(19, 40, lambda x, y: (200, 60, 60)), "image/png")
        elif kind == "1x1":
            self.reply(200, png(1, 1, lambda x, y: (60, 60, 200)), "image/png")
        else:
            self.reply(200, picture("avatars", "id%s" % user_id), "image/png")
        return
    _online_plain_get(self)


Handler.do_GET = online_do_get
Handler.do_HEAD = online_do_get
