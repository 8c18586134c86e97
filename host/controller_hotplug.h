#pragma once
// Game controllers plugged in and pulled out while the program runs. The platform reports each
// change as it happens; the user is told which controller it was, by name.

#include <string>
#include <vector>

#include "core/types.h"

struct HostCore;

// One controller plugged in (with its name) or pulled out (by the id it came with).
struct ControllerChange {
  bool added;
  i32 id;
  std::string name;
};

// The controllers plugged in, each by the id and the name it came with.
struct ControllerRoster {
  struct Entry {
    i32 id;
    std::string name;
  };
  std::vector<Entry> connected;
};

// Records the change; the message to show, with the controller's name after a tab, or empty when
// a controller that was never seen is pulled out.
std::string controller_roster_apply(ControllerRoster* roster, const ControllerChange& change);
// Takes every change the platform has waiting and shows a message for each.
void core_take_controller_changes(HostCore* core);
