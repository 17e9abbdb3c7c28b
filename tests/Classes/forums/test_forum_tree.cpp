// The forum tree rules: category layout, flattening, sorting, letter
// sections (every row reachable), the name filter and the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"
#include "core/Text.h"
#include "cells/ForumTree.h"
#include "services/ZBDataManager.h"

namespace {

using core::Value;

// Builds one forum record in the shape the tree functions read. The id is stored as text, not as a
// number, and "child" and "sub_only" are set only when they apply, so a leaf has no "child" key at
// all rather than an empty list. Tests that ask has("child") depend on that.
Value node(int64_t id, const char* name, std::vector<Value> children = {}, bool subOnly = false) {
    Value n{{"forum_id", Value(std::to_string(id))}, {"forum_name", Value(name)}};
    if (!children.empty()) n.set("child", Value(std::move(children)));
    if (subOnly) n.set("sub_only", Value(true));
    return n;
}
// A category is the same record with sub_only set to true. With an empty children list it carries
// the flag but no "child" key, which is the record behind the "a category without children" case
// below.
Value category(int64_t id, const char* name, std::vector<Value> children) {
    return node(id, name, std::move(children), true);
}
Value list(std::vector<Value> items) { return Value(std::move(items)); }

// Joins the forum names with commas, in list order. The separator hangs on a flag and not on out
// being empty, because the first name may itself be empty: the names "", "Alpha", "Beta" must give
// ",Alpha,Beta", and a test on out.empty() would lose the leading comma.
std::string names(const Value& flatten) {
    std::string out;
    bool first = true;
    for (const auto& e : flatten.items()) {
        out += (first ? "" : ",") + e["forum_name"].stringValue();
        first = false;
    }
    return out;
}
// Writes each section as its letter followed by its row count, separated by spaces, so two rows
// under A and one under B read "A2 B1". Testing out.empty() is enough here, since the count adds
// at least one digit for every section.
std::string sections(const Value& s) {
    std::string out;
    for (const auto& e : s.items())
        out += (out.empty() ? "" : " ") + e["section"].stringValue() + std::to_string(e["number"].integerValue());
    return out;
}

// Two flags are checked. subOnly holds while every top entry is a category with children, and
// useSectionTitleMode also needs the number of categories to stay within the limit: three with
// limit 3 pass, four with limit 3 keep subOnly but lose the title mode, and limit 0 lifts the
// bound. One plain forum or one childless category clears both.
TEST(ForumTreeLayout, CategoryLayoutRules) {
    struct Case {
        const char* what;
        Value top;
        size_t limit;
        bool subOnly, titleMode;
    } cases[] = {
        {"three categories", list({category(1, "A", {node(11, "a")}), category(2, "B", {node(21, "b")}),
                                   category(3, "C", {node(31, "c")})}),
         3, true, true},
        {"four categories", list({category(1, "A", {node(11, "a")}), category(2, "B", {node(21, "b")}),
                                  category(3, "C", {node(31, "c")}), category(4, "D", {node(41, "d")})}),
         3, true, false},
        {"four categories, sub-forum list (no limit)",
         list({category(1, "A", {node(11, "a")}), category(2, "B", {node(21, "b")}), category(3, "C", {node(31, "c")}),
               category(4, "D", {node(41, "d")})}),
         0, true, true},
        {"a category and a plain forum", list({category(1, "A", {node(11, "a")}), node(2, "Plain")}), 3, false, false},
        {"a category without children", list({category(1, "A", {}), category(2, "B", {node(21, "b")})}), 3, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own layout, because checkSubonly only ever clears the flags of the
        // layout it is given. A shared one would carry a false from an earlier case into the next.
        forums::CategoryLayout layout;
        forums::checkSubonly(c.top, layout, c.limit);
        EXPECT_EQ(layout.subOnly, c.subOnly);
        EXPECT_EQ(layout.useSectionTitleMode, c.titleMode);
    }
    // The flags never come back.
    forums::CategoryLayout layout;
    // The plain forum clears the layout first. The second call passes a tree that would satisfy
    // the rules on a fresh layout, yet sectioned() must stay false, so a caller who wants a new
    // verdict has to start from a new CategoryLayout.
    forums::checkSubonly(list({node(1, "x")}), layout);
    forums::checkSubonly(list({category(1, "A", {node(11, "a")})}), layout);
    EXPECT_FALSE(layout.sectioned());
}

TEST(ForumTreeLists, FlatteningSortingAndSections) {
    // A "url" field is what makes a node a link forum. The same tree is then built twice, with
    // Leave and with Keep, so the only difference between the two results is this one entry.
    Value link = node(5, "Website");
    link.set("url", Value("http://example.com/"));
    Value tree = list({category(1, "Cat", {node(2, "beta"), node(3, "Alpha", {node(4, "alps")}), link})});
    forums::ForumLists lists = forums::buildForumLists(tree, forums::LinkForums::Leave);
    EXPECT_EQ(names(lists.flatten), "Alpha,alps,beta");
    EXPECT_EQ(sections(lists.sections), "A2 B1");
    // Categories and link forums are in the name table but not in the list.
    EXPECT_EQ(lists.names["1"].stringValue(), "Cat");
    EXPECT_EQ(lists.names["5"].stringValue(), "Website");
    // Five names for three rows: Cat, beta, Alpha, alps and Website are all in the table, while
    // the flattened list leaves out the category and the link. A parent's name can therefore be
    // looked up even when the parent has no row.
    EXPECT_EQ(lists.names.size(), 5u);
    // A flattened entry keeps the node's other fields, children included.
    EXPECT_EQ(lists.flatten[0]["child"].size(), 1u);

    // The guest screen keeps link forums.
    forums::ForumLists guest = forums::buildForumLists(tree, forums::LinkForums::Keep);
    EXPECT_EQ(names(guest.flatten), "Alpha,alps,beta,Website");
    EXPECT_EQ(sections(guest.sections), "A2 B1 W1");
}

TEST(ForumTreeLists, ThePickersFormKeepsLinkForumsAndDropsChildLists) {
    Value link = node(4, "Link");
    link.set("url", Value("http://elsewhere.example/"));
    // Banana sits under apple, so it shows whether dropping child lists also drops the children.
    // It must not: Banana stays a row of its own in both lists, and only the nested copy inside
    // apple's entry goes.
    const Value tree = list({category(1, "Cat", {node(2, "apple", {node(5, "Banana")}), node(3, "about")}), link});
    const forums::ForumLists index = forums::buildForumLists(tree, forums::LinkForums::Leave);
    const forums::ForumLists picker =
        forums::buildForumLists(tree, forums::LinkForums::Keep, forums::ChildLists::Drop);
    EXPECT_EQ(names(index.flatten), "about,apple,Banana");
    EXPECT_EQ(names(picker.flatten), "about,apple,Banana,Link");
    // The sort ignores case: A holds about and apple, B Banana.
    EXPECT_EQ(sections(index.sections), "A2 B1");
    EXPECT_EQ(sections(picker.sections), "A2 B1 L1");
    // Index 1 is apple, the one row in the index list that has a child. The picker's rows are then
    // all checked for the absence of the key, not for an empty list under it.
    EXPECT_TRUE(index.flatten[1].has("child"));
    for (const auto& e : picker.flatten.items()) EXPECT_FALSE(e.has("child")) << e.description();
    // Both name every node, the category too.
    EXPECT_EQ(picker.names["1"].stringValue(), "Cat");
    EXPECT_EQ(index.names.size(), picker.names.size());
}

TEST(ForumTreeLists, TheSortKeepsTheOrderOfTheForumNameComparison) {
    // Texts, data, case and accents, invalid UTF-8, equal names (kept in
    // their order) and entries without a name (last).
    std::vector<Value> entries;
    int id = 0;
    for (const Value& name : {Value("beta"), Value::data("Alpha"), Value("alpha"), Value(""), Value("Ärger"),
                              Value::data(std::string("\xff\xfe", 2)), Value("zeta"), Value(int64_t(7)), Value("ALPHA"),
                              Value("Éclair"), Value::data("éclair"), Value("7up"), Value("Beta")}) {
        // The ids count up in insertion order, from 1 to 13. Since several names compare alike,
        // the id is the only field that tells which of them came first, and so whether the sort
        // kept their order.
        Value e{{"forum_id", Value(std::to_string(++id))}};
        e.set("forum_name", name);
        entries.push_back(e);
    }
    // This entry has no forum_name key at all, unlike the one above whose name is an empty text.
    // It is the one that must end up last.
    entries.push_back(Value{{"forum_id", Value("99")}});
    std::vector<Value> expected = entries;
    // The reference order is a stable sort with ZBCompareForumName itself. sortFlattenArray may
    // work in any way it likes as long as it gives this same sequence, ties included.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Value& a, const Value& b) { return ZBCompareForumName(a, b) < 0; });
    Value sorted = list(entries);
    forums::sortFlattenArray(sorted);
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(sorted[i]["forum_id"].stringValue(), expected[i]["forum_id"].stringValue()) << i;
    EXPECT_EQ(sorted[sorted.size() - 1]["forum_id"].stringValue(), "99");
}

TEST(ForumTreeLists, NamesAreDecodedFromData) {
    // The name arrives as raw bytes instead of a text value, and the joined list must still read
    // "Zubr". The last check covers a record with no name, whose row title falls back to "Forum".
    Value n{{"forum_id", Value("7")}, {"forum_name", Value::data(core::Bytes{'Z', 'u', 'b', 'r'})}};
    forums::ForumLists lists = forums::buildForumLists(list({n}), forums::LinkForums::Leave);
    EXPECT_EQ(names(lists.flatten), "Zubr");
    EXPECT_EQ(forums::forumRowTitle(Value{{"forum_id", Value("1")}}), "Forum");
}

TEST(ForumTreeLists, EveryRowIsReachable) {
    // Empty names, names in several scripts, and a letter whose names are not
    // consecutive: every entry lies in exactly one section and every position
    // is reached once.
    struct Case {
        const char* what;
        std::vector<const char*> names;
        const char* sections;
    } cases[] = {
        {"empty names", {"", "beta", "", "Alpha"}, "#2 A1 B1"},
        {"several scripts", {"Жук", "жаба", "日本", "éclair", "Zoo"}, "Z1 É1 Ж2 日1"},
        // Dotless ı sorts after z but its upper case is I.
        {"one letter in two runs", {"Ice", "Zoo", "ırmak", "idea"}, "I2 Z1 I1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Value> nodes;
        int64_t id = 1;
        for (const char* n : c.names) nodes.push_back(node(id++, n));
        forums::ForumLists lists = forums::buildForumLists(list(nodes), forums::LinkForums::Leave);
        // A section is a run of neighbours with the same letter, not a bucket for the letter.
        // Sorted, the last case is Ice, idea, Zoo, ırmak, which gives I2, Z1 and then a second I1,
        // so a letter may head more than one section. Empty names go under "#", and lower case
        // counts with its capital, as in Ж2 for Жук and жаба.
        EXPECT_EQ(sections(lists.sections), c.sections);
        const forums::SectionRows rows = forums::sectionRows(lists.flatten);
        // One counter per flattened entry, raised through the position that each section and row
        // pair maps to. A 0 left at the end would mean a row nobody can reach, and a 2 would mean
        // two table rows opening the same forum.
        std::vector<int> seen(lists.flatten.size(), 0);
        int64_t counted = 0;
        for (size_t s = 0; s < rows.sectionCount(); ++s) {
            // The row count in the section index and the rows in SectionRows come from separate
            // functions, so they are held against each other here. A table that took its counts
            // from one and its positions from the other would go wrong if they differed.
            EXPECT_EQ(int64_t(rows.rows[s].size()), lists.sections[s]["number"].integerValue());
            counted += lists.sections[s]["number"].integerValue();
            for (size_t r = 0; r < rows.rows[s].size(); ++r) ++seen[rows.position(int(s), int(r))];
        }
        EXPECT_EQ(counted, int64_t(lists.flatten.size()));
        for (int v : seen) EXPECT_EQ(v, 1);
    }
}

TEST(ForumTreeLists, BuiltListsMatchTheStepByStepRoad) {
    // buildForumLists keeps the names beside the entries while it sorts and
    // sections them; the result is the one of flattening, sorting and
    // sectioning step by step, and its row positions are those of the list.
    struct Case {
        const char* what;
        std::vector<Value> names;
    } cases[] = {
        {"Latin, case and accents", {Value("beta"), Value("Alpha"), Value("alpha"), Value("\xC3\x89" "clair"), Value("ALPHA"),
                                     Value("\xC3\x96tzi"), Value("zebra"), Value("_under"), Value("7up")}},
        {"other scripts", {Value("\xD0\xA4\xD0\xBE\xD1\x80\xD1\x83\xD0\xBC"), Value("\xCE\xB5\xCE\xBB"),
                           Value("\xE6\x97\xA5\xE6\x9C\xAC"), Value("\xED\x95\x9C"), Value("\xD7\xA2\xD7\x91"),
                           Value("\xD8\xA7\xD9\x84"), Value("\xC4\xB1stanbul"), Value("Istanbul"), Value("\xD1\x84")}},
        {"empty, blank and data names", {Value(""), Value("  "), Value::data("Zubr"), Value::data(""), Value("b"),
                                         Value::data(std::string("\xff\xfe", 2)), Value("\tTab")}},
        {"equal names keep their order", {Value("same"), Value("Same"), Value("SAME"), Value("same")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Value> nodes;
        int64_t id = 1;
        for (const Value& name : c.names) {
            Value n{{"forum_id", Value(std::to_string(id++))}, {"forum_name", name}};
            nodes.push_back(n);
        }
        // Under a category, with one child list, as a forum sends them.
        Value parent = node(100, "Parent");
        // The first two nodes go under Parent and the rest lie beside it in the category, so every
        // case must list at least two names. The split puts names that sort next to each other at
        // different depths of the tree.
        parent.set("child", Value(std::vector<Value>(nodes.begin(), nodes.begin() + 2)));
        std::vector<Value> top(nodes.begin() + 2, nodes.end());
        top.push_back(parent);
        const Value tree = list({category(200, "Cat", top)});
        for (forums::ChildLists children : {forums::ChildLists::Keep, forums::ChildLists::Drop}) {
            const forums::ForumLists built = forums::buildForumLists(tree, forums::LinkForums::Keep, children);
            // The step by step road: prepareFlattenDictArray fills both the array and the name
            // table in tree order, then the array is sorted in place. Sectioning comes last, as it
            // cuts the list where the letter changes and so needs the sorted order.
            Value flatten = Value::array();
            Value names = Value::dict();
            forums::prepareFlattenDictArray(tree, flatten, names, forums::LinkForums::Keep, children);
            forums::sortFlattenArray(flatten);
            EXPECT_EQ(built.flatten, flatten);
            ASSERT_EQ(built.flatten.size(), flatten.size());
            // The ids are compared one by one as well, so that a failure names the position. In
            // the equal names case, the first and fourth entries are both "same", and only ids 1
            // and 4 show whether they were swapped.
            for (size_t i = 0; i < flatten.size(); ++i)
                EXPECT_EQ(built.flatten[i]["forum_id"].stringValue(), flatten[i]["forum_id"].stringValue()) << i;
            EXPECT_EQ(built.names, names);
            EXPECT_EQ(built.sections, forums::prepareSectionIndexArray(flatten));
            const forums::SectionRows rows = forums::sectionRows(flatten);
            EXPECT_EQ(built.rows.letters, rows.letters);
            EXPECT_EQ(built.rows.rows, rows.rows);
        }
    }
}

// What a light entry's second line names: the name table's entry for its parent_id.
const Value& tableParent(const forums::ForumLists& full, size_t i) {
    // The parent id is read as text, because the name table is keyed by text, also where the
    // record holds it as a number. An id the table does not know yields a value that is not a
    // string, which the callers take to mean that no parent name is shown.
    return full.names[full.flatten[i]["parent_id"].stringValue()];
}

// Holds a light list against a full one, which must come from the same tree with the same link
// setting. A failed ASSERT leaves only this helper, not the calling test, so the caller goes on
// with its next check.
void expectLightListIsTheFullOne(const forums::ForumNameList& light, const forums::ForumLists& full) {
    ASSERT_EQ(light.entries.size(), full.flatten.size());
    for (size_t i = 0; i < light.entries.size(); ++i) {
        SCOPED_TRACE(i);
        const forums::ForumEntry& e = light.entries[i];
        EXPECT_EQ(e.name, full.flatten[i]["forum_name"].stringValue());
        EXPECT_EQ(e.id, full.flatten[i]["forum_id"].stringValue());
        ASSERT_NE(e.node, nullptr);
        // The logo is not a field of the entry itself. It is read through the node pointer, which
        // shows that the pointer leads to the record of this very row and not to a neighbour's.
        EXPECT_EQ((*e.node)["logo_url"], full.flatten[i]["logo_url"]);
        const Value& parent = tableParent(full, i);
        const auto* named = light.parentName(e);
        // First both sides must agree on whether there is a parent name at all, and then the texts
        // are compared. The condition asks both again because EXPECT_EQ does not stop the test: on
        // a mismatch, one of the two would have nothing to read.
        EXPECT_EQ(named != nullptr, parent.isString());
        if (named && parent.isString()) {
            EXPECT_EQ(*named, parent.str());
        }
    }
    EXPECT_EQ(light.rows.letters, full.rows.letters);
    EXPECT_EQ(light.rows.rows, full.rows.rows);
}

// Takes the node by value and returns the changed copy, so calls can be nested inside a tree
// literal. The parent id is a Value and not a number, which lets the cases use texts, numbers and
// an empty text. It need not match the place where the node sits.
Value withParent(Value n, Value parentID, const char* logo = nullptr) {
    n.set("parent_id", std::move(parentID));
    if (logo) n.set("logo_url", Value(logo));
    return n;
}

TEST(ForumTreeLists, TheLightListHoldsWhatTheFullOneHolds) {
    // The picker's light entries (name, id, the forum each sits in, the
    // node for the rest) against the full by-name list of the same tree,
    // and the index's records made from them against the ones built whole.
    Value link = withParent(node(30, "Elsewhere"), Value("3"));
    // The url makes this a link forum, so the case that holds it gives different rows for Keep and
    // for Leave, and both are compared.
    link.set("url", Value("http://elsewhere.example/"));
    struct Case {
        const char* what;
        Value tree;
    } cases[] = {
        {"parents named by the structure",
         list({category(1, "Cat", {withParent(node(2, "beta", {withParent(node(3, "alpha"), Value("2"), "a.png")}),
                                              Value("1")),
                                   withParent(node(4, "Gamma"), Value("1"))}),
               node(5, "delta")})},
        {"parent ids that are not the structure's",
         list({node(10, "Ten", {withParent(node(11, "eleven"), Value("20")), withParent(node(12, "twelve"), Value(10)),
                                withParent(node(13, "thirteen"), Value("99")), withParent(node(14, "fourteen"), Value(""))}),
               node(20, "Twenty"), withParent(node(21, "orphan"), Value("10"))})},
        {"unnamed parents and links",
         list({node(3, "", {withParent(node(31, "under nameless"), Value("3")), link}),
               category(4, "   ", {withParent(node(41, "under blank"), Value("4"))}),
               withParent(node(5, "top with parent"), Value("4"))})},
        {"top-level forums under the id 0, once without and once with a forum of that id",
         list({withParent(node(1, "One", {withParent(node(2, "two"), Value("1"))}), Value("0")),
               withParent(node(3, "three"), Value("0"))})},
        {"a forum of id 0", list({withParent(node(1, "One"), Value("0")), node(0, "Zero")})},
        {"a named forum whose id is empty",
         list({Value{{"forum_id", Value("")}, {"forum_name", Value("No id")}},
               Value{{"forum_id", Value("7")}, {"forum_name", Value("seven")}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (forums::LinkForums links : {forums::LinkForums::Keep, forums::LinkForums::Leave}) {
            const forums::ForumLists full = forums::buildForumLists(c.tree, links, forums::ChildLists::Drop);
            const forums::ForumNameList light = forums::buildForumNameList(c.tree, links);
            expectLightListIsTheFullOne(light, full);
            // Back from the index's records, as the cache gives them.
            expectLightListIsTheFullOne(forums::forumNameListOf(full), full);
            // The way from light to full: the tree, the rows, the name table and the sections must
            // all equal those built directly. Together with the check above, this means either
            // form can be made from the other without losing anything.
            const forums::ForumLists records = forums::forumListsOf(light);
            EXPECT_EQ(records.tree, full.tree);
            EXPECT_EQ(records.flatten, full.flatten);
            EXPECT_EQ(records.names, full.names);
            EXPECT_EQ(records.sections, full.sections);
        }
    }
}

TEST(ForumTreeLists, TheLightListKeepsTheOrderOfTheNameComparisonOnTrickyTrees) {
    // The light list views the tree's own texts where they show as they
    // stand and folds every name into one text to sort it: against the
    // entries flattened one by one, sorted with the forum name comparison and
    // named through the name table, on names that look alike or need to be
    // made fit for a row, and on parent ids that are missing, numbers or
    // loops.
    const auto named = [](Value id, Value name, std::vector<Value> children = {}) {
        // Unlike node(), this takes the id and the name as Values, so a case can give a number as
        // an id or raw data as a name.
        Value n{{"forum_id", std::move(id)}, {"forum_name", std::move(name)}};
        if (!children.empty()) n.set("child", Value(std::move(children)));
        return n;
    };
    // The size is the exact number of bytes in the literal and has to be kept in step with it: two
    // raw bytes and "broken" make 8.
    const auto data = [](const char* bytes, size_t size) { return Value::data(std::string(bytes, size)); };
    struct Case {
        const char* what;
        Value tree;
        // Entries named after the forum they sit in where the name table
        // answers otherwise (its id comes again later in the tree): id, name.
        std::map<std::string, std::string> sitsIn = {};
    } cases[] = {
        {"one name in several cases, accents and foldings",
         list({named(Value("1"), Value("Same")), named(Value("2"), Value("same")), named(Value("3"), Value("SAME")),
               named(Value("4"), Value("s\xC3\xA1me")), named(Value("5"), Value("S\xC3\x81ME")),
               named(Value("6"), Value("stra\xC3\x9F" "e")), named(Value("7"), Value("STRASSE")),
               named(Value("8"), Value("\xEF\xAC\x83" "x")), named(Value("9"), Value("ffix")),
               named(Value("10"), Value("\xC4\xB0stanbul")), named(Value("11"), Value("\xC4\xB1stanbul")),
               named(Value("12"), Value("istanbul")), named(Value("13"), Value::data("same")),
               named(Value("14"), Value("\xE6\x97\xA5\xE6\x9C\xAC")), named(Value("15"), Value("\xD0\xB6\xD1\x83\xD0\xBA"))})},
        {"the first eight folded bytes alike",
         list({named(Value("1"), Value("abcdefghZ")), named(Value("2"), Value("ABCDEFGHy")),
               named(Value("3"), Value("abcdefgh")), named(Value("4"), Value("AbCdEfG")),
               named(Value("5"), Value("abcdefgh\xC3\xA9")), named(Value("6"), Value("abcdefg\xC3\xA9")),
               named(Value("7"), Value("ABCDEFGH"))})},
        {"names made fit for a row",
         list({named(Value("1"), Value("  padded  ")), named(Value("2"), Value("tab\tinside")),
               named(Value("3"), Value("line\nbreak")), named(Value("4"), Value(std::string("nul\0inside", 10))),
               named(Value("5"), data("\xff\xfe" "broken", 8)), named(Value("6"), Value("next\xC2\x85line")),
               named(Value("7"), Value("\xE2\x80\x8Djoined\xE2\x80\x8D")), named(Value("8"), Value("nbsp\xC2\xA0")),
               named(Value("9"), Value(int64_t(42))), named(Value("10"), Value("   ")), named(Value("11"), Value("")),
               named(Value("12"), data("\x1b$B$3$s\x1b(B", 10)), named(Value("13"), Value("del\x7f")),
               named(Value("14"), Value("plain"))})},
        {"parents missing, nameless, numbers and empty",
         list({named(Value("1"), Value("Top"),
                     {withParent(named(Value("2"), Value("missing")), Value("404")),
                      withParent(named(Value("3"), Value("as number")), Value(int64_t(1))),
                      withParent(named(Value("4"), Value("empty parent")), Value("")),
                      withParent(named(Value("5"), Value("nameless parent")), Value("6"))}),
               named(Value("6"), Value(" ")), named(Value(int64_t(7)), Value("number id")),
               withParent(named(Value("8"), Value("under number id")), Value("7")),
               withParent(named(Value("9"), Value("under bool")), Value(true))})},
        {"parent ids in loops",
         list({withParent(named(Value("1"), Value("one"), {withParent(named(Value("2"), Value("two")), Value("3"))}),
                          Value("2")),
               withParent(named(Value("3"), Value("three")), Value("1")),
               withParent(named(Value("4"), Value("itself")), Value("4")),
               withParent(named(Value("5"), Value("five"), {withParent(named(Value("6"), Value("six")), Value("6"))}),
                          Value("6"))})},
        {"one id twice, the later name winning",
         list({named(Value("9"), Value("first nine")), named(Value("9"), Value("second nine")),
               withParent(named(Value("10"), Value("under nine")), Value("9")),
               named(Value("11"), Value("eleven"), {withParent(named(Value("12"), Value("in eleven")), Value("11"))}),
               named(Value("11"), Value("eleven again"))}),
         {{"12", "eleven"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (forums::LinkForums links : {forums::LinkForums::Keep, forums::LinkForums::Leave}) {
            Value expected = Value::array();
            Value names = Value::dict();
            forums::prepareFlattenDictArray(c.tree, expected, names, links, forums::ChildLists::Drop);
            // The sort works on a copy. The array itself stays in tree order, because it is needed
            // unsorted further down as the input for sortFlattenArray.
            std::vector<Value> sorted = expected.items();
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Value& a, const Value& b) { return ZBCompareForumName(a, b) < 0; });
            const forums::ForumNameList light = forums::buildForumNameList(c.tree, links);
            ASSERT_EQ(light.entries.size(), sorted.size());
            for (size_t i = 0; i < sorted.size(); ++i) {
                SCOPED_TRACE(i);
                const forums::ForumEntry& e = light.entries[i];
                EXPECT_EQ(e.name, sorted[i]["forum_name"].stringValue());
                EXPECT_EQ(e.id, sorted[i]["forum_id"].stringValue());
                ASSERT_NE(e.node, nullptr);
                // The id is compared here as a value and not as text. The entry's own id is always
                // text, so for the forum whose id is the number 7, only the node can show that the
                // record kept its number.
                EXPECT_EQ((*e.node)["forum_id"], sorted[i]["forum_id"]);
                const Value& parent = names[sorted[i]["parent_id"].stringValue()];
                const auto* shown = light.parentName(e);
                // An ASSERT, because the lines below read both the shown name and the table's
                // text. Past this point the two are either both there or both absent.
                ASSERT_EQ(shown != nullptr, parent.isString()) << sorted[i]["parent_id"].stringValue();
                const auto sits = c.sitsIn.find(std::string(e.id));
                if (shown) {
                    // Normally the name table decides, so "under nine" shows "second nine", the
                    // later of the two names for id 9. Entry 12 is different: it sits inside the
                    // first forum 11, and the light list names that one, "eleven", while the table
                    // by then answers "eleven again".
                    EXPECT_EQ(*shown, sits != c.sitsIn.end() ? sits->second : parent.str());
                }
            }
            const forums::SectionRows rows = forums::sectionRows(Value(sorted));
            EXPECT_EQ(light.rows.letters, rows.letters);
            EXPECT_EQ(light.rows.rows, rows.rows);
            // The index's sort of the same records.
            Value flatten = expected;
            // Starts from the unsorted rows, so this is a real sort and not a pass over a finished
            // list. Whole records are compared, which covers the order of equal names too.
            forums::sortFlattenArray(flatten);
            EXPECT_EQ(flatten, Value(sorted));
        }
    }
}

TEST(ForumTreeLists, ALightListOutlivesTheTreeItWasMadeFrom) {
    // The entries' nodes stay readable in a copy of the list once the tree,
    // the first list and the caller's changed copies are gone.
    std::optional<forums::ForumNameList> copy;
    {
        Value tree = list({node(1, "Bravo", {withParent(node(2, "alpha"), Value("1"), "logo.png")})});
        forums::ForumNameList light = forums::buildForumNameList(tree, forums::LinkForums::Keep);
        // Both changes come after the list was built. The first touches a name that the list shows
        // as a parent, the second a field that is read only through the node, so the list must
        // neither show the new name nor the new logo.
        tree.at(0)->set("forum_name", Value("changed"));
        tree.at(0)->find("child")->at(0)->set("logo_url", Value("other.png"));
        // The copy is taken before the block ends. The tree and the first list are destroyed at
        // the brace, and everything checked below has to be kept alive by the copy alone.
        copy = light;
    }
    // Sorted by name, alpha comes before Bravo, so entry 0 is the child and entry 1 its parent.
    // Bravo has no parent_id, hence the null parent name at the end.
    ASSERT_EQ(copy->entries.size(), 2u);
    EXPECT_EQ(copy->entries[0].name, "alpha");
    EXPECT_EQ((*copy->entries[0].node)["logo_url"].stringValue(), "logo.png");
    ASSERT_NE(copy->parentName(copy->entries[0]), nullptr);
    EXPECT_EQ(*copy->parentName(copy->entries[0]), "Bravo");
    EXPECT_EQ(copy->parentName(copy->entries[1]), nullptr);
}

TEST(ForumTreeLists, PositionsOutsideTheSectionsAreRefused) {
    forums::ForumLists lists = forums::buildForumLists(list({node(1, "A"), node(2, "B")}), forums::LinkForums::Leave);
    const forums::SectionRows rows = forums::sectionRows(lists.flatten);
    // A and B each head a section with one row, so the valid pairs are (0, 0) and (1, 0). A row
    // past its section, a section past the last and a negative section all give npos, which must
    // be tested before it is used as an index. An unknown letter gives -1 instead.
    EXPECT_EQ(rows.position(0, 0), 0u);
    EXPECT_EQ(rows.position(1, 0), 1u);
    EXPECT_EQ(rows.position(1, 1), core::text::npos);
    EXPECT_EQ(rows.position(5, 0), core::text::npos);
    EXPECT_EQ(rows.position(-1, 0), core::text::npos);
    EXPECT_EQ(rows.sectionForLetter("B"), 1);
    EXPECT_EQ(rows.sectionForLetter("Q"), -1);
}

TEST(ForumTreeLists, NameFilter) {
    const Value tree = list({node(1, "Alpha"), node(2, "Beta"), node(3, "Data"), node(4, "")});
    struct Case {
        const char* text;
        const char* names;
        const char* sections;
    } cases[] = {
        {"TA", "Beta,Data", "B1 D1"},
        {"", ",Alpha,Beta,Data", "#1 A1 B1 D1"},
        {"zzz", "", ""},
        {"ALP", "Alpha", "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Built anew for every case, since filterForumLists narrows the lists in place and the
        // next text would search only what the last one left.
        forums::ForumLists lists = forums::buildForumLists(tree, forums::LinkForums::Leave);
        forums::filterForumLists(lists, c.text);
        // The filter matches anywhere in the name and ignores case: "TA" finds Beta and Data but
        // not Alpha. An empty text keeps every row, the nameless one included. The sections are
        // made again for the rows that remain, so letters without a match disappear.
        EXPECT_EQ(names(lists.flatten), c.names);
        EXPECT_EQ(sections(lists.sections), c.sections);
    }
}

TEST(ForumTreeMarks, ReadMarkSearchClearsOnlyTheMatch) {
    auto unread = [](Value n) {
        n.set("new_post", Value(true));
        return n;
    };
    Value tree = list({unread(category(1, "Top", {unread(node(2, "Mid", {unread(node(3, "Low", {unread(node(4, "Deep"))}))}))}))});
    // The forums are nested 1, 2, 3, 4 and all start unread. Marking 4 as read clears its own flag
    // only; the three above it keep theirs, even though nothing unread is left below them. The
    // result tells whether the id was found, so 99 gives false.
    EXPECT_TRUE(forums::updateSubforumReadStatusInList(tree, 4));
    EXPECT_TRUE(tree[0]["new_post"].boolValue());
    EXPECT_TRUE(tree[0]["child"][0]["new_post"].boolValue());
    EXPECT_TRUE(tree[0]["child"][0]["child"][0]["new_post"].boolValue());
    EXPECT_FALSE(tree[0]["child"][0]["child"][0]["child"][0]["new_post"].boolValue());
    EXPECT_FALSE(forums::updateSubforumReadStatusInList(tree, 99));

    forums::clearAllReadMarks(tree);
    EXPECT_FALSE(tree[0]["new_post"].boolValue());
    EXPECT_FALSE(tree[0]["child"][0]["child"][0]["new_post"].boolValue());
}

TEST(ForumTreeMarks, SubscriptionFollowsTheForumIDAnywhereInTheTree) {
    Value tree = list({category(1, "Top", {node(2, "Mid", {node(3, "Low")})}), node(4, "Other")});
    // The result says that the forum was found, not what its flag now is, which is why the later
    // call that passes false also expects true. The category above and the unrelated forum beside
    // it must stay untouched.
    EXPECT_TRUE(forums::setSubscribedForForumID(tree, 3, true));
    EXPECT_TRUE(tree[0]["child"][0]["child"][0]["is_subscribed"].boolValue());
    EXPECT_FALSE(tree[0]["is_subscribed"].boolValue());
    EXPECT_FALSE(tree[1]["is_subscribed"].boolValue());
    EXPECT_TRUE(forums::setSubscribedForForumID(tree, 3, false));
    EXPECT_FALSE(tree[0]["child"][0]["child"][0]["is_subscribed"].boolValue());
    // An unknown id changes nothing; an empty or non-list tree is safe.
    const Value before = tree;
    EXPECT_FALSE(forums::setSubscribedForForumID(tree, 77, true));
    EXPECT_EQ(tree, before);
    // A default Value is no list at all, and the call must simply report that nothing was found.
    Value empty;
    EXPECT_FALSE(forums::setSubscribedForForumID(empty, 3, true));

    Value all = list({category(1, "Top", {node(2, "Mid", {node(3, "Low")})})});
    forums::setSubscribedForForumID(all, 3, true);
    forums::setSubscribedForForumID(all, 2, true);
    // This reaches the top entries and their direct children but no deeper: Mid loses its
    // subscription, while Low, one level further down, keeps it. The top entry gets the text "0"
    // and not a bool, so it is compared as an exact value.
    forums::unsubscribeAllTopLevel(all);
    EXPECT_EQ(all[0]["is_subscribed"], Value("0"));
    EXPECT_FALSE(all[0]["child"][0]["is_subscribed"].boolValue());
    EXPECT_TRUE(all[0]["child"][0]["child"][0]["is_subscribed"].boolValue());
}

}  // namespace
