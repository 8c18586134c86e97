/*
 * Looks up each piece of a text under the Qt context "Pelkora" and puts the line breaks and tabs
 * back where they were.
 */
#include "ui_text.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

QString ui_text(const char* text) {
  QStringList lines = QString::fromUtf8(text).split('\n');
  for (QString& line : lines) {
    QStringList parts = line.split('\t');
    for (QString& part : parts) part = QCoreApplication::translate("Pelkora", part.toUtf8().constData());
    line = parts.join('\t');
  }
  return lines.join('\n');
}

bool install_translation(const QString& language) {
  if (language == "ja") return true;
  // Static because Qt keeps the pointer and looks texts up through it later.
  static QTranslator translator;
  return translator.load(":/i18n/pelkora_" + language + ".qm") && QCoreApplication::installTranslator(&translator);
}
