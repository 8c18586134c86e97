// The settings dialog in this process, over a core on a platform without a window system: help
// texts, values repaired on opening, Cancel and Defaults, key capture, and a controller button
// chosen by pressing it on an SDL virtual joystick.

#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "host/profile.h"
#include "host/settings_pages.h"
#include "platform/hdd_create_dialog.h"
#include "platform/sdl_outputs.h"
#include "platform/settings_dialog.h"
#include "tests/core/machine_fixture.h"
#include "tests/host/fake_platform.h"

namespace fs = std::filesystem;

namespace {

// Creates or truncates the file; empty `bytes` leave an empty file, which SetUp uses for the
// settings file.
void write_file(const fs::path& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Waits up to `seconds` for `ready`.
template <class Ready>
bool wait_for(double seconds, Ready ready) {
  // The condition is tried before the clock, so one that already holds returns without a sleep.
  // The sleep blocks this thread, so a condition that depends on Qt events has to process them
  // itself.
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Gives each test a folder, an application over a fake platform and a shared QApplication. A test
// calls start(), changes settings in memory, then passes run_dialog() the work to do inside the
// modal dialog, and checks the settings and the file afterwards.
class DialogInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Set before QApplication is constructed, since that is when Qt picks its platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so they are static and outlive it.
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    qt = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete qt;
    qt = nullptr;
  }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(PELKORA_TEST_DIR) / (std::string("inprocess-") + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Both ROM images have to be in the folder before start() loads them.
    write_file(dir / "IPLROM.DAT", make_ipl());
    write_file(dir / "CGROM.DAT", make_cgrom());
    // A settings file beside the program keeps the run to this folder.
    write_file(dir / "pelkora.ini", {});
    app_construct(app.get(), &pf, dir / "pelkora");
    ASSERT_EQ(app->settings.ini_path, dir / "pelkora.ini");
    pf.window = &app->window;
  }

  // Separate from SetUp so that a test can change settings after the load has repaired them, and
  // so that a test without a machine can leave it out.
  void start() {
    settings_load(&app->settings);
    ASSERT_TRUE(core_load_roms(core));
    ASSERT_TRUE(core_create(core));
  }

  // Also runs after a test that did not call start().
  void TearDown() override { core_destroy(core); }

  // Runs the dialog; `work` runs inside it once it shows and ends it.
  bool run_dialog(std::function<void(QWidget*)> work) {
    // The zero timer fires once the dialog's own event loop runs, as show_settings_dialog blocks
    // until the dialog ends. That is also why capturing `work` by reference holds. If `work`
    // leaves the dialog open, or a failed ASSERT ends it early, the close here counts as Cancel.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      work(dialog);
      if (QApplication::activeModalWidget() == dialog) dialog->close();
    });
    return show_settings_dialog(nullptr, &app->window);
  }

  template <class W>
  static W* control(QWidget* dialog, u32 id) {
    // Controls carry the object name "c" plus their decimal id, such as "c1016". The search is
    // recursive, so controls on pages not shown are found too. A wrong id or widget type gives
    // null after the failure is recorded.
    W* w = dialog->findChild<W*>("c" + QString::number(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
  }

  static void point_at(QWidget* w) {
    // Sent straight to the widget and handled before sendEvent returns, so the help text can be
    // checked on the next line.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(w, &enter);
  }

  static QString text(const char* s) { return QString::fromUtf8(s); }

  static QApplication* qt;
  fs::path dir;
  FakePlatform pf;
  std::unique_ptr<Application> app = std::make_unique<Application>();
  // Points into `app`, so it has to be declared after it: members are initialised in declaration
  // order.
  HostCore* core = &app->core;
};

QApplication* DialogInProcess::qt = nullptr;

TEST_F(DialogInProcess, PointingAtAControlShowsItsHelpInItsPage) {
  start();
  run_dialog([](QWidget* d) {
    QLabel* sound_help = control<QLabel>(d, 1016);
    point_at(control<QWidget>(d, 1001));
    EXPECT_EQ(sound_help->text(), text("OPMの音量を設定します。"));
    point_at(control<QWidget>(d, 1015));
    EXPECT_EQ(sound_help->text(), text("このページの設定をデフォルト値に戻します。"));
    // The page itself has no help text of its own.
    point_at(sound_help->parentWidget());
    EXPECT_EQ(sound_help->text(), "") << "nothing to say clears the label";
    // The slider's help fills the label first; otherwise the empty text expected next would prove
    // nothing.
    point_at(control<QWidget>(d, 1002));
    point_at(control<QWidget>(d, 1004));
    EXPECT_EQ(sound_help->text(), "") << "so does a value label";
    auto* list = control<QTreeWidget>(d, 1118);
    // In a scrolling list the pointer enters the viewport, a child widget, so the help has to be
    // found through its parent.
    point_at(list->viewport());
    EXPECT_EQ(control<QLabel>(d, 1113)->text(), text("接続されているHDDのリストです。")) << "a list's inside is the list";
    point_at(control<QWidget>(d, 1089));  // OPT2
    EXPECT_EQ(control<QLabel>(d, 1026)->text(),
              text("X68000の「OPT2」キーに割り当てるキーを設定します。\n現在の割り当ては「F12」(VK=0x7B/EXT=0) です。"));
  });
}

TEST_F(DialogInProcess, OutOfRangeValuesShowRepairedAndOkWritesOnlyValidOnes) {
  start();
  // As an old program or a hand edit may leave them, past what the load repairs.
  app->settings.volume_opm = 500;
  // Zero is below the range: the dialog shows 1%, and OK later writes 1.
  app->settings.mouse_speed = 0;
  app->settings.filter_adpcm = 9;
  EXPECT_FALSE(run_dialog([](QWidget* d) {
    // The volume counts tenths of a decibel: 500 is cut to 100, which the label shows as 10.0 db.
    EXPECT_EQ(control<QSlider>(d, 1001)->value(), 100);
    EXPECT_EQ(control<QLabel>(d, 1003)->text(), "10.0 db");
    EXPECT_EQ(control<QLabel>(d, 1117)->text(), "1%");
    EXPECT_TRUE(control<QAbstractButton>(d, 1013)->isChecked()) << "the standard ADPCM filter";
  })) << "closing is Cancel";
  EXPECT_EQ(app->settings.volume_opm, 500) << "Cancel changes nothing";

  // The settings still hold the bad values, so this second dialog repairs them again on opening.
  // Just the ADPCM volume is moved; the other corrected values reach the settings through OK
  // alone.
  EXPECT_TRUE(run_dialog([](QWidget* d) {
    control<QSlider>(d, 1002)->setValue(-35);
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  }));
  EXPECT_EQ(app->settings.volume_opm, 100);
  EXPECT_EQ(app->settings.volume_adpcm, -35);
  Profile file;
  file.load(app->settings.ini_path);
  // The fallback 0 differs from the values expected here, so a key missing from the file fails the
  // check.
  EXPECT_EQ(file.get_int("SETTING", "VOLUME_OPM", 0), 100);
  EXPECT_EQ(file.get_int("SETTING", "MOUSE_SPEED", 0), 1);
  EXPECT_EQ(file.get_int("SETTING", "FILTER_ADPCM", 0), 1);
  EXPECT_EQ(file.get_int("SETTING", "VOLUME_ADPCM", 0), -35);
}

TEST_F(DialogInProcess, DefaultsRestoreThePageShown) {
  start();
  app->settings.mouse_speed = 150;
  app->settings.volume_opm = -50;
  run_dialog([](QWidget* d) {
    // The Defaults button of the mouse speed's page: 150 goes back to 75, while the volume on the
    // sound page keeps its -50.
    control<QAbstractButton>(d, 1110)->click();
    EXPECT_EQ(control<QSlider>(d, 1116)->value(), 75);
    EXPECT_EQ(control<QSlider>(d, 1001)->value(), -50) << "another page's setting stays";
    control<QAbstractButton>(d, 1023)->click();
    // Apply commits the values; the close that run_dialog may do afterwards does not take them
    // back.
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Apply)->click();
  });
  EXPECT_EQ(app->settings.mouse_speed, 75);
  EXPECT_EQ(app->settings.volume_opm, -50);
}

// A virtual game controller of two axes and six buttons, for as long as it is in scope.
struct VirtualController {
  // -1 and null mark steps that did not succeed, so the destructor skips undoing them.
  int index = -1;
  SDL_Joystick* stick = nullptr;
  VirtualController() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 6, 0);
    if (index >= 0) stick = SDL_JoystickOpen(index);
  }
  ~VirtualController() {
    // Undone in reverse: the joystick is closed before its device is detached, and the subsystem
    // goes last. `index` is the one given on attaching, so no joystick may come or go before it in
    // the meantime.
    if (stick) SDL_JoystickClose(stick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
    sdl_controllers_close();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
};

TEST_F(DialogInProcess, AControllerButtonIsChosenByPressingIt) {
  // Declared ahead of the dialog, so the controller is there when the device list is filled and
  // outlives the dialog.
  const VirtualController pad;
  ASSERT_NE(pad.stick, nullptr) << SDL_GetError();
  start();
  // Two entries come before the joysticks in the device list. With index 0 the setting is 2, the
  // list has 3 entries and the third is selected.
  app->settings.joystick1_dev = 2 + pad.index;
  run_dialog([&](QWidget* d) {
    QComboBox* device = control<QComboBox>(d, 1017);
    ASSERT_EQ(device->count(), 3 + pad.index);
    EXPECT_EQ(device->currentIndex(), 2 + pad.index);
    QComboBox* button_a = control<QComboBox>(d, 1019);
    EXPECT_EQ(button_a->itemText(1), text("ボタン 1"));
    SDL_JoystickSetVirtualButton(pad.stick, 0, 1);  // held before the question: no answer
    control<QAbstractButton>(d, 1150)->click();
    // SDL counts buttons from 0, while the combo has one entry ahead of "ボタン 1". SDL button 2 is
    // therefore "ボタン 3", at index 3, and 3 is also the value stored.
    SDL_JoystickSetVirtualButton(pad.stick, 2, 1);
    ASSERT_TRUE(wait_for(10, [&] {
      // This runs inside a timer callback of the dialog's loop, so the dialog sees the press only
      // if events are processed here.
      QApplication::processEvents();
      return button_a->currentIndex() == 3;
    })) << "the combo shows " << button_a->currentText().toStdString();
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(app->settings.joystick1_btn1, 3);
  EXPECT_EQ(app->settings.joykey1_btn1, 1) << "the keyboard joystick's choice stays";
}

TEST_F(DialogInProcess, ADirectionAndAButtonTakeAnyControlPressed) {
  const VirtualController pad;
  ASSERT_NE(pad.stick, nullptr) << SDL_GetError();
  start();
  app->settings.joystick1_dev = 2 + pad.index;
  run_dialog([&](QWidget* d) {
    QPushButton* up = control<QPushButton>(d, 1180);
    EXPECT_EQ(up->text(), text("標準"));
    EXPECT_EQ(control<QPushButton>(d, 1194)->text(), text("割り当てなし")) << "buttons press no key at first";
    EXPECT_FALSE(control<QPushButton>(d, 1206)->isEnabled()) << "port 2 has no controller";
    up->click();
    // Fully to the negative side. SDL's axis 1 is shown counted from one, as "軸 2 -".
    SDL_JoystickSetVirtualAxis(pad.stick, 1, -32768);
    ASSERT_TRUE(wait_for(10, [&] {
      QApplication::processEvents();
      return up->text() == text("軸 2 -");
    })) << up->text().toStdString();
    // Back to the centre, so the first axis is the one control moved when the next question is
    // asked.
    SDL_JoystickSetVirtualAxis(pad.stick, 1, 0);
    // B from the pad.stick pushed right, shown as one more entry after the buttons.
    control<QAbstractButton>(d, 1151)->click();
    SDL_JoystickSetVirtualAxis(pad.stick, 0, 32767);
    QComboBox* button_b = control<QComboBox>(d, 1020);
    ASSERT_TRUE(wait_for(10, [&] {
      QApplication::processEvents();
      return button_b->currentText() == text("軸 1 +");
    })) << button_b->currentText().toStdString();
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  // Each axis takes two codes, minus then plus: axis 1 minus is 2 × 1 + 0 = 2, and axis 0 plus is
  // 2 × 0 + 1 = 1.
  EXPECT_EQ(app->settings.joystick1_up, CONTROL_AXIS + 2);
  EXPECT_EQ(app->settings.joystick1_btn2, CONTROL_AXIS + 1);
}

// A key press as the X server reports it: the key's X key code is its scan code.
void press_x_key(QWidget* target, u32 x_keycode) {
  // The Qt key and the text stay empty, so the capture has just the scan code to go by.
  QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, x_keycode, 0, 0);
  QApplication::sendEvent(target, &down);
}

constexpr u32 OPT1_BUTTON = 1088;
constexpr u32 X_KEY_A = 38, X_KEY_F12 = 96, X_KEY_KATAKANA = 101;

TEST_F(DialogInProcess, KeyCaptureRefusesFixedKeysAndCancelPutsTheOldMapBack) {
  start();
  const Settings before = app->settings;
  run_dialog([](QWidget* d) {
    QString refused;
    // Queued before the click below, because click() does not return until the capture dialog has
    // closed. The timer then fires inside that dialog's loop.
    QTimer::singleShot(0, [&] {
      QWidget* capture = QApplication::activeModalWidget();
      press_x_key(capture, X_KEY_A);
      // Copied while the capture is still open; the refused key left it waiting for another.
      refused = capture->findChild<QLabel*>("c1100")->text();
      // F12 belongs to OPT2 by default, so it is accepted, ends the capture and moves to OPT1.
      press_x_key(capture, X_KEY_F12);
    });
    control<QAbstractButton>(d, OPT1_BUTTON)->click();
    EXPECT_EQ(refused, text("「A」キーは固定された割り当てのキーです。\n他のキーを使用してください。"));
    EXPECT_EQ(control<QLabel>(d, 1026)->text(),
              text("「OPT2」キーに割り当てられていた「F12」は、「OPT1」キーに移りました。\n「OPT2」キーは割り当てなしになりました。"));
  });
  // The dialog was closed without OK, so the move shown on the page must not have reached the
  // settings.
  EXPECT_EQ(std::memcmp(app->settings.key_map, before.key_map, sizeof before.key_map), 0);
  EXPECT_EQ(std::memcmp(app->settings.key_slot, before.key_slot, sizeof before.key_slot), 0);
}

TEST_F(DialogInProcess, AnAssignedKeyTakesItsSlotFromAnotherAndOkKeepsIt) {
  start();
  run_dialog([](QWidget* d) {
    // An assignable key ends the capture at once, so one press is enough for click() to return.
    QTimer::singleShot(0, [] { press_x_key(QApplication::activeModalWidget(), X_KEY_KATAKANA); });
    control<QAbstractButton>(d, OPT1_BUTTON)->click();
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(app->settings.key_slot[0x72], 0x0F2) << "OPT1 on XF4's key";
  EXPECT_EQ(app->settings.key_slot[0x58], 0) << "XF4 is left unassigned";
  Profile file;
  file.load(app->settings.ini_path);
  // The slot number in the key's name is hexadecimal, as in key_slot[0x72]. The fallback -1 tells
  // a missing entry from 0, which means unassigned.
  EXPECT_EQ(file.get_int("SETTING", "KEY_72", -1), 0x0F2);
  EXPECT_EQ(file.get_int("SETTING", "KEY_58", -1), 0);
}

TEST_F(DialogInProcess, ANewImageNeverReplacesAnExistingFile) {
  const fs::path taken = dir / "taken.hdf";
  std::ofstream(taken) << "keep";
  QString refusal;
  // Two nested timers for two nested modal loops: the outer one runs in the create dialog, and the
  // inner one, queued before OK is clicked, runs in the message box that the click opens.
  QTimer::singleShot(0, [&] {
    QWidget* ask = QApplication::activeModalWidget();
    ASSERT_NE(ask, nullptr);
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, ask) << "a message refuses the name";
      refusal = box->findChild<QLabel*>("qt_msgbox_label")->text();
      box->close();
    });
    ask->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_FALSE(run_hdd_create_dialog(nullptr, taken));
  EXPECT_TRUE(refusal.startsWith(text("指定されたファイル名のファイルは既に存在しています。"))) << refusal.toStdString();
  // The refusal alone is not enough: the contents must be untouched as well.
  std::ifstream in(taken);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

// In English, the language with the longer key names: the sheet fits a screen 1024 dots wide and
// every key button shows its whole name.
TEST_F(DialogInProcess, TheSheetFitsASmallScreenAndEveryKeyNameShowsWhole) {
  QTranslator english;
  ASSERT_TRUE(english.load(PELKORA_QM_FILE));
  // Installed before the dialog is built, so its texts are looked up in English.
  QCoreApplication::installTranslator(&english);
  start();
  run_dialog([](QWidget* d) {
    d->adjustSize();
    EXPECT_LT(d->width(), 1000);
    for (u32 b = 0; b < KEY_BUTTON_COUNT; ++b) {
      auto* button = control<QPushButton>(d, key_button_id(b));
      // A name may span several lines, and horizontalAdvance does not break them, so each line is
      // measured alone. Four dots are kept free: a button 60 wide may hold a line of 56.
      for (const QString& line : button->text().split('\n'))
        EXPECT_LE(button->fontMetrics().horizontalAdvance(line), button->width() - 4)
            << line.toStdString() << " in a button " << button->width() << " wide";
    }
  });
  QCoreApplication::removeTranslator(&english);
}

TEST_F(DialogInProcess, TheMidiSettingsWaitForAnOutput) {
  start();
  // An id with no device behind it: the list falls back to entry 0, and OK stores that as -1.
  app->settings.midi_device_id = 200;
  run_dialog([](QWidget* d) {
    EXPECT_EQ(control<QComboBox>(d, 1106)->currentIndex(), 0) << "no such device: no MIDI";
    QWidget* module = control<QWidget>(d, 1107);
    EXPECT_FALSE(module->isEnabled());
    auto* soundfont = control<QLineEdit>(d, 1161);
    EXPECT_FALSE(soundfont->isEnabled()) << "the SoundFont is the synthesiser's";
    EXPECT_EQ(soundfont->placeholderText(), SOUNDFONT_DEFAULT);
    // Choosing the synthesiser turns on the module and SoundFont controls and turns off the device
    // list.
    control<QAbstractButton>(d, 1154)->click();
    EXPECT_TRUE(module->isEnabled()) << "the built-in synthesiser takes the reset messages too";
    EXPECT_TRUE(soundfont->isEnabled());
    EXPECT_TRUE(control<QWidget>(d, 1162)->isEnabled());
    EXPECT_FALSE(control<QWidget>(d, 1106)->isEnabled());
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_EQ(app->settings.midi_synth, 1);
  EXPECT_EQ(app->settings.midi_device_id, -1);
}

TEST_F(DialogInProcess, ASerialPortThePortWouldRefuseIsNotAppliedAndTheLanguageWaitsForTheNextStart) {
  start();
  QString refusal, notice;
  // Has to be called before the click that opens the message box, since that click blocks until
  // the box closes. `into` is captured by value because the timer fires after this function has
  // returned.
  auto read_next_box = [](QString* into) {
    QTimer::singleShot(0, [into] {
      QWidget* box = QApplication::activeModalWidget();
      ASSERT_NE(box, nullptr);
      *into = box->findChild<QLabel*>("qt_msgbox_label")->text();
      box->close();
    });
  };
  EXPECT_TRUE(run_dialog([&](QWidget* d) {
    auto* kind = control<QComboBox>(d, 1163);
    auto* detail = control<QLineEdit>(d, 1164);
    EXPECT_EQ(kind->currentIndex(), 0);
    EXPECT_FALSE(detail->isEnabled());
    // Qt emits activated for a user's choice, not for one made in code, so the test emits it. The
    // combo's own index does not change; the entry travels in the argument.
    emit kind->activated(2);
    EXPECT_TRUE(detail->isEnabled()) << "a TCP port takes a number";
    // setText does not emit textEdited, so the signal follows by hand. 70000 is above 65535, the
    // highest TCP port.
    detail->setText("70000");
    emit detail->textEdited("70000");
    QAbstractButton* ok = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    read_next_box(&refusal);
    ok->click();
    EXPECT_EQ(QApplication::activeModalWidget(), d) << "the dialog stays open";
    detail->setText("2323");
    emit detail->textEdited("2323");
    emit control<QComboBox>(d, 1165)->activated(1);
    // The port is valid now, but the changed language brings up a notice, so this OK needs a
    // reader for its box too.
    read_next_box(&notice);
    ok->click();
  }));
  EXPECT_TRUE(refusal.startsWith(text("RS-232Cの接続先が正しくありません。"))) << refusal.toStdString();
  EXPECT_TRUE(notice.startsWith(text(RESTART_NOTICE))) << notice.toStdString();
  // The kind and the number are joined into one string, here "tcp:" and "2323".
  EXPECT_EQ(app->settings.serial_port, "tcp:2323");
  EXPECT_EQ(app->settings.language, "en");
  Profile file;
  file.load(app->settings.ini_path);
  EXPECT_EQ(file.get_string("SETTING", "SERIAL_PORT", ""), "tcp:2323");
  EXPECT_EQ(file.get_string("SETTING", "LANGUAGE", ""), "en");
}

}  // namespace
