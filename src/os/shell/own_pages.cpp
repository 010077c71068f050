#include "os/shell/own_pages.h"

#include "os/shell/app.h"

namespace pv::shell {

bool is_own_page(std::string_view uri) {
  const std::string_view origin = page_origin;
  if (!uri.starts_with(origin)) return false;
  // The origin must end where the URI's path, query or fragment begins: "pv://localhost.evil" is another host.
  return uri.size() == origin.size() || uri[origin.size()] == '/' || uri[origin.size()] == '?' ||
         uri[origin.size()] == '#';
}

}  // namespace pv::shell
