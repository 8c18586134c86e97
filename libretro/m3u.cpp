/*
 * Splits the list's text at line feeds, trims each line's end and turns what remains into UTF-8
 * paths.
 */
#include "m3u.h"

#include "host/file_access.h"
#include "host/paths.h"

namespace fs = std::filesystem;

std::vector<std::string> m3u_images(const fs::path& list) {
  InputFile file;
  std::string why;
  std::vector<std::string> images;
  if (!file_read(list, FileKind::key_script, file, why)) return images;
  const std::string text(file.bytes.begin(), file.bytes.end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its line feed; `start` then passes the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const fs::path name = path_from_utf8(line);
    // Not checked for existence here; a missing image shows up at insertion.
    images.push_back(path_to_utf8(name.is_absolute() ? name : list.parent_path() / name));
  }
  return images;
}
