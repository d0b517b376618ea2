#include "app/default_image.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace app {
namespace {

const char* absolute_env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? v : nullptr;
}

// Makes `dir` and its missing parents (mode 0700, as for the user's data).
bool make_dirs(const std::string& dir, std::string& error, std::vector<std::string>& made) {
  for (std::size_t slash = 1; slash != std::string::npos;) {
    slash = dir.find('/', slash + 1);
    std::string part = dir.substr(0, slash);
    if (mkdir(part.c_str(), 0700) == 0) {
      made.push_back(part);
    } else if (errno != EEXIST) {
      error = "cannot create the directory " + part +
              " for the default disk image: " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = dir + " is not a directory; the default disk image cannot go there";
    return false;
  }
  return true;
}

}  // namespace

bool default_image_path(std::string& path, std::string& error, std::vector<std::string>& made) {
  std::string base;
  if (const char* xdg = absolute_env("XDG_DATA_HOME")) {
    base = xdg;
  } else {
    const char* home = absolute_env("HOME");
    if (home == nullptr) {
      const passwd* pw = getpwuid(getuid());
      if (pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') home = pw->pw_dir;
    }
    if (home == nullptr) {
      error =
          "no home directory for the default disk image (set XDG_DATA_HOME or HOME, or "
          "give --target)";
      return false;
    }
    base = std::string(home) + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string dir = base + "/vyxdiag";
  if (!make_dirs(dir, error, made)) return false;
  path = dir + "/disk0.img";
  return true;
}

}  // namespace app
