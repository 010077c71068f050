#pragma once
// Records and enumerations as short declarations, from which reading (both sources) and writing follow.
//
//   struct FrameEvent { uint64_t frame_index = 0; double mouse_x = 0; ...; CursorType cursor_type{}; };
//   template <> struct pv::json::Record<FrameEvent> {
//     static constexpr std::string_view name = "FrameEvent";
//     static constexpr auto fields = std::tuple{
//         required("frame_index", &FrameEvent::frame_index), ...,
//         defaulted("show_cursor", &RecordingConfig::show_cursor),          // default: the member's initializer
//         optional("capture_target", &RecordingMetadata::capture_target).omitted_when_none()};
//   };
//   template <> struct pv::json::Enum<CursorType> {
//     static constexpr std::string_view name = "CursorType";
//     static constexpr std::array variants{EnumVariant{"arrow", CursorType::arrow}, ...};
//   };
//   struct CaptureTargetConfig : std::variant<CaptureDisplay, CaptureWindow, CaptureArea> { using variant::variant; };
//   template <> struct pv::json::Tagged<CaptureTargetConfig> {
//     static constexpr std::string_view name = "CaptureTargetConfig";
//     static constexpr std::string_view tag = "type";      // empty: externally tagged
//     static constexpr std::array variants{VariantName{"display", "Display"}, ...};   // one per alternative
//   };
//
// A record reads from an object (keys in the source's order) or an array (fields by position) and writes an
// object with its fields in declaration order. Stateless; any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "json/codec.h"

namespace pv::json {

enum class Presence : uint8_t { required, defaulted, optional };

template <class T, class M>
struct Field {
  using Owner = T;
  using Member = M;
  std::string_view key;
  M T::*member;
  Presence presence;
  // Optional fields: leave the key out when none (otherwise null is written).
  bool omit_when_none = false;
  // Optional fields: the array form may end before this field (otherwise its element must be given).
  bool may_end_array = false;

  constexpr Field omitted_when_none() const {
    Field f = *this;
    f.omit_when_none = true;
    return f;
  }
  constexpr Field array_may_end_here() const {
    Field f = *this;
    f.may_end_array = true;
    return f;
  }
  // Whether the array form must hold this field's element.
  constexpr bool needed_in_array() const {
    return presence == Presence::required || (presence == Presence::optional && !may_end_array);
  }
};

template <class T, class M>
constexpr Field<T, M> required(std::string_view key, M T::*member) {
  return {key, member, Presence::required};
}
// Defaulted: absent takes the member's initializer; null is refused like any other wrong type.
template <class T, class M>
constexpr Field<T, M> defaulted(std::string_view key, M T::*member) {
  return {key, member, Presence::defaulted};
}
// Optional: absent or null is none. The member is a std::optional.
template <class T, class M>
constexpr Field<T, M> optional(std::string_view key, M T::*member) {
  return {key, member, Presence::optional};
}

template <class T>
struct Record;  // name, fields

template <class E>
struct EnumVariant {
  std::string_view text;
  E value;
};
template <class E>
struct Enum;  // name, variants

struct VariantName {
  std::string_view text;  // the JSON text of the variant
  std::string_view name;  // the variant's name in error texts ("struct variant CaptureTargetConfig::Area")
};
template <class V>
struct Tagged;  // name, tag, variants

template <class T>
concept DescribedRecord = requires {
  Record<T>::name;
  Record<T>::fields;
};
template <class E>
concept DescribedEnum = requires {
  Enum<E>::name;
  Enum<E>::variants;
};
template <class V>
concept DescribedTagged = requires {
  Tagged<V>::name;
  Tagged<V>::tag;
  Tagged<V>::variants;
};

namespace detail {

std::string struct_label(std::string_view name);
std::string variant_label(std::string_view enum_name, std::string_view variant_name);

template <class T>
struct Fields {
  static constexpr auto& list = Record<T>::fields;
  static constexpr size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
  static_assert(count <= 64, "records hold at most 64 fields");

  // Calls fn(integral_constant<I>) for the field whose key is `key`; -1 when none matches, else fn's result.
  template <class Fn>
  static int with_key(std::string_view key, Fn&& fn) {
    int result = -1;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)((std::get<I>(list).key == key ? (result = fn(std::integral_constant<size_t, I>{}) ? 1 : 0, true)
                                           : false) ||
             ...);
    }
    (std::make_index_sequence<count>{});
    return result;
  }
  // The first required field not seen, in declaration order, or an empty view.
  static std::string_view first_missing(uint64_t seen) {
    std::string_view missing;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)(((std::get<I>(list).presence == Presence::required && !(seen & (uint64_t{1} << I)))
                  ? (missing = std::get<I>(list).key, true)
                  : false) ||
             ...);
    }
    (std::make_index_sequence<count>{});
    return missing;
  }
};

template <class T, size_t I>
using MemberOf = typename std::tuple_element_t<I, std::remove_cvref_t<decltype(Record<T>::fields)>>::Member;

// The label that error texts show ("struct X" or "struct variant E::V"), built only when an error needs it.
using LabelFn = std::string (*)();

// Record reading and writing.
template <class T>
struct RecordIo {
  using F = Fields<T>;
  static constexpr size_t N = F::count;

  static bool read_map(ArgReader& a, const nlohmann::json& object, T& out) {
    uint64_t seen = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {  // keys in ascending byte order
      const int r = F::with_key(it.key(), [&](auto index) {
        constexpr size_t I = decltype(index)::value;
        seen |= uint64_t{1} << I;
        return Codec<MemberOf<T, I>>::read(a, it.value(), out.*(std::get<I>(F::list).member));
      });
      if (r == 0) return false;
    }
    const std::string_view missing = F::first_missing(seen);
    if (!missing.empty()) return a.fail(text::missing_field(missing));
    return true;
  }

  // Elements from `start` on are the fields by position.
  static bool read_array(ArgReader& a, const nlohmann::json& array, size_t start, LabelFn label, T& out) {
    const size_t given = array.size() - start;
    bool ok = true;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)((ok = ok &&
                   [&] {
                     constexpr auto& field = std::get<I>(F::list);
                     if (I < given) return Codec<MemberOf<T, I>>::read(a, array[start + I], out.*(field.member));
                     if (field.needed_in_array())
                       return a.fail(text::invalid_length(I, text::with_elements(label(), N)));
                     return true;
                   }()),
             ...);
    }
    (std::make_index_sequence<N>{});
    if (!ok) return false;
    if (given > N) return a.fail(text::invalid_length(array.size(), text::kExpectFewerElements));
    return true;
  }

  static bool read(ArgReader& a, const nlohmann::json& v, LabelFn label, T& out) {
    if (v.is_object()) return read_map(a, v, out);
    if (v.is_array()) return read_array(a, v, 0, label, out);
    return a.invalid_type(v, label());
  }

  // Text: an object at the cursor, keys in document order.
  static bool read_map(TextReader& r, T& out) {
    if (!r.enter()) return false;
    r.bump();
    uint64_t seen = 0;
    bool first = true, more = false;
    std::string scratch;
    std::string_view key;
    for (;;) {
      if (!r.next_key(first, more, scratch, key)) return false;
      if (!more) break;
      const int res = F::with_key(key, [&](auto index) {
        constexpr size_t I = decltype(index)::value;
        constexpr uint64_t bit = uint64_t{1} << I;
        if (seen & bit) return r.fail(text::duplicate_field(std::get<I>(F::list).key));
        seen |= bit;
        return r.colon() && Codec<MemberOf<T, I>>::read(r, out.*(std::get<I>(F::list).member));
      });
      if (res == 0) return false;
      if (res < 0 && !(r.colon() && r.skip_value())) return false;
    }
    r.leave();
    const std::string_view missing = F::first_missing(seen);
    if (!missing.empty()) return r.fail(text::missing_field(missing));
    return true;
  }

  // Text: the fields by position inside an array whose '[' was read; `first` tells whether an element was
  // already read from it (the tag of an internally tagged enumeration). Consumes the closing bracket.
  static bool read_array_rest(TextReader& r, bool first, LabelFn label, T& out) {
    bool ended = false;
    bool ok = true;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)((ok = ok &&
                   [&] {
                     constexpr auto& field = std::get<I>(F::list);
                     if (!ended) {
                       bool more = false;
                       if (!r.next_element(first, more)) return false;
                       ended = !more;
                       if (!ended) return Codec<MemberOf<T, I>>::read(r, out.*(field.member));
                     }
                     if (field.needed_in_array())
                       return r.fail(text::invalid_length(I, text::with_elements(label(), N)));
                     return true;
                   }()),
             ...);
    }
    (std::make_index_sequence<N>{});
    if (!ok) return false;
    return ended || r.end_array();
  }

  static bool read(TextReader& r, LabelFn label, T& out) {
    const int c = r.peek();
    if (c == '{') return read_map(r, out);
    if (c == '[') {
      if (!r.enter()) return false;
      r.bump();
      if (!read_array_rest(r, true, label, out)) return false;
      r.leave();
      return true;
    }
    return r.invalid_type(label());
  }

  // The fields as members of an object already opened by the caller.
  static void write_members(Writer& w, const T& v) {
    [&]<size_t... I>(std::index_sequence<I...>) {
      (
          [&] {
            constexpr auto& field = std::get<I>(F::list);
            const auto& member = v.*(field.member);
            if constexpr (requires { member.has_value(); }) {
              if (field.omit_when_none && !member.has_value()) return;
            }
            w.key(field.key);
            Codec<MemberOf<T, I>>::write(w, member);
          }(),
          ...);
    }
    (std::make_index_sequence<N>{});
  }
};

template <class E>
int enum_index(std::string_view text) {
  const auto& variants = Enum<E>::variants;
  for (size_t i = 0; i < variants.size(); ++i) {
    if (variants[i].text == text) return static_cast<int>(i);
  }
  return -1;
}

template <class E>
constexpr auto enum_texts() {
  constexpr auto& variants = Enum<E>::variants;
  std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(variants)>>> texts{};
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = variants[i].text;
  return texts;
}

template <class V>
constexpr auto tagged_texts() {
  constexpr auto& variants = Tagged<V>::variants;
  std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(variants)>>> texts{};
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = variants[i].text;
  return texts;
}

template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);
template <class V>
using VariantBase = decltype(variant_base(std::declval<const V&>()));

}  // namespace detail

template <DescribedRecord T>
struct Codec<T> {
  static std::string expecting() { return detail::struct_label(Record<T>::name); }
  static bool read(ArgReader& a, const nlohmann::json& v, T& out) {
    return detail::RecordIo<T>::read(a, v, &expecting, out);
  }
  static bool read(TextReader& r, T& out) {
    const int c = r.peek();
    if (c == '{') return detail::RecordIo<T>::read_map(r, out);
    return detail::RecordIo<T>::read(r, &expecting, out);
  }
  static void write(Writer& w, const T& v) {
    w.begin_object();
    detail::RecordIo<T>::write_members(w, v);
    w.end_object();
  }
};

template <DescribedEnum E>
struct Codec<E> {
  static constexpr auto kTexts = detail::enum_texts<E>();
  static std::string expecting() { return std::string(text::kExpectStringOrMap); }

  static bool take(std::string_view met, E& out) {
    const int i = detail::enum_index<E>(met);
    if (i < 0) return false;
    out = Enum<E>::variants[static_cast<size_t>(i)].value;
    return true;
  }
  static bool read(ArgReader& a, const nlohmann::json& v, E& out) {
    if (v.is_string()) {
      const auto& met = v.get_ref<const std::string&>();
      return take(met, out) || a.fail(text::unknown_variant(met, kTexts));
    }
    if (v.is_object()) {
      if (v.size() != 1) return a.fail(text::invalid_value(text::kFoundMap, text::kExpectSingleKeyMap));
      const auto it = v.begin();
      if (!take(it.key(), out)) return a.fail(text::unknown_variant(it.key(), kTexts));
      if (!it.value().is_null()) return a.invalid_type(it.value(), text::kExpectUnit);
      return true;
    }
    return a.invalid_type(v, text::kExpectStringOrMap);
  }
  static bool read(TextReader& r, E& out) {
    const int c = r.peek();
    std::string scratch;
    std::string_view met;
    if (c == '"') {
      r.bump();
      if (!r.string_view(scratch, met)) return false;
      return take(met, out) || r.fail(text::unknown_variant(met, kTexts));
    }
    if (c != '{') return r.fail_at_next(text::kExpectedValue);
    if (!r.enter()) return false;
    r.bump();
    if (r.peek() != '"') return r.invalid_type(text::kExpectVariantIdentifier);
    r.bump();
    if (!r.string_view(scratch, met)) return false;
    if (!take(met, out)) return r.fail(text::unknown_variant(met, kTexts));
    if (!r.colon()) return false;
    if (r.peek() != 'n') return r.invalid_type(text::kExpectUnit);
    r.bump();
    if (!r.ident("ull") || !r.end_single_key_object()) return false;
    r.leave();
    return true;
  }
  static void write(Writer& w, E v) {
    for (const auto& variant : Enum<E>::variants) {
      if (variant.value == v) {
        w.string(variant.text);
        return;
      }
    }
    w.null();
  }
};

// Enumerations whose variants carry fields: externally tagged ({"Scroll": {...}} or the bare text of a
// variant without fields) or internally tagged (the tag key beside the variant's fields).
template <DescribedTagged V>
struct Codec<V> {
  using Base = detail::VariantBase<V>;
  using D = Tagged<V>;
  static constexpr size_t N = std::variant_size_v<Base>;
  static constexpr auto kTexts = detail::tagged_texts<V>();
  static constexpr bool kInternal = !D::tag.empty();
  static_assert(N == kTexts.size(), "one variant name per alternative");

  template <size_t I>
  using Alt = std::variant_alternative_t<I, Base>;
  template <size_t I>
  static constexpr bool kUnit = detail::Fields<Alt<I>>::count == 0;

  static std::string expecting() {
    if constexpr (kInternal) {
      return "internally tagged enum " + std::string(D::name);
    } else {
      return std::string(text::kExpectStringOrMap);
    }
  }
  template <size_t I>
  static std::string label() {
    return detail::variant_label(D::name, D::variants[I].name);
  }
  static int index_of(std::string_view met) {
    for (size_t i = 0; i < N; ++i) {
      if (kTexts[i] == met) return static_cast<int>(i);
    }
    return -1;
  }
  // Calls fn(integral_constant<I>) for the runtime index i.
  template <class Fn>
  static bool with_index(size_t i, Fn&& fn) {
    bool result = false;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)((i == I ? (result = fn(std::integral_constant<size_t, I>{}), true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
    return result;
  }

  // ---- command argument
  static bool read_tag(ArgReader& a, const nlohmann::json& tag, int& index) {
    if (!tag.is_string()) return a.invalid_type(tag, text::kExpectVariantIdentifier);
    index = index_of(tag.get_ref<const std::string&>());
    if (index < 0) return a.fail(text::unknown_variant(tag.get_ref<const std::string&>(), kTexts));
    return true;
  }

  static bool read(ArgReader& a, const nlohmann::json& v, V& out) {
    if constexpr (kInternal) {
      int index = -1;
      if (v.is_object()) {
        const auto tag = v.find(std::string(D::tag));
        if (tag == v.end()) return a.fail(text::missing_field(D::tag));
        if (!read_tag(a, *tag, index)) return false;
        return with_index(static_cast<size_t>(index), [&](auto ic) {
          constexpr size_t I = decltype(ic)::value;
          Alt<I> alt{};
          if (!detail::RecordIo<Alt<I>>::read_map(a, v, alt)) return false;
          out = V(std::move(alt));
          return true;
        });
      }
      if (v.is_array()) {
        if (v.empty()) return a.fail(text::missing_field(D::tag));
        if (!read_tag(a, v[0], index)) return false;
        return with_index(static_cast<size_t>(index), [&](auto ic) {
          constexpr size_t I = decltype(ic)::value;
          Alt<I> alt{};
          if (!detail::RecordIo<Alt<I>>::read_array(a, v, 1, &label<I>, alt)) return false;
          out = V(std::move(alt));
          return true;
        });
      }
      return a.invalid_type(v, expecting());
    } else {
      const nlohmann::json* value = nullptr;
      std::string_view met;
      if (v.is_string()) {
        met = v.get_ref<const std::string&>();
      } else if (v.is_object()) {
        if (v.size() != 1) return a.fail(text::invalid_value(text::kFoundMap, text::kExpectSingleKeyMap));
        met = v.begin().key();
        value = &v.begin().value();
      } else {
        return a.invalid_type(v, text::kExpectStringOrMap);
      }
      const int index = index_of(met);
      if (index < 0) return a.fail(text::unknown_variant(met, kTexts));
      return with_index(static_cast<size_t>(index), [&](auto ic) {
        constexpr size_t I = decltype(ic)::value;
        Alt<I> alt{};
        if constexpr (kUnit<I>) {
          if (value && !value->is_null()) return a.invalid_type(*value, text::kExpectUnit);
        } else {
          if (!value) return a.fail(text::invalid_type(text::kFoundUnitVariant, text::kExpectStructVariant));
          if (value->is_object()) {
            if (!detail::RecordIo<Alt<I>>::read_map(a, *value, alt)) return false;
          } else if (value->is_array()) {
            if (!detail::RecordIo<Alt<I>>::read_array(a, *value, 0, &label<I>, alt)) return false;
          } else {
            return a.invalid_type(*value, text::kExpectStructVariant);
          }
        }
        out = V(std::move(alt));
        return true;
      });
    }
  }

  // ---- JSON text
  static bool read_tag(TextReader& r, int& index) {
    if (r.peek() != '"') return r.invalid_type(text::kExpectVariantIdentifier);
    r.bump();
    std::string scratch;
    std::string_view met;
    if (!r.string_view(scratch, met)) return false;
    index = index_of(met);
    if (index < 0) return r.fail(text::unknown_variant(met, kTexts));
    return true;
  }

  static bool read_internal_map(TextReader& r, V& out) {
    // The tag decides how the other members read, wherever it stands: first find it (checking the form of
    // every member), then read the variant's fields from the members in document order.
    if (!r.enter()) return false;
    r.bump();
    struct Member {
      std::string key;
      size_t value_offset;
    };
    std::vector<Member> members;
    int index = -1;
    bool first = true, more = false;
    std::string scratch;
    std::string_view key;
    for (;;) {
      if (!r.next_key(first, more, scratch, key)) return false;
      if (!more) break;
      if (key == D::tag) {
        if (index >= 0) return r.fail(text::duplicate_field(D::tag));
        if (!r.colon() || !read_tag(r, index)) return false;
        continue;
      }
      std::string name(key);
      if (!r.colon()) return false;
      r.peek();
      members.push_back({std::move(name), r.offset()});
      if (!r.skip_value()) return false;
    }
    r.leave();
    const size_t end = r.offset();
    if (index < 0) return r.fail(text::missing_field(D::tag));
    const bool ok = with_index(static_cast<size_t>(index), [&](auto ic) {
      constexpr size_t I = decltype(ic)::value;
      using F = detail::Fields<Alt<I>>;
      Alt<I> alt{};
      uint64_t seen = 0;
      for (const auto& member : members) {
        const int res = F::with_key(member.key, [&](auto fc) {
          constexpr size_t J = decltype(fc)::value;
          constexpr uint64_t bit = uint64_t{1} << J;
          r.seek(member.value_offset);
          if (seen & bit) return r.fail(text::duplicate_field(std::get<J>(F::list).key));
          seen |= bit;
          return Codec<detail::MemberOf<Alt<I>, J>>::read(r, alt.*(std::get<J>(F::list).member));
        });
        if (res == 0) return false;
      }
      r.seek(end);
      const std::string_view missing = F::first_missing(seen);
      if (!missing.empty()) return r.fail(text::missing_field(missing));
      out = V(std::move(alt));
      return true;
    });
    r.seek(end);
    return ok;
  }

  static bool read_internal_array(TextReader& r, V& out) {
    if (!r.enter()) return false;
    r.bump();
    bool first = true, more = false;
    if (!r.next_element(first, more)) return false;
    if (!more) return r.fail(text::missing_field(D::tag));
    int index = -1;
    if (!read_tag(r, index)) return false;
    const bool ok = with_index(static_cast<size_t>(index), [&](auto ic) {
      constexpr size_t I = decltype(ic)::value;
      Alt<I> alt{};
      if (!detail::RecordIo<Alt<I>>::read_array_rest(r, false, &label<I>, alt)) return false;
      out = V(std::move(alt));
      return true;
    });
    if (!ok) return false;
    r.leave();
    return true;
  }

  static bool read_external(TextReader& r, V& out) {
    const int c = r.peek();
    int index = -1;
    if (c == '"') {
      if (!read_tag(r, index)) return false;
      return with_index(static_cast<size_t>(index), [&](auto ic) {
        constexpr size_t I = decltype(ic)::value;
        if constexpr (!kUnit<I>) {
          return r.fail(text::invalid_type(text::kFoundUnitVariant, text::kExpectStructVariant));
        } else {
          out = V(Alt<I>{});
          return true;
        }
      });
    }
    if (c != '{') return r.fail_at_next(text::kExpectedValue);
    if (!r.enter()) return false;
    r.bump();
    if (!read_tag(r, index) || !r.colon()) return false;
    const bool ok = with_index(static_cast<size_t>(index), [&](auto ic) {
      constexpr size_t I = decltype(ic)::value;
      Alt<I> alt{};
      if constexpr (kUnit<I>) {
        if (r.peek() != 'n') return r.invalid_type(text::kExpectUnit);
        r.bump();
        if (!r.ident("ull")) return false;
      } else {
        if (!detail::RecordIo<Alt<I>>::read(r, &label<I>, alt)) return false;
      }
      out = V(std::move(alt));
      return true;
    });
    if (!ok || !r.end_single_key_object()) return false;
    r.leave();
    return true;
  }

  static bool read(TextReader& r, V& out) {
    if constexpr (kInternal) {
      const int c = r.peek();
      if (c == '{') return read_internal_map(r, out);
      if (c == '[') return read_internal_array(r, out);
      return r.invalid_type(expecting());
    } else {
      return read_external(r, out);
    }
  }

  static void write(Writer& w, const V& v) {
    const Base& base = v;
    std::visit(
        [&](const auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          constexpr size_t I = index_in_base<A>();
          if constexpr (kInternal) {
            w.begin_object();
            w.key(D::tag);
            w.string(kTexts[I]);
            detail::RecordIo<A>::write_members(w, alt);
            w.end_object();
          } else if constexpr (kUnit<I>) {
            w.string(kTexts[I]);
          } else {
            w.begin_object();
            w.key(kTexts[I]);
            w.begin_object();
            detail::RecordIo<A>::write_members(w, alt);
            w.end_object();
            w.end_object();
          }
        },
        base);
  }

  template <class A>
  static constexpr size_t index_in_base() {
    size_t found = N;
    [&]<size_t... I>(std::index_sequence<I...>) {
      (void)(((std::is_same_v<A, Alt<I>>) ? (found = I, true) : false) || ...);
    }
    (std::make_index_sequence<N>{});
    return found;
  }
};

}  // namespace pv::json
