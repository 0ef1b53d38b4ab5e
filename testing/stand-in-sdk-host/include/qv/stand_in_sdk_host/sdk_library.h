// File: qv/stand_in_sdk_host/sdk_library.h
//
// The SDK core library as a host loads it (test-only): dlopen of the built
// shared library, its six exports looked up by name, answers copied out and
// freed as the C interface says.
//
//   qv::stand_in_sdk_host::SdkLibrary lib(path);
//   auto made = lib.init_client(config_json);   // made.code 0, made.text the id
//   auto answer = lib.invoke(request_json);
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qv::stand_in_sdk_host {

struct HostAnswer {
  int32_t code = 0;
  std::string text;
  size_t len = 0, cap = 0;
};

class SdkLibrary {
 public:
  using Export = int32_t (*)(const uint8_t*, size_t, uint8_t**, size_t*, size_t*);
  using StlSwitch = uint8_t (*)(void*);
  using GetSession = char* (*)(uint64_t, void*);

  explicit SdkLibrary(const char* path) {
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error(std::string("dlopen: ") + ::dlerror());
    init_client_ = symbol<Export>("init_client");
    invoke_ = symbol<Export>("invoke");
    release_client_ = symbol<Export>("release_client");
    register_stl_ = symbol<void (*)(StlSwitch, void*)>("register_is_stl_v2_enabled");
    register_session_ = symbol<void (*)(GetSession, void*)>("register_get_session");
    unregister_ = symbol<void (*)()>("unregister_host_callbacks");
  }
  // The library stays loaded: its core lives until the process ends.

  HostAnswer init_client(std::string_view config) const { return call(init_client_, config); }
  HostAnswer invoke(std::string_view request) const { return call(invoke_, request); }
  HostAnswer release_client(std::string_view id) const { return call(release_client_, id); }
  void register_is_stl_v2_enabled(StlSwitch f, void* context) const { register_stl_(f, context); }
  void unregister_host_callbacks() const { unregister_(); }

 private:
  template <class F>
  F symbol(const char* name) {
    void* p = ::dlsym(handle_, name);
    if (!p) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(p);
  }

  static HostAnswer call(Export f, std::string_view in) {
    HostAnswer a;
    uint8_t* out = nullptr;
    a.code = f(reinterpret_cast<const uint8_t*>(in.data()), in.size(), &out, &a.len, &a.cap);
    if (a.len) a.text.assign(reinterpret_cast<const char*>(out), a.len);
    if (a.cap != 0) std::free(out);  // the process heap
    return a;
  }

  void* handle_ = nullptr;
  Export init_client_ = nullptr, invoke_ = nullptr, release_client_ = nullptr;
  void (*register_stl_)(StlSwitch, void*) = nullptr;
  void (*register_session_)(GetSession, void*) = nullptr;
  void (*unregister_)() = nullptr;
};

}  // namespace qv::stand_in_sdk_host
