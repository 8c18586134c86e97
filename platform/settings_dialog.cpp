/*
 * Shows the settings as a modal dialog with one tab per page and applies them on OK or Apply. The
 * controls write into a private copy of the settings and then call edited(), which runs a list of
 * refresher functions that set the controls from that copy again and enables Apply when the copy
 * differs from the settings in use. Pages are built from hand-written parts followed by the
 * controls of a shared table. Help texts follow the pointer through an event filter. Only commit()
 * passes the copy on, after checking it.
 */
#include "settings_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "hdd_create_dialog.h"
#include "host/core.h"
#include "host/dialog_folders.h"
#include "host/hotkeys.h"
#include "host/keyboard.h"
#include "host/paths.h"
#include "host/rom_check.h"
#include "host/menu_model.h"
#include "host/settings_pages.h"
#include "host/window.h"
#include "key_capture_dialog.h"
#include "qt_paths.h"
#include "resources/texts.h"
#include "rtmidi_output.h"
#include "sdl_outputs.h"
#include "ui_text.h"

namespace fs = std::filesystem;

namespace {

// Fixed texts go through ui_text, while the std::string overload takes its UTF-8 as it stands,
// which suits paths, device names and messages already made. The argument's type alone decides
// which of the two happens.
QString qs(const char* s) { return ui_text(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Object names such as "c1107" let findChild reach a control by number from code that holds no
// pointer to it.
QString control_name(u32 id) { return "c" + QString::number(id); }

// Values from 2 up are host controllers: 2 is SDL's controller 0, 3 is controller 1.
// wait_for_control subtracts the same 2.
bool port_device_is_controller(const Settings& s, u32 port) { return s.*joystick_device_field(port) >= 2; }

// Where each key button sits, in the order of the buttons: the keys of the X68000 keyboard
// around the main block, the editing and cursor keys, and the keypad.
struct KeyPlace {
  // A grid cell and the cells it covers: {4, 7, 1, 2} starts at row 4, column 7 and takes columns
  // 7 and 8.
  int row, column, rows, columns;
};

constexpr KeyPlace KEY_PLACES[KEY_BUTTON_COUNT] = {
    {0, 0, 1, 1},  {0, 1, 1, 1},  {1, 0, 1, 1},  {2, 0, 1, 1},  {3, 0, 1, 1},  {4, 0, 1, 1},  {4, 7, 1, 2},
    {5, 0, 1, 1},  {5, 1, 1, 1},  {5, 2, 1, 1},  {5, 4, 1, 1},  {5, 5, 1, 1},  {5, 6, 1, 1},  {5, 7, 1, 1},
    {1, 8, 1, 1},  {0, 5, 1, 1},  {0, 6, 1, 1},  {0, 7, 1, 1},  {0, 8, 1, 1},  {0, 9, 1, 1},  {0, 10, 1, 1},
    {0, 11, 1, 1}, {1, 9, 1, 1},  {1, 10, 1, 1}, {1, 11, 1, 1}, {1, 12, 1, 1}, {2, 9, 1, 1},  {2, 10, 1, 1},
    {2, 11, 1, 1}, {1, 13, 1, 1}, {1, 14, 1, 1}, {1, 15, 1, 1}, {2, 12, 1, 1}, {2, 13, 1, 1}, {2, 14, 1, 1},
    {2, 15, 1, 1}, {3, 12, 1, 1}, {3, 13, 1, 1}, {3, 14, 1, 1}, {3, 15, 1, 1}, {4, 12, 1, 1}, {4, 13, 1, 1},
    {4, 14, 1, 1}, {5, 12, 1, 1}, {5, 13, 1, 1}, {5, 14, 1, 1}, {4, 15, 2, 1}, {4, 9, 1, 1},  {3, 10, 1, 1},
    {4, 10, 1, 1}, {4, 11, 1, 1}, {6, 12, 1, 1}, {6, 13, 1, 1}, {4, 6, 1, 1},  {1, 7, 1, 1},
};

// The key's name on its button, without the group the name starts with; a name of two words
// takes two lines, so that the sixteen columns of keys fit a small screen.
QString key_label(const char* name) {
  std::string text = name;
  for (const std::string prefix : {"テンキー ", "カーソルキー "})
    if (text.starts_with(prefix)) text = text.substr(prefix.size());
  // Passed through ui_text only after the group is cut off, so the lookup is for the short name.
  QString label = qs(text.c_str());
  // Both words need at least two characters for the break: "AB CD" has its space at 2 and 5
  // characters, so 4 < 5 splits it, while "AB C" fails 4 < 4 and stays on one line.
  if (const qsizetype space = label.indexOf(' '); space > 1 && space + 2 < label.size()) label[space] = '\n';
  return label;
}

class SettingsDialog : public QDialog {
 public:
  SettingsDialog(QWidget* parent, MainWindow* window);
  bool applied() const { return applied_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the build functions need of a page under construction. The help label is null on a page
  // without one; help_for accepts that, so builders can pass it on unchecked.
  struct Page {
    QWidget* widget;
    QVBoxLayout* body;
    QLabel* help;
  };

  Page make_page(const SettingsPage& info);
  void finish_page(const SettingsPage& info, Page& page);
  void add_table_controls(Page& page, SettingsPageId id);
  void build_keyboard(Page& page);
  void build_joystick(Page& page);
  void build_sound(Page& page);
  void build_midi(Page& page);
  void build_sasi(Page& page);
  void build_other(Page& page);
  void build_hotkeys(Page& page);
  // A text field bound to a text setting, shown as `show` makes it and stored as `store` does.
  QLineEdit* text_field(u32 id, QLabel* help, const std::function<QString()>& show,
                        const std::function<void(const QString&)>& store);
  void build_version(Page& page);
  // The help shown while the pointer is over `widget`, in its page's label.
  void help_for(QWidget* widget, QLabel* label, std::function<QString()> text);
  void help_for(QWidget* widget, QLabel* label, u32 id);
  void edited();
  void refresh();
  // False when the edited settings cannot be applied; the user has been told why.
  bool commit();
  // Waits for a control of the port's controller to go down and stores it in `field`.
  void wait_for_control(u32 port, i32 Settings::*field, QPushButton* trigger);
  void build_joystick_mapping(Page& page);

  MainWindow* window_;
  HostCore* core_;
  // The working copy. Cancel simply drops it; a change made here has no effect on the running
  // settings until commit().
  Settings edit_;
  // Set by the first commit and not cleared again, so Apply followed by Cancel still reports that
  // settings were applied.
  bool applied_ = false;
  QTabWidget* tabs_;
  QPushButton* apply_;
  // Run in the order they were added. They hold plain widget pointers, so a widget used by one
  // must live as long as the dialog.
  std::vector<std::function<void()>> refreshers_;
  struct Help {
    QLabel* label;
    std::function<QString()> text;
  };
  // Keyed by QObject because that is what the event filter is handed; a widget has one entry, and
  // a later help_for replaces it.
  std::map<QObject*, Help> help_;
  // Listed once as the dialog opens; the position in it is the value stored in a port's device
  // setting.
  std::vector<JoystickDevice> devices_;
  // One timer serves all the capture buttons, so only one wait can run at a time.
  QTimer button_wait_;
};

SettingsDialog::SettingsDialog(QWidget* parent, MainWindow* window)
    : QDialog(parent), window_(window), core_(window->core), edit_(*window->settings) {
  setWindowTitle(qs(SETTINGS_CAPTION));
  settings_fit(&edit_);
  std::vector<HostController> controllers = sdl_controller_list();
  // Needed before the pages are built: build_joystick fills its lists from devices_, and the
  // refreshers index into it.
  devices_ = joystick_devices(controllers);

  tabs_ = new QTabWidget;
  for (const SettingsPage& info : SETTINGS_PAGES) {
    Page page = make_page(info);
    switch (info.id) {
      case SettingsPageId::Keyboard: build_keyboard(page); break;
      case SettingsPageId::Joystick: build_joystick(page); break;
      case SettingsPageId::Sound: build_sound(page); break;
      case SettingsPageId::Midi: build_midi(page); break;
      case SettingsPageId::Sasi: build_sasi(page); break;
      case SettingsPageId::Other: build_other(page); break;
      case SettingsPageId::Version: build_version(page); break;
      default: break;
    }
    // The order sets the layout: a page's own controls, then those of the table, then the stretch,
    // help and defaults button from finish_page.
    add_table_controls(page, info.id);
    finish_page(info, page);
    // The parts of a control (a list's viewport, its scroll bars) show the control's help;
    // pointing at anything else on the page clears it.
    const std::map<QObject*, Help> controls = help_;
    // Looked up in the copy because help_for adds to help_ during this loop; only widgets that
    // were given help while the page was built count as controls.
    for (QWidget* child : page.widget->findChildren<QWidget*>()) {
      if (controls.count(child)) continue;
      std::function<QString()> text = [] { return QString(); };
      for (QWidget* up = child->parentWidget(); up && up != page.widget; up = up->parentWidget())
        if (auto it = controls.find(up); it != controls.end()) {
          // The nearest ancestor with help wins. With none below the page itself, the empty text
          // stays and clears the label.
          text = it->second.text;
          break;
        }
      help_for(child, page.help, text);
    }
    tabs_->addTab(page.widget, qs(info.caption));
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
  buttons->button(QDialogButtonBox::Cancel)->setText(qs(CANCEL_TEXT));
  apply_ = buttons->button(QDialogButtonBox::Apply);
  apply_->setText(qs(APPLY_TEXT));
  // OK closes the dialog only when commit() accepts the settings; otherwise the user stays on the
  // page to correct them.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    if (commit()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(apply_, &QPushButton::clicked, this, [this] { commit(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  layout->addWidget(buttons);

  // Page turning as property sheets have it; a shortcut, because combo boxes take Ctrl+Tab as
  // text to search for.
  const std::pair<QKeySequence, int> turns[] = {{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                                {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                                                {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}};
  for (const auto& turn : turns)
    connect(new QShortcut(turn.first, this), &QShortcut::activated, this, [this, step = turn.second] {
      // Adding the count keeps the left side of % from going negative: with 7 pages, stepping back
      // from page 0 gives (0 - 1 + 7) % 7 = 6.
      tabs_->setCurrentIndex((tabs_->currentIndex() + step + tabs_->count()) % tabs_->count());
    });
  button_wait_.setInterval(20);
  refresh();
  // Sets the first state of Apply, which stays disabled unless fitting the copy to this host
  // already made it differ from the settings in use.
  edited();
  // Focus starts inside the first page, so that Ctrl+Tab carries it into each next page.
  if (QWidget* first = findChild<QWidget*>(control_name(1095))) first->setFocus();
}

SettingsDialog::Page SettingsDialog::make_page(const SettingsPage& info) {
  Page page{new QWidget, nullptr, nullptr};
  page.body = new QVBoxLayout(page.widget);
  // A zero help_label means a page without help, and finish_page then leaves out the defaults
  // button too.
  if (info.help_label) {
    page.help = new QLabel;
    page.help->setObjectName(control_name(info.help_label));
    page.help->setWordWrap(true);
    page.help->setFrameShape(QFrame::StyledPanel);
    // Keeps three lines of room even while empty, so that a short help text does not make the
    // controls above move: a line spacing of 16 gives 56 pixels.
    page.help->setMinimumHeight(page.help->fontMetrics().lineSpacing() * 3 + 8);
    page.help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Entering a bare part of the page counts as leaving a control, so the page itself gets an
    // empty text.
    help_for(page.widget, page.help, [] { return QString(); });
  }
  return page;
}

void SettingsDialog::finish_page(const SettingsPage& info, Page& page) {
  page.body->addStretch();
  if (!page.help) return;
  page.body->addWidget(page.help);
  auto* defaults = new QPushButton(qs(DEFAULTS_TEXT));
  defaults->setObjectName(control_name(info.defaults_button));
  // Push buttons in a QDialog are auto-default, so Enter could press this one in place of OK. The
  // other buttons on the pages turn it off for the same reason.
  defaults->setAutoDefault(false);
  help_for(defaults, page.help, info.defaults_button);
  connect(defaults, &QPushButton::clicked, this, [this, id = info.id] {
    // Resets only this page's settings, and only in the working copy; OK or Apply is still needed.
    settings_page_defaults(&edit_, id);
    edited();
  });
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(defaults);
  page.body->addLayout(row);
}

void SettingsDialog::add_table_controls(Page& page, SettingsPageId id) {
  std::map<std::string, QVBoxLayout*> groups;
  // Made at the first combo box or slider, and shared by those that follow. With a table order of
  // combo, check box, slider, the slider therefore joins the combo above the check box.
  QFormLayout* form = nullptr;
  auto form_row = [&](const SettingControl& c, QWidget* buddy, QWidget* field) {
    if (!form) {
      form = new QFormLayout;
      page.body->addLayout(form);
    }
    auto* caption = new QLabel(qs(c.text));
    caption->setBuddy(buddy);
    form->addRow(caption, field);
  };
  // The lambdas below keep references to these table entries, so the table must stay in place for
  // as long as the dialog lives.
  for (const SettingControl& c : settings_controls()) {
    if (c.page != id) continue;
    QWidget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::Check: {
        auto* box = new QCheckBox(qs(c.text));
        connect(box, &QCheckBox::toggled, this, [this, &c](bool on) {
          edit_.*c.field = on ? 1 : 0;
          edited();
        });
        refreshers_.push_back([this, box, &c] { box->setChecked(edit_.*c.field != 0); });
        page.body->addWidget(box);
        widget = box;
        break;
      }
      case ControlKind::Combo: {
        auto* combo = new QComboBox;
        for (const char* choice : c.choices) combo->addItem(qs(choice));
        // activated comes only from a choice by the user. toggled and valueChanged, used by the
        // other kinds, also follow changes made by code, which is why refresh() blocks signals.
        connect(combo, &QComboBox::activated, this, [this, &c](int index) {
          edit_.*c.field = combo_value(c, index);
          edited();
        });
        refreshers_.push_back([this, combo, &c] { combo->setCurrentIndex(combo_index(c, edit_.*c.field)); });
        form_row(c, combo, combo);
        widget = combo;
        break;
      }
      case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal);
        // For a slider the table's value is the lower end of the range and its step the upper one.
        // A page step is a tenth of the range, so 0 to 100 moves by 10.
        slider->setRange(c.value, c.step);
        slider->setPageStep((c.step - c.value) / 10);
        auto* value = new QLabel;
        value->setObjectName(control_name(c.value_label));
        // Sized for a long text, so that the slider beside it does not change length while it is
        // dragged.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance("-24.0 db") + 8);
        connect(slider, &QSlider::valueChanged, this, [this, &c](int v) {
          edit_.*c.field = v;
          edited();
        });
        refreshers_.push_back([this, slider, value, &c] {
          slider->setValue(edit_.*c.field);
          value->setText(qs(slider_text(c, edit_.*c.field)));
        });
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(slider, 1);
        row->addWidget(value);
        form_row(c, slider, holder);
        widget = slider;
        break;
      }
      case ControlKind::Radio: {
        // A reference into the map: the first radio button of a group fills the entry with its new
        // box's layout, and the later ones with the same group text find it there.
        QVBoxLayout*& group = groups[c.group];
        if (!group) {
          auto* box = new QGroupBox(qs(c.group));
          group = new QVBoxLayout(box);
          page.body->addWidget(box);
          // Owned by the box and found again through it below, which saves a second map. It makes
          // the radio buttons in the box exclusive.
          new QButtonGroup(box);
        }
        auto* radio = new QRadioButton(qs(c.text));
        group->parentWidget()->findChild<QButtonGroup*>()->addButton(radio);
        group->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, [this, &c](bool on) {
          // A change of choice toggles two buttons, the old one off and the new one on; only the
          // new one may store its value.
          if (!on) return;
          edit_.*c.field = c.value;
          edited();
        });
        // Qt ignores unchecking the checked button of an exclusive group, so the order does not
        // matter: the button whose value matches is checked and the old one goes off with it.
        refreshers_.push_back([this, radio, &c] { radio->setChecked(edit_.*c.field == c.value); });
        widget = radio;
        break;
      }
    }
    widget->setObjectName(control_name(c.id));
    help_for(widget, page.help, c.id);
  }
}

void SettingsDialog::build_keyboard(Page& page) {
  auto* grid = new QGridLayout;
  grid->setSpacing(2);
  for (u32 b = 0; b < KEY_BUTTON_COUNT; ++b) {
    // Buttons are numbered by their place in the dialog, keys by their place in X68K_KEYS;
    // KEY_PLACES goes by the button, the name and code by the entry.
    const u32 entry = key_button_entry(b);
    auto* button = new QPushButton(key_label(X68K_KEYS[entry].name));
    button->setObjectName(control_name(key_button_id(b)));
    button->setAutoDefault(false);
    // As wide as its longest line needs, not as wide as the style's padding would make it.
    int widest = 0;
    for (const QString& line : button->text().split('\n'))
      widest = std::max(widest, button->fontMetrics().horizontalAdvance(line));
    button->setMinimumWidth(widest + 10);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const KeyPlace& at = KEY_PLACES[b];
    grid->addWidget(button, at.row, at.column, at.rows, at.columns);
    help_for(button, page.help, [this, b] { return qs(key_button_help(edit_, b)); });
    connect(button, &QPushButton::clicked, this, [this, b, entry, label = page.help] {
      const int slot = run_key_capture_dialog(this);
      // Negative means the capture was given up. Slot 0 goes on, as it is the value that marks a
      // key as unassigned.
      if (slot < 0) return;
      const std::string moved = key_assign_reporting(&edit_, entry, u32(slot));
      edited();
      // Written directly, because help otherwise changes only when the pointer enters a widget. If
      // the assignment took the host key from elsewhere, that message is shown in place of the
      // usual help.
      label->setText(qs(moved.empty() ? key_button_help(edit_, b) : moved));
    });
    refreshers_.push_back([this, button, entry] {
      // Indexed by the key's code, not by its entry. Slot 0 means no host key, shown in italics
      // and in the tooltip.
      const u32 slot = edit_.key_slot[X68K_KEYS[entry].code];
      QFont font = button->font();
      font.setItalic(slot == 0);
      button->setFont(font);
      button->setToolTip(slot ? qs(host_key_name(slot)) : qs(KEY_UNASSIGNED));
    });
  }
  page.body->addLayout(grid);
  page.body->addWidget(new QLabel(qs(KEY_PAGE_TEXT)));
}

void SettingsDialog::build_joystick(Page& page) {
  auto* grid = new QGridLayout;
  for (u32 port = 0; port < 2; ++port) {
    auto* device = new QComboBox;
    device->setObjectName(control_name(1017 + port));
    for (const JoystickDevice& d : devices_) device->addItem(qs(d.name));
    help_for(device, page.help, 1017 + port);
    // Each port takes three rows, the device and its two buttons: port 1 has its device in row 3
    // and the buttons in rows 4 and 5.
    grid->addWidget(new QLabel(qs(JOYSTICK_PORT_TEXTS[port])), int(port) * 3, 0);
    grid->addWidget(device, int(port) * 3, 1, 1, 2);
    connect(device, &QComboBox::activated, this, [this, port](int index) {
      edit_.*joystick_device_field(port) = index;
      edited();
    });
    refreshers_.push_back([this, device, port] {
      device->setCurrentIndex(list_index(edit_.*joystick_device_field(port), devices_.size()));
    });
    for (u32 button = 0; button < 2; ++button) {
      // Numbers run by port, then button: port 1, button 0 is 1021, and its capture button is
      // 1152.
      const u32 id = 1019 + port * 2 + button;
      auto* choice = new QComboBox;
      choice->setObjectName(control_name(id));
      help_for(choice, page.help, id);
      auto* press = new QPushButton(qs(JOYSTICK_PRESS_TEXT));
      press->setObjectName(control_name(1150 + port * 2 + button));
      press->setAutoDefault(false);
      help_for(press, page.help, 1150 + port * 2 + button);
      const int row = int(port) * 3 + 1 + int(button);
      grid->addWidget(new QLabel(qs(JOYSTICK_BUTTON_TEXTS[button])), row, 0);
      grid->addWidget(choice, row, 1);
      grid->addWidget(press, row, 2);
      connect(choice, &QComboBox::activated, this, [this, port, button](int index) {
        // The field is asked for anew at each use, since the lookup takes the edited settings as
        // an argument; the direction fields below depend on the port alone and are captured once.
        edit_.*joystick_button_field(edit_, port, button) = index;
        edited();
      });
      connect(press, &QPushButton::clicked, this, [this, port, button, press] {
        wait_for_control(port, joystick_button_field(edit_, port, button), press);
      });
      refreshers_.push_back([this, choice, press, port, button] {
        const JoystickDevice& d = devices_[size_t(list_index(edit_.*joystick_device_field(port), devices_.size()))];
        // The choices belong to the chosen device, so the list is rebuilt on each refresh instead
        // of only reselected.
        choice->clear();
        for (const std::string& c : d.choices) choice->addItem(qs(c));
        // A controller's axis or hat, or a button past those listed, shows as one more entry.
        const i32 value = edit_.*joystick_button_field(edit_, port, button);
        // With 12 listed choices and a stored value of 40, the control's text is added as entry 12
        // and selected, so the list does not show a choice that was not made.
        if (port_device_is_controller(edit_, port) && value > 0 && size_t(value) >= d.choices.size()) {
          choice->addItem(qs(joystick_control_text(value)));
          choice->setCurrentIndex(choice->count() - 1);
        } else {
          choice->setCurrentIndex(list_index(value, d.choices.size()));
        }
        choice->setEnabled(!d.choices.empty());
        press->setEnabled(list_index(edit_.*joystick_device_field(port), devices_.size()) >= 2);
      });
    }
  }
  page.body->addLayout(grid);
  build_joystick_mapping(page);
}

// Per port: a capture button for each direction, and one for the key each controller button
// presses.
void SettingsDialog::build_joystick_mapping(Page& page) {
  auto* grid = new QGridLayout;
  constexpr int KEY_COLUMNS = 4;
  for (u32 port = 0; port < 2; ++port) {
    auto* box = new QGroupBox(qs(JOYSTICK_PORT_TEXTS[port]));
    auto* cells = new QGridLayout(box);
    for (u32 way = 0; way < 4; ++way) {
      auto* capture = new QPushButton;
      capture->setObjectName(control_name(1180 + port * 4 + way));
      capture->setAutoDefault(false);
      // The cast relies on the first four PortInput values being the directions, in the order of
      // JOYSTICK_DIRECTION_TEXTS.
      i32 Settings::*const field = joystick_input_field(port, PortInput(way));
      cells->addWidget(new QLabel(qs(JOYSTICK_DIRECTION_TEXTS[way])), 0, int(way) * 2);
      cells->addWidget(capture, 0, int(way) * 2 + 1);
      connect(capture, &QPushButton::clicked, this, [this, port, field, capture] {
        wait_for_control(port, field, capture);
      });
      refreshers_.push_back([this, capture, port, field] {
        capture->setText(qs(joystick_control_text(edit_.*field)));
        capture->setEnabled(port_device_is_controller(edit_, port));
      });
    }
    // Spans the eight columns made by four pairs of label and button in the row above.
    cells->addWidget(new QLabel(qs(JOYSTICK_KEYS_TEXT)), 1, 0, 1, 8);
    for (u32 b = 0; b < JOYSTICK_KEY_BUTTONS; ++b) {
      auto* capture = new QPushButton;
      capture->setObjectName(control_name(1190 + port * JOYSTICK_KEY_BUTTONS + b));
      capture->setAutoDefault(false);
      help_for(capture, page.help, [b] { return qs(JOYSTICK_KEY_PROMPT).replace("%u", QString::number(b + 1)); });
      // Label and button take two columns per cell: b = 5 gives row 2 + 1 = 3 and column 1 * 2 =
      // 2, with its button in column 3.
      const int row = 2 + int(b) / KEY_COLUMNS, column = int(b) % KEY_COLUMNS * 2;
      cells->addWidget(new QLabel(QString::number(b + 1)), row, column);
      cells->addWidget(capture, row, column + 1);
      connect(capture, &QPushButton::clicked, this, [this, port, b] {
        const int slot = run_key_capture_dialog(this);
        if (slot < 0) return;
        // Stores what the captured host key stands for in key_map at this moment, not the host key
        // itself, so a later change on the keyboard page leaves it alone. Slot 0 clears the entry;
        // the mask keeps the index inside the map.
        edit_.joystick_keys[port][b] = slot ? edit_.key_map[u32(slot) & (KEY_SLOTS - 1)] : 0;
        edited();
      });
      refreshers_.push_back([this, capture, port, b] {
        capture->setText(qs(x68k_key_text(edit_.joystick_keys[port][b])));
        capture->setEnabled(port_device_is_controller(edit_, port));
      });
    }
    grid->addWidget(box, int(port), 0);
  }
  page.body->addLayout(grid);
}

// Polls the port's controller until a control goes down that was not held when asked, for at
// most five seconds.
void SettingsDialog::wait_for_control(u32 port, i32 Settings::*field, QPushButton* trigger) {
  const i32 device = edit_.*joystick_device_field(port);
  JoystickReading first{};
  // The first reading is what later ones are compared with. Without a controller or a reading
  // nothing is started and the button keeps its text.
  if (device < 2 || !sdl_read_controller(u32(device - 2), &first)) return;
  // Drops the handler of an earlier wait, which would otherwise run on the same timer and store
  // the press in its own field as well.
  button_wait_.disconnect();
  trigger->setText(qs(JOYSTICK_WAIT_TEXT));
  // Shared pointers, because the handler's own captures are constant while the last reading and
  // the tick count must change from one tick to the next.
  auto held = std::make_shared<JoystickReading>(first);
  auto ticks = std::make_shared<int>(0);
  connect(&button_wait_, &QTimer::timeout, this, [this, field, device, trigger, held, ticks] {
    JoystickReading now{};
    const bool read = sdl_read_controller(u32(device - 2), &now);
    const i32 pressed = read ? first_new_control(*held, now) : 0;
    // A control let go counts when it goes down again.
    if (read) *held = now;
    if (pressed) edit_.*field = pressed;
    // Ends when the controller cannot be read, when a control was found, or after 250 ticks of 20
    // ms, which is five seconds. In the first and last case the field keeps its old value.
    if (!read || pressed || ++*ticks >= 250) {
      button_wait_.stop();
      // Must come before edited(): a direction button's refresher then replaces this text with the
      // name of its control, while the other capture buttons have no such refresher and keep it.
      trigger->setText(qs(JOYSTICK_PRESS_TEXT));
      edited();
    }
  });
  button_wait_.start();
}

void SettingsDialog::build_sound(Page& page) {
  // Listed once as the page is built. The handlers below keep their own copies, as they run long
  // after this function has returned.
  const std::vector<std::string> choices = audio_device_choices(sdl_audio_device_names(), edit_.audio_device);
  auto* device = new QComboBox;
  device->setObjectName(control_name(AUDIO_DEVICE_CONTROL));
  for (const std::string& c : choices) device->addItem(qs(c));
  help_for(device, page.help, AUDIO_DEVICE_CONTROL);
  auto* form = new QFormLayout;
  auto* label = new QLabel(qs(AUDIO_DEVICE_TEXT));
  label->setBuddy(device);
  form->addRow(label, device);
  page.body->addLayout(form);
  connect(device, &QComboBox::activated, this, [this, choices](int index) {
    edit_.audio_device = audio_device_of(choices, index);
    edited();
  });
  refreshers_.push_back([this, device, choices] {
    // Entry 0 stands for the default output, stored as an empty name, so the search starts after
    // it. It needs a list with at least that entry; a name not found falls back to 0.
    const auto at = std::find(choices.begin() + 1, choices.end(), edit_.audio_device);
    device->setCurrentIndex(edit_.audio_device.empty() || at == choices.end() ? 0 : int(at - choices.begin()));
  });
}

void SettingsDialog::build_midi(Page& page) {
  const std::vector<std::string> devices = rtmidi_device_names();
  // Done before the first refresh, so that the list starts from a device number fitted to the
  // ports present now.
  midi_device_fit(&edit_, devices.size());
  const std::vector<std::string> choices = midi_device_choices(devices);
  auto* device = new QComboBox;
  device->setObjectName(control_name(1106));
  for (const std::string& c : choices) device->addItem(qs(c));
  help_for(device, page.help, 1106);
  auto* form = new QFormLayout;
  form->addRow(new QLabel(qs(MIDI_DEVICE_TEXT)), device);
  page.body->addLayout(form);
  auto* note = new QLabel(qs(MIDI_DEVICE_NOTE));
  note->setObjectName(control_name(1109));
  page.body->addWidget(note);
  connect(device, &QComboBox::activated, this, [this](int index) {
    // Entry 0 stands for no device and is stored as -1; entry 1 is device 0. The refresher below
    // adds the 1 back.
    edit_.midi_device_id = index - 1;
    edited();
  });
  auto* soundfont = text_field(1161, page.help, [this] { return qs(edit_.midi_soundfont); },
                               [this](const QString& text) { edit_.midi_soundfont = text.toStdString(); });
  soundfont->setPlaceholderText(qs(SOUNDFONT_DEFAULT));
  auto* browse = new QPushButton(qs(SOUNDFONT_BROWSE));
  browse->setObjectName(control_name(1162));
  browse->setAutoDefault(false);
  help_for(browse, page.help, 1162);
  connect(browse, &QPushButton::clicked, this, [this] {
    // Browsing starts in the folder of the current file, or in that of the default sound font when
    // none is set.
    const QString folder = QString::fromStdString(edit_.midi_soundfont.empty() ? SOUNDFONT_DEFAULT : edit_.midi_soundfont);
    const QString file =
        QFileDialog::getOpenFileName(this, qs(SOUNDFONT_FILE_TITLE), QFileInfo(folder).path(), qs(SOUNDFONT_FILE_FILTER));
    if (file.isEmpty()) return;
    edit_.midi_soundfont = file.toStdString();
    edited();
  });
  auto* soundfont_row = new QHBoxLayout;
  soundfont_row->addWidget(soundfont, 1);
  soundfont_row->addWidget(browse);
  auto* soundfont_label = new QLabel(qs(SOUNDFONT_TEXT));
  soundfont_label->setBuddy(soundfont);
  form->addRow(soundfont_label, soundfont_row);
  // The sound font matters only to the built-in synthesizer, so its field follows midi_synth, and
  // the device list below follows the opposite.
  refreshers_.push_back([this, soundfont, browse] {
    soundfont->setEnabled(edit_.midi_synth != 0);
    browse->setEnabled(edit_.midi_synth != 0);
  });
  refreshers_.push_back([this, device, note, count = choices.size()] {
    const i32 index = list_index(edit_.midi_device_id + 1, count);
    device->setCurrentIndex(index);
    device->setEnabled(!edit_.midi_synth);
    // Either a chosen device or the synthesizer counts as an output; with neither, the note and
    // the controls that depend on one are greyed.
    const bool output = index != 0 || edit_.midi_synth;
    note->setEnabled(output);
    // These two are not made here, and the table's controls are added only after this function, so
    // they are looked up by name at each refresh and skipped if absent.
    for (u32 id : {1107u, 1108u})
      if (QWidget* w = findChild<QWidget*>(control_name(id))) w->setEnabled(output);
  });
}

void SettingsDialog::build_sasi(Page& page) {
  auto* list = new QTreeWidget;
  list->setObjectName(control_name(1118));
  list->setRootIsDecorated(false);
  list->setAllColumnsShowFocus(true);
  list->setHeaderLabels({"#", qs(SASI_COLUMN_TEXTS[0]), qs(SASI_COLUMN_TEXTS[1])});
  list->setColumnWidth(0, 30);
  list->setColumnWidth(1, 60);
  help_for(list, page.help, 1118);
  page.body->addWidget(list);
  auto* add = new QPushButton(qs(SASI_BUTTON_TEXTS[0]));
  auto* create = new QPushButton(qs(SASI_BUTTON_TEXTS[1]));
  auto* remove = new QPushButton(qs(SASI_BUTTON_TEXTS[2]));
  auto* row = new QHBoxLayout;
  const u32 ids[] = {1119, 1120, 1121};
  int n = 0;
  for (QPushButton* b : {add, create, remove}) {
    b->setObjectName(control_name(ids[n]));
    b->setAutoDefault(false);
    // The one place n advances, after the name above has used the same number; both must stay in
    // this order.
    help_for(b, page.help, ids[n++]);
    row->addWidget(b);
  }
  row->addStretch();
  page.body->addLayout(row);
  const QString filter = qs(SASI_FILE_FILTER), title = qs(SASI_FILE_TITLE);
  // The folder is the dialog's own, kept whether these settings apply or not.
  const auto folder = [this] { return from_path(dialog_folder(core_->settings, DialogKind::hard_disk, core_->directory)); };
  const auto chosen = [this](const QString& file) {
    // Both copies take the folder: the settings in use so that it survives Cancel, and the working
    // copy so that a later commit does not carry the old folder.
    dialog_chosen(core_->settings, DialogKind::hard_disk, to_path(file));
    dialog_chosen(&edit_, DialogKind::hard_disk, to_path(file));
  };
  connect(add, &QPushButton::clicked, this, [this, filter, title, folder, chosen] {
    const QString file = QFileDialog::getOpenFileName(this, title, folder(), filter);
    if (file.isEmpty()) return;
    chosen(file);
    sasi_add(&edit_, file.toStdString());
    edited();
  });
  connect(create, &QPushButton::clicked, this, [this, filter, title, folder, chosen] {
    QFileDialog ask(this, title, folder(), filter);
    ask.setAcceptMode(QFileDialog::AcceptSave);
    ask.setDefaultSuffix("hdf");
    ask.setOption(QFileDialog::DontConfirmOverwrite);
    ask.selectFile(qs(SASI_NEW_NAME));
    if (ask.exec() != QDialog::Accepted || ask.selectedFiles().isEmpty()) return;
    const QString file = ask.selectedFiles().first();
    // The folder is remembered even if the next dialog is cancelled; only the drive entry depends
    // on the image being created.
    chosen(file);
    if (!run_hdd_create_dialog(this, to_path(file))) return;
    sasi_add(&edit_, file.toStdString());
    edited();
  });
  connect(remove, &QPushButton::clicked, this, [this, list] {
    // Without a current item the index is -1 and nothing is removed. Otherwise the row is the unit
    // number, as the list is filled in that order.
    const int row = list->indexOfTopLevelItem(list->currentItem());
    if (row < 0) return;
    sasi_remove(&edit_, u32(row));
    edited();
  });
  connect(list, &QTreeWidget::currentItemChanged, this, [list, remove] { remove->setEnabled(list->currentItem() != nullptr); });
  refreshers_.push_back([this, list, add, create, remove] {
    list->clear();
    const u32 rows = sasi_rows(edit_);
    for (u32 r = 0; r < rows; ++r) {
      std::error_code ec;
      // With an error code a missing or unreadable file does not throw; its row stays in the list
      // with the capacity text for 0.
      const u64 size = fs::file_size(to_path(qs(edit_.sasi[r])), ec);
      list->addTopLevelItem(new QTreeWidgetItem({QString::number(r), qs(sasi_capacity_text(ec ? 0 : size)), qs(edit_.sasi[r])}));
    }
    // Adding and creating stop once the rows reach SASI_UNITS.
    add->setEnabled(rows < SASI_UNITS);
    create->setEnabled(rows < SASI_UNITS);
    // Clearing the list took the current item away, and with signals blocked the handler above
    // does not hear of it, so the button is turned off here.
    remove->setEnabled(false);
  });
}

void SettingsDialog::build_other(Page& page) {
  auto* form = new QFormLayout;
  auto* kind = new QComboBox;
  kind->setObjectName(control_name(1163));
  for (const char* choice : SERIAL_KIND_CHOICES) kind->addItem(qs(choice));
  help_for(kind, page.help, 1163);
  auto* detail = text_field(1164, page.help, [this] { return qs(serial_detail(edit_.serial_port)); },
                            [this](const QString& text) {
                              // The setting holds kind and detail in one string. Typing replaces
                              // the detail and keeps the kind, which is read back from the string
                              // first.
                              edit_.serial_port = serial_value(serial_kind_index(edit_.serial_port), text.toStdString());
                            });
  connect(kind, &QComboBox::activated, this, [this, detail](int index) {
    // The other half of the same string: a new kind takes over the detail now in the field.
    edit_.serial_port = serial_value(u32(index), detail->text().toStdString());
    edited();
  });
  refreshers_.push_back([this, kind, detail] {
    const u32 index = serial_kind_index(edit_.serial_port);
    kind->setCurrentIndex(int(index));
    detail->setEnabled(serial_kind_has_detail(index));
  });
  auto* serial_row = new QHBoxLayout;
  serial_row->addWidget(kind);
  serial_row->addWidget(detail, 1);
  auto* serial_label = new QLabel(qs(SERIAL_PORT_TEXT));
  serial_label->setBuddy(kind);
  form->addRow(serial_label, serial_row);

  auto* language = new QComboBox;
  language->setObjectName(control_name(1165));
  // Each language by its own name, whatever the texts' language; the system's in the texts'.
  for (const char* choice : LANGUAGE_CHOICES)
    language->addItem(choice == LANGUAGE_CHOICES[2] ? qs(choice) : QString::fromUtf8(choice));
  help_for(language, page.help, 1165);
  connect(language, &QComboBox::activated, this, [this](int index) {
    // An index outside the table falls back to the first code instead of reading past it.
    edit_.language = LANGUAGE_CODES[index >= 0 && index < int(std::size(LANGUAGE_CODES)) ? index : 0];
    edited();
  });
  refreshers_.push_back([this, language] { language->setCurrentIndex(language_index(edit_.language)); });
  auto* language_label = new QLabel(qs(LANGUAGE_TEXT));
  language_label->setBuddy(language);
  form->addRow(language_label, language);

  auto* folder = text_field(1191, page.help, [this] { return qs(edit_.rom_dir); },
                            [this](const QString& text) { edit_.rom_dir = text.toStdString(); });
  // Replaces the help that text_field has just set by number.
  help_for(folder, page.help, [] { return qs(ROM_FOLDER_HELP); });
  // Shows the folder that counts when the field is empty, the program's own; the check below falls
  // back to the same one.
  folder->setPlaceholderText(from_path(core_->settings->program_path.parent_path()));
  auto* browse = new QPushButton(qs(ROM_FOLDER_BROWSE));
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString chosen = QFileDialog::getExistingDirectory(this, qs(ROM_FOLDER_TEXT), qs(edit_.rom_dir));
    if (chosen.isEmpty()) return;
    edit_.rom_dir = chosen.toStdString();
    edited();
  });
  auto* check = new QPushButton(qs(ROM_FOLDER_CHECK));
  check->setObjectName("rom_check");
  check->setAutoDefault(false);
  connect(check, &QPushButton::clicked, this, [this] {
    // Checks the folder as edited, so the user can try one before applying it.
    const std::filesystem::path folder = edit_.rom_dir.empty() ? core_->settings->program_path.parent_path()
                                                               : path_from_utf8(edit_.rom_dir);
    const std::string text = rom_check_text(folder, rom_check(folder), [](const char* t) { return ui_text(t).toStdString(); });
    QMessageBox box(QMessageBox::Information, qs(ROM_CHECK_TITLE), QString::fromStdString(text), QMessageBox::Ok, this);
    box.exec();
  });
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(folder, 1);
  folder_row->addWidget(browse);
  folder_row->addWidget(check);
  auto* folder_label = new QLabel(qs(ROM_FOLDER_TEXT));
  folder_label->setBuddy(folder);
  form->addRow(folder_label, folder_row);
  page.body->addLayout(form);
  build_hotkeys(page);
}

void SettingsDialog::build_hotkeys(Page& page) {
  auto* list = new QWidget;
  auto* form = new QFormLayout(list);
  for (const HotkeyCommand& c : hotkey_commands()) {
    auto* key = new QKeySequenceEdit;
    key->setObjectName(QString("hotkey_%1").arg(c.name));
    auto* none = new QPushButton(qs(HOTKEY_NONE_TEXT));
    none->setAutoDefault(false);
    help_for(key, page.help, [] { return qs(HOTKEYS_HELP); });
    help_for(none, page.help, [] { return qs(HOTKEYS_HELP); });
    // One key with its modifiers: a second key pressed meanwhile does not make a chord.
    connect(key, &QKeySequenceEdit::keySequenceChanged, this, [this, command = c.command](const QKeySequence& keys) {
      // A sequence can hold several keys in turn, of which only the first is kept. The portable
      // form is stored because the native one varies with the platform and language.
      const QString first = keys.isEmpty() ? QString() : QKeySequence(keys[0]).toString(QKeySequence::PortableText);
      hotkey_assign(&edit_, command, first.toStdString());
      edited();
    });
    connect(none, &QPushButton::clicked, this, [this, command = c.command] {
      hotkey_assign(&edit_, command, "");
      edited();
    });
    refreshers_.push_back([this, key, command = c.command] {
      const QKeySequence keys(QString::fromStdString(hotkey_of(&edit_, command)), QKeySequence::PortableText);
      // After "Ctrl+A, B" the setting holds only Ctrl+A, so the field differs and is set back to
      // the one key; an equal sequence is left alone.
      if (key->keySequence() != keys) key->setKeySequence(keys);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(key, 1);
    row->addWidget(none);
    // A menu text can carry its shortcut after a tab; only the part before it is the name.
    QString label = qs(menu_entry(c.command)->text).section('\t', 0, 0);
    // The range ends before CMD_SAVE_SLOT_1 + SAVE_SLOTS: with 10 slots the last is
    // CMD_SAVE_SLOT_1 + 9. The prefix tells the save entries from the load entries, which are
    // handled alike below.
    if (c.command == CMD_SAVE_FILE || (c.command >= CMD_SAVE_SLOT_1 && c.command < CMD_SAVE_SLOT_1 + SAVE_SLOTS))
      label = qs("ステート保存") + ": " + label;
    if (c.command == CMD_LOAD_FILE || (c.command >= CMD_LOAD_SLOT_1 && c.command < CMD_LOAD_SLOT_1 + SAVE_SLOTS))
      label = qs("ステート読込") + ": " + label;
    form->addRow(label, row);
  }
  // The rows scroll in their own area, so a long command list does not set the dialog's height.
  auto* scroll = new QScrollArea;
  scroll->setWidget(list);
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(160);
  auto* group = new QGroupBox(qs(HOTKEYS_CAPTION));
  auto* box = new QVBoxLayout(group);
  box->addWidget(scroll);
  page.body->addWidget(group, 1);
}

QLineEdit* SettingsDialog::text_field(u32 id, QLabel* help, const std::function<QString()>& show,
                                      const std::function<void(const QString&)>& store) {
  auto* field = new QLineEdit;
  field->setObjectName(control_name(id));
  help_for(field, help, id);
  // textEdited comes from typing only, not from setText, so a refresh does not store the text
  // again.
  connect(field, &QLineEdit::textEdited, this, [this, store](const QString& text) {
    store(text);
    edited();
  });
  // Only a different text is set, so that typing keeps its cursor.
  refreshers_.push_back([field, show] {
    const QString text = show();
    if (field->text() != text) field->setText(text);
  });
  return field;
}

void SettingsDialog::build_version(Page& page) {
  auto* icon = new QLabel;
  icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  auto* about = new QLabel(qs(core_->settings->about));
  about->setObjectName(control_name(1102));
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(about, 1);
  page.body->addLayout(top);
  auto* thanks = new QLabel(qs(ACKNOWLEDGEMENTS));
  thanks->setObjectName(control_name(1101));
  thanks->setWordWrap(true);
  page.body->addWidget(thanks);
}

void SettingsDialog::help_for(QWidget* widget, QLabel* label, std::function<QString()> text) {
  if (!label) return;
  // Installing the same filter twice on a widget does not make it run twice, so help can be set
  // again freely.
  widget->installEventFilter(this);
  help_[widget] = Help{label, std::move(text)};
}

void SettingsDialog::help_for(QWidget* widget, QLabel* label, u32 id) {
  // A number without a help text gives null, which becomes an empty text and clears the label. The
  // pointer is kept, so the text must outlive the dialog.
  const char* text = settings_help_text(id);
  help_for(widget, label, [text] { return text ? qs(text) : QString(); });
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) {
    auto it = help_.find(watched);
    // The text is made when the pointer enters, so help that depends on the settings, such as a
    // key's assignment, shows the current edit. The event itself is passed on.
    if (it != help_.end()) it->second.label->setText(it->second.text());
  }
  return QDialog::eventFilter(watched, event);
}

void SettingsDialog::refresh() {
  // Without this a refresher's setChecked or setValue would emit its signal, whose handler calls
  // edited() and so refresh() again, in the middle of the pass and with part of the controls still
  // old. It silences all child widgets, so a refresher cannot count on another control's handlers
  // running.
  for (QObject* child : findChildren<QWidget*>()) child->blockSignals(true);
  for (const auto& r : refreshers_) r();
  for (QObject* child : findChildren<QWidget*>()) child->blockSignals(false);
}

// To be called after each change to edit_: controls that depend on one another are brought in line
// by the full refresh, and Apply follows the comparison. Changing a value back to the one in use
// disables Apply again.
void SettingsDialog::edited() {
  refresh();
  apply_->setEnabled(settings_changes(edit_, *core_->settings).any());
}

bool SettingsDialog::commit() {
  // Checked before anything is handed over, so a refused commit leaves the running settings and
  // applied_ as they were.
  if (const std::string problem = settings_problem(edit_); !problem.empty()) {
    QMessageBox(QMessageBox::Warning, qs(APP_CAPTION), qs(problem), QMessageBox::Ok, this).exec();
    return false;
  }
  SettingsApplied applied;
  const bool written = settings_commit(window_, edit_, &applied);
  // Set whether or not the file was written; a failed write only adds the message below.
  applied_ = true;
  apply_->setEnabled(false);
  if (!written)
    QMessageBox(QMessageBox::Critical, qs(APP_CAPTION), qs(SETTINGS_WRITE_FAILED), QMessageBox::Ok, this)
        .exec();
  if (const std::string notice = applied.reset_message(); !notice.empty())
    QMessageBox(QMessageBox::Information, qs(APP_CAPTION), qs(notice), QMessageBox::Ok, this).exec();
  // Also true after a failed write, so OK still closes the dialog once the user has seen the
  // message.
  return true;
}

}  // namespace

bool show_settings_dialog(QWidget* parent, MainWindow* window) {
  // Must come before the dialog is built, because its constructor already asks the settings pages
  // for texts.
  settings_pages_translate_with([](const char* text) { return ui_text(text).toStdString(); });
  SettingsDialog dialog(parent, window);
  dialog.exec();
  return dialog.applied();
}
