// Answers GNOME's screen-share dialog as a user would, through the accessibility bus: waits for the portal's
// dialog, picks the row whose label is TITLE (a window's title, a monitor's name) or the first row, and presses
// Share; or presses Cancel. Prints "answered" and ends 0 once it pressed, 1 when no such dialog or row came.
//   gnome_share_dialog share TITLE|--first
//   gnome_share_dialog cancel
#include <atspi/atspi.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct Unref {
  void operator()(void* object) const {
    if (object) g_object_unref(object);
  }
};
using Node = std::unique_ptr<AtspiAccessible, Unref>;

std::string name_of(AtspiAccessible* node) {
  gchar* name = atspi_accessible_get_name(node, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

bool has_state(AtspiAccessible* node, AtspiStateType state) {
  std::unique_ptr<AtspiStateSet, Unref> states(atspi_accessible_get_state_set(node));
  return states && atspi_state_set_contains(states.get(), state);
}

// The first node under `node` (itself included) that `match` accepts, depth first.
Node find(AtspiAccessible* node, const std::function<bool(AtspiAccessible*)>& match, int depth = 0) {
  if (!node || depth > 40) return nullptr;
  if (match(node)) return Node(static_cast<AtspiAccessible*>(g_object_ref(node)));
  const int children = atspi_accessible_get_child_count(node, nullptr);
  for (int i = 0; i < children; ++i) {
    Node child(atspi_accessible_get_child_at_index(node, i, nullptr));
    if (Node found = find(child.get(), match, depth + 1)) return found;
  }
  return nullptr;
}

std::function<bool(AtspiAccessible*)> role_named(AtspiRole role, std::function<bool(const std::string&)> name) {
  return [role, name = std::move(name)](AtspiAccessible* node) {
    return atspi_accessible_get_role(node, nullptr) == role && name(name_of(node));
  };
}

Node share_dialog() {
  Node desktop(atspi_get_desktop(0));
  Node portal = find(desktop.get(), role_named(ATSPI_ROLE_APPLICATION,
                                               [](const std::string& n) { return n == "xdg-desktop-portal-gnome"; }));
  return find(portal.get(), role_named(ATSPI_ROLE_FRAME, [](const std::string& n) { return n == "Screen Share"; }));
}

// GTK names a button by its mnemonic text and its label ("_Share Share").
Node button(AtspiAccessible* dialog, const char* label) {
  const std::string mnemonic = std::string("_") + label;
  return find(dialog, role_named(ATSPI_ROLE_PUSH_BUTTON,
                                 [&](const std::string& n) { return n.rfind(mnemonic, 0) == 0 || n == label; }));
}

bool press(AtspiAccessible* node) {
  std::unique_ptr<AtspiAction, Unref> action(atspi_accessible_get_action_iface(node));
  return action && atspi_action_do_action(action.get(), 0, nullptr);
}

// Selects the row: in a list whose rows hold a label `title` (any row with "--first"), that row.
bool select_row(AtspiAccessible* dialog, const std::string& title) {
  bool selected = false;
  (void)find(dialog, [&](AtspiAccessible* node) {
    if (selected || atspi_accessible_get_role(node, nullptr) != ATSPI_ROLE_LIST) return false;
    const int rows = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < rows; ++i) {
      Node row(atspi_accessible_get_child_at_index(node, i, nullptr));
      const bool wanted =
          title == "--first" ||
          find(row.get(), role_named(ATSPI_ROLE_LABEL, [&](const std::string& n) { return n == title; }));
      if (!wanted || !has_state(row.get(), ATSPI_STATE_VISIBLE)) continue;
      std::unique_ptr<AtspiSelection, Unref> selection(atspi_accessible_get_selection_iface(node));
      selected = selection && atspi_selection_select_child(selection.get(), i, nullptr);
      return selected;
    }
    return false;
  });
  return selected;
}

// Tries `step` every 100 ms until it holds or the limit passes.
bool within(std::chrono::seconds limit, const std::function<bool()>& step) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!step()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool share = argc == 3 && std::strcmp(argv[1], "share") == 0;
  if (!share && !(argc == 2 && std::strcmp(argv[1], "cancel") == 0)) {
    std::fprintf(stderr, "usage: gnome_share_dialog share TITLE|--first | cancel\n");
    return 2;
  }
  if (atspi_init() > 1) {
    std::fprintf(stderr, "no accessibility bus\n");
    return 1;
  }
  Node dialog;
  if (!within(60s, [&] { return (dialog = share_dialog()) != nullptr; })) {
    std::fprintf(stderr, "no screen-share dialog came\n");
    return 1;
  }
  if (!share) {
    Node cancel = button(dialog.get(), "Cancel");
    if (!cancel || !press(cancel.get())) {
      std::fprintf(stderr, "could not press Cancel\n");
      return 1;
    }
  } else {
    // The window list fills a moment after the dialog shows; Share is only sensitive once a row is selected.
    const std::string title = argv[2];
    if (!within(20s, [&] { return select_row(dialog.get(), title); })) {
      std::fprintf(stderr, "the dialog lists no row \"%s\"\n", title.c_str());
      return 1;
    }
    Node share_button;
    if (!within(10s,
                [&] {
                  share_button = button(dialog.get(), "Share");
                  return share_button && has_state(share_button.get(), ATSPI_STATE_SENSITIVE);
                }) ||
        !press(share_button.get())) {
      std::fprintf(stderr, "could not press Share\n");
      return 1;
    }
  }
  std::printf("answered\n");
  std::fflush(stdout);
  return 0;
}
