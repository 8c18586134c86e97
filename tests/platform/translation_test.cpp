// The English translation covers every menu item, dialog and message of the program.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <memory>

#include "host/menu_model.h"
#include "platform/ui_text.h"
#include "resources/texts.h"

namespace {

bool has_japanese(const QString& text) {
  for (QChar c : text)
    if (c.unicode() >= 0x3000) return true;
  return false;
}

TEST(Translation, EnglishCoversEveryMenuItemAndMessage) {
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> qt;
  if (!QCoreApplication::instance()) qt = std::make_unique<QCoreApplication>(argc, argv);
  QTranslator english;
  ASSERT_TRUE(english.load(PELKORA_QM_FILE)) << PELKORA_QM_FILE;
  QCoreApplication::installTranslator(&english);
  for (const MenuEntry& e : menu_entries()) {
    if (!e.text) continue;
    EXPECT_FALSE(has_japanese(ui_text(e.text))) << e.text << " -> " << ui_text(e.text).toStdString();
  }
  for (const char* text : {TEXT_IPL_MISSING, TEXT_CGROM_MISSING, TEXT_CORE_FAILED, TEXT_SOUND_FAILED, TEXT_VIDEO_FAILED,
                           TEXT_IMAGE_REFUSED, TEXT_WRITE_BACK_FAILED, TEXT_SCREENSHOT_FAILED, TEXT_DISK_DIALOG_TITLE,
                           TEXT_DISK_DIALOG_FILTER})
    EXPECT_FALSE(has_japanese(ui_text(text))) << text;
  EXPECT_EQ(ui_text("リセット\tCtrl+Shift+R"), "Reset\tCtrl+Shift+R") << "the shortcut stays";
  const std::string with_path = std::string(TEXT_IMAGE_REFUSED) + "\n/home/ユーザー/game.xdf";
  EXPECT_EQ(ui_text(with_path.c_str()), QString::fromUtf8("The disk image could not be read.\n/home/ユーザー/game.xdf"));
  QCoreApplication::removeTranslator(&english);
  EXPECT_EQ(ui_text("リセット"), QString::fromUtf8("リセット")) << "Japanese without a translation";
}

}  // namespace
