// The thumbnail grid of a photo source: rows of four thumbnails (each the
// photo's thumbnail version) under the source's title. A tapped thumbnail is
// reported to the delegate and, unless the delegate declines, opens the
// photo: through the navigator when the photo has an address of its own,
// else in a new photo viewer pushed on the navigation stack. A delegate also
// gives the grid a "Done" button that takes it off the stack.
//
// The source is the screen's model: its load notices rebuild the grid.
// Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "toolkit/navigation/KXModelViewController.h"
#include "toolkit/navigation/KXPhotoView.h"
#include "ui/TableView.h"

class KXThumbsViewController;
class KXURLTargetClass;
class KXThumbView;

class KXThumbsViewControllerDelegate {
public:
    virtual ~KXThumbsViewControllerDelegate();
    virtual void thumbsViewControllerDidSelectPhoto(KXThumbsViewController& controller,
                                                    const std::shared_ptr<KXPhoto>& photo) = 0;
    // Whether the grid opens the photo itself (no answer: it does).
    virtual std::optional<bool> thumbsViewControllerShouldNavigateToPhoto(KXThumbsViewController& controller,
                                                                          const std::shared_ptr<KXPhoto>& photo) {
        return std::nullopt;
    }
};

class KXThumbsViewController : public KXModelViewController {
public:
    static constexpr int kColumns = 4;
    static constexpr double kThumbSize = 75;
    static constexpr double kSpacing = 4;

    // The delegate is held weakly.
    explicit KXThumbsViewController(std::weak_ptr<KXThumbsViewControllerDelegate> delegate = {});
    // The class that URL patterns make grids of: a grid opened with a
    // controller under "delegate" in its query takes it as its delegate.
    static std::shared_ptr<const KXURLTargetClass> targetClass();
    ~KXThumbsViewController() override;

    std::shared_ptr<KXThumbsViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<KXThumbsViewControllerDelegate> delegate);

    const std::shared_ptr<KXPhotoSource>& photoSource() const { return photoSource_; }
    // Keeps the source, takes its title and shows its photos.
    void setPhotoSource(std::shared_ptr<KXPhotoSource> source);

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    // The thumbnail shown for a photo index (null when its row is not on screen).
    std::shared_ptr<KXThumbView> thumbViewAtIndex(int index);
    // What a tap on a thumbnail does.
    void thumbnailTapped(int index);

    // ---- KXModelViewController ----
    void showModel(bool show) override;
    void didLoadModel(bool firstTime) override;
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    class Rows;

private:
    void updateDoneButton();
    void insetBelowNavigationBar();

    std::weak_ptr<KXThumbsViewControllerDelegate> delegate_;
    std::shared_ptr<KXPhotoSource> photoSource_;
    std::shared_ptr<ui::TableView> tableView_;
    std::shared_ptr<Rows> rows_;
    // Watched by the Done button's action, which may outlive the screen.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
