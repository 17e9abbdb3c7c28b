# Forum search: search_topic and search_post (plain: [keywords b64, start,
# last, (search_id)], results start..last) and search (advanced: one struct
# with searchid, keywords b64, perpage, page (from 1), showposts, searchuser
# b64, forumid, titleonly). The number of results of a search is its
# keywords' entry in the data file's "search_totals" (lower case; e.g.
# {"nothing": 0, "nineteen": 19, "twenty": 20, "fortyfive": 45, "many": 5000}),
# else 20. Results are generated: runs of three consecutive results share a
# forum ("Board 01"…), every fourth is unread, and a moderator's results carry
# the moderation rights. The first results are the data file's own topics
# (their ids, forums and titles, a post result its topic's first post), so
# that moderating them reaches a record the fake knows. Every answer carries a search id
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
    topics = call.forum.data.get("topics", [])
    if i < len(topics) and forum_id is None:
        topic = topics[i]
        node = find_forum(call.forum.data.get("forums", []), topic.get("forum_id"))
        record.update(topic_id=str(topic.get("topic_id")), forum_id=str(topic.get("forum_id")),
                      topic_title=str(topic.get("topic_title", "")))
        if node is not None:
            record["forum_name"] = node.get("forum_name", "")
        own_posts = topic.get("posts") or []
        if posts and own_posts:
            record["post_id"] = str(own_posts[0].get("post_id"))
    if posts:
        record.setdefault("post_id", str(800000 + i))
    else:
        record["reply_number"] = (i * 13) % 300
        record["new_post"] = i % 4 == 0
    user = call.user
    if user is not None and truthy(user.get("moderator")):
        record.update(can_delete=True, can_approve=True, can_close=True, can_stick=True, can_move=True,
                      can_ban=True)
        if i % 5 == 4:
            record["is_deleted"] = True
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
