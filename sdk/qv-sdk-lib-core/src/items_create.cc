// Creating items: each new item gets its identifier, passes its rules, has
// its files uploaded, and is then written with the vault's item patch.
#include "operations.h"
#include "qv/crypto/k7_uuid.h"
#include "qv/item_api/update_answers.h"
#include "qv/item_conversion/conversion_helpers.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/sdk_item.h"
#include "qv/item_ops/files.h"
#include "qv/item_ops/updates.h"
#include "qv/time/rfc3339.h"
#include "qv/timer/wall_clock.h"

#include <algorithm>
#include <chrono>

namespace qv::invocations {

namespace {

using model_item::DocumentAttributes;
using model_item::ModelItem;

// Exactly 100 records pass and 101 are refused. The refusal text is built from this constant, so
// it follows a change here.
constexpr size_t kMaxItemsPerCreate = 100;

// The item and its upload records travel together because the conversion to a model item needs
// both.
struct PreparedItem {
  sdk::Item item;
  std::vector<DocumentAttributes> files;  // what the uploads returned
};

// Model items are stamped in whole seconds, while the SDK item's times below keep the fraction.
std::int64_t unix_now() { return static_cast<std::int64_t>(timer::unix_time_now_secs()); }

// The wall clock with its fraction of a second, as the SDK item's times.
time::OffsetDateTime wall_clock_now() {
  const auto now = timer::system_time_now().time_since_epoch();
  // Rounding down keeps the remainder between zero and one second, also before 1970. At -0.25 s
  // this gives -1 s and 750,000,000 ns; cutting towards zero would leave a negative remainder,
  // which the unsigned nanosecond field cannot hold.
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  // Seconds that cannot be turned into a date fall back to a default date, and the nanoseconds are
  // still set on it.
  time::OffsetDateTime t =
      time::utc_date_time_from_unix_secs(secs.count()).value_or(time::OffsetDateTime{});
  t.nanosecond = static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs).count());
  return t;
}

// Attached files and the document both go through here, so a failed upload of either reaches the
// caller as an SdkError.
Result<DocumentAttributes, sdk::SdkError> upload(FullClient& client,
                                                 const std::vector<std::uint8_t>& content,
                                                 std::string_view name) {
  return converted(item_ops::item_api_upload_file(
      SecretBuffer(std::span<const std::uint8_t>(content.data(), content.size())),
      client.item_api(), name));
}

// The new item from the host's parameters: identifier, rules, uploads (the
// files in order, then the document), time stamps. Nothing is uploaded
// before the rules passed; an upload already made stays when a later one
// fails.
Result<PreparedItem, sdk::SdkError> prepare_item_creation(FullClient& client,
                                                          sdk::ItemCreateParams&& params) {
  // The id is made on this side, before anything is sent. That is what lets the create operations
  // find their item in the server's answer afterwards.
  auto id = crypto::generate_k7_uuid();
  if (!id) return Err(sdk::SdkError::internal("failed to generate item uuid"));
  // Placing comes before validation, so the rules see the fields and sections as they will be
  // written.
  params = item_conversion::place_create_params_loose_fields(std::move(params));
  if (auto messages = item_conversion::validate_item_create_params(params); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));

  PreparedItem out;
  sdk::Item& item = out.item;
  item.id = SharedString::copy_of(*id);
  // From here the parameters are emptied piece by piece by moves. The files and the document are
  // left in place, as they are read further down.
  item.title = std::move(params.title);
  item.category = params.category;
  item.vault_id = params.vault_id;
  // A list the host left out becomes an empty one, so leaving it out and sending it empty give the
  // same item.
  item.fields = std::move(params.fields).value_or(std::vector<sdk::ItemField>{});
  item.sections = std::move(params.sections).value_or(std::vector<sdk::ItemSection>{});
  if (params.notes) item.notes = std::move(*params.notes);
  item.tags = std::move(params.tags).value_or(std::vector<std::string>{});
  item.websites = std::move(params.websites).value_or(std::vector<sdk::Website>{});
  if (params.files) {
    for (const sdk::FileCreateParams& f : *params.files) {
      // The returned attributes are kept twice: converted inside the SDK item, and in model form
      // in the upload records. The model form is moved last because the conversion still reads it.
      QV_ASSIGN_OR_RETURN(DocumentAttributes attrs, upload(client, f.content, f.name));
      auto sdk_attrs = item_conversion::sdk_file_attributes_from_model(attrs);
      if (!sdk_attrs) return Err(sdk::SdkError::internal(std::move(sdk_attrs.error())));
      item.files.push_back(sdk::ItemFile{std::move(*sdk_attrs), f.section_id, f.field_id});
      out.files.push_back(std::move(attrs));
    }
  }
  if (params.document) {
    QV_ASSIGN_OR_RETURN(DocumentAttributes attrs,
                        upload(client, params.document->content, params.document->name));
    auto sdk_attrs = item_conversion::sdk_file_attributes_from_model(attrs);
    if (!sdk_attrs) return Err(sdk::SdkError::internal(std::move(sdk_attrs.error())));
    // The document has its own place in the item, but its record joins the same list as the files,
    // after them.
    item.document = std::move(*sdk_attrs);
    out.files.push_back(std::move(attrs));
  }
  // The clock is read twice, so these stamps can differ slightly. Both create operations later set
  // the two model stamps from one whole-second reading.
  item.created_at = wall_clock_now();
  item.updated_at = wall_clock_now();
  return out;
}

}  // namespace

OperationResult run_operation(FullClient& client, sdk::ItemsCreateParams&& p) {
  QV_ASSIGN_OR_RETURN(PreparedItem prepared, prepare_item_creation(client, std::move(p.params)));
  // Both ids are copied out now because the conversion below moves the item away, and they are
  // still needed to send the patch and to search the answer.
  const SharedString vault_id = prepared.item.vault_id;
  const SharedString item_id = prepared.item.id;
  QV_ASSIGN_OR_RETURN(ModelItem model, item_conversion::model_item_from_sdk_item(
                                           std::move(prepared.item), prepared.files));
  model.created_at = model.updated_at = unix_now();
  std::vector<ModelItem> batch;
  // The batch gets a copy: the local model is still needed to take the server's version and become
  // the answer.
  batch.push_back(model);
  QV_ASSIGN_OR_RETURN(
      item_api::PatchVaultItemsResponse answer,
      converted(item_ops::item_api_update_items(client.item_api(), vault_id, std::move(batch))));
  QV_ASSIGN_OR_RETURN(std::int32_t version,
                      converted(item_api::match_updated_items_in_response(item_id, answer)));
  model.version = static_cast<std::uint64_t>(version);
  // The answer is the local item with the server's version; it is not fetched again.
  QV_ASSIGN_OR_RETURN(sdk::Item created,
                      item_conversion::sdk_item_from_model_item(model, vault_id));
  return sdk::finish(sdk::Answer::kCreatedItem, created);
}

OperationResult run_operation(FullClient& client, sdk::ItemsCreateAllParams&& p) {
  if (p.params.size() > kMaxItemsPerCreate)
    return Err(sdk::SdkError::invalid_configuration({"you can't create more than " +
                                                     std::to_string(kMaxItemsPerCreate) +
                                                     " items in one batch"}));
  QV_ASSIGN_OR_RETURN(SharedString vault_id, parse_object_id(p.vault_id));
  // The vault check covers all records before the first upload, so one record for another vault
  // fails the whole call with nothing uploaded.
  for (const sdk::ItemCreateParams& record : p.params) {
    if (record.vault_id.view() != vault_id.view())
      return Err(sdk::SdkError::invalid_configuration(
          {"multiple items can be created at once only within the same vault. one of the "
           "specified items had an inconsistent vault id"}));
  }

  // One entry per record: the item to write, or its error.
  struct Entry {
    // Once the preparation loop is done, exactly one of the two is set. The later steps test the
    // item alone to tell a failed record from a written one.
    std::optional<ModelItem> item;
    std::optional<sdk::ItemBatchError> error;
  };
  std::vector<Entry> entries;
  entries.reserve(p.params.size());
  std::vector<ModelItem> batch;
  for (sdk::ItemCreateParams& record : p.params) {
    Entry& e = entries.emplace_back();
    auto prepared = prepare_item_creation(client, std::move(record));
    // Broken rules and failed uploads alike end up as this one fixed message, and the loop goes on
    // with the next record. A failed conversion below keeps its own message.
    if (!prepared) {
      e.error = sdk::ItemBatchError::make(sdk::ItemBatchErrorType::kInternal,
                                          "failed to convert to Item");
      continue;
    }
    auto model =
        item_conversion::model_item_from_sdk_item(std::move(prepared->item), prepared->files);
    if (!model) {
      e.error = sdk::ItemBatchError::make(sdk::ItemBatchErrorType::kItemValidationError,
                                          model.error().message());
      continue;
    }
    e.item = std::move(*model);
  }

  // This stays empty when no record could be prepared, or when the list was empty, and then no
  // request is sent. One entry with an item is enough to fill it, so reading it for such an entry
  // further down is sound.
  std::optional<item_api::PatchVaultItemsResponse> answer;
  if (std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.item; })) {
    // One reading stamps the whole batch, so items created together carry equal times.
    const std::int64_t now = unix_now();
    for (Entry& e : entries)
      if (e.item) {
        e.item->created_at = e.item->updated_at = now;
        // A copy is sent, since the entry's own item becomes the answer later.
        batch.push_back(*e.item);
      }
    // A failure of the request itself ends the whole call, unlike a refused item, which is
    // reported in its element.
    QV_ASSIGN_OR_RETURN(answer, converted(item_ops::item_api_update_items(
                                    client.item_api(), vault_id, std::move(batch))));
  }

  sdk::ItemsCreateAllResponse out;
  out.individual_responses.reserve(entries.size());
  // Responses keep the order of the records. If the second of three could not be prepared, two
  // items are sent but three elements come back, the second holding its error.
  for (Entry& e : entries) {
    auto& element = out.individual_responses.emplace_back();
    if (!e.item) {
      element.error = std::move(e.error);
      continue;
    }
    // The outcome is looked up by id because positions in the batch shift whenever a record was
    // skipped.
    QV_ASSIGN_OR_RETURN(auto outcome,
                        converted(item_api::collect_item_update_outcome(e.item->id, *answer)));
    if (auto* failure = std::get_if<item_api::PatchFailureStatus>(&outcome)) {
      element.error = item_conversion::item_batch_error_to_sdk(*failure);
      continue;
    }
    e.item->version = static_cast<std::uint64_t>(std::get<std::int32_t>(outcome));
    auto created = item_conversion::sdk_item_from_model_item(*e.item, vault_id);
    if (created)
      element.content = std::move(*created);
    else
      element.error =
          sdk::ItemBatchError::make(sdk::ItemBatchErrorType::kInternal, created.error().message());
  }
  return sdk::finish(sdk::Answer::kCreatedItems, out);
}

}  // namespace qv::invocations
