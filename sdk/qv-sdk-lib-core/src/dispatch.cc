/*
 * Routes each parsed operation to the run_operation overload for its parameter type, and holds
 * small helpers that the operation files share.
 */
#include "qv/invocations/dispatch.h"

#include "operations.h"
#include "qv/item_conversion/list_steps.h"
#include "qv/json/writer.h"
#include "qv/k7_routes/grant.h"

#include <string>
#include <utility>
#include <variant>

namespace qv::invocations {

OperationResult invoke_authenticated(FullClient& client,
                                     sdk::AuthenticatedInvocation&& invocation) {
  // Each operation consumes its own parameters; none is retried.
  return std::visit(
      [&client](auto&& params) -> OperationResult {
        // The overload is picked at compile time; an operation without one doesn't build.
        return run_operation(client, std::move(params));
      },
      std::move(invocation));
}

std::shared_ptr<FullClient> make_full_client(std::shared_ptr<sdk::SignedInClient> signed_in) {
  return std::make_shared<FullClient>(std::move(signed_in));
}

Result<SharedString, sdk::SdkError> parse_object_id(std::string_view text) {
  return item_conversion::parse_object_ids_next(text);
}

OperationResult file_content_answer(std::span<const std::uint8_t> content) {
  std::string out;
  // Reserves four characters a byte plus two, so 3 bytes get 14; growing instead could leave
  // unwiped content in freed memory.
  out.reserve(content.size() * 4 + 2);
  json::Writer w(out);
  sdk::ContentBytesCodec::write(w, content);
  SecretString text{std::string_view(out)};
  // Wiped before the failure check, so both ways out leave no plain copy.
  secure_wipe(out.data(), out.capacity());
  if (w.failed())
    return Err(
        sdk::SdkError::internal(std::string(sdk::failure_message(sdk::Answer::kFileContent))));
  return text;
}

}  // namespace qv::invocations
