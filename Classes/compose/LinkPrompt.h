// The composers' link prompt: a title, a text field filled with "http://",
// Cancel and OK. It does not block: OK hands the markup made from `format`
// ("%@" replaced by the entered text, the empty text included) to `insert`;
// `dismissed` runs once the prompt has gone after OK (the focus can then go
// back to the body). Cancel does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {
class AlertView;
}

namespace compose {

std::shared_ptr<ui::AlertView> askForLink(const char* title, const char* format,
                                          std::function<void(const std::string& markup)> insert,
                                          std::function<void()> dismissed = {});

}  // namespace compose
