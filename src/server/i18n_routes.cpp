// The console's translations: one catalogue per language, built into the executable
// from locales/<code>.json (never read from disk, so nobody can swap the texts an
// operator confirms by). English is the source; a key a language lacks reads in English.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/embedded_assets.hpp"
#include "server/replies.hpp"
#include "server/route_table.hpp"

namespace vorn {
namespace {

constexpr std::array<std::string_view, 10> kLanguages = {"en", "es", "fr", "de", "zh", "ja", "hi", "ru", "pt", "ar"};
constexpr std::string_view kSourceLanguage = "en";

bool is_known_language(std::string_view code) {
  for (std::string_view known : kLanguages) {
    if (known == code) return true;
  }
  return false;
}

bool is_right_to_left(std::string_view code) { return code == "ar"; }

// The value of the first "lang" pair of the query, taken as it is: the codes are plain
// letters, so an escaped or decorated code is simply not one of them.
std::optional<std::string_view> lang_parameter(std::string_view query) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == "lang") {
      return eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// The catalogue's texts by key; an empty object when it is missing or not an object of
// strings (the locale check in tests/api keeps that from shipping).
Json catalogue(std::string_view code) {
  const std::optional<std::string_view> bytes = embedded_asset(std::string(code) + ".json");
  if (!bytes) return Json::object();
  std::optional<Json> document = parse_json_document(*bytes);
  if (!document || !document->is_object()) return Json::object();
  Json strings = Json::object();
  for (auto& [key, text] : document->items()) {
    if (text.is_string() && !text.get_ref<const std::string&>().empty()) strings[key] = text;
  }
  return strings;
}

constexpr std::array<std::string_view, 4> kExtraPluralForms = {".zero", ".two", ".few", ".many"};

bool is_extra_plural_form(std::string_view key) {
  for (std::string_view form : kExtraPluralForms) {
    if (key.ends_with(form)) return true;
  }
  return false;
}

std::string plural_base(std::string_view key) { return std::string(key.substr(0, key.rfind('.'))); }

HttpReply refusal(const std::string& message) {
  HttpReply reply = error_reply(message);
  reply.status = 400;
  return reply;
}

HttpReply i18n_route(ServerContext&, const HttpRequest& request) {
  const std::optional<std::string_view> code = lang_parameter(request.query());
  if (!code || code->empty()) return refusal("Name a language: /api/i18n?lang=<code>.");
  if (!is_known_language(*code)) {
    return refusal("Unknown language code; the console speaks en, es, fr, de, zh, ja, hi, ru, pt and ar.");
  }
  // Parsed once each: the catalogues never change while the program runs.
  static const std::array<Json, kLanguages.size()> kCatalogues = [] {
    std::array<Json, kLanguages.size()> all;
    for (std::size_t i = 0; i < kLanguages.size(); ++i) all[i] = catalogue(kLanguages[i]);
    return all;
  }();
  const auto index_of = [](std::string_view wanted) {
    std::size_t i = 0;
    while (kLanguages[i] != wanted) ++i;
    return i;
  };
  const Json& source = kCatalogues[index_of(kSourceLanguage)];
  const Json& own = kCatalogues[index_of(*code)];
  Json strings = Json::object();
  Json fallback = Json::array();
  for (const auto& [key, english] : source.items()) {
    const auto found = own.find(key);
    if (found != own.end()) {
      strings[key] = *found;
    } else {
      strings[key] = english;
      fallback.push_back(key);
    }
  }
  // A count's plural forms beyond English's "one" and "other" (Russian's "few" and
  // "many", Arabic's "two"...) are the language's own, under a key English counts with.
  for (const auto& [key, text] : own.items()) {
    if (is_extra_plural_form(key) && source.contains(plural_base(key) + ".other")) strings[key] = text;
  }
  return json_reply(Json{{"current_lang", std::string(*code)},
                         {"direction", is_right_to_left(*code) ? "rtl" : "ltr"},
                         {"fallback", std::move(fallback)},
                         {"strings", std::move(strings)}});
}

}  // namespace

std::vector<Route> i18n_routes() { return {{"/api/i18n", TokenRule::kNone, i18n_route}}; }

}  // namespace vorn
