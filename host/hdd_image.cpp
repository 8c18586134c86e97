#include "hdd_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* TEXT_HDD_EXISTS =
    "指定されたファイル名のファイルは既に存在しています。\nHDDイメージを作成することができません。";
constexpr const char* TEXT_HDD_CANNOT_CREATE = "ファイルが作成できません。\nHDDイメージの作成に失敗しました。";
constexpr const char* TEXT_HDD_CANNOT_WRITE = "ファイルへの書き込みができません。\nHDDイメージの作成に失敗しました。";

constexpr u64 CREATE_CHUNK = 1 << 20;

std::string utf8_name(const fs::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

std::string failure(const char* text, const fs::path& path, int error_number) {
  return std::string(text) + "\n\n" + utf8_name(path) + ": " +
         std::generic_category().message(error_number ? error_number : EIO);
}

// Exclusive creation, so that an existing file is never truncated even if it appears meanwhile.
std::FILE* create_new(const fs::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wbx");
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

}  // namespace

u64 hdd_image_bytes(HddSize size) {
  switch (size) {
    case HddSize::Mb10: return 10441728;
    case HddSize::Mb20: return 20748288;
    case HddSize::Mb40: return 41496576;
  }
  return 0;
}

bool hdd_image_create(const fs::path& path, HddSize size, const std::function<bool(u64 done, u64 total)>& progress,
                      std::string* error) {
  error->clear();
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
    *error = failure(TEXT_HDD_EXISTS, path, EEXIST);
    return false;
  }
  std::FILE* file = create_new(path);
  if (!file) {
    *error = failure(errno == EEXIST ? TEXT_HDD_EXISTS : TEXT_HDD_CANNOT_CREATE, path, errno);
    return false;
  }
  static const char zeros[CREATE_CHUNK] = {};
  const u64 total = hdd_image_bytes(size);
  u64 done = 0;
  bool complete = true;
  while (done < total) {
    const u64 chunk = std::min(total - done, CREATE_CHUNK);
    if (std::fwrite(zeros, 1, chunk, file) != chunk || std::fflush(file) != 0) {
      *error = failure(TEXT_HDD_CANNOT_WRITE, path, errno);
      complete = false;
      break;
    }
    done += chunk;
    if (!progress(done, total)) {
      complete = false;
      break;
    }
  }
  if (std::fclose(file) != 0 && complete) {
    *error = failure(TEXT_HDD_CANNOT_WRITE, path, errno);
    complete = false;
  }
  if (!complete) fs::remove(path, ec);
  return complete;
}
