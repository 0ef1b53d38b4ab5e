#include "qv/ipc_client/qv_sdk_ipc_client.h"

#include <cstring>
#include <exception>

#include "qv/ipc/pipe_exchange.h"
#include "qv/platform/process_heap.h"

namespace {

// Stands for the empty answer: non-null, owns nothing, never read through.
std::uint8_t g_empty_answer;

// noexcept: any fault inside (running out of memory included) ends the
// process instead of unwinding into the C caller.
int32_t send_message(const uint8_t* message, size_t message_len, uint8_t** out_answer,
                     size_t* out_len, size_t* out_cap) noexcept {
  using namespace qv::ipc;
  if (message == nullptr || out_answer == nullptr || out_len == nullptr || out_cap == nullptr)
    return result_code(IpcErrorKind::kInvalidArgument);
  qv::SecretBuffer copy(std::span<const std::uint8_t>(message, message_len));
  auto answer = pipe_exchange(kSdkPipeName, std::move(copy));
  if (!answer) return result_code(answer.error());
  uint8_t* block = &g_empty_answer;
  if (!answer->empty()) {
    block = static_cast<uint8_t*>(qv::platform::process_heap_alloc(answer->size()));
    if (block == nullptr) std::terminate();
    std::memcpy(block, answer->data(), answer->size());
  }
  *out_answer = block;
  *out_len = answer->size();
  *out_cap = answer->size();
  return QV_SDK_IPC_OK;
}

void free_response(uint8_t* answer, size_t cap) noexcept {
  if (answer == nullptr || cap == 0) return;
  // The block held the answer, which may carry secrets.
  qv::secure_wipe(answer, cap);
  qv::platform::process_heap_free(answer);
}

}  // namespace

extern "C" int32_t qv_sdk_ipc_send_message(const uint8_t* message, size_t message_len,
                                           uint8_t** out_answer, size_t* out_len, size_t* out_cap) {
  return send_message(message, message_len, out_answer, out_len, out_cap);
}

extern "C" void qv_sdk_ipc_free_response(uint8_t* answer, size_t /*len*/, size_t cap) {
  free_response(answer, cap);
}
