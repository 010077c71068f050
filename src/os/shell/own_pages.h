#pragma once
// Whether a URI is one of the program's own pages (the page scheme's one origin). Camera, clipboard and device
// permissions go to those pages only, whatever the navigation rules let a view show.

#include <string_view>

namespace pv::shell {

bool is_own_page(std::string_view uri);

}  // namespace pv::shell
