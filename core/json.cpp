#include "core/json.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "core/unicode.h"
#include "core/utf8.h"

namespace drovanix {

namespace {

enum class JsonKind { null, boolean, number, string, array, object };

// A value as far as a field can take it: containers and numbers keep only
// their kind.
struct JsonValue {
  JsonKind kind = JsonKind::null;
  bool boolean = false;
  std::string text;
};

// A decoded member waiting to be stored; fields change only once the whole
// document has been read without fault.
struct FieldAssignment {
  std::size_t field;
  JsonValue value;
};

bool isJsonWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<char32_t> hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<char32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<char32_t>(c - 'A' + 10);
  return std::nullopt;
}

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The first field named exactly as the key, else the first whose name equals
// it under simple case folding.
std::optional<std::size_t> matchField(std::span<const JsonField> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == key) return i;
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (equalFoldSimple(fields[i].name, key)) return i;
  }
  return std::nullopt;
}

bool fitsField(const JsonField& field, JsonKind kind) {
  if (std::holds_alternative<std::string*>(field.target)) return kind == JsonKind::string;
  return kind == JsonKind::boolean;
}

void store(const JsonField& field, JsonValue& value) {
  if (const auto* text = std::get_if<std::string*>(&field.target)) {
    **text = std::move(value.text);
  } else {
    *std::get<bool*>(field.target) = value.boolean;
  }
}

class JsonReader {
 public:
  JsonReader(ByteView document, std::span<const JsonField> fields)
      : document_(document), fields_(fields) {}

  Error decode() {
    skipWhitespace();
    JsonValue top;
    if (!atEnd() && peek() == '{') {
      top.kind = JsonKind::object;
      if (Error e = readTopObject()) return e;
    } else if (Error e = readValue(top)) {
      return e;
    }
    skipWhitespace();
    if (position_ != document_.size()) return Error("invalid character after top-level json value");
    // A wrong type only counts once the whole document has proved valid, so
    // that a syntax error anywhere always wins.
    if (top.kind != JsonKind::object && top.kind != JsonKind::null) {
      return Error("json value is not an object");
    }
    if (typeError_) return typeError_;
    for (FieldAssignment& assignment : assignments_) store(fields_[assignment.field], assignment.value);
    return Error();
  }

 private:
  bool atEnd() const { return position_ >= document_.size(); }
  char peek() const { return document_[position_]; }

  void skipWhitespace() {
    while (!atEnd() && isJsonWhitespace(peek())) ++position_;
  }

  Error unexpected() const {
    if (atEnd()) return Error("unexpected end of json input");
    return Error("invalid character in json input");
  }

  bool consume(char expected) {
    if (atEnd() || peek() != expected) return false;
    ++position_;
    return true;
  }

  bool consumeWord(std::string_view word) {
    if (document_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  // A scalar is read whole; an array or object only has its kind kept, its
  // contents are checked and dropped.
  Error readValue(JsonValue& value) {
    if (atEnd()) return unexpected();
    switch (peek()) {
      case '{':
        value.kind = JsonKind::object;
        return skipContainer();
      case '[':
        value.kind = JsonKind::array;
        return skipContainer();
      case '"':
        value.kind = JsonKind::string;
        return readString(value.text);
      case 't':
        value.kind = JsonKind::boolean;
        value.boolean = true;
        return consumeWord("true") ? Error() : unexpected();
      case 'f':
        value.kind = JsonKind::boolean;
        value.boolean = false;
        return consumeWord("false") ? Error() : unexpected();
      case 'n':
        value.kind = JsonKind::null;
        return consumeWord("null") ? Error() : unexpected();
      default:
        value.kind = JsonKind::number;
        return readNumber();
    }
  }

  // The top-level object: its members are the record's.
  Error readTopObject() {
    ++position_;  // '{'
    skipWhitespace();
    if (consume('}')) return Error();
    while (true) {
      std::string key;
      if (Error e = readKey(key)) return e;
      JsonValue value;
      if (Error e = readValue(value)) return e;
      assignMember(key, std::move(value));
      skipWhitespace();
      if (consume('}')) return Error();
      if (!consume(',')) return unexpected();
    }
  }

  // A member's name and its colon, with the white space up to the value.
  Error readKey(std::string& key) {
    skipWhitespace();
    if (atEnd() || peek() != '"') return unexpected();
    if (Error e = readString(key)) return e;
    skipWhitespace();
    if (!consume(':')) return unexpected();
    skipWhitespace();
    return Error();
  }

  // A nested array or object, whose contents no field takes. Any depth that
  // fits in the document is read: the brackets still open are kept on the
  // heap, never as calls on the stack.
  Error skipContainer() {
    std::string closers;  // of the containers still open, innermost last
    while (true) {
      bool opened = false;
      if (Error e = openOrReadValue(closers, opened)) return e;
      if (opened) continue;
      if (Error e = closeFinished(closers)) return e;
      if (closers.empty()) return Error();
    }
  }

  // At the start of a value: opens a container and steps to its first
  // value, or reads the value whole (a scalar or an empty container).
  Error openOrReadValue(std::string& closers, bool& opened) {
    if (atEnd()) return unexpected();
    const char opening = peek();
    if (opening != '{' && opening != '[') {
      JsonValue scalar;
      return readValue(scalar);
    }
    const char closer = opening == '{' ? '}' : ']';
    ++position_;
    skipWhitespace();
    if (consume(closer)) return Error();
    opened = true;
    closers.push_back(closer);
    if (closer == ']') return Error();
    std::string key;
    return readKey(key);
  }

  // After a complete value: closes every container that ends here, then
  // steps past the comma that must follow in the innermost one still open,
  // to the start of its next value.
  Error closeFinished(std::string& closers) {
    while (!closers.empty()) {
      skipWhitespace();
      if (consume(closers.back())) {
        closers.pop_back();
        continue;
      }
      if (!consume(',')) return unexpected();
      if (closers.back() == ']') {
        skipWhitespace();
        return Error();
      }
      std::string key;
      return readKey(key);
    }
    return Error();
  }

  void assignMember(std::string_view key, JsonValue value) {
    const std::optional<std::size_t> field = matchField(fields_, key);
    if (!field || value.kind == JsonKind::null) return;
    if (!fitsField(fields_[*field], value.kind)) {
      if (!typeError_) typeError_ = Error("json member has the wrong type");
      return;
    }
    assignments_.push_back({*field, std::move(value)});
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  Error readNumber() {
    consume('-');
    if (consume('0')) {
      // A leading zero stands alone.
    } else if (!atEnd() && isDigit(peek())) {
      skipDigits();
    } else {
      return unexpected();
    }
    if (consume('.')) {
      if (!readDigits()) return unexpected();
    }
    if (consume('e') || consume('E')) {
      if (!consume('+')) consume('-');
      if (!readDigits()) return unexpected();
    }
    return Error();
  }

  void skipDigits() {
    while (!atEnd() && isDigit(peek())) ++position_;
  }

  bool readDigits() {
    const std::size_t start = position_;
    skipDigits();
    return position_ > start;
  }

  Error readString(std::string& text) {
    ++position_;  // '"'
    while (true) {
      if (atEnd()) return unexpected();
      const auto byte = static_cast<unsigned char>(peek());
      if (byte == '"') {
        ++position_;
        return Error();
      }
      if (byte < 0x20) return Error("invalid control character in json string");
      if (byte == '\\') {
        if (Error e = readEscape(text)) return e;
        continue;
      }
      const Utf8Char c = decodeUtf8At(document_, position_);
      if (c.valid) {
        text.append(document_.substr(position_, c.length));
      } else {
        appendUtf8(text, replacementCharacter);
      }
      position_ += c.length;
    }
  }

  Error readEscape(std::string& text) {
    ++position_;  // '\\'
    if (atEnd()) return unexpected();
    const char escaped = document_[position_++];
    switch (escaped) {
      case '"': text.push_back('"'); return Error();
      case '\\': text.push_back('\\'); return Error();
      case '/': text.push_back('/'); return Error();
      case 'b': text.push_back('\b'); return Error();
      case 'f': text.push_back('\f'); return Error();
      case 'n': text.push_back('\n'); return Error();
      case 'r': text.push_back('\r'); return Error();
      case 't': text.push_back('\t'); return Error();
      case 'u': return readUnicodeEscape(text);
      default: return Error("invalid escape in json string");
    }
  }

  // After "\u": four hex digits. A high surrogate takes a following "\u" low
  // surrogate with it; any surrogate left alone becomes U+FFFD and the escape
  // after it is read on its own.
  Error readUnicodeEscape(std::string& text) {
    const std::optional<char32_t> unit = readHexQuad(position_);
    if (!unit) return Error("invalid unicode escape in json string");
    position_ += 4;
    if (isHighSurrogate(*unit) && document_.substr(position_, 2) == "\\u") {
      const std::optional<char32_t> low = readHexQuad(position_ + 2);
      if (low && isLowSurrogate(*low)) {
        position_ += 6;
        appendUtf8(text, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        return Error();
      }
    }
    const bool surrogate = isHighSurrogate(*unit) || isLowSurrogate(*unit);
    appendUtf8(text, surrogate ? replacementCharacter : *unit);
    return Error();
  }

  std::optional<char32_t> readHexQuad(std::size_t start) const {
    if (document_.size() - start < 4) return std::nullopt;
    char32_t unit = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::optional<char32_t> digit = hexDigitValue(document_[start + i]);
      if (!digit) return std::nullopt;
      unit = (unit << 4) | *digit;
    }
    return unit;
  }

  ByteView document_;
  std::span<const JsonField> fields_;
  std::size_t position_ = 0;
  std::vector<FieldAssignment> assignments_;
  Error typeError_;
};

void appendUnicodeEscape(Bytes& out, char32_t codePoint) {
  constexpr char hexDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hexDigits[(codePoint >> shift) & 0xF]);
}

// The characters that stay readable in a document but must not reach an HTML
// or JavaScript context unescaped.
bool needsUnicodeEscape(char32_t c) {
  return c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029;
}

void appendJsonString(Bytes& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t position = 0; position < text.size();) {
    const Utf8Char c = decodeUtf8At(text, position);
    if (!c.valid) {
      appendUnicodeEscape(out, replacementCharacter);
    } else if (c.codePoint == '"' || c.codePoint == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c.codePoint));
    } else if (c.codePoint == '\b') {
      out += "\\b";
    } else if (c.codePoint == '\t') {
      out += "\\t";
    } else if (c.codePoint == '\n') {
      out += "\\n";
    } else if (c.codePoint == '\f') {
      out += "\\f";
    } else if (c.codePoint == '\r') {
      out += "\\r";
    } else if (needsUnicodeEscape(c.codePoint)) {
      appendUnicodeEscape(out, c.codePoint);
    } else {
      out.append(text.substr(position, c.length));
    }
    position += c.length;
  }
  out.push_back('"');
}

}  // namespace

Error decodeJsonObject(ByteView document, std::span<const JsonField> fields) {
  return JsonReader(document, fields).decode();
}

Bytes encodeJsonObject(std::span<const std::pair<std::string_view, std::string_view>> members) {
  Bytes out = "{";
  for (const auto& [name, value] : members) {
    if (out.size() > 1) out.push_back(',');
    appendJsonString(out, name);
    out.push_back(':');
    appendJsonString(out, value);
  }
  out.push_back('}');
  return out;
}

Bytes encodeJsonString(std::string_view text) {
  Bytes out;
  appendJsonString(out, text);
  return out;
}

}  // namespace drovanix
