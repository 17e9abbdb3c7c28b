// A list screen whose lists are named by the screen's own key: an enum whose
// values are the lists' kinds (ListTab::kind), each list a `Tab` (ListTab or
// a screen's list derived from it). It keeps which list shows, gives the list
// of a key and what the screen and its callers read of every list, so the
// screen declares only what its own lists add.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lists/ListScreenFrame.h"

namespace lists {

template <class Key, class Tab = ListTab>
class KeyedListScreen : public ListScreenFrame {
public:
    using Cells = ListLoader::Rows;

    // `shown`: the list the screen opens on.
    KeyedListScreen(std::string className, std::string title, Key shown)
        : ListScreenFrame(std::move(className), std::move(title)), shown_(shown) {}

    // The key of the list shown now.
    Key shownKey() const { return shown_; }

    // The groups of rows built for a grouped list (none before they are built).
    const std::vector<Cells>& cells(Key key) const { return list(key).sections; }
    bool cellsPrepared(Key key) const { return list(key).sectionsBuilt; }
    bool isLoaded(Key key) const { return list(key).loader.isLoaded(); }
    bool isLoading(Key key) const { return list(key).loader.isLoading(); }
    shell::ZBTableView* table(Key key) const { return list(key).table.get(); }
    KXTabBar* tabBar(Key key) const { return list(key).bar.get(); }

protected:
    ListTab* shownListTab() override { return &list(shown_); }
    Tab& list(Key key) { return static_cast<Tab&>(*listTab(int(key))); }
    const Tab& list(Key key) const { return static_cast<const Tab&>(*listTab(int(key))); }
    static Key kindOf(const ListTab& l) { return Key(l.kind); }
    static Tab& of(ListTab& l) { return static_cast<Tab&>(l); }

    // The screen moves it when another list shows.
    Key shown_;
};

}  // namespace lists
