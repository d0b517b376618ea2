// tgtd_fixture.sh from C++: a private tgtd with one LUN for the life of the
// object. A program whose tests need it returns 77 (skipped) when
// start() says tgtd is absent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace iscsi_test {

class Tgtd {
 public:
  enum class Started { kYes, kAbsent, kFailed };

  Tgtd() = default;
  Tgtd(const Tgtd&) = delete;
  Tgtd& operator=(const Tgtd&) = delete;
  ~Tgtd() { stop(); }

  // Starts tgtd on a fresh folder whose LUN backing file holds `image`'s
  // bytes (copied), or `size` zero bytes when `image` is empty.
  Started start(const std::string& image, unsigned long long size) {
    char folder[] = "/tmp/vyx-tgtd.XXXXXX";
    if (mkdtemp(folder) == nullptr) return Started::kFailed;
    dir_ = folder;
    if (!image.empty() && !run("cp '" + image + "' '" + dir_ + "/lun.img'"))
      return Started::kFailed;
    int rc = shell("sh '" VYX_TGTD_FIXTURE "' start '" + dir_ + "' " + std::to_string(size));
    if (rc == 77) return Started::kAbsent;
    if (rc != 0) return Started::kFailed;
    std::ifstream in(dir_ + "/url");
    std::getline(in, url_);
    started_ = !url_.empty();
    return started_ ? Started::kYes : Started::kFailed;
  }

  // Stops tgtd (a second call does nothing) and removes the folder.
  void stop() {
    if (dir_.empty()) return;
    run("sh '" VYX_TGTD_FIXTURE "' stop '" + dir_ + "'");
    run("rm -rf '" + dir_ + "'");
    dir_.clear();
    started_ = false;
  }

  const std::string& url() const { return url_; }
  std::string backing_file() const { return dir_ + "/lun.img"; }

 private:
  static int shell(const std::string& command) {
    int rc = std::system(command.c_str());
    return rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  static bool run(const std::string& command) { return shell(command) == 0; }

  std::string dir_;
  std::string url_;
  bool started_ = false;
};

}  // namespace iscsi_test
