// The gallery's pages. A page file registers itself with a static:
//   static const bool registered = gallery::addPage("views", 10, buildViewsPage);
// Pages show in the order of their rank, then their name. Page files are
// named *Page.cpp (the build picks them up).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/View.h"

namespace gallery {

struct Page {
    std::string name;  // also the PNG's file name
    int rank = 0;
    // Builds the page's content for an area of `size` points.
    std::function<std::shared_ptr<ui::View>(ui::Size size)> build;
};

bool addPage(std::string name, int rank, std::function<std::shared_ptr<ui::View>(ui::Size)> build);
std::vector<Page> pages();

}  // namespace gallery
