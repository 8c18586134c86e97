/*
 * Keeps the roster of connected controllers in step with the platform's reports and turns each
 * change that matters into a message for the window.
 */
#include "controller_hotplug.h"

#include <algorithm>

#include "core.h"
#include "host_platform.h"
#include "resources/texts.h"
#include "window.h"

std::string controller_roster_apply(ControllerRoster* roster, const ControllerChange& change) {
  auto& list = roster->connected;
  auto known = std::find_if(list.begin(), list.end(), [&](const ControllerRoster::Entry& e) { return e.id == change.id; });
  if (change.added) {
    // An id seen again is a new controller that took over a freed id.
    if (known != list.end()) known->name = change.name;
    else list.push_back({change.id, change.name});
    return std::string(TEXT_MESSAGE_CONTROLLER_ADDED) + "\t" + change.name;
  }
  // An unknown id gives an empty text, which the caller takes as nothing to show.
  if (known == list.end()) return {};
  // The name comes from the roster, and must be copied before erase invalidates the iterator.
  std::string text = std::string(TEXT_MESSAGE_CONTROLLER_REMOVED) + "\t" + known->name;
  list.erase(known);
  return text;
}

void core_take_controller_changes(HostCore* core) {
  ControllerChange change;
  while (core->platform->next_controller_change(&change)) {
    std::string text = controller_roster_apply(&core->controllers, change);
    if (!text.empty()) menu_show_message(core->window, std::move(text));
  }
}
