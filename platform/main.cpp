// Pelkora: the desktop program.

#include <QApplication>
#include <QIcon>
#include <memory>

#include "host/core.h"
#include "midi_ports.h"
#include "qt_platform.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  QApplication::setApplicationName("Pelkora");
  QApplication::setWindowIcon(QIcon(":/pelkora.png"));
  auto app = std::make_unique<Application>();
  QtPlatform platform(app.get());
#ifdef Q_OS_WIN
  const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdWString();
#else
  const std::filesystem::path program = QCoreApplication::applicationFilePath().toStdString();
#endif
  app_construct(app.get(), &platform, program);
  SystemMidiPorts midi_ports;
  app->core.midi_ports = &midi_ports;
  return app_main(app.get());
}
