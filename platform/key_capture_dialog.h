#pragma once
// The small dialog that waits for the host key to give an X68000 key.

#include <QDialog>

class QLabel;

class KeyCaptureDialog : public QDialog {
 public:
  explicit KeyCaptureDialog(QWidget* parent);
  // The host slot pressed, 0 for "割り当て解除", -1 for Cancel or closing.
  int slot() const { return slot_; }

 protected:
  // Every key goes to the capture: Tab, arrows, Alt, Enter and Esc neither move the focus nor
  // press a button.
  bool event(QEvent* event) override;

 private:
  QLabel* text_;
  int slot_ = -1;
};

// Runs the dialog: the slot, 0 to leave the key unassigned, or -1 for Cancel.
int run_key_capture_dialog(QWidget* parent);
