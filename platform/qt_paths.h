#pragma once
// File names between Qt and the host: Windows keeps them as UTF-16, elsewhere they are the
// system's bytes, which Qt reads as UTF-8.

#include <QString>
#include <filesystem>

inline QString from_path(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
  return QString::fromStdWString(path.wstring());
#else
  return QString::fromStdString(path.string());
#endif
}

inline std::filesystem::path to_path(const QString& text) {
#ifdef Q_OS_WIN
  return std::filesystem::path(text.toStdWString());
#else
  return std::filesystem::path(text.toStdString());
#endif
}
