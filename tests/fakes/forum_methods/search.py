# Forum search: search_topic and search_post (plain: [keywords b64, start,
# last, (search_id)], results start..last) and search (advanced: one struct
# with searchid, keywords b64, perpage, page (from 1), showposts, searchuser
# b64, forumid, titleonly). The number of results of a search is its
# keywords' entry in the data file's "search_totals" (lower case; e.g.
# {"nothing": 0, "nineteen": 19, "twenty": 20, "fortyfive": 45, "many": 5000}),
# else 20. Results are generated: runs of three consecutive results share a
# forum ("Board 01"…; a search in one forum gives that forum's id and, when
# the data knows it, its name), every fourth is unread, and a moderator's
# results carry the moderation rights. The first results are the forum's own records, so
# that moderating them reaches a record the fake knows and the next search
# shows what the action did: the first topic results are the data file's
# topics (ids, forums, titles and their deleted, approved, locked and sticky
# state), the first post results every post of those topics in turn (the
# post's id, author and text, its deleted and approved state, its topic's
# lock and sticky state); a banned author's records carry is_ban. The post
# actions (m_delete_post, m_approve_post, m_move_post ...), the topic actions
# a post row sends with its topic_id (m_close_topic, m_stick_topic) and
# m_ban_user are the fake's own. Every answer carries a search id
# "<method>-<keywords>" and the totals (total_topic_num, total_post_num).
# Refusals: the keywords "refused" answer the fault 21 "You cannot search this
# forum."; a search with fewer than 3 characters answers the fault 22 "Please
# enter at least 3 characters.". Other faults are scripted as for any method.

SEARCH_DEFAULT_TOTAL = 20


def search_total(call, keywords):
    totals = call.forum.data.get("search_totals", {})
    return int(totals.get(keywords.strip().lower(), SEARCH_DEFAULT_TOTAL))


def search_refusal(keywords):
    if keywords.strip().lower() == "refused":
        raise Fault(21, "You cannot search this forum.")
    if len(keywords) < 3:
        raise Fault(22, "Please enter at least 3 characters.")


SEARCH_STATE_FLAGS = ("is_deleted", "is_approved", "is_closed", "is_sticky")


def search_own_posts(call):
    """The forum's own posts, topic by topic: [(topic, post)]."""
    return [(topic, post) for topic in call.forum.data.get("topics", []) for post in (topic.get("posts") or [])]


def search_forum_name(call, forum_id, default):
    node = find_forum(call.forum.data.get("forums", []), str(forum_id))
    return node.get("forum_name", "") if node is not None else default


def search_own_record(call, record, i, posts):
    """Fills `record` from the forum's own topic or post at result i; False
    when there is none."""
    if posts:
        own = search_own_posts(call)
        if i >= len(own):
            return False
        topic, post = own[i]
        record.update(post_id=str(post.get("post_id")),
                      post_author_name=str(post.get("author", post.get("post_author_name", record["post_author_name"]))),
                      short_content=str(post.get("post_content", record["short_content"])))
        if post.get("post_time"):
            record["post_time"] = post.get("post_time")
        for key in ("is_deleted", "is_approved"):
            if key in post:
                record[key] = truthy(post.get(key))
        for key in ("is_closed", "is_sticky"):
            if truthy(topic.get(key)):
                record[key] = True
    else:
        topics = call.forum.data.get("topics", [])
        if i >= len(topics):
            return False
        topic = topics[i]
        for key in SEARCH_STATE_FLAGS:
            if key in topic:
                record[key] = truthy(topic.get(key))
        if topic.get("topic_author_name"):
            record["post_author_name"] = str(topic.get("topic_author_name"))
    record.update(topic_id=str(topic.get("topic_id")), forum_id=str(topic.get("forum_id")),
                  topic_title=str(topic.get("topic_title", "")))
    record["forum_name"] = search_forum_name(call, topic.get("forum_id"), record["forum_name"])
    return True


def search_record(call, i, keywords, posts, author=None, forum_id=None):
    board = int(forum_id) if forum_id else 1 + (i // 3) % 5
    record = {
        "topic_id": str(700000 + i),
        "forum_id": str(board),
        "forum_name": "Board %02d" % board,
        "topic_title": "Result %d for %s" % (i, keywords),
        "post_author_name": author or "user%d" % (i % 7),
        "short_content": "Text of result %d about %s" % (i, keywords),
        "post_time": "2024-02-%02dT10:%02d:00+00:00" % (1 + i % 28, i % 60),
    }
    if forum_id:
        # A search in one forum: its results carry that forum's own name.
        record["forum_name"] = search_forum_name(call, forum_id, record["forum_name"])
    own = forum_id is None and author is None and search_own_record(call, record, i, posts)
    if posts:
        record.setdefault("post_id", str(800000 + i))
    else:
        record["reply_number"] = (i * 13) % 300
        record["new_post"] = i % 4 == 0
    with call.forum.lock:
        banned = record["post_author_name"] in call.forum.banned
    user = call.user
    if user is not None and truthy(user.get("moderator")):
        record.update(can_delete=True, can_approve=True, can_close=True, can_stick=True, can_move=True,
                      can_ban=not banned)
        if not own and i % 5 == 4:
            record["is_deleted"] = True
    if banned:
        record["is_ban"] = True
    return call.encoder.record("topic", record)


def search_page(call, method_name, keywords, start, last, posts, author=None, forum_id=None):
    search_refusal(keywords)
    total = search_total(call, keywords)
    start = max(0, start)
    records = [search_record(call, i, keywords, posts, author, forum_id)
               for i in range(start, min(total, last + 1))]
    answer = {"search_id": "%s-%s" % (method_name, keywords)}
    if posts:
        answer.update(total_post_num=total, posts=records)
    else:
        answer.update(total_topic_num=total, topics=records)
    return answer


@method("search_topic")
def search_topic(call):
    """[keywords b64, start, last, (search_id)]"""
    return search_page(call, "search_topic", text_of(call.param(0, "")), int_param(call, 1, 0),
                       int_param(call, 2, 19), False)


@method("search_post")
def search_post(call):
    """[keywords b64, start, last, (search_id)]"""
    return search_page(call, "search_post", text_of(call.param(0, "")), int_param(call, 1, 0),
                       int_param(call, 2, 19), True)


@method("search")
def search(call):
    """[struct]: an advanced search, paged by perpage and page (from 1)."""
    query = call.param(0, {})
    if not isinstance(query, dict):
        raise Fault(23, "Bad search.")
    keywords = text_of(query.get("keywords", ""))
    perpage = max(1, int(query.get("perpage", 20)))
    page = max(1, int(query.get("page", 1)))
    posts = truthy(query.get("showposts", False))
    author = text_of(query.get("searchuser", "")) or None
    forum_id = str(query.get("forumid", "")) or None
    start = (page - 1) * perpage
    return search_page(call, "search", keywords, start, start + perpage - 1, posts, author, forum_id)
