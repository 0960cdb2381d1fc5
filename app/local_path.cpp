// SPDX-License-Identifier: MIT
#include "local_path.h"

#include <dirent.h>

#include <memory>
#include <vector>

#include <QFile>
#include <QStringList>

namespace vellmor {
namespace {

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in `folder` (bytes) that Qt shows as `shown`.
std::vector<std::string> EntriesShownAs(const std::string& folder, const QString& shown) {
  std::vector<std::string> matches;
  // An empty folder text means that the first part of a relative path is looked up, so the working
  // folder is listed.
  const std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  // A folder that cannot be opened counts as holding no match, so LocalPath encodes the name as
  // typed.
  if (!dir) return matches;
  while (const dirent* entry = ::readdir(dir.get())) {
    if (QFile::decodeName(entry->d_name) == shown) matches.emplace_back(entry->d_name);
  }
  return matches;
}

}  // namespace

std::optional<std::string> LocalPath(const QString& path) {
  if (!path.contains(QChar::ReplacementCharacter)) return QFile::encodeName(path).toStdString();

  std::string local;
  const QStringList parts = path.split(u'/');
  // Built from left to right, because a lookup needs the real bytes of the parent: for "/a/b",
  // local is "/a/" when b is looked up.
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) local += '/';
    const QString& part = parts[i];
    if (!part.contains(QChar::ReplacementCharacter)) {
      local += QFile::encodeName(part).toStdString();
      continue;
    }
    const std::vector<std::string> matches = EntriesShownAs(local, part);
    if (matches.size() > 1) return std::nullopt;
    // Nothing there yet: a new name is taken as typed.
    local += matches.empty() ? QFile::encodeName(part).toStdString() : matches.front();
  }
  return local;
}

}  // namespace vellmor
