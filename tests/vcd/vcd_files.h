// Every dump a test writes is kept in the folder VYX_VCD_OUT names (set by
// CTest), where a last test hands each one to GTKWave's vcd2fst.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vcdtest {

// The path a test should write dump `name` to, or "" when dumps are not kept.
inline std::string kept_path(const std::string& name) {
  const char* dir = std::getenv("VYX_VCD_OUT");
  return dir == nullptr || *dir == '\0' ? std::string() : std::string(dir) + "/" + name + ".vcd";
}

inline void keep(const std::string& name, const std::string& text) {
  const std::string path = kept_path(name);
  if (path.empty()) return;
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

}  // namespace vcdtest
