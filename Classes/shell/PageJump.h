// ZBPageIndexController: the thread page's modal "Jump To" dialog. It tells
// how many posts and pages the thread has, takes a page number and hands it
// back.
//
// A screen opens it with a PageJumpRequest: the topic, its total of posts and
// the call that takes the chosen page: the page reaches the screen only
// through that call. A request without a total reads the thread's stored one,
// "VTRT_totalPostNum:<topic id>:<forum address>". Posts per page are the
// setting newKLengthKey.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/TextField.h"
#include "ui/ViewController.h"

namespace ui {
class AlertView;
class Label;
}  // namespace ui

namespace shell {

inline constexpr int kPageJumpLabelTag = 1;
inline constexpr int kPageJumpFieldTag = 9999;
// Posts per page when the setting holds no usable value.
inline constexpr int64_t kDefaultPostsPerPage = 20;

// What a screen opens the dialog with.
struct PageJumpRequest {
    std::string topicID{};
    // None: the thread's stored total.
    std::optional<int64_t> totalPosts{};
    // The chosen page (1 is the first), called on the main thread as the
    // dialog closes; not called for "Cancel".
    std::function<void(int64_t page)> chosen{};
};

class ZBPageIndexController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    explicit ZBPageIndexController(PageJumpRequest request);

    // The number of pages of `total` posts at `perPage` posts a page (a
    // per-page value below 1 counts as the default).
    static int64_t pagesFor(int64_t total, int64_t perPage);
    // The page a typed text chooses, or nothing when it is not a page of the
    // thread (0 or less, beyond the last, not a number).
    static std::optional<int64_t> validPage(std::string_view text, int64_t pages);

    const std::string& topicID() const { return topicID_; }
    int64_t totalPosts() const;
    int64_t pages() const;

    // "Jump" and the keyboard's Go: checks the number and answers.
    void dismissController();
    // "Cancel".
    void CancelJump();

    ui::Label* label() const { return label_.get(); }
    ui::TextField* field() const { return field_.get(); }
    // The "Invalid Page Number" alert while it shows.
    std::shared_ptr<ui::AlertView> invalidAlert() const;

    // ---- ViewController ----
    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;
    void willAnimateRotationToInterfaceOrientation(int orientation, double duration) override;

    // ---- TextFieldDelegate ----
    bool textFieldShouldReturn(ui::TextField& field) override;

private:
    void layoutForOrientation(int orientation);

    std::string topicID_;
    // The forum of the topic: the one the dialog is made for.
    std::string forumURL_;
    std::optional<int64_t> totalPosts_;
    std::function<void(int64_t page)> chosen_;
    std::shared_ptr<ui::Label> label_;
    std::shared_ptr<ui::TextField> field_;
    std::weak_ptr<ui::AlertView> alert_;
};

}  // namespace shell
