#include "record.h"

#include <cstdio>
#include <mutex>

namespace qv::stand_in {
namespace {

std::mutex g_mu;
std::string g_path;

}  // namespace

void set_record_file(const std::string& path) {
  std::lock_guard lock(g_mu);
  g_path = path;
}

void record_request(const Bytes& request) {
  std::lock_guard lock(g_mu);
  if (g_path.empty()) return;
  if (std::FILE* f = std::fopen(g_path.c_str(), "ab")) {
    std::fwrite(request.data(), 1, request.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

}  // namespace qv::stand_in
