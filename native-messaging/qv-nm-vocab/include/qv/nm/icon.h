// File: qv/nm/icon.h
//
// `Icon`: how the extension draws an item, collection, account or vault: an
// id, candidate picture sources in order, an optional badge and shape. A
// `CompositeIcon` source holds icons again, so icons form a tree; the reader
// is bounded by the JSON nesting limit and a tree is freed in a loop, never
// by deep recursion. Descriptions in qv/nm/json.h.
//
//   Icon icon{.id = "x", .sources = {ThemedIconSource{ThemedIconName{57}, std::nullopt}}};
//   qv::json::to_json(icon);
//   // {"id":"x","sources":[{"type":"ThemedIcon","content":{"file":"lock",
//   //  "description":null}}],"badge":null,"shape":null}
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qv/nm/identity.h"
#include "qv/nm/names.h"

namespace qv::nm {

struct Icon;

struct RichIconSource {
  std::string url;
  std::optional<bool> masked;
  std::optional<std::string> description;
  friend bool operator==(const RichIconSource&, const RichIconSource&) = default;
};
struct CustomIconSource {
  SharedStr file_id;
  friend bool operator==(const CustomIconSource&, const CustomIconSource&) = default;
};
struct DefaultIconSource {
  DefaultIconName file{};
  std::optional<bool> masked;
  std::optional<std::string> description;
  friend bool operator==(const DefaultIconSource&, const DefaultIconSource&) = default;
};
struct ThemedIconSource {
  ThemedIconName file{};
  std::optional<std::string> description;
  friend bool operator==(const ThemedIconSource&, const ThemedIconSource&) = default;
};
// The monogram's colour: a text of its own type, plain in JSON.
struct IconColor {
  std::string value;
  friend bool operator==(const IconColor&, const IconColor&) = default;
};
struct MonogramIconSource {
  std::string value;
  IconColor color;
  friend bool operator==(const MonogramIconSource&, const MonogramIconSource&) = default;
};
struct CompositeIconSource {
  std::vector<Icon> components;
  friend bool operator==(const CompositeIconSource&, const CompositeIconSource&);
};

// Alternatives in order: RichIcon, CustomIcon, DefaultIcon, ThemedIcon,
// MonogramIcon, CompositeIcon.
using IconSource = std::variant<RichIconSource, CustomIconSource, DefaultIconSource,
                                ThemedIconSource, MonogramIconSource, CompositeIconSource>;

struct Icon {
  std::string id;
  std::vector<IconSource> sources;
  std::optional<IconBadge> badge;
  std::optional<IconShape> shape;

  Icon() = default;
  Icon(std::string id, std::vector<IconSource> sources,
       std::optional<IconBadge> badge = std::nullopt,
       std::optional<IconShape> shape = std::nullopt);
  Icon(const Icon&) = default;
  Icon(Icon&&) noexcept = default;
  Icon& operator=(const Icon&) = default;
  Icon& operator=(Icon&&) noexcept = default;
  // Frees the component icons level by level.
  ~Icon();
  friend bool operator==(const Icon&, const Icon&) = default;
};

}  // namespace qv::nm
