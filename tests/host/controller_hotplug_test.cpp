/*
 * Checks that the roster keeps the name a controller came with, because a removal brings only an
 * id. Each applied change updates the roster and returns the message to show, or an empty string
 * when there is nothing to say. The main loop is then driven with queued changes to show that it
 * feeds them to the core's roster and puts the message in the window.
 */
#include "host/controller_hotplug.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "resources/texts.h"

namespace {

// The message text and the controller's name travel in one string with a tab between them.
std::string added(const std::string& name) { return std::string(TEXT_MESSAGE_CONTROLLER_ADDED) + "\t" + name; }
std::string removed(const std::string& name) { return std::string(TEXT_MESSAGE_CONTROLLER_REMOVED) + "\t" + name; }

TEST(ControllerRoster, NamesTheControllerThatGoesByTheIdItCameWith) {
  ControllerRoster roster;
  EXPECT_EQ(controller_roster_apply(&roster, {true, 3, "Pad A"}), added("Pad A"));
  EXPECT_EQ(controller_roster_apply(&roster, {true, 7, "Pad B"}), added("Pad B"));
  EXPECT_EQ(controller_roster_apply(&roster, {false, 3, {}}), removed("Pad A"));
  EXPECT_EQ(controller_roster_apply(&roster, {false, 3, {}}), "") << "gone already";
  EXPECT_EQ(controller_roster_apply(&roster, {false, 9, {}}), "") << "never seen";
  // A new controller on a freed id is named as itself when it goes.
  EXPECT_EQ(controller_roster_apply(&roster, {true, 7, "Pad C"}), added("Pad C"));
  // Pad B was not reported gone: Pad C took over its entry under id 7, so this one removal leaves
  // the roster empty.
  EXPECT_EQ(controller_roster_apply(&roster, {false, 7, {}}), removed("Pad C"));
  EXPECT_TRUE(roster.connected.empty());
}

struct ControllerHotplugTest : AppFixture {};

TEST_F(ControllerHotplugTest, TheMainLoopShowsEachChangeWhilePaused) {
  ASSERT_TRUE(core_load_roms(core));
  ASSERT_TRUE(core_create(core));
  core->paused = true;
  pf.controller_changes.push_back({true, 0, "Arcade Stick"});
  main_loop_iteration(core);
  EXPECT_EQ(app->window.message, added("Arcade Stick"));
  EXPECT_TRUE(pf.controller_changes.empty());

  pf.controller_changes.push_back({true, 1, "Game Pad"});
  pf.controller_changes.push_back({false, 0, {}});
  main_loop_iteration(core);
  EXPECT_EQ(app->window.message, removed("Arcade Stick")) << "every waiting change is taken, the last one shown";
  ASSERT_EQ(core->controllers.connected.size(), 1u);
  EXPECT_EQ(core->controllers.connected[0].name, "Game Pad");

  app->window.message.clear();
  pf.controller_changes.push_back({false, 5, {}});
  main_loop_iteration(core);
  EXPECT_EQ(app->window.message, "") << "an unknown controller going says nothing";
}

}  // namespace
