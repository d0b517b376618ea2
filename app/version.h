// The version vyxdiag reports: project() in the top CMakeLists.txt, which
// names the Debian package's version too.
#pragma once

namespace app {
inline constexpr const char* kVersion = VYX_VERSION;
}  // namespace app
