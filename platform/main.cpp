// Pelkora: the desktop program.

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "built_in_cgrom.h"
#include "host/command_line.h"
#include "host/core.h"
#include "midi_ports.h"
#include "host/profile.h"
#include "qt_paths.h"
#include "qt_platform.h"
#include "ui_text.h"

#ifdef PELKORA_OPEN_IPL_BUILT_IN
#include "open_ipl_image.h"
#endif

namespace {

// Qt ends the process when it finds no display, so the missing display is told first.
bool display_available() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return true;
#else
  // A Qt platform plugin other than xcb or wayland, such as "offscreen", needs neither variable
  // below, so it passes at once. The test is on the prefix: "wayland-egl" still has to find a
  // display.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform && std::string(platform).rfind("xcb", 0) != 0 && std::string(platform).rfind("wayland", 0) != 0)
    return true;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as missing.
  return (x && *x) || (wayland && *wayland);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // A write past a file-size limit then fails with EFBIG, as a full disk does, and goes the way
  // of every failed write: reported, with the old file unchanged.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const CommandLine line = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!line.error.empty()) {
    std::fprintf(stderr, "pelkora: %s\n%s", line.error.c_str(), command_line_usage().c_str());
    return 2;
  }
  if (line.help) {
    std::fputs(command_line_usage().c_str(), stdout);
    return 0;
  }
  if (line.version) {
    std::fputs(command_line_version().c_str(), stdout);
    return 0;
  }
  // Checked after the help and version options, so those work without a display, and before
  // QApplication is made.
  if (!display_available()) {
    std::fputs("pelkora: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
    return 1;
  }
  // Qt is shown the program name alone, so it does not take options from the command line parsed
  // above. QApplication keeps a reference to this count, which must outlive it.
  int qt_argc = 1;
  QApplication qt(qt_argc, argv);
  QApplication::setApplicationName("Pelkora");
  QApplication::setWindowIcon(QIcon(":/pelkora.png"));
  auto app = std::make_unique<Application>();
  QtPlatform platform(app.get());
  app_construct(app.get(), &platform, to_path(QCoreApplication::applicationFilePath()));
  apply_command_line(app.get(), line);
  Profile profile;
  profile.load(app->settings.ini_path);
  // The system locale arrives in a form like "ja_JP"; a profile without the key gives an empty
  // string.
  const std::string language =
      choose_language(line, profile.get_string("SETTING", "LANGUAGE", ""), QLocale::system().name().toStdString());
  if (!install_translation(QString::fromStdString(language)))
    std::fprintf(stderr, "pelkora: no %s translation; the texts stay Japanese\n", language.c_str());
  // A relative path is resolved against the directory current at this point: "a.img" started from
  // /disks becomes /disks/a.img. A drive with no image named keeps its value.
  for (int drive = 0; drive < 2; ++drive)
    if (!line.images[drive].empty()) app->start_images[drive] = std::filesystem::absolute(line.images[drive]);
  SystemMidiPorts midi_ports;
  // The core borrows this pointer to a local of main, which stays alive until app_main has
  // returned.
  app->core.midi_ports = &midi_ports;
#ifdef PELKORA_OPEN_IPL_BUILT_IN
  app->core.built_in_ipl = {OPEN_IPL_IMAGE, OPEN_IPL_IMAGE_SIZE};
#endif
  app->core.built_in_cgrom = {BUILT_IN_CGROM, BUILT_IN_CGROM_SIZE};
  return app_main(app.get());
}
