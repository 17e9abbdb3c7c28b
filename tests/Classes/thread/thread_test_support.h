// What the thread screens' tests share: the drawn pictures that open the
// gallery, found in a view tree.
#pragma once

#include <functional>
#include <vector>

#include "content/ZBContentDrawer.h"
#include "ui/Button.h"
#include "ui/View.h"

namespace threadtest {

// The buttons below `root` that open the gallery (picture thumbnails), in
// drawing order.
inline std::vector<ui::Button*> galleryButtons(ui::View& root) {
    std::vector<ui::Button*> out;
    std::function<void(ui::View&)> walk = [&](ui::View& v) {
        for (const auto& s : v.subviews()) {
            auto* b = dynamic_cast<ui::Button*>(s.get());
            const auto* a = b ? b->userDataAs<ZBContentAction>() : nullptr;
            if (a && a->kind == ZBContentAction::Kind::Gallery) out.push_back(b);
            walk(*s);
        }
    };
    walk(root);
    return out;
}

}  // namespace threadtest
