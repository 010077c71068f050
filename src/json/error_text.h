#pragma once
// Every error sentence of the codec, in one place. These texts reach the user word for word (command replies
// quote them), so tests compare them exactly. Pure functions, any thread.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace pv::json::text {

// Found texts: what was met instead of what a field takes.
inline constexpr std::string_view kFoundNull = "null";
inline constexpr std::string_view kFoundSequence = "sequence";
inline constexpr std::string_view kFoundMap = "map";
std::string found_bool(bool value);
std::string found_integer(uint64_t value);
std::string found_integer(int64_t value);
std::string found_float(double value);
std::string found_string(std::string_view value);

// Expectation texts of the value types.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectBool = "a boolean";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectUnit = "unit";
inline constexpr std::string_view kExpectStringOrMap = "string or map";
inline constexpr std::string_view kExpectSingleKeyMap = "map with a single key";
inline constexpr std::string_view kExpectVariantIdentifier = "variant identifier";
inline constexpr std::string_view kExpectFewerElements = "fewer elements in array";
inline constexpr std::string_view kExpectStructVariant = "struct variant";
inline constexpr std::string_view kFoundUnitVariant = "unit variant";

// "struct RecordingConfig with 8 elements", "struct ModelSettings with 1 element".
std::string with_elements(std::string_view record_label, size_t count);

// Record and value failures.
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_variant(std::string_view met, std::span<const std::string_view> variants);

// Failures of the JSON text itself (followed by the position).
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kExpectedDoubleQuote = "expected `\"`";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// " at line 3 column 9".
std::string at_position(std::string_view message, size_t line, size_t column);
// The refusal of a JSON text larger than the payload limit.
std::string payload_too_large(size_t size, size_t limit);

}  // namespace pv::json::text
