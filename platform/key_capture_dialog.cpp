/*
 * Waits for one key press and keeps its host slot as the dialog's result. event() takes the keys
 * before Qt's own dialog handling sees them, while the two buttons work by mouse. slot_ stays -1
 * until a key or the release button sets it and accepts.
 */
#include "key_capture_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/settings_pages.h"
#include "key_slots.h"
#include "ui_text.h"

KeyCaptureDialog::KeyCaptureDialog(QWidget* parent) : QDialog(parent), text_(new QLabel) {
  setWindowTitle(ui_text(KEY_CAPTURE_TITLE));
  text_->setObjectName("c1100");
  text_->setText(ui_text(KEY_CAPTURE_PROMPT));
  text_->setMinimumWidth(360);
  auto* release = new QPushButton(ui_text(KEY_CAPTURE_RELEASE));
  release->setObjectName("c1092");
  auto* cancel = new QPushButton(ui_text(KEY_CAPTURE_CANCEL));
  for (QPushButton* b : {release, cancel}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
  }
  connect(release, &QPushButton::clicked, this, [this] {
    slot_ = 0;
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(release);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addLayout(buttons);
  setFocusPolicy(Qt::StrongFocus);
}

bool KeyCaptureDialog::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // Accepting the override makes Qt send a shortcut key as an ordinary key press.
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyRelease) return true;
  if (e->type() != QEvent::KeyPress) return QDialog::event(e);
  auto* key = static_cast<QKeyEvent*>(e);
  // A key still held from opening the dialog repeats here and must not count as the choice.
  if (key->isAutoRepeat()) return true;
  const u32 slot = key_event_slot(key);
  // 0 already means unassigned, so a key without a slot is ignored.
  if (slot == 0) return true;
  // A fixed key cannot be chosen: its message replaces the prompt and the dialog waits on.
  if (const auto fixed = fixed_key_at(slot)) {
    text_->setText(QString::fromStdString(fixed_key_message(*fixed)));
    return true;
  }
  slot_ = int(slot);
  accept();
  return true;
}

int run_key_capture_dialog(QWidget* parent) {
  KeyCaptureDialog dialog(parent);
  dialog.setFocus();
  return dialog.exec() == QDialog::Accepted ? dialog.slot() : -1;
}
