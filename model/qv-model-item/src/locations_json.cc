// The overview's "locations" and its location history "lh".
#include <set>
#include <utility>

#include "json_log.h"
#include "qv/model_item/documents.h"

namespace qv::model_item {

using json::Value;

namespace {

// Applied by normalise_history_links() alone; a longer history that is read keeps its length.
constexpr std::size_t kMaxHistoryLinks = 10;

// A coordinate may be stored as a whole number, such as 52, so the integer kinds are accepted
// beside the floating one.
std::optional<double> as_double(const Value& v) {
  if (v.is_u64()) return static_cast<double>(v.as_u64());
  if (v.is_i64()) return static_cast<double>(v.as_i64());
  if (v.is_f64()) return v.as_f64();
  return std::nullopt;
}

// The coordinates of a "latlong" location: {"lat": n, "lon": n} or [lat, lon].
std::optional<LatLon> parse_lat_lon(const Value& v) {
  const Value* lat = nullptr;
  const Value* lon = nullptr;
  if (v.is_object()) {
    lat = get(v, "lat");
    lon = get(v, "lon");
  } else if (v.is_array() && v.size() == 2) {
    lat = &v.elements()[0];
    lon = &v.elements()[1];
  }
  // Covers a missing member, an array that does not have exactly two elements, and any other type.
  if (lat == nullptr || lon == nullptr) return std::nullopt;
  std::optional<double> la = as_double(*lat);
  std::optional<double> lo = as_double(*lon);
  if (!la || !lo) return std::nullopt;
  return LatLon{*la, *lo};
}

// A link {"i": text, "v": text} or [i, v].
std::optional<HistoryItemLink> parse_link(const Value& link) {
  const Value* i = nullptr;
  const Value* v = nullptr;
  if (link.is_object()) {
    i = get(link, "i");
    v = get(link, "v");
  } else if (link.is_array() && link.size() == 2) {
    i = &link.elements()[0];
    v = &link.elements()[1];
  }
  if (i == nullptr || v == nullptr || !i->is_string() || !v->is_string()) return std::nullopt;
  return HistoryItemLink{shared_str_from_str(i->as_string()), shared_str_from_str(v->as_string())};
}

// Accepts {"v": 1, "h": [...]} or the pair [1, [...]]. It is all or nothing: any part that does
// not fit gives nullopt, and read_location_history() then keeps the value as it stands.
std::optional<LocationHistory> parse_history(const Value& lh) {
  const Value* version = nullptr;
  const Value* history = nullptr;
  if (lh.is_object()) {
    version = get(lh, "v");
    history = get(lh, "h");
  } else if (lh.is_array() && lh.size() == 2) {
    version = &lh.elements()[0];
    history = &lh.elements()[1];
  }
  if (version == nullptr || history == nullptr) return std::nullopt;
  // Another version, such as 2, is not interpreted, so its data is kept raw rather than read under
  // the wrong rules.
  if (!version->is_u64() || version->as_u64() != 1) return std::nullopt;
  if (!history->is_array()) return std::nullopt;
  LocationHistory out;
  out.version = 1;
  // A repeated link is dropped; reading keeps every other one (the cap of
  // normalise_history_links is for a history that grows, not for one read).
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (const Value& element : history->elements()) {
    std::optional<HistoryItemLink> link = parse_link(element);
    // One bad link fails the whole history, since dropping just that link would lose it at the
    // next write.
    if (!link) return std::nullopt;
    if (seen.count({link->i.view(), link->v.view()}) != 0) continue;
    out.history.push_back(std::move(*link));
    // The views are taken from the stored link because `link` has been moved from by now.
    seen.insert({out.history.back().i.view(), out.history.back().v.view()});
  }
  return out;
}

}  // namespace

// Sorts each element into `locations` or, if it cannot be understood, into `preserved` together
// with its index, so that write_item_locations() can hand both to the merge. Both vectors are
// appended to, not cleared.
void read_item_locations(const Value* array, std::string_view item_id,
                         std::vector<ItemLocation>& locations,
                         std::vector<PreservedElement>& preserved, const DocumentText& text) {
  if (array == nullptr || !array->is_array()) return;
  std::size_t position = 0;
  for (const Value& element : array->elements()) {
    std::optional<ItemLocation> location;
    if (element.is_object()) {
      if (std::optional<std::string> name = text_of(element, "n")) {
        std::optional<std::string> kind = text_of(element, "k");
        if (const Value* v = get(element, "v")) {
          // Coordinates are read only when "k" is "latlong"; with another or no kind, a "v" leaves
          // the element unparsed.
          std::optional<LatLon> coordinates = kind == "latlong" ? parse_lat_lon(*v) : std::nullopt;
          if (coordinates) {
            location =
                ItemLocation{coordinates, std::move(*name), PreservedObject::of(element, text)};
          } else {
            QV_ITEM_LOG(kError, 709, "Failed to parse lat/long location for item {}", item_id);
          }
        } else if (kind == "latlong") {
          // A "latlong" without "v" is still a location, just one with no coordinates.
          location =
              ItemLocation{std::nullopt, std::move(*name), PreservedObject::of(element, text)};
        } else {
          QV_ITEM_LOG(kError, 724,
                      "Failed to parse lat/long location for item {}, no location type", item_id);
        }
      }
    }
    if (location) {
      locations.push_back(std::move(*location));
    } else {
      QV_ITEM_LOG(kWarn, 690, "ItemLocation is not an object in item {}", item_id);
      // The copy must not borrow from the parsed text, as it may outlive it.
      preserved.push_back(PreservedElement{position, owned_copy(element)});
    }
    // Counts every element, understood or not, so the stored index is the one in the source array:
    // if only the second of three fails, it is kept with position 1.
    ++position;
  }
}

void write_item_locations(Value& overview, const std::vector<ItemLocation>& locations,
                          const std::vector<PreservedElement>& preserved) {
  merge_json_array(overview, "locations", locations, preserved,
                   [](Value& slot, const ItemLocation& location) {
                     // Comes first because it replaces the whole slot; the known keys then
                     // overwrite their old values while unknown ones stay.
                     assign_object(slot, location.preserved);
                     set_text(slot, "k", "latlong");
                     set_text(slot, "n", location.name);
                     if (location.coordinates) {
                       // Coordinates read from the pair form [lat, lon] are written as an object,
                       // because make_object() replaces the array.
                       Value& v = make_object(slot, "v");
                       set_double(v, "lat", location.coordinates->lat);
                       set_double(v, "lon", location.coordinates->lon);
                     } else {
                       // The preserved element may still carry an old "v", which would bring back
                       // coordinates that have since been cleared.
                       remove(slot, "v");
                     }
                   });
}

// Keeps the first of equal links, then the last kMaxHistoryLinks of what remains. With 13
// different links the first 3 are erased, so new links belong at the end. Duplicates go first so
// that they do not use up places under the cap.
std::vector<HistoryItemLink> normalise_history_links(std::vector<HistoryItemLink> links) {
  std::vector<HistoryItemLink> out;
  // Views into the kept links, whose counted texts do not move.
  std::set<std::pair<std::string_view, std::string_view>> seen;
  for (HistoryItemLink& link : links) {
    if (seen.count({link.i.view(), link.v.view()}) != 0) continue;
    out.push_back(std::move(link));
    seen.insert({out.back().i.view(), out.back().v.view()});
  }
  if (out.size() > kMaxHistoryLinks)
    out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(kMaxHistoryLinks));
  return out;
}

// A missing value gives a default history. One that parse_history() refuses is copied into `raw`
// with `parsed` set to false, which is the flag write_location_history() checks first.
LocationHistory read_location_history(const Value* lh) {
  if (lh == nullptr) return LocationHistory{};
  if (std::optional<LocationHistory> parsed = parse_history(*lh)) return std::move(*parsed);
  LocationHistory raw;
  raw.parsed = false;
  raw.raw = owned_copy(*lh);
  return raw;
}

void write_location_history(Value& overview, const LocationHistory& history) {
  // Must come before the test for an empty history: an unparsed one has no links either, and would
  // be removed instead of written back.
  if (!history.parsed) {
    set(overview, "lh", history.raw);
    return;
  }
  // An empty history is stored as no "lh" at all, not as an empty list.
  if (history.history.empty()) {
    remove(overview, "lh");
    return;
  }
  Value links = Value::array();
  links.reserve(history.history.size());
  for (const HistoryItemLink& link : history.history) {
    // Links are written in the object form even if they were read as pairs. The object is new, so
    // append() cannot repeat a key.
    Value l = Value::object();
    l.append("i", Value::string(link.i.view()));
    l.append("v", Value::string(link.v.view()));
    links.push_back(std::move(l));
  }
  Value obj = Value::object();
  obj.append("v", Value::u64(history.version));
  obj.append("h", std::move(links));
  set(overview, "lh", std::move(obj));
}

}  // namespace qv::model_item
