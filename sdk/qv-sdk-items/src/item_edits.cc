#include "qv/item_api/item_edits.h"

#include "qv/model_item/utilities.h"

#include <optional>
#include <utility>

namespace qv::item_api {

void apply_item_changes(model_item::ModelItem edited, model_item::ModelItem& stored,
                        std::int64_t now) {
  model_item::ItemOverview& to = stored.overview;
  model_item::ItemOverview& from = edited.overview;
  to.title = std::move(from.title);
  // The stored sections_preserved stay: they hold elements the model could
  // not read and must survive the edit.
  stored.details.sections = std::move(edited.details.sections);
  stored.updated_at = now;

  // Compare before the new login fields and password replace the old ones.
  // A wiping copy: the stored fields it comes from are replaced below.
  std::optional<model_item::SecretText> old_password;
  if (auto p = model_item::item_main_password(stored.details)) old_password.emplace(*p);
  const std::optional<std::string_view> new_password =
      model_item::item_main_password(edited.details);
  bool take_strength = false;
  if (old_password && (!new_password || *new_password != old_password->view())) {
    model_item::add_password_history_entry(stored.details, old_password->view(), now);
    take_strength = true;
  } else if (!old_password && new_password) {
    take_strength = true;
  }
  if (take_strength) {
    to.ps = from.ps;
    to.pbe = from.pbe;
    to.pgrng = from.pgrng;
  }

  stored.details.login_fields = std::move(edited.details.login_fields);
  stored.details.password = std::move(edited.details.password);
  stored.details.notes_plain = std::move(edited.details.notes_plain);
  to.tags = std::move(from.tags);
  to.urls = std::move(from.urls);
  stored.details.document_attributes = std::move(edited.details.document_attributes);
}

}  // namespace qv::item_api
