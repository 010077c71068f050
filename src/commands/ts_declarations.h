#pragma once
// TypeScript types of the JSON forms that the record declarations (json/record.h) describe, for the front end's
// generated command table. Each record, enumeration and tagged enumeration becomes one named declaration;
// numbers, texts, lists, fixed arrays and opaque JSON become inline types.
//
// Two forms: what the program writes (every defaulted key present, an optional one null or, where it is left
// out when none, absent) and what it accepts as an argument (defaulted and optional keys may be absent). A
// record whose two forms differ gets a second declaration, `<Name>Input`. Only the object form is described:
// the readers' positional array form is not something the front end sends. Not thread-safe; one per output.

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace pv::commands::ts {

enum class Form { written, accepted };

// A result that is always JSON null.
struct Null {};

class Declarations {
public:
  // Adds a named declaration; the first error is kept when two different types claim one name.
  void declare(const std::string& name, std::type_index owner, std::string text) {
    auto [it, added] = declarations_.try_emplace(name, Entry{owner, std::move(text)});
    if (!added && it->second.owner != owner && !conflict_) {
      conflict_ = "two types are declared as " + name;
    }
  }
  bool declared(const std::string& name) const { return declarations_.contains(name); }
  // Every declaration, sorted by name, each followed by a blank line.
  std::string text() const {
    std::string out;
    for (const auto& [name, entry] : declarations_) out += entry.text + "\n\n";
    return out;
  }
  const std::optional<std::string>& conflict() const { return conflict_; }

private:
  struct Entry {
    std::type_index owner;
    std::string text;
  };
  std::map<std::string, Entry> declarations_;
  std::optional<std::string> conflict_;
};

inline std::string quoted(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// A key as a property name: bare when it is an identifier, quoted otherwise.
inline std::string property(std::string_view key) {
  const auto identifier_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
  };
  const bool bare =
      !key.empty() && !(key[0] >= '0' && key[0] <= '9') && std::all_of(key.begin(), key.end(), identifier_char);
  return bare ? std::string(key) : quoted(key);
}

// An element type of a list: a union needs parentheses there.
inline std::string list_of(const std::string& element) {
  return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
}

template <class T, class Enable = void>
struct TypeOf;  // static std::string ref(Declarations&, Form)

template <class T>
std::string ref(Declarations& d, Form form) {
  return TypeOf<T>::ref(d, form);
}

template <>
struct TypeOf<bool> {
  static std::string ref(Declarations&, Form) { return "boolean"; }
};
template <>
struct TypeOf<std::string> {
  static std::string ref(Declarations&, Form) { return "string"; }
};
template <class N>
struct TypeOf<N, std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>>> {
  static std::string ref(Declarations&, Form) { return "number"; }
};
template <>
struct TypeOf<nlohmann::json> {
  static std::string ref(Declarations&, Form) { return "unknown"; }
};
template <>
struct TypeOf<Null> {
  static std::string ref(Declarations&, Form) { return "null"; }
};
template <class T>
struct TypeOf<std::optional<T>> {
  static std::string ref(Declarations& d, Form form) {
    const std::string inner = ts::ref<T>(d, form);
    return inner == "unknown" ? inner : inner + " | null";
  }
};
template <class T>
struct TypeOf<std::vector<T>> {
  static std::string ref(Declarations& d, Form form) { return list_of(ts::ref<T>(d, form)); }
};
template <class T, size_t N>
struct TypeOf<std::array<T, N>> {
  static std::string ref(Declarations& d, Form form) {
    const std::string element = ts::ref<T>(d, form);
    std::string out = "[";
    for (size_t i = 0; i < N; ++i) out += (i ? ", " : "") + element;
    return out + "]";
  }
};

namespace detail {

template <class M>
struct Unwrapped {
  using type = M;
};
template <class M>
struct Unwrapped<std::optional<M>> {
  using type = M;
};

// The members of a record's object form, "key: type" or "key?: type", in declaration order.
template <class T>
std::vector<std::string> members(Declarations& d, Form form) {
  std::vector<std::string> out;
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              using Member = typename std::remove_cvref_t<decltype(field)>::Member;
              using json::Presence;
              std::string key = property(field.key);
              if (field.presence == Presence::optional) {
                using Inner = typename Unwrapped<Member>::type;
                if (form == Form::accepted) {
                  out.push_back(key + "?: " + ref<std::optional<Inner>>(d, form));
                } else if (field.omit_when_none) {
                  out.push_back(key + "?: " + ref<Inner>(d, form));
                } else {
                  out.push_back(key + ": " + ref<std::optional<Inner>>(d, form));
                }
              } else {
                const bool may_be_absent = form == Form::accepted && field.presence == Presence::defaulted;
                out.push_back(key + (may_be_absent ? "?: " : ": ") + ref<Member>(d, form));
              }
            }(),
            ...);
      },
      json::Record<T>::fields);
  return out;
}

inline std::string block(const std::vector<std::string>& members) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (const auto& m : members) out += "  " + m + ";\n";
  return out + "}";
}

inline std::string inline_object(const std::vector<std::string>& members) {
  if (members.empty()) return "{}";
  std::string out = "{ ";
  for (size_t i = 0; i < members.size(); ++i) out += (i ? "; " : "") + members[i];
  return out + " }";
}

inline std::string union_body(const std::vector<std::string>& alternatives) {
  std::string out = " =";
  for (const auto& a : alternatives) out += "\n  | " + a;
  return out + ";";
}

// Declares `name` (`keyword name body`) from a body made for each form; the accepted form gets a name of its
// own, `<name>Input`, only when its body differs.
template <class T, class Make>
std::string declare_both(Declarations& d, Form form, std::string_view keyword, const std::string& name, Make make) {
  const std::string written = make(Form::written);
  d.declare(name, typeid(T), std::string(keyword) + name + written);
  if (form == Form::written) return name;
  const std::string accepted = make(Form::accepted);
  if (accepted == written) return name;
  const std::string input = name + "Input";
  d.declare(input, typeid(T), std::string(keyword) + input + accepted);
  return input;
}

}  // namespace detail

template <json::DescribedRecord T>
struct TypeOf<T> {
  static std::string ref(Declarations& d, Form form) {
    return detail::declare_both<T>(d, form, "export interface ", std::string(json::Record<T>::name),
                                   [&](Form f) { return " " + detail::block(detail::members<T>(d, f)); });
  }
};

template <json::DescribedEnum E>
struct TypeOf<E> {
  static std::string ref(Declarations& d, Form) {
    const std::string name(json::Enum<E>::name);
    std::string text = "export type " + name + " = ";
    bool first = true;
    for (const auto& variant : json::Enum<E>::variants) {
      text += (first ? "" : " | ") + quoted(variant.text);
      first = false;
    }
    d.declare(name, typeid(E), text + ";");
    return name;
  }
};

// Internally tagged: the tag key beside each variant's fields. Externally tagged: the bare text of a variant
// without fields, a one-key object around the fields of the others.
template <json::DescribedTagged V>
struct TypeOf<V> {
  using Base = json::detail::VariantBase<V>;
  static constexpr size_t N = std::variant_size_v<Base>;

  static std::string ref(Declarations& d, Form form) {
    return detail::declare_both<V>(d, form, "export type ", std::string(json::Tagged<V>::name), [&](Form f) {
      std::vector<std::string> alternatives;
      [&]<size_t... I>(std::index_sequence<I...>) { (alternatives.push_back(alternative<I>(d, f)), ...); }
      (std::make_index_sequence<N>{});
      return detail::union_body(alternatives);
    });
  }

  template <size_t I>
  static std::string alternative(Declarations& d, Form form) {
    using Alt = std::variant_alternative_t<I, Base>;
    std::string text = quoted(json::Tagged<V>::variants[I].text);
    std::vector<std::string> fields = detail::members<Alt>(d, form);
    if constexpr (!json::Tagged<V>::tag.empty()) {
      fields.insert(fields.begin(), property(json::Tagged<V>::tag) + ": " + text);
      return detail::inline_object(fields);
    } else {
      if (fields.empty()) return text;
      return "{ " + property(json::Tagged<V>::variants[I].text) + ": " + detail::inline_object(fields) + " }";
    }
  }
};

}  // namespace pv::commands::ts
