/*
 * Asks for an image size and writes the image while the dialog stays open as its own progress
 * display. The work runs inside the OK handler, nested in exec(), and its progress callback keeps
 * handling events so that the dialog can still be cancelled. The cancelled flag carries that wish
 * back to the writer, and created becomes the result.
 */
#include "hdd_create_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>

#include "host/hdd_image.h"
#include "host/settings_pages.h"
#include "resources/texts.h"
#include "ui_text.h"

bool run_hdd_create_dialog(QWidget* parent, const std::filesystem::path& path) {
  QDialog dialog(parent);
  dialog.setWindowTitle(ui_text(HDD_CREATE_TITLE));
  auto* text = new QLabel(ui_text(HDD_CREATE_PROMPT));
  auto* sizes = new QButtonGroup(&dialog);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  const HddSize choices[] = {HddSize::Mb10, HddSize::Mb20, HddSize::Mb40};
  const char* names[] = {"10Mb", "20Mb", "40Mb"};
  QRadioButton* radios[3];
  for (int i = 0; i < 3; ++i) {
    radios[i] = new QRadioButton(QString::fromUtf8(names[i]));
    // The button ids 0 to 2 are the indexes into choices.
    sizes->addButton(radios[i], i);
    layout->addWidget(radios[i]);
  }
  // With one size checked from the start, checkedId() cannot be -1 in the OK handler.
  radios[2]->setChecked(true);
  auto* progress = new QProgressBar;
  progress->setTextVisible(false);
  progress->hide();
  layout->addWidget(progress);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Cancel)->setText(ui_text(CANCEL_TEXT));
  layout->addWidget(buttons);

  bool cancelled = false, created = false;
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Cancel, Esc and closing all end in finished, so one flag covers them. accept() sets it too,
  // but only after the writing is over.
  QObject::connect(&dialog, &QDialog::finished, [&] { cancelled = true; });
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const HddSize size = choices[sizes->checkedId()];
    text->setText(ui_text(HDD_CREATE_BUSY));
    for (QRadioButton* r : radios) r->setEnabled(false);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    // Counted in units of 2^20 bytes, which keeps the values small enough for the bar's int range.
    progress->setRange(0, int(hdd_image_bytes(size) >> 20));
    progress->setValue(0);
    progress->show();
    std::string error;
    // Each chunk lets the dialog answer, so Cancel and closing stop the writing.
    created = hdd_image_create(path, size, [&](u64 done, u64) {
      progress->setValue(int(done >> 20));
      QApplication::processEvents();
      return !cancelled;
    }, &error);
    // Creation that stops without an error text closes the dialog without a message.
    if (!created && !error.empty())
      QMessageBox(QMessageBox::Critical, ui_text(APP_CAPTION), ui_text(error.c_str()), QMessageBox::Ok, &dialog).exec();
    if (created) dialog.accept();
    else dialog.reject();
  });
  radios[2]->setFocus();
  dialog.exec();
  return created;
}
