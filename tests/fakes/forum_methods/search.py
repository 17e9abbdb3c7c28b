# Forum search: search_topic and search_post (plain: [keywords b64, start,
# last, (search_id)], results start..last) and search (advanced: one struct
# with searchid, keywords b64, perpage, page (from 1), showposts, searchuser
# b64, forumid, titleonly).
#
# A data file without "search_totals" is searched as a forum searches: the
# topics whose title or posts hold every word of the keywords (any case), or
# the posts that hold them (the topic's title counts), newest first; an
# author (searchuser) keeps that member's posts, or the topics the member
# posted in; a forum id keeps that forum's. Topic results are the topics as
# lists send them with their forum's name; post results carry the post's id,
# author (with the avatar), time and topic; every excerpt (short_content) is
# the plain beginning of the post, no tags ("[b]", "[quote]"...), as a
# connector sends it.
#
# With "search_totals" the results are generated (size and moderation
# tests): the number of results of a search is its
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
                      short_content=preview_text(call.encoder.text(post.get("post_content", record["short_content"]))))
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
    return call.encoder.record("topic", with_search_rights(call, record, not own and i % 5 == 4))


def with_search_rights(call, record, deleted_for_moderator=False):
    """The record with a moderator's rights on it (and, for a generated
    result that asks for it, deleted), and is_ban for a banned author."""
    with call.forum.lock:
        banned = record.get("post_author_name") in call.forum.banned
    user = call.user
    if user is not None and truthy(user.get("moderator")):
        record.update(can_delete=True, can_approve=True, can_close=True, can_stick=True, can_move=True,
                      can_ban=not banned)
        if deleted_for_moderator:
            record["is_deleted"] = True
    if banned:
        record["is_ban"] = True
    return record


def search_words_in(words, *texts):
    joined = " ".join(t.lower() for t in texts)
    return all(w in joined for w in words)


def search_found_records(call, keywords, posts, author=None, forum_id=None):
    """The forum's own topics (or posts) a forum's search finds, newest first."""
    words = keywords.lower().split()
    wanted_author = (author or "").lower()
    records = []
    for topic in call.forum.data.get("topics", []):
        if forum_id and str(topic.get("forum_id")) != str(forum_id):
            continue
        title = str(topic.get("topic_title", ""))
        topic_posts = topic.get("posts") or []
        bodies = [preview_text(call.encoder.text(p.get("post_content", "")), 10 ** 6) for p in topic_posts]
        by_author = [not wanted_author or str(p.get("author", "")).lower() == wanted_author for p in topic_posts]
        if posts:
            for post, body, mine in zip(topic_posts, bodies, by_author):
                if not mine or not search_words_in(words, title, body):
                    continue
                record = {"topic_id": str(topic.get("topic_id")), "forum_id": str(topic.get("forum_id")),
                          "forum_name": search_forum_name(call, topic.get("forum_id"), ""), "topic_title": title,
                          "post_id": str(post.get("post_id")), "post_time": post.get("post_time"),
                          "short_content": preview_text(body)}
                if post.get("author"):
                    record.update(author_fields(call.forum, post["author"], "post_author"))
                for key in ("is_deleted", "is_approved"):
                    if key in post:
                        record[key] = truthy(post.get(key))
                records.append(record)
        elif any(by_author) and search_words_in(words, title, *bodies):
            record = topic_view(call, topic)
            record["forum_name"] = search_forum_name(call, topic.get("forum_id"), "")
            if topic_posts and topic_posts[0].get("author"):
                record.update(author_fields(call.forum, topic_posts[0]["author"], "post_author"))
            record["post_time"] = record.get("last_reply_time") or record.get("post_time")
            records.append(record)
    records.sort(key=lambda r: moment_seconds(r.get("post_time")), reverse=True)
    return [with_search_rights(call, r) for r in records]


def search_page(call, method_name, keywords, start, last, posts, author=None, forum_id=None):
    search_refusal(keywords)
    start = max(0, start)
    if "search_totals" not in call.forum.data:
        found = search_found_records(call, keywords, posts, author, forum_id)
        total = len(found)
        records = [call.encoder.record("topic", r) for r in found[start:last + 1]]
    else:
        total = search_total(call, keywords)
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
