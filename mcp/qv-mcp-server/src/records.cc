#include "qv/mcp/records.h"

#include "mcp_json.h"
#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::mcp {

std::string write_mcp_request(const McpRequest& request) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  json::write_json(w, request);
  return out;
}

json::Result<McpResponse> read_mcp_response(SecretBuffer bytes) {
  McpResponse out;
  out.answer = std::move(bytes);
  const std::string_view answer = out.answer.view();
  wire::Answer a;
  auto read = json::Description<wire::Answer>::get().read_document(answer, a);
  if (!read) {
    // The refusal is told as before: the text is checked whole as a tree
    // first, so that what follows the answer fails ahead of its content.
    json::Reader reader(answer);
    QV_ASSIGN_OR_RETURN(json::Value doc, reader.read_document());
    QV_ASSIGN_OR_RETURN(a, json::from_value<wire::Answer>(std::move(doc)));
  }
  out.kind = static_cast<McpResponseKind>(a.index());
  if (auto* p = std::get_if<wire::Authenticated>(&a)) {
    out.account_uuid = std::move(p->account_uuid);
    out.approved_scopes = std::move(p->approved_scopes);
  } else if (auto* p = std::get_if<wire::EnvironmentAuthenticated>(&a)) {
    out.approved_scopes = std::move(p->approved_scopes);
  } else if (auto* p = std::get_if<wire::ErrorAnswer>(&a)) {
    out.message = std::move(p->message);
  } else if (auto* p = std::get_if<wire::ListEnvironments>(&a)) {
    out.environments = std::move(p->environments);
  } else if (auto* p = std::get_if<wire::CreateEnvironment>(&a)) {
    out.environment_id = std::move(p->environment_id);
  } else if (auto* p = std::get_if<wire::ListVariables>(&a)) {
    out.variable_names = std::move(p->variable_names);
  }
  return out;
}

json::Result<McpResponse> read_mcp_response(std::string_view answer) {
  return read_mcp_response(SecretBuffer(answer));
}

}  // namespace qv::mcp
