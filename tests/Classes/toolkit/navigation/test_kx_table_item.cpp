// Table items: constructors, kinds and the keyed archive (stored as a plist).
#include <gtest/gtest.h>

#include <memory>

#include "core/Plist.h"
#include "toolkit/navigation/KXTableItem.h"

namespace {

// Archives the item, writes the archive as a binary plist, reads it back and
// unarchives it: what a stored item goes through.
std::shared_ptr<KXTableItem> throughStore(const KXTableItem& item) {
    // A null result means that a step failed. The checks are EXPECT with an explicit return
    // because ASSERT macros work only in functions returning void, and value() must not be read
    // from a failed result.
    core::Value archive = KXTableItem::archive(item);
    core::Result<core::Bytes> bytes = core::plist::toBinary(archive);
    EXPECT_TRUE(bytes.ok());
    if (!bytes.ok()) return nullptr;
    core::Result<core::Value> read = core::plist::parse(bytes.value());
    EXPECT_TRUE(read.ok());
    if (!read.ok()) return nullptr;
    return KXTableItem::unarchive(read.value());
}

// T is the static type of the argument. The cast alone would also accept a class derived from T,
// so the class names are compared as well. The result may be null, which is why callers assert it
// before reading fields.
template <class T>
std::shared_ptr<T> roundTrip(const T& item) {
    auto back = std::dynamic_pointer_cast<T>(throughStore(item));
    EXPECT_TRUE(back) << "came back as another class than " << item.className();
    if (back) {
        // className gives a C string, so the characters are compared and not the pointers.
        EXPECT_STREQ(back->className(), item.className());
    }
    return back;
}

}  // namespace

// The template argument picks the class that is made, while the class before the :: decides which
// arguments are taken. Without a template argument the class named is the one made.
TEST(KXTableItemTest, ConstructorsMakeTheClassTheyAreSentTo) {
    auto button = KXTableTextItem::itemWithText<KXTableButton>("Go", "kx://go");
    EXPECT_STREQ(button->className(), "KXTableButton");
    EXPECT_EQ(button->text(), "Go");
    EXPECT_EQ(button->URL(), "kx://go");
    // Trailing arguments that are left out stay unset; they do not become empty strings.
    EXPECT_FALSE(button->accessoryURL());

    // After the text and caption come the address and then the accessory address, so "u" is the
    // URL and "a" the accessoryURL.
    auto sub = KXTableCaptionItem::itemWithTextCaption<KXTableSubtextItem>("t", "c", "u", "a");
    EXPECT_EQ(sub->caption(), "c");
    EXPECT_EQ(sub->accessoryURL(), "a");

    auto more = KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("Load more", "20 of 80");
    EXPECT_FALSE(more->isLoading()) << "not busy until marked";
    more->setIsLoading(true);
    EXPECT_TRUE(more->isLoading());

    auto right = KXTableImageItem::itemWithTextImageURL<KXTableRightImageItem>("pic", "bundle://a.png");
    EXPECT_STREQ(right->className(), "KXTableRightImageItem");
    EXPECT_EQ(right->imageURL(), "bundle://a.png");
}

TEST(KXTableItemTest, ANewStyledTextItemHasNoMarginAndAPaddingOfSix) {
    // A null styled text is accepted, and the item can still be archived and read back below.
    auto item = KXTableStyledTextItem::itemWithText(nullptr);
    EXPECT_EQ(item->margin(), gfx::EdgeInsets(0, 0, 0, 0));
    EXPECT_EQ(item->padding(), gfx::EdgeInsets(6, 6, 6, 6));
    auto back = roundTrip(*item);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->padding(), gfx::EdgeInsets(6, 6, 6, 6));
    EXPECT_EQ(back->margin(), gfx::EdgeInsets(0, 0, 0, 0));
}

TEST(KXTableItemTest, ArchivesWriteOnlySetKeysInTheirOwnNames) {
    auto empty = KXTableTextItem::itemWithText(std::nullopt);
    core::Value archive = KXTableItem::archive(*empty);
    // The dumps are compared as whole text, so an extra key, even one holding null, would fail. An
    // item without fields leaves just its class name.
    EXPECT_EQ(archive.dump(), core::Value({{"$class", "KXTableTextItem"}}).dump());
    auto back = roundTrip(*empty);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->text()) << "no text key, no text";

    auto message = KXTableMessageItem::itemWithTitle("Title", "Caption", "Body", 1700000000.0, "http://img", "kx://m");
    core::Value full = KXTableItem::archive(*message);
    EXPECT_EQ(full["title"].stringValue(), "Title");
    EXPECT_EQ(full["caption"].stringValue(), "Caption");
    EXPECT_EQ(full["text"].stringValue(), "Body");
    // The timestamp is passed in as a number but stored as a date value, so a reader of the
    // archive must not expect a number under this key.
    EXPECT_TRUE(full["timestamp"].isDate());
    EXPECT_EQ(full["imageURL"].stringValue(), "http://img");
    EXPECT_EQ(full["URL"].stringValue(), "kx://m");
}

TEST(KXTableItemTest, EveryKindComesBackWithItsArchivedFieldsOnly) {
    auto linked = KXTableTextItem::itemWithText("t", "kx://a", "kx://accessory");
    auto backLinked = roundTrip(*linked);
    ASSERT_TRUE(backLinked);
    EXPECT_EQ(backLinked->URL(), "kx://a");
    EXPECT_FALSE(backLinked->accessoryURL()) << "the accessory address is not archived";

    auto caption = KXTableCaptionItem::itemWithTextCaption<KXTableRightCaptionItem>("text", "cap");
    auto backCaption = roundTrip(*caption);
    ASSERT_TRUE(backCaption);
    EXPECT_EQ(backCaption->caption(), "cap");
    EXPECT_EQ(backCaption->text(), "text");

    // The empty image fills the place between the image address and the item's own URL; the image
    // address is what gets checked after the trip.
    auto subtitle = KXTableSubtitleItem::itemWithTextSubtitle("t", "s", "http://i", gfx::Image(), "kx://s");
    auto backSubtitle = roundTrip(*subtitle);
    ASSERT_TRUE(backSubtitle);
    EXPECT_EQ(backSubtitle->subtitle(), "s");
    EXPECT_EQ(backSubtitle->imageURL(), "http://i");

    auto more = KXTableSubtitleItem::itemWithTextSubtitle<KXTableMoreButton>("More", std::nullopt);
    // Set to true first, since a flag left at its initial false would look the same whether it was
    // archived or not.
    more->setIsLoading(true);
    auto backMore = roundTrip(*more);
    ASSERT_TRUE(backMore);
    EXPECT_FALSE(backMore->isLoading()) << "the busy flag is not archived";
    EXPECT_FALSE(backMore->subtitle());

    auto message = KXTableMessageItem::itemWithTitle("T", std::nullopt, "B", 1234.0);
    auto backMessage = roundTrip(*message);
    ASSERT_TRUE(backMessage);
    EXPECT_EQ(backMessage->title(), "T");
    // A caption that was never set comes back unset, not as an empty string.
    EXPECT_FALSE(backMessage->caption());
    // The timestamp is optional, so its presence is asserted before it is dereferenced.
    ASSERT_TRUE(backMessage->timestamp());
    // The date must turn back into the same number of seconds after passing through the binary
    // plist.
    EXPECT_DOUBLE_EQ(*backMessage->timestamp(), 1234.0);

    auto image = KXTableImageItem::itemWithTextImageURL("t", "http://p");
    auto backImage = roundTrip(*image);
    ASSERT_TRUE(backImage);
    EXPECT_EQ(backImage->imageURL(), "http://p");

    // The item itself comes back as its own class even though its one visible field is lost.
    auto activity = KXTableActivityItem::itemWithText("Loading…");
    auto backActivity = roundTrip(*activity);
    ASSERT_TRUE(backActivity);
    EXPECT_FALSE(backActivity->text()) << "the activity text is not archived";

    // A control item without a control can be archived; the caption is what survives. The view
    // item below behaves the same way.
    auto control = KXTableControlItem::itemWithCaption("Sound", nullptr);
    auto backControl = roundTrip(*control);
    ASSERT_TRUE(backControl);
    EXPECT_EQ(backControl->caption(), "Sound");

    auto view = KXTableViewItem::itemWithCaption("Map", nullptr);
    auto backView = roundTrip(*view);
    ASSERT_TRUE(backView);
    EXPECT_EQ(backView->caption(), "Map");

    // Each pointer is converted to the common base because a braced list in a range-based for
    // needs a single element type.
    for (auto kind : {std::shared_ptr<KXTableTextItem>(KXTableTextItem::itemWithText<KXTableLongTextItem>("a")),
                      std::shared_ptr<KXTableTextItem>(KXTableTextItem::itemWithText<KXTableGrayTextItem>("b")),
                      std::shared_ptr<KXTableTextItem>(KXTableTextItem::itemWithText<KXTableSummaryItem>("c")),
                      std::shared_ptr<KXTableTextItem>(KXTableTextItem::itemWithText<KXTableLink>("d"))}) {
        auto back = std::dynamic_pointer_cast<KXTableTextItem>(throughStore(*kind));
        ASSERT_TRUE(back);
        // The cast above succeeds for all four kinds, so the class name is what shows that, for
        // example, a KXTableLink did not come back as a plain text item.
        EXPECT_STREQ(back->className(), kind->className());
        EXPECT_EQ(back->text(), kind->text());
    }
}

TEST(KXTableItemTest, ArchivesOfUnknownClassesOrWrongShapesGiveNothing) {
    // Three ways to get null: the archive is a string and not a dictionary, the class name is not
    // a known item class, or the "$class" key is missing although a field is there.
    EXPECT_FALSE(KXTableItem::unarchive(core::Value("KXTableTextItem")));
    EXPECT_FALSE(KXTableItem::unarchive(core::Value({{"$class", "NSObject"}})));
    EXPECT_FALSE(KXTableItem::unarchive(core::Value({{"text", "x"}})));
    // A field of the wrong type is left at its initial value.
    auto item = std::dynamic_pointer_cast<KXTableTextItem>(
        KXTableItem::unarchive(core::Value({{"$class", "KXTableTextItem"}, {"text", 42}})));
    // One bad field does not reject the whole archive: with 42 stored under "text" the item is
    // still made, and just its text stays unset.
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->text());
}
