// Where the default machine keeps its disk: a persistent image in the
// user's data directory, so what one session writes the next one reads.
#pragma once

#include <string>
#include <vector>

namespace app {

// The default image's path, $XDG_DATA_HOME/vyxdiag/disk0.img, or
// ~/.local/share/vyxdiag/disk0.img when XDG_DATA_HOME is unset, empty or not
// absolute. Creates the missing directories and adds each one it made to
// `made`, parents first, so that a start-up refused later can take them away
// again. False with one line in `error` when there is no home directory or a
// directory cannot be made.
bool default_image_path(std::string& path, std::string& error, std::vector<std::string>& made);

}  // namespace app
